// The transform tool through the real input path: finger touches sent to the headless window
// reach the gizmo's recognisers and the canvas-wide selection drag; a body drag moves a pixel
// layer by the drag's delta and a handle drag scales it, each committed as one undo step; a second
// finger's pinch cancels a gizmo drag; the selection drag moves a layer from anywhere, or fails
// with the layer picking on and nothing under the finger; two selected layers move together by
// finger, and a pinch during that drag leaves them as they were; half a vector layer picked up
// by a selection is warped by a finger on a grid point and undone in one step; the wheel over the
// gizmo pans the canvas and leaves the layer; a tap beside a layer a keyed flip squashes to a line
// picks the layer beneath.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"
#include "engine/tools/transform/PathEditTransformSubTool.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/SelectionDragInputGestureRecognizer.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"
#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

using ui::TouchPhase;

class TransformInputFixture : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
        setSnappingEnabled(ed(), false);
    }
    // Screen points to the target's parent space, as the gizmo maps them.
    [[nodiscard]] Float2 parentDelta(TransformSubTool& sub, Float2 a, Float2 b) const {
        const AffineTransform toParent =
            (canvas->canvasToScreen() * canvas->worldToCanvas() * sub.getParentToWorld()).inverted();
        return toParent * b - toParent * a;
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
};

TEST_F(TransformInputFixture, ABodyDragMovesThePixelsByTheDeltaInOneStep) {
    auto layer = painted(*drawing, "pix", 4, IntRect(30, 30, 40, 30));
    const LayerImage before = imageOf(layer->id());
    TransformTool& tool = use(layer->id());
    TransformGizmo& gizmo = *tool.transformGizmo();
    ASSERT_FALSE(gizmo.isHidden());
    const size_t stepsBefore = steps();
    const Float2 from = gizmo.getContentCenterInScreenSpace();
    const Float2 to = from + Float2{12, 9};  // beyond the pan's 10-point hysteresis
    fingerDrag(from, to);
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    const Float2 expected = parentDelta(sub, from, to);
    EXPECT_NEAR(sub.temporaryTransform().position.x, expected.x, 1e-3f);
    EXPECT_NEAR(sub.temporaryTransform().position.y, expected.y, 1e-3f);
    EXPECT_EQ(steps(), stepsBefore + 1) << "one drag, one temporary step";

    tool.selectedLayerWillChange();
    ed().refresh();
    EXPECT_EQ(steps(), stepsBefore + 1) << "the commit replaces the temporary step";
    const Int2 whole{int64_t(std::lround(expected.x)), int64_t(std::lround(expected.y))};
    if (Float2(whole) == expected) {
        LayerImage movedImage{IntRect(before.area.origin + whole, before.area.size), before.pixels};
        EXPECT_EQ(imageOf(layer->id()), movedImage);
    }
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
}

