// The canvas's colour tools linked to a real colour panel and its client. The gradient tool: the
// gizmo's handles on the mapped start, end and stops, drags of the ends and of an inner stop
// (reordering the stops) through the window, a tap on the line adding a stop of the gradient's
// colour, taps selecting a stop and offering to delete an inner one, that menu held to the
// gradient it was opened on, the hit area of the line, and the gizmo off the canvas without a panel, the handles where the gradient is drawn on a turned
// layer and inside turned, stretched and mirrored groups, and the ends kept on a layer squashed flat;
// the client's reports are compared as tables. The
// pipette entered from the panel's pick tab: picks go to the panel's client, not to the editor.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/gradient/GradientGizmo.hpp"
#include "engine/tools/gradient/GradientTool.hpp"
#include "engine/tools/pipette/PipetteTool.hpp"
#include "engine/ui/color/ColorPickerTools.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/SquareShape.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using ui::TouchPhase;

// A client that keeps what it is sent, as a colour owner does.
class GradientClient final : public ColorPickerDelegate {
public:
    ColorInfo primary;
    std::vector<ContinuousValue<ColorInfo>> sent;

    ColorInfo getPrimaryColor() override { return primary; }
    std::optional<ColorInfo> getSecondaryColor() override { return std::nullopt; }
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& v) override {
        sent.push_back(v);
        primary = v.currentValue;
    }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>&) override {}
    bool colorPickerCanSelectTransparency() override { return true; }
    bool colorPickerCanSelectGradient() override { return true; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }
};

GradientFill fillOf(std::vector<GradientColor> stops, Float2 start, Float2 end) {
    GradientFill f;
    f.type = GradientType::radial;
    f.gradient.colors = std::move(stops);
    f.start = start;
    f.end = end;
    return f;
}

const RGBAColor RED(1, 0, 0, 1), GREEN(0, 1, 0, 1), BLUE(0, 0, 1, 1);

class CanvasColorToolsTest : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        client = std::make_shared<GradientClient>();
    }
    void TearDown() override {
        panel.reset();
        PixelTextureFixture::TearDown();
    }
    // The panel on a gradient of the client, linked to the tool as the panel links itself.
    GradientTool& link(const GradientFill& fill) {
        client->primary = ColorInfo{std::nullopt, fill};
        panel = std::make_shared<ColorPickerViewController>(std::weak_ptr<ColorPickerDelegate>(client),
                                                            screen->editContext, engine);
        panel->editor = ed().weak_from_this();
        (void)panel->view();
        colorpickertools::activateGradientTool(*panel);
        ed().refresh();
        GradientTool& tool = ed().toolOf<GradientTool>(ToolType::gradient);
        ed().setNeedsRefresh(RefreshFlags::changeToolState);
        ed().refresh();
        return tool;
    }
    // Layer space (the identity without a selected layer) to canvas view points.
    Float2 toView(Float2 p) { return canvas->canvasToScreen() * canvas->worldToCanvas() * p; }
    Float2 fromView(Float2 p) { return (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted() * p; }
    static Float2 centre(const ui::View& v) {
        const graphics::Rect f = v.frame();
        return {float(f.origin.x + f.size.width / 2), float(f.origin.y + f.size.height / 2)};
    }
    // Touches land on the canvas, not on the screen's empty host view above it.
    void touchTheCanvas() { screen->host->view()->removeFromSuperview(); }
    void touch(TouchPhase phase, Float2 p) { ui::test::sendTouch(*window, 1, phase, {p.x, p.y}, ui::mediaTime()); }
    void fingerDrag(Float2 a, Float2 b, int steps = 6) {
        touch(TouchPhase::began, a);
        for (int i = 1; i <= steps; ++i) {
            wait(1.0 / 60);
            touch(TouchPhase::moved, a + (b - a) * (float(i) / float(steps)));
        }
        wait(0.1);
        touch(TouchPhase::ended, b);
        wait(1.0 / 60);
        ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
        ed().refresh();
    }
    // The canvas alone, to look at: $PEMLARK_SCREENS_DIR/<name>.
    void snapshot(const std::string& name) {
        if (!std::getenv("PEMLARK_SCREENS_DIR")) return;
        screen->host->view()->removeFromSuperview();
        writeCanvasPicture(name);
    }
    GradientFill lastSent() const { return *client->sent.back().currentValue.gradient; }

    std::shared_ptr<GradientClient> client;
    std::shared_ptr<ColorPickerViewController> panel;
};

