// Taps on the canvas's gizmos through the headless window, the canvas's own recognisers taking
// the same touches: a double tap on the transform gizmo enters what its layer holds; on the text
// gizmo one, two and three taps place the caret, select the word and select the whole text, and
// only a tap no other follows opens the tap actions; a tap on a path point selects it and opens
// its actions without moving it. Time passes on the stepped clock.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/tools/text/TextGizmo.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pemlark::test {
namespace {

class GizmoTaps : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
        const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
        Preferences::Gestures gestures = preferences->gestures();
        gestures.selectLayersOnCanvas = true;
        preferences->setGestures(gestures);
    }
    // A tap at the window point, down for a display frame.
    void tap(Float2 p) {
        ui::test::sendTouch(*window, ++mTouch, ui::TouchPhase::began, {p.x, p.y}, ui::mediaTime());
        wait(1.0 / 60);
        ui::test::sendTouch(*window, mTouch, ui::TouchPhase::ended, {p.x, p.y}, ui::mediaTime());
    }
    // Taps at the window point, a tenth of a second apart, then a second for any run to end.
    void taps(Float2 p, int count) {
        for (int i = 0; i < count; ++i) {
            tap(p);
            wait(0.1);
        }
        ed().refresh();
        wait(1);
        ed().refresh();
    }
    // A point of the gizmo's box where a touch reaches the gizmo itself, not one of its handles.
    Float2 bodyPoint(const TransformGizmo& gizmo) const {
        const AffineTransform layerToScreen = gizmo.screenToLayer().inverted();
        const Rect& box = gizmo.contentBounds();
        for (const float fy : {0.5f, 0.3f, 0.7f})
            for (const float fx : {0.5f, 0.3f, 0.7f, 0.2f, 0.8f}) {
                const Float2 p = layerToScreen * (box.origin + box.size * Float2{fx, fy});
                const ui::Event event(ui::EventType::touches, ui::mediaTime());
                if (window->hitTest({p.x, p.y}, &event).get() == &gizmo) return p;
            }
        ADD_FAILURE() << "no point of the box reaches the gizmo's own recognisers";
        return {};
    }

    // A text layer of the text, chosen, with the text tool.
    std::shared_ptr<TextLayer> textWithTheTextTool(const std::string& text) {
        auto words = contentLayer<TextLayer>("words");
        words->text = text;
        words->fontName = "DejaVu Sans";
        words->fontSize = 8;
        words->transform.position = {10, 10};
        selectDrawingLayer(editor(), words->id());
        ed().setSelectedTool(ToolType::text);
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        ed().refresh();
        return words;
    }

private:
    uint64_t mTouch = 100;
};

// A double tap inside the box of a text, a path, a symbol and a group: the text tool, the path
// tool, the symbol's clip, the group's child. Before, the single tap took the first lift and the
// double tap never came; the canvas's own tap on the second lift then lifted a group's child
// back to the group.
TEST_F(GizmoTaps, ADoubleTapOnTheTransformGizmoEntersWhatItsLayerHolds) {
    auto words = contentLayer<TextLayer>("words");
    words->text = "Hello";
    words->fontName = "DejaVu Sans";
    words->fontSize = 16;
    words->transform.position = {40, 30};
    auto path = contentLayer<PathLayer>("path");
    path->path = squarePath({30, 20}, 50);
    const auto inner = project->addScene("Inner", SmartSetupWorkflow::traditional, true, clips());
    ASSERT_TRUE(inner);
    // The second scene's animation layer holds one drawing of a square.
    for (const GUID& id : inner->data.animationLayerOrder)
        if (const auto layer = layerAs<StandardAnimationLayer>(inner->layers[id])) {
            auto innerDrawing = std::make_shared<AnimationDrawing>(GUID("inner.1"), layer->id(), 1, 1);
            auto square = std::make_shared<VectorLayer>(GUID("inner.square"));
            square->shapes.push_back(test::squareShape(Float2{0, 0}, 90));
            innerDrawing->add(*square);
            inner->layers.add(square);
            inner->drawings.add(innerDrawing);
            layer->drawings.push_back(innerDrawing->id());
            break;
        }
    auto symbol = std::make_shared<SymbolLayer>(inner->getHandle(), GUID("symbol"));
    symbol->transform.position = {20, 10};
    symbol->transform.scale = {0.6f, 0.6f};
    clip().layers.add(symbol);
    clip().data.animationLayerOrder.push_back(symbol->id());
    clip().markLayerAsAdded(symbol->id());
    auto child = painted(*drawing, "child", 1, IntRect(30, 20, 60, 40));
    auto withChild = group("group", {child->id()});
    const GUID scene = editor().currentClip()->id();

    struct Case {
        const char* name;
        GUID layer;
        std::function<bool()> entered;
    };
    const Case cases[] = {
        {"a text: the text tool", words->id(), [&] { return ed().selectedTool() == ToolType::text; }},
        {"a path: the path tool", path->id(), [&] { return ed().selectedTool() == ToolType::path; }},
        {"a symbol: its clip", symbol->id(), [&] { return screen->editor->currentClip()->id() == inner->id(); }},
        {"a group: its child", withChild->id(), [&] { return ed().selectedLayer() == child->id(); }},
    };
    const std::vector<std::shared_ptr<BaseLayer>> shown{words, path, symbol, child, withChild};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (screen->editor->currentClip()->id() != scene) open(AnimationClipHandle{scene});
        // Only the layer tapped shows (with the group its child), so the canvas's taps pick no other.
        for (const auto& layer : shown)
            layer->visible = layer->id() == c.layer || (layer == child && c.layer == withChild->id());
        selectDrawingLayer(editor(), c.layer);
        TransformTool& tool = use(c.layer);
        ASSERT_TRUE(tool.transformGizmo());
        ASSERT_FALSE(tool.transformGizmo()->isHidden());
        const Float2 p = bodyPoint(*tool.transformGizmo());
        // The single tap, whose action opens the tool's actions.
        const std::shared_ptr<ui::GestureRecognizer> single = tool.transformGizmo()->tapRec();
        ASSERT_TRUE(single);
        int singles = 0;
        const uint64_t heard = single->addTarget([&](ui::GestureRecognizer& r) { singles += r.state() == ui::GestureRecognizer::State::ended; });
        taps(p, 1);
        EXPECT_EQ(singles, 1);
        ASSERT_FALSE(c.entered()) << "a single tap enters nothing";
        ASSERT_EQ(ed().selectedTool(), ToolType::transform);
        taps(p, 2);
        EXPECT_TRUE(c.entered());
        EXPECT_EQ(singles, 1) << "no single tap on the double tap's first lift";
        single->removeTarget(heard);
    }
}