// The wheel over the gizmo pans the canvas, as two fingers there do, and leaves the layer where it
// is: the gizmo's one-finger drag takes no wheel. It took it as a drag from the last touch down,
// and moved the layer by the distance from there to the pointer.
TEST_F(TransformInputFixture, TheWheelOverTheGizmoPansTheCanvasAndLeavesTheLayer) {
    auto layer = painted(*drawing, "pix", 4, IntRect(8, 8, 112, 80));
    TransformTool& tool = use(layer->id());
    TransformGizmo& gizmo = *tool.transformGizmo();
    ASSERT_FALSE(gizmo.isHidden());
    // A tap at the box's middle: the last touch down, where a drag by the wheel began.
    const Float2 centre = gizmo.getContentCenterInScreenSpace();
    touch(1, TouchPhase::began, centre);
    wait(1.0 / 60);
    touch(1, TouchPhase::ended, centre);
    wait(1);
    // A point of the box where the gizmo itself, not a handle, is under the pointer.
    const ui::Event scroll(ui::EventType::scroll, ui::mediaTime());
    const AffineTransform layerToScreen = gizmo.screenToLayer().inverted();
    std::optional<Float2> over;
    for (const float f : {0.3f, 0.7f, 0.2f, 0.8f}) {
        const Float2 p = layerToScreen * (gizmo.contentBounds().origin + gizmo.contentBounds().size * Float2{f, f});
        if (!over && window->hitTest({p.x, p.y}, &scroll).get() == &gizmo) over = p;
    }
    ASSERT_TRUE(over) << "the pointer over the gizmo";
    const Float2 at = *over;
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    const Float2 position = sub.temporaryTransform().position;
    const size_t stepsBefore = steps();
    const Float2 page = canvas->worldFlipToCanvasTransform().position;
    for (int i = 0; i < 3; ++i) {
        window->sendScroll(ui::wheelScrollInput(0, -1, false, false, {at.x, at.y}, ui::mediaTime()));
        wait(0.05);
    }
    wait(1);
    ed().refresh();
    EXPECT_EQ(sub.temporaryTransform().position, position) << "the layer stays";
    EXPECT_EQ(steps(), stepsBefore) << "no step";
    // Three steps, in view pixels.
    const float pixels = float(ui::WHEEL_STEP * gizmo.superview()->contentScaleFactor()) * 3;
    EXPECT_NEAR(canvas->worldFlipToCanvasTransform().position.y - page.y, -pixels, 1e-3f) << "the page moves up";
    EXPECT_NEAR(canvas->worldFlipToCanvasTransform().position.x, page.x, 1e-3f);
}

TEST_F(TransformInputFixture, ACornerHandleDragScalesAndAPinchCancelsADrag) {
    auto layer = painted(*drawing, "pix", 6, IntRect(30, 30, 40, 30));
    TransformTool& tool = use(layer->id());
    TransformGizmo& gizmo = *tool.transformGizmo();
    PixelLayerTransformSubTool& sub = tool.pixelLayerTransformSubTool();
    const Float2 corner(gizmo.resizeHandles()[2]->center());
    const Float2 opposite(gizmo.resizeHandles()[0]->center());
    const size_t stepsBefore = steps();
    fingerDrag(corner, corner + (corner - opposite) * 0.5f);
    EXPECT_NEAR(sub.temporaryTransform().scale.x, 1.5f, 0.02f);
    EXPECT_NEAR(sub.temporaryTransform().scale.y, 1.5f, 0.02f);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // A body drag, then a second finger: the pinch cancels the drag, which sends nothing more.
    const Float2 at = gizmo.getContentCenterInScreenSpace();
    const Float2 position = sub.temporaryTransform().position;
    touch(1, TouchPhase::began, at);
    wait(1.0 / 60);
    touch(1, TouchPhase::moved, at + Float2{8, 0});
    wait(1.0 / 60);
    touch(1, TouchPhase::moved, at + Float2{16, 0});
    EXPECT_TRUE(gizmo.isBeingDragged());
    touch(2, TouchPhase::began, at + Float2{-10, 10});
    for (int i = 1; i <= 4; ++i) {
        wait(1.0 / 60);
        ui::test::sendTouches(*window, ui::mediaTime(),
                              {{1, TouchPhase::moved, {at.x + 16 + 2.0 * i, at.y}},
                               {2, TouchPhase::moved, {at.x - 10 - 2.0 * i, at.y + 10}}});
    }
    EXPECT_FALSE(gizmo.isBeingDragged()) << "the pinch cancelled the gizmo's drag";
    touch(1, TouchPhase::ended, at);
    touch(2, TouchPhase::ended, at);
    ed().refresh();
    EXPECT_EQ(sub.temporaryTransform().position, position) << "the cancelled drag left nothing";
    EXPECT_EQ(steps(), stepsBefore + 1) << "and no step";
}