TEST_F(CanvasColorToolsTest, HandlesSitOnTheMappedStartEndAndStopsAndTheLineHits) {
    GradientTool& tool = link(fillOf({{RED, 0}, {GREEN, 0.25f}, {BLUE, 1}}, {10, 10}, {90, 10}));
    ASSERT_EQ(ed().selectedTool(), ToolType::gradient);
    const auto& gizmo = tool.gradientGizmo();
    ASSERT_TRUE(gizmo->superview()) << "on the canvas while the panel is linked";
    ASSERT_EQ(gizmo->handles().size(), 3u);
    const Float2 s = toView({10, 10}), e = toView({90, 10});
    const Float2 expected[] = {s, s * 0.75f + e * 0.25f, e};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(centre(*gizmo->handles()[i]).x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(centre(*gizmo->handles()[i]).y, expected[i].y, 1e-3f) << i;
        EXPECT_EQ(gizmo->handles()[i]->id, int64_t(i));
    }
    struct Case {
        const char* what;
        Float2 p;
        bool inside;
    };
    const Float2 mid = (s + e) * 0.5f;
    const Case cases[] = {
        {"30 points from the line, within the segment", mid + Float2{0, 30}, true},
        {"33 points from the line", mid + Float2{0, 33}, false},
        {"beyond the end, near the line's extension", e + Float2{40, 0}, false},
        {"on the last handle's margin", e + Float2{0, 20}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gizmo->pointInside(gizmo->convertFromView(graphics::Point{c.p.x, c.p.y}, gizmo->superview().get())), c.inside)
            << c.what;
    EXPECT_FLOAT_EQ(gizmo->trackLocation(s), 0);
    EXPECT_FLOAT_EQ(gizmo->trackLocation(e), 1);
    snapshot("gradient-gizmo.png");

    // No panel: the gizmo leaves the canvas, and the default gradient stands in.
    tool.colorPicker.reset();
    ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    ed().refresh();
    EXPECT_FALSE(gizmo->superview());
    EXPECT_EQ(tool.getGradient(), GradientTool::defaultGradientFill());
    EXPECT_EQ(tool.getSelectedColorIndex(), 0);
}

TEST_F(CanvasColorToolsTest, DraggingTheEndsMovesTheStartAndEndPoints) {
    touchTheCanvas();
    GradientTool& tool = link(fillOf({{RED, 0.1f}, {BLUE, 0.9f}}, {10, 10}, {90, 10}));
    const auto& gizmo = tool.gradientGizmo();
    ASSERT_EQ(gizmo->handles().size(), 2u);
    struct Case {
        const char* what;
        size_t handle;
        Float2 by;  // view points
        bool start;
    };
    const Case cases[] = {
        {"the first stop's handle moves the start, whatever its location", 0, {0, 20}, true},
        {"the last stop's handle moves the end", 1, {-15, 10}, false},
    };
    for (const Case& c : cases) {
        client->sent.clear();
        const GradientFill before = *client->primary.gradient;
        const Float2 from = centre(*gizmo->handles()[c.handle]);
        fingerDrag(from, from + c.by);
        ASSERT_GE(client->sent.size(), 3u) << c.what;
        EXPECT_TRUE(client->sent.front().state.isBegan()) << c.what;
        for (size_t k = 1; k + 1 < client->sent.size(); ++k) EXPECT_EQ(client->sent[k].state, ContinuousInputState::changed) << c.what;
        EXPECT_TRUE(client->sent.back().state.isEnded()) << c.what;
        const GradientFill after = lastSent();
        // The end point jumps to the finger, which started on the stop's handle.
        const Float2 moved = toView(c.start ? after.start : after.end);
        EXPECT_NEAR(moved.x, from.x + c.by.x, 2.5f) << c.what;
        EXPECT_NEAR(moved.y, from.y + c.by.y, 2.5f) << c.what;
        EXPECT_EQ(c.start ? after.end : after.start, c.start ? before.end : before.start) << c.what << ": the other end stays";
        EXPECT_EQ(after.gradient, before.gradient) << c.what;
        EXPECT_EQ(after.type, GradientType::radial) << c.what << ": the type passes through";
    }
}

// On a layer squashed to a scale x of 0 no view point is taken back into its space: dragging an
// end's handle sends its phases with the ends where they were, where it sent an end through the
// squashing matrix itself.
TEST_F(CanvasColorToolsTest, DraggingAnEndOfALayerSquashedFlatLeavesTheEnds) {
    touchTheCanvas();
    const GradientFill fill = fillOf({{RED, 0}, {BLUE, 1}}, {12, 10}, {48, 34});
    auto square = contentLayer<VectorLayer>("squashed");
    square->shapes.push_back(test::squareShape(Rect(0, 0, 60, 44), Fill::gradient(fill)));
    square->transform = Transform{{40, 20}, 0, {0, 1}, Float2{0, 0}};
    selectPaintDrawing();
    ed().setSelectedLayer(square->id());
    GradientTool& tool = link(fill);
    const auto& gizmo = tool.gradientGizmo();
    ASSERT_EQ(gizmo->handles().size(), 2u);
    for (size_t handle : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(handle);
        client->sent.clear();
        const Float2 from = centre(*gizmo->handles()[handle]);
        fingerDrag(from, from + Float2{15, 12});
        ASSERT_GE(client->sent.size(), 2u);
        EXPECT_TRUE(client->sent.front().state.isBegan());
        EXPECT_TRUE(client->sent.back().state.isEnded());
        EXPECT_EQ(lastSent().start, fill.start);
        EXPECT_EQ(lastSent().end, fill.end);
    }
}

TEST_F(CanvasColorToolsTest, AnInnerStopDraggedPastItsNeighbourReordersStopsAndHandles) {
    touchTheCanvas();
    const Float2 s{4, 24}, e{60, 24};  // view points, across the small window
    GradientTool& tool = link(fillOf({{RED, 0}, {GREEN, 0.35f}, {BLUE, 0.65f}, {RED, 1}}, fromView(s), fromView(e)));
    const auto& gizmo = tool.gradientGizmo();
    ASSERT_EQ(gizmo->handles().size(), 4u);
    // The handles' margins would overlap at this size: each takes touches on itself alone.
    for (const auto& h : gizmo->handles()) h->hitboxPadding = 0;
    const std::shared_ptr<GizmoHandle> green = gizmo->handles()[1];
    fingerDrag(centre(*green), s * 0.2f + e * 0.8f);
    const GradientFill after = lastSent();
    ASSERT_EQ(after.gradient.colors.size(), 4u);
    EXPECT_EQ(after.gradient.colors[1].color, BLUE);
    EXPECT_EQ(after.gradient.colors[2].color, GREEN);
    EXPECT_NEAR(after.gradient.colors[2].location, 0.8f, 0.05f);
    EXPECT_EQ(gizmo->handles()[2], green) << "the handle moved with its stop";
    EXPECT_EQ(green->id, 2);
    EXPECT_EQ(panel->selectedGradientColorIndex(), 0) << "the selection does not follow the reorder";
    // The next refresh puts the dragged handle on the line at its new place.
    const Float2 placed = centre(*gizmo->handles()[2]);
    const Float2 want = s * (1 - after.gradient.colors[2].location) + e * after.gradient.colors[2].location;
    EXPECT_NEAR(placed.x, want.x, 1e-2f);
    EXPECT_NEAR(placed.y, want.y, 1e-2f);
}

TEST_F(CanvasColorToolsTest, TapsAddASelectedStopSelectStopsAndOfferToDeleteInnerOnes) {
    GradientTool& tool = link(fillOf({{RED, 0}, {BLUE, 1}}, {0, 0}, {90, 0}));
    const auto& gizmo = tool.gradientGizmo();
    const Float2 s = toView({0, 0}), e = toView({90, 0});
    // Twice as far from the last handle as from the first: a third of the way.
    gizmo->tappedBetweenHandles(s * (2.0f / 3) + e * (1.0f / 3));
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0].state, ContinuousInputState::began | ContinuousInputState::ended);
    const GradientFill added = lastSent();
    ASSERT_EQ(added.gradient.colors.size(), 3u);
    EXPECT_NEAR(added.gradient.colors[1].location, 1.0f / 3, 1e-4f);
    EXPECT_EQ(added.gradient.colors[1].color, fillOf({{RED, 0}, {BLUE, 1}}, {}, {}).gradient.getColor(added.gradient.colors[1].location));
    EXPECT_EQ(panel->selectedGradientColorIndex(), 1) << "the new stop is selected";
    ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    ed().refresh();
    ASSERT_EQ(gizmo->handles().size(), 3u);

    // Taps: the first selects; a second on the selected inner stop offers deletion; ends never.
    struct Case {
        const char* what;
        size_t handle;
        int64_t selectedBefore;
        bool offersDelete;
    };
    const Case cases[] = {
        {"a tap selects the first stop", 0, 1, false},
        {"the selected first stop offers nothing", 0, 0, false},
        {"an inner stop not selected: selected", 1, 0, false},
        {"the selected last stop offers nothing", 2, 2, false},
        {"the selected inner stop: delete", 1, 1, true},
    };
    for (const Case& c : cases) {
        panel->setSelectedGradientColorIndex(c.selectedBefore);
        GizmoHandle& h = *gizmo->handles()[c.handle];
        gizmo->gizmoHandleTapped(h, *h.tapRec());
        wait(0.5);
        EXPECT_EQ(panel->selectedGradientColorIndex(), int64_t(c.handle)) << c.what;
        const ui::View* shown = ui::test::findViewByAccessibilityIdentifier(*window,
                                                                             "editor/gizmos/gradient/actions");
        EXPECT_EQ(shown != nullptr, c.offersDelete) << c.what;
    }
    const auto menu = gizmo->makeStopActions(*gizmo->handles()[1]);
    ASSERT_EQ(menu->actions.size(), 1u);
    ASSERT_EQ(menu->actions[0].actions.size(), 1u);
    EXPECT_EQ(menu->actions[0].actions[0].title, "editor.delete");
    client->sent.clear();
    menu->actions[0].actions[0].onPress();
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(lastSent().gradient.colors.size(), 2u);
    EXPECT_EQ(client->sent[0].state, ContinuousInputState::began | ContinuousInputState::ended);
    // The ends cannot be deleted.
    client->sent.clear();
    gizmo->deleteStop(0);
    EXPECT_TRUE(client->sent.empty());
}