// On "Hello world", not yet edited: one tap puts the caret where it fell, two select the word
// there, three the whole text; the canvas's text tap takes none of them.
TEST_F(GizmoTaps, OneTwoAndThreeTapsOnTheTextGizmoPlaceTheCaretSelectTheWordAndTheWholeText) {
    const auto words = textWithTheTextTool("Hello world");
    const std::shared_ptr<TextGizmo> gizmo = ed().toolOf<TextTool>(ToolType::text).textGizmo();
    ASSERT_TRUE(gizmo);
    const auto at = gizmo->caretLocation(8);
    ASSERT_TRUE(at);
    const Float2 inWorld = gizmo->screenToLayer().inverted() * ((at->top.primary + at->bottom.primary) * 0.5f);
    struct Case {
        int taps;
        int64_t start, end;
    };
    for (const Case c : {Case{1, 8, 8}, Case{2, 6, 11}, Case{3, 0, 11}}) {
        SCOPED_TRACE(c.taps);
        gizmo->resignFirstResponder();
        taps(inWorld, c.taps);
        EXPECT_TRUE(gizmo->isFirstResponder());
        EXPECT_EQ(gizmo->context().selection().startIndex, c.start);
        EXPECT_EQ(gizmo->context().selection().endIndex, c.end);
        EXPECT_EQ(ed().selectedLayer(), words->id());
    }
}