TEST_F(TransformInputFixture, TheSelectionDragMovesALayerFromAnywhere) {
    auto layer = painted(*drawing, "pix", 8, IntRect(10, 10, 16, 16));
    ed().toolOf<TransformTool>(ToolType::transform).setState({.smartPixelEditModeSwitching = false});
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    Preferences::Gestures gestures = preferences->gestures();
    gestures.selectLayersOnCanvas = false;
    preferences->setGestures(gestures);
    TransformTool& tool = use(layer->id());
    ASSERT_TRUE(tool.currentSubTool());
    TransformableLayerTransformSubTool& sub = tool.transformableLayerTransformSubTool();
    const Transform start = sub.getTransform();
    const size_t stepsBefore = steps();
    // Far from the layer and its handles: the canvas-wide drag moves the selected layer.
    const Float2 from{58, 4}, to{46, 13};
    fingerDrag(from, to);
    const Float2 expected = start.position + parentDelta(sub, from, to);
    EXPECT_NEAR(layer->transform.position.x, expected.x, 1e-3f);
    EXPECT_NEAR(layer->transform.position.y, expected.y, 1e-3f);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // With layer picking on, a drag that starts on empty canvas fails and moves nothing.
    gestures.selectLayersOnCanvas = true;
    preferences->setGestures(gestures);
    const Float2 position = layer->transform.position;
    fingerDrag(from, to);
    EXPECT_EQ(layer->transform.position, position);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // Two fingers down together fail it at once: moving them moves nothing.
    gestures.selectLayersOnCanvas = false;
    preferences->setGestures(gestures);
    ui::test::sendTouches(*window, ui::mediaTime(), {{1, TouchPhase::began, {58, 4}}, {2, TouchPhase::began, {60, 8}}});
    for (int i = 1; i <= 4; ++i) {
        wait(1.0 / 60);
        ui::test::sendTouches(*window, ui::mediaTime(),
                              {{1, TouchPhase::moved, {58 - 4.0 * i, 4 + 3.0 * i}}, {2, TouchPhase::moved, {60 - 4.0 * i, 8 + 3.0 * i}}});
    }
    ui::test::sendTouches(*window, ui::mediaTime(), {{1, TouchPhase::ended, {42, 16}}, {2, TouchPhase::ended, {44, 20}}});
    ed().refresh();
    EXPECT_EQ(layer->transform.position, position);
}

TEST_F(TransformInputFixture, TwoSelectedLayersMoveTogetherByFingerAndAPinchLeavesThemAsTheyWere) {
    auto a = addSquare(clip(), *drawing, "a", Rect(4, 4, 40, 30));
    auto b = addSquare(clip(), *drawing, "b", Rect(60, 40, 30, 30));
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    Preferences::Gestures gestures = preferences->gestures();
    gestures.selectLayersOnCanvas = false;
    preferences->setGestures(gestures);
    state().selectedDrawingLayer = a->id();
    state().secondarySelectedDrawingLayers = {b->id()};
    TransformTool& tool = use(a->id());
    ASSERT_TRUE(tool.currentSubTool());
    ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::multiLayer);
    MultiLayerTransformSubTool& sub = tool.multiLayerTransformSubTool();
    const size_t stepsBefore = steps();
    const Float2 from{58, 40}, to{49, 33};
    fingerDrag(from, to);
    const Float2 expected = parentDelta(sub, from, to);
    for (const auto& layer : {a, b}) {
        EXPECT_NEAR(layer->transform.position.x, expected.x, 1e-3f) << layer->id().text();
        EXPECT_NEAR(layer->transform.position.y, expected.y, 1e-3f) << layer->id().text();
    }
    EXPECT_EQ(steps(), stepsBefore + 1) << "one step for both";

    // A second finger during the next drag: the pinch cancels it and rolls its edits back.
    const Float2 moved = a->transform.position;
    touch(1, TouchPhase::began, from);
    for (int i = 1; i <= 3; ++i) {
        wait(1.0 / 60);
        touch(1, TouchPhase::moved, from - Float2{6.0f * float(i), 0});
    }
    EXPECT_NE(a->transform.position, moved);
    // Far enough apart that spreading them reads as a pinch, not as a jump.
    touch(2, TouchPhase::began, from + Float2{-44, 6});
    for (int i = 1; i <= 4; ++i) {
        wait(1.0 / 60);
        ui::test::sendTouches(*window, ui::mediaTime(),
                              {{1, TouchPhase::moved, {from.x - 18 + 2.0 * i, from.y}},
                               {2, TouchPhase::moved, {from.x - 44 - 2.0 * i, from.y + 6}}});
    }
    touch(1, TouchPhase::ended, from);
    touch(2, TouchPhase::ended, from);
    ed().refresh();
    EXPECT_EQ(a->transform.position, moved);
    EXPECT_EQ(b->transform.position, moved);
    EXPECT_EQ(sub.temporaryTransform(), Transform::identity) << "the box is back around the layers";
    EXPECT_EQ(steps(), stepsBefore + 1) << "no half step";

    pemlark::undo(ed());
    EXPECT_EQ(a->transform.position, (Float2{0, 0}));
    EXPECT_EQ(b->transform.position, (Float2{0, 0}));
}