// A stop's menu opened on the third of five stops and left open while another door changes what
// is under it: the owner's undo bringing back a stop before it (its index now names the stop
// before it), a redo taking the stop before it away (the index names the next one), another layer
// of the same gradient chosen, the panel closed. Delete takes no stop, and the gizmo's next
// refresh closes the menu; with nothing changed the menu stays and Delete takes its stop.
TEST_F(CanvasColorToolsTest, AStopsMenuLeftOpenDeletesNothingOnceItsGradientChanges) {
    const RGBAColor WHITE(1, 1, 1, 1);
    const std::vector<GradientColor> stops{{RED, 0}, {GREEN, 0.2f}, {BLUE, 0.4f}, {WHITE, 0.6f}, {RED, 1}};
    const GradientFill fill = fillOf(stops, {0, 0}, {90, 0});
    auto a = contentLayer<VectorLayer>("a");
    auto b = contentLayer<VectorLayer>("b");
    selectPaintDrawing();
    struct Case {
        const char* what;
        bool acts;
        std::function<void(GradientTool&)> change;
    };
    const auto owned = [this](std::vector<GradientColor> now) {
        client->primary = ColorInfo{std::nullopt, fillOf(std::move(now), {0, 0}, {90, 0})};
        ed().setNeedsRefresh(RefreshFlags::undoOrRedo);
    };
    const std::vector<Case> cases{
        {"nothing changed", true, [](GradientTool&) {}},
        {"an undo brings back a stop before it", false,
         [&](GradientTool&) { owned({{RED, 0}, {WHITE, 0.1f}, {GREEN, 0.2f}, {BLUE, 0.4f}, {WHITE, 0.6f}, {RED, 1}}); }},
        {"a redo takes the stop before it away", false,
         [&](GradientTool&) { owned({{RED, 0}, {BLUE, 0.4f}, {WHITE, 0.6f}, {RED, 1}}); }},
        {"another layer of the same gradient chosen", false,
         [&](GradientTool&) {
             ed().setSelectedLayer(b->id());
             ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
         }},
        {"the panel closed", false,
         [this](GradientTool& tool) {
             tool.colorPicker.reset();
             ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed().setSelectedLayer(a->id());
        GradientTool& tool = link(fill);
        const auto& gizmo = tool.gradientGizmo();
        ASSERT_EQ(gizmo->handles().size(), 5u);
        panel->setSelectedGradientColorIndex(2);
        const auto menu = gizmo->makeStopActions(*gizmo->handles()[2]);
        ASSERT_EQ(menu->actions.size(), 1u);
        const std::shared_ptr<ui::ViewController> presenter = ed().viewController();
        ASSERT_TRUE(presenter);
        const auto shown = present(*presenter, menu, gizmo->handles()[2], std::nullopt, {PopoverArrowDirection::none}, true);
        ASSERT_TRUE(shown && shown->superview());

        c.change(tool);
        ed().refresh();
        dispatch::drainMainQueue();
        EXPECT_EQ(!shown->superview() || shown->isBeingDismissed(), !c.acts) << "the menu closes";
        const ColorInfo before = client->primary;
        client->sent.clear();
        menu->actions[0].actions[0].onPress();
        if (c.acts) {
            ASSERT_EQ(client->sent.size(), 1u);
            EXPECT_EQ(lastSent().gradient.colors,
                      (std::vector<GradientColor>{{RED, 0}, {GREEN, 0.2f}, {WHITE, 0.6f}, {RED, 1}}));
        } else {
            EXPECT_TRUE(client->sent.empty());
            EXPECT_EQ(client->primary, before);
        }
        ed().refresh();
        dispatch::drainMainQueue();
    }
}

TEST_F(CanvasColorToolsTest, ThePipetteOfThePanelSendsPicksToItsClientAndLeavesTheEditorsColours) {
    client->primary = ColorInfo{RGBAColor(0.2f, 0.4f, 0.6f, 1), std::nullopt};
    panel = std::make_shared<ColorPickerViewController>(std::weak_ptr<ColorPickerDelegate>(client), screen->editContext,
                                                        engine);
    panel->editor = ed().weak_from_this();
    (void)panel->view();
    // The canvas as the last frame left it: opaque orange everywhere.
    const Int2 size = canvas->size();
    canvas->flush();
    const std::vector<BGRAPixel> pixels(size_t(size.x * size.y), BGRAPixel{0, 128, 255, 255});
    Texture::write(std::as_bytes(std::span(pixels)), *canvas->renderTarget().texture, std::nullopt, 0);
    const Editor::Colors colours = ed().colors();
    int posts = 0;
    const auto remove = ed().notifications().on(std::string(EditorNotifications::DID_CHANGE_COLORS), [&] { ++posts; });
    panel->setCurrentTab(ColorPickerViewController::Tab::pick);
    panel->currentTabDidChange();
    ed().refresh();
    ASSERT_EQ(ed().selectedTool(), ToolType::pipette);
    PipetteTool& pipette = ed().toolOf<PipetteTool>(ToolType::pipette);
    ASSERT_EQ(pipette.colorPicker.lock().get(), static_cast<ColorPickerPanel*>(panel.get()));
    client->sent.clear();
    pipette.dragged(ContinuousInputState::began, {10, 10});
    pipette.dragged(ContinuousInputState::changed, {14, 10});
    pipette.dragged(ContinuousInputState::ended, {14, 10});
    remove();
    ASSERT_FALSE(client->sent.empty()) << "the panel hands each pick to its client";
    EXPECT_TRUE(client->sent.back().state.isEnded());
    ASSERT_TRUE(client->primary.rgba);
    EXPECT_NEAR(client->primary.rgba->rgb.r(), 1, 1e-3f);
    EXPECT_NEAR(client->primary.rgba->rgb.g(), 128 / 255.0f, 1e-3f);
    EXPECT_NEAR(client->primary.rgba->rgb.b(), 0, 1e-3f);
    EXPECT_EQ(ed().colors(), colours) << "the editor's colours stay";
    EXPECT_EQ(posts, 0) << "no didChangeColors";
}

// A square filled with a black-to-white gradient, turned, and inside groups that turn, stretch and
// mirror it, with the gizmo on its gradient: each drawn pixel well inside the square shows the
// grey of its place between the first and the last handle, taken back into the square's space
// (black at the first, white at the last), so the handles are where the gradient's ends are drawn.
TEST_F(CanvasColorToolsTest, TheHandlesAreWhereTheGradientsEndsAreDrawn) {
    struct Case {
        const char* label;
        Transform square;
        std::optional<Transform> group;
    };
    const Case cases[] = {
        {"turned", Transform{{64, 48}, 0.6f, {1, 1}, Float2{30, 22}}, std::nullopt},
        {"in a turned and stretched group", Transform{{-4, 6}, -0.3f, {1, 1}, Float2{30, 22}},
         Transform{{64, 48}, 0.5f, {1.3f, 0.7f}, Float2{0, 0}}},
        {"in a mirrored group", Transform{{10, -2}, 0.2f, {1, 1}, Float2{30, 22}},
         Transform{{60, 50}, 0, {-1, 1}, Float2{0, 0}}},
    };
    GradientFill fill;
    fill.type = GradientType::linear;
    fill.gradient.colors = {{RGBAColor(0, 0, 0, 1), 0}, {RGBAColor(1, 1, 1, 1), 1}};
    fill.start = {12, 10};
    fill.end = {48, 34};
    const Rect area(0, 0, 60, 44);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto square = contentLayer<VectorLayer>("graded " + std::to_string(n));
        square->shapes.push_back(test::squareShape(area, Fill::gradient(fill)));
        square->transform = c.square;
        std::shared_ptr<GroupLayer> parent;
        if (c.group) {
            parent = group("graded group " + std::to_string(n), {square->id()});
            parent->transform = *c.group;
        }
        ++n;
        selectPaintDrawing();
        ed().setSelectedLayer(square->id());
        GradientTool& tool = link(fill);
        const auto& gizmo = tool.gradientGizmo();
        ASSERT_EQ(gizmo->handles().size(), 2u);
        const Float2 s = fromView(centre(*gizmo->handles().front())), e = fromView(centre(*gizmo->handles().back()));

        const std::vector<uint32_t> frame = renderClipFrame(*engine, editor(), editor().currentFrame());
        const int64_t width = clip().resolution.width, height = clip().resolution.height;
        const AffineTransform toSquare = square->getLocalToWorld(editor().currentRenderData()).inverted();
        int64_t checked = 0, wrong = 0;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                const Float2 p{float(x) + 0.5f, float(y) + 0.5f};
                // Two units inside the square's edges, where no antialiasing reaches.
                if (!area.inset(2).contains(toSquare * p)) continue;
                // The gradient runs across the square's own space; a stretch of its group slants
                // its bands in the world.
                const Float2 q = toSquare * p, a = toSquare * s, b = toSquare * e;
                const float t = std::clamp(dot(q - a, b - a) / dot(b - a, b - a), 0.0f, 1.0f);
                const int grey = int((frame[size_t(y * width + x)] >> 8) & 0xff);
                ++checked;
                if (std::abs(grey - 255 * t) > 10 && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << grey << " for " << 255 * t;
            }
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(wrong, 0) << "of " << checked << " pixels, the grey off the handles' line";

        square->visible = false;
        if (parent) parent->visible = false;
        clip().markLayerAsUpdated(square->id());
        tool.colorPicker.reset();
        panel.reset();
    }
}

}  // namespace
}  // namespace pemlark::test