// Editing "hello brave world": a run of taps on "brave" from a caret or from the word selected.
// Only a tap that no second tap follows opens the tap actions (a tap on the caret or in the
// selection): opened at the run's first lift, they came over the window and took its later taps,
// so a triple tap on the selected word left the word selected. A tap elsewhere moves the caret at
// its lift.
TEST_F(GizmoTaps, ARunOfTapsOnTheTextGizmoOpensTheTapActionsOnlyWhenNoSecondTapFollows) {
    const auto words = textWithTheTextTool("hello brave world");
    const std::shared_ptr<TextGizmo> gizmo = ed().toolOf<TextTool>(ToolType::text).textGizmo();
    ASSERT_TRUE(gizmo);
    // The popovers' presenter in the window, holding the canvas as the editor screen does.
    window->addSubview(screen->host->view());
    screen->host->view()->addSubview(view);
    const auto at = gizmo->caretLocation(8);
    ASSERT_TRUE(at);
    const Float2 onBrave = gizmo->screenToLayer().inverted() * ((at->top.primary + at->bottom.primary) * 0.5f);
    taps(onBrave, 1);
    ASSERT_TRUE(gizmo->isFirstResponder());
    struct Case {
        const char* name;
        TextEditingContext::Selection before;
        int taps;
        int64_t start, end;
        bool actions;
    };
    const Case cases[] = {
        {"the word selected, a triple tap on it", {6, 11}, 3, 0, 17, false},
        {"the word selected, a double tap on it", {6, 11}, 2, 6, 11, false},
        {"the word selected, a tap on it", {6, 11}, 1, 6, 11, true},
        {"a caret there, a triple tap", TextEditingContext::Selection::caret(8), 3, 0, 17, false},
        {"a caret there, a double tap", TextEditingContext::Selection::caret(8), 2, 6, 11, false},
        {"a caret there, a tap", TextEditingContext::Selection::caret(8), 1, 8, 8, true},
        {"a caret elsewhere, a triple tap", TextEditingContext::Selection::caret(2), 3, 0, 17, false},
        {"a caret elsewhere, a double tap", TextEditingContext::Selection::caret(2), 2, 6, 11, false},
        {"a caret elsewhere, a tap", TextEditingContext::Selection::caret(2), 1, 8, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gizmo->dismissTapActions();
        gizmo->context().setSelection(c.before);
        gizmo->context().affinity.reset();
        bool opened = false;
        for (int i = 0; i < c.taps; ++i) {
            tap(onBrave);
            if (i == 0 && c.before.isCaret() && c.before.startIndex != 8)
                EXPECT_EQ(gizmo->context().caretIndex(), 8) << "the caret moved at the first lift";
            for (int step = 0; step < 6; ++step) {
                wait(1.0 / 60);
                opened = opened || gizmo->presentedTapActions();
            }
        }
        wait(1);
        opened = opened || gizmo->presentedTapActions();
        EXPECT_TRUE(gizmo->isFirstResponder());
        EXPECT_EQ(gizmo->context().selection().startIndex, c.start);
        EXPECT_EQ(gizmo->context().selection().endIndex, c.end);
        EXPECT_EQ(opened, c.actions);
    }
}

// Three points of a path, the middle one a pixel below the page's top edge, within snapping
// reach: a tap on it selects it, a second opens its actions, and neither changes the path or
// records a step, whether snapping is on or off. Before, the path tool's tap on the canvas took
// the same touch as a drag of no length: it put a point into the segment beside the one tapped,
// one step each.
TEST_F(GizmoTaps, ATapOnAPathPointSelectsItAndOpensItsActionsWithoutMovingIt) {
    Path path;
    Path::Subpath subpath;
    for (const Float2 p : {Float2{30, 40}, Float2{64, 1}, Float2{98, 40}}) subpath.controlPoints.push_back({p, {}, {}});
    path.subpaths.push_back(subpath);
    auto layer = contentLayer<PathLayer>("path");
    layer->path = path;
    // The popovers' presenter in the window, holding the canvas as the editor screen does.
    window->addSubview(screen->host->view());
    screen->host->view()->addSubview(view);
    for (const bool snapping : {true, false}) {
        SCOPED_TRACE(snapping ? "snapping on" : "snapping off");
        layer->path = path;
        clip().markLayerAsUpdated(layer->id());
        chooseTool(ToolType::path, layer->id());
        setSnappingEnabled(ed(), snapping);
        setSelectedPathControlPoints(editor(), {});
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::modifyLayerProperty);
        ed().refresh();
        const std::shared_ptr<PathGizmo>& gizmo = ed().toolOf<PathTool>(ToolType::path).pathGizmo();
        ASSERT_TRUE(gizmo);
        ASSERT_EQ(gizmo->handles().size(), 3u);
        const graphics::Rect frame = gizmo->convertToView(gizmo->handles()[1]->frame(), nullptr);
        const Float2 middle{float(frame.minX() + frame.width() / 2), float(frame.minY() + frame.height() / 2)};
        const size_t steps = history().undoStack().size();
        const auto actionsShown = [&] { return ui::test::findViewByAccessibilityIdentifier(*window, "editor/path/actions") != nullptr; };

        taps(middle, 1);
        EXPECT_EQ(editor().editState().selectedPathControlPoints, (PathControlPointIndexSet{{0, 1}}));
        EXPECT_FALSE(actionsShown()) << "the point was not selected before the tap";
        taps(middle, 1);
        EXPECT_TRUE(actionsShown());
        EXPECT_EQ(layer->path.subpaths, path.subpaths) << "the points stayed, and no other came";
        EXPECT_EQ(history().undoStack().size(), steps) << "no step recorded";
        for (ui::View* v = ui::test::findViewByAccessibilityIdentifier(*window, "editor/path/actions"); v; v = v->superview().get())
            if (auto* popover = dynamic_cast<Popover*>(v)) {
                popover->dismiss(false);
                break;
            }
        wait(1);
        EXPECT_FALSE(actionsShown());
    }
}

}  // namespace
}  // namespace pemlark::test