TEST_F(TransformInputFixture, ATapPicksTheLayerUnderTheFingerWhenAllowed) {
    auto a = painted(*drawing, "a", 3, IntRect(4, 4, 12, 12));
    auto b = painted(*drawing, "b", 5, IntRect(90, 60, 30, 30));
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    Preferences::Gestures gestures = preferences->gestures();
    gestures.selectLayersOnCanvas = false;
    preferences->setGestures(gestures);
    TransformTool& tool = use(a->id());
    const AffineTransform worldToScreen = canvas->canvasToScreen() * canvas->worldToCanvas();
    const Float2 onB = worldToScreen * Float2{105, 75};
    const auto tap = [&] {
        touch(3, TouchPhase::began, onB);
        wait(0.02);
        touch(3, TouchPhase::ended, onB);
        wait(0.5);
        ed().refresh();
    };
    tap();
    EXPECT_EQ(ed().selectedLayer(), a->id()) << "picking is off";
    gestures.selectLayersOnCanvas = true;
    preferences->setGestures(gestures);
    tap();
    EXPECT_EQ(ed().selectedLayer(), b->id());
    EXPECT_EQ(tool.currentSubTool()->getTransformedLayerIds(), std::unordered_set<GUID>{b->id()});
}

// The middle frame of a linear flip (scale x keyed 1 at frame 1 and -1 at frame 11, at frame 6)
// squashes "flip" onto the line x = 50 over "under": a tap beside that line, where the flipping
// layer stood, picks the layer beneath, through the transform tool's gizmo while the tool holds the
// flipping layer and through the hit tests after; a tap on empty canvas picks nothing. Before, each
// took the point back through the squashing matrix and hit a band across the whole canvas.
TEST_F(TransformInputFixture, ATapBesideALayerSquashedByAKeyedFlipPicksWhatLiesBeneath) {
    auto flipping = addTimelineLayer(clip(), "flipping", {{1, 11}});
    AnimationDrawing& shown = *clip().drawings[GUID("flipping.1")];
    auto under = painted(shown, "under", 3, IntRect(10, 10, 40, 40));
    auto flip = painted(shown, "flip", 5, IntRect(10, 10, 80, 40));
    flip->transform.position = {50, 30};
    flip->transform.pivot = Float2{50, 30};
    flip->transform.autoUpdatePivot = false;
    keyFlipAcross(*flip);
    clip().markLayerAsUpdated(flip->id());
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    Preferences::Gestures gestures = preferences->gestures();
    gestures.selectLayersOnCanvas = true;
    preferences->setGestures(gestures);
    state().selectedAnimationLayer = flipping->id();
    editor().setCurrentFrame(6);
    TransformTool& tool = use(flip->id());
    ASSERT_EQ(flip->getCurrentTransform(editor().currentRenderData()).scale.x, 0) << "frame 6 squashes it";
    const AffineTransform worldToScreen = canvas->canvasToScreen() * canvas->worldToCanvas();
    const auto tap = [&](Float2 world) {
        const Float2 at = worldToScreen * world;
        touch(3, TouchPhase::began, at);
        wait(0.02);
        touch(3, TouchPhase::ended, at);
        wait(0.5);
        ed().refresh();
    };
    tap({30, 30});
    EXPECT_EQ(ed().selectedLayer(), under->id()) << "the gizmo of the squashed layer let the tap through";
    ASSERT_TRUE(tool.currentSubTool());
    EXPECT_EQ(tool.currentSubTool()->getTransformedLayerIds(), std::unordered_set<GUID>{under->id()});
    tap({75, 30});
    EXPECT_EQ(ed().selectedLayer(), under->id()) << "nothing is drawn there: nothing picked";
    tap({40, 45});
    EXPECT_EQ(ed().selectedLayer(), under->id());
}

TEST_F(TransformInputFixture, HalfAVectorLayerIsPickedUpWarpedByFingerAndUndoneInOneStep) {
    auto layer = addSquare(clip(), *drawing, "vec", Rect(4, 4, 80, 40));
    const std::vector<VectorLayerShape> before = layer->shapes;
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    Preferences::Gestures gestures = preferences->gestures();
    gestures.selectLayersOnCanvas = false;
    preferences->setGestures(gestures);
    // The right half of the rectangle.
    Selection right;
    right.areas.push_back(SelectionRect{true, Rect(44, 0, 50, 50)});
    setSelection(ed(), right);
    state().selectedDrawingLayer = layer->id();
    TransformTool& tool = use(layer->id());
    ASSERT_TRUE(tool.currentSubTool());
    ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::pathEdit);
    PathEditTransformSubTool& sub = tool.pathEditTransformSubTool();
    tool.applyScalingMode(ScalingMode::warp);
    ed().refresh();
    TransformGizmo& gizmo = *tool.transformGizmo();
    ASSERT_EQ(gizmo.warpHandles().size(), 16u);
    const GizmoHandle& corner = *gizmo.warpHandles()[15];
    ASSERT_FALSE(corner.isHidden());
    const size_t stepsBefore = steps();

    const Float2 from(corner.center());
    fingerDrag(from, from + Float2{8, 6});
    ASSERT_TRUE(sub.warpOffsets()) << "the finger moved a grid point";
    ASSERT_EQ(layer->shapes.size(), 2u) << "the half outside and the moved half";
    const Rect kept = layer->shapes[0].path.calculateControlPointBounds();
    EXPECT_NEAR(kept.origin.x, 4, 1e-3f);
    EXPECT_NEAR(kept.origin.x + kept.size.x, 44, 0.05f) << "the left half stays where it was";
    const Rect moved = layer->shapes[1].path.calculateControlPointBounds();
    EXPECT_GT(moved.origin.x + moved.size.x, 84.5f) << "the far corner followed the finger";
    EXPECT_GT(moved.origin.y + moved.size.y, 44.5f);
    EXPECT_NEAR(moved.origin.x, 44, 0.05f) << "the near edge stays on the cut";
    EXPECT_EQ(steps(), stepsBefore + 1) << "one drag, one step";

    // The canvas as drawn, the editor's controls out of the way.
    screen->host->view()->setHidden(true);
    canvas->setNeedsRender(std::nullopt, true, true);
    wait(3.0 / 60);
    const testing::TempDirectory pictures;
    writeWindowPicture(*window, pictureFolder(pictures.path()), "transform-path-edit-warp");
    // And without the gizmo's handles over the strokes.
    gizmo.setHidden(true);
    canvas->setNeedsRender(std::nullopt, true, true);
    wait(3.0 / 60);
    writeWindowPicture(*window, pictureFolder(pictures.path()), "transform-path-edit-warp-strokes");
    gizmo.setHidden(false);
    screen->host->view()->setHidden(false);

    pemlark::undo(ed());
    ed().refresh();
    EXPECT_EQ(layer->shapes, before);
    EXPECT_FALSE(sub.warpOffsets()) << "the sub-tool's state goes back with the strokes";
    EXPECT_EQ(selection(ed()), right);
}

}  // namespace
}  // namespace pemlark::test
