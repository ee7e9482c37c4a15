// An animated layer's motion path under the transform tool on a real editor: when it shows, the
// positions it passes through, its keyframe handles dragged, tapped and deleted (with the turn
// and scale keyframes of that frame, one step), which handle takes touches, a keyframe's menu left
// open while the keyframes change, the long-press pipette held off while a handle is dragged, its
// snapping, and the dots' gizmo on its own.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/transform/MotionPathGizmo.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/DragStates.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

// Gives each test one selected timeline layer whose drawing holds a 10 by 10 square. Tests write
// keyframes straight into the square's model, then drive the transform sub-tool or its gizmos and
// read the keyframes back. The order is to write keys, choose the tool with use, and refresh after
// any later change.
class MotionPathFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        addTimelineLayer(clip(), "long", {{1, 40}});
        longDrawing = clip().drawings[GUID("long.1")];
        state().selectedAnimationLayer = GUID("long");
        square = addSquare(clip(), *longDrawing, "moving", Rect(0, 0, 10, 10));
        // Snapping starts off so that handle positions stay as given; a test that wants it turns
        // it on itself.
        setSnappingEnabled(ed(), false);
    }
    void TearDown() override {
        // The fixture lets go of its model objects before the base class takes down the editor
        // they belong to.
        longDrawing.reset();
        square.reset();
        PixelTextureFixture::TearDown();
    }
    // Chooses the transform tool on the square and hands back its sub-tool. The null test is
    // needed because a failed EXPECT does not stop the function.
    TransformableLayerTransformSubTool& use() {
        chooseTool(ToolType::transform, square->id());
        TransformTool& tool = ed().toolOf<TransformTool>(ToolType::transform);
        EXPECT_TRUE(tool.currentSubTool());
        if (tool.currentSubTool()) EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::transformableLayer);
        return tool.transformableLayerTransformSubTool();
    }
    // Keys are written behind the editor's back, so a tool that is already active has to be told
    // that the animation changed before its path and handles follow.
    void refresh() {
        ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
        ed().refresh();
    }
    // Inserts one keyframe with linear easing directly in the model, not through the tool's own
    // editing calls. Callers use a frame that the channel does not hold yet.
    template <class V>
    void key(const std::string& channel, int64_t frame, V value) {
        if (!square->keyframes) square->keyframes.emplace();
        auto& d = square->keyframes->data[KeyframeChannel::channel(channel)];
        // Finds the first keyframe not earlier than the new one, which keeps the frames ascending:
        // with 0, 10 and 20 present, frame 5 goes in at index 1 and the later ones move up by one.
        int64_t at = 0;
        while (at < d.count() && d.localFrames[size_t(at)] < frame) ++at;
        d.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, at);
        clip().markLayerAsUpdated(square->id());
    }
    // Both control points stay empty, so the path between such keyframes has no handles to bend
    // it.
    void positionKey(int64_t frame, Float2 p) { key("pos", frame, PathControlPoint{p, {}, {}}); }
    // A channel that is absent and one with no keyframes left both read as an empty list. The
    // square must have keyframe data, since the optional is dereferenced unchecked.
    [[nodiscard]] std::vector<int64_t> frames(const std::string& channel) const {
        const KeyframeChannelData* d = square->keyframes->get(KeyframeChannel::channel(channel));
        return d ? d->localFrames : std::vector<int64_t>{};
    }
    // A gizmo counts as shown when it has a superview; a null gizmo counts as not shown.
    [[nodiscard]] bool onCanvas(const ui::View* gizmo) const { return gizmo && gizmo->superview(); }

    std::shared_ptr<AnimationDrawing> longDrawing;
    std::shared_ptr<VectorLayer> square;
};

TEST_F(MotionPathFixture, TheMotionPathShowsFromTwoPositionKeyframesWithEveryFramesPosition) {
    positionKey(4, {0, 0});
    TransformableLayerTransformSubTool& sub = use();
    EXPECT_FALSE(sub.shouldShowMotionPath()) << "one keyframe";
    EXPECT_FALSE(onCanvas(sub.motionPathGizmo().get()));

    positionKey(9, {50, 10});
    // The second keyframe was added after the tool was chosen, so the path appears only through
    // this refresh.
    refresh();
    EXPECT_TRUE(sub.shouldShowMotionPath());
    ASSERT_TRUE(onCanvas(sub.motionPathGizmo().get()));
    ASSERT_TRUE(onCanvas(sub.motionPathKeyframesGizmo().get()));
    const MotionPathControlPoints& m = sub.motionPathControlPoints();
    EXPECT_EQ(m.frames, (std::vector<int64_t>{4, 9}));
    ASSERT_EQ(m.path.subpaths.size(), 1u);
    EXPECT_EQ(m.path.subpaths[0].controlPoints.size(), 2u);
    EXPECT_FALSE(m.path.subpaths[0].closed);
    // Both ends count, so there are 9 - 4 + 1 = 6 positions, one for each frame and not one for
    // each keyframe.
    ASSERT_EQ(m.allPositions.size(), 6u) << "frames 4 to 9";
    EXPECT_EQ(m.allPositions.front(), (Float2{0, 0}));
    EXPECT_EQ(m.allPositions.back(), (Float2{50, 10}));
    EXPECT_EQ(sub.motionPathGizmo()->allPositionsInScreenSpace().size(), 6u);
    // The path and its handles lie above the transform gizmo.
    const auto& views = sub.motionPathGizmo()->superview()->subviews();
    // Gives a view's index among its siblings, where a later one lies on top. A view that is not
    // there gives the sibling count, so a transform gizmo with another parent would fail the
    // comparison below.
    const auto at = [&](const ui::View* v) {
        return std::find_if(views.begin(), views.end(), [&](const auto& s) { return s.get() == v; }) - views.begin();
    };
    TransformTool& tool = ed().toolOf<TransformTool>(ToolType::transform);
    EXPECT_LT(at(tool.transformGizmo().get()), at(sub.motionPathGizmo().get()));
    // The canvas as drawn, the editor's controls out of the way.
    screen->host->view()->setHidden(true);
    canvas->setNeedsRender(std::nullopt, true, true);
    // Leaves three frames at 60 a second for the requested render to reach the window before its
    // picture is taken.
    wait(3.0 / 60);
    const testing::TempDirectory pictures;
    writeWindowPicture(*window, pictureFolder(pictures.path()), "transform-motion-path");
    screen->host->view()->setHidden(false);

    // Off in the tool state, or the tool left: both gizmos leave the canvas.
    tool.setState({.showMotionPath = false});
    ed().refresh();
    EXPECT_FALSE(onCanvas(sub.motionPathGizmo().get()));
    EXPECT_FALSE(onCanvas(sub.motionPathKeyframesGizmo().get()));
    tool.setState({.showMotionPath = true});
    ed().refresh();
    EXPECT_TRUE(onCanvas(sub.motionPathGizmo().get()));
    // No refresh follows here: leaving the tool has to take both gizmos off the canvas by itself.
    ed().setSelectedTool(std::nullopt);
    EXPECT_FALSE(onCanvas(sub.motionPathGizmo().get()));
    EXPECT_FALSE(onCanvas(sub.motionPathKeyframesGizmo().get()));
}

TEST_F(MotionPathFixture, DeletingAPositionKeyframeTakesTheTurnAndScaleOfItsFrameInOneStep) {
    positionKey(0, {0, 0});
    positionKey(10, {10, 0});
    positionKey(20, {20, 0});
    // Only the keys at frame 10 share the deleted keyframe's frame. Those at 11 and 12 are near
    // misses that must survive, and the x and y channels must keep theirs even at frame 10.
    key("rot", 10, 0.5f);
    key("rot", 11, 0.7f);
    key("sX", 10, 2.0f);
    key("sY", 12, 2.0f);
    key("x", 10, 3.0f);
    key("y", 10, 4.0f);
    TransformableLayerTransformSubTool& sub = use();
    // A copy, because the deletion changes the square's own data and the undo is compared with
    // this earlier state.
    const KeyframeData before = *square->keyframes;
    const size_t steps = history().undoStack().size();
    // The arguments are subpath and point. Point 1 is the second position keyframe, the one at
    // frame 10.
    sub.deleteControlPoint(0, 1);
    EXPECT_EQ(frames("pos"), (std::vector<int64_t>{0, 20}));
    EXPECT_EQ(frames("rot"), (std::vector<int64_t>{11}));
    EXPECT_EQ(frames("sX"), (std::vector<int64_t>{}));
    EXPECT_EQ(frames("sY"), (std::vector<int64_t>{12}));
    EXPECT_EQ(frames("x"), (std::vector<int64_t>{10}));
    EXPECT_EQ(frames("y"), (std::vector<int64_t>{10}));
    // Keys leave three channels, yet a single undo has to bring them all back, so exactly one step
    // may be added.
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.delete_keyframe");
    pemlark::undo(ed());
    EXPECT_EQ(*square->keyframes, before);

    // Indices outside the keyframes, or of another subpath, delete nothing.
    for (const auto& [subpath, point] : {std::pair{0, 3}, std::pair{0, -1}, std::pair{1, 0}}) {
        // With three keyframes, 3 is one past the last and -1 lies before the first. Point 0 would
        // be valid, but the motion path has no subpath 1.
        sub.deleteControlPoint(subpath, point);
        EXPECT_EQ(*square->keyframes, before);
    }
}

TEST_F(MotionPathFixture, HandlesRewriteTheirOwnKeyframeAndTheLastTakesTouchesOnlyUpToThePlayhead) {
    positionKey(0, {0, 0});
    positionKey(20, {20, 0});
    TransformableLayerTransformSubTool& sub = use();
    refresh();
    struct Case {
        int64_t localFrame;
        bool lastInteractive;
    };
    // The second keyframe is at local frame 20. Its handle takes touches with the playhead on it
    // or earlier, at 20 and 3, but not once the playhead has passed it, at 25. The first handle
    // takes them in all three cases.
    for (const Case c : {Case{25, false}, Case{20, true}, Case{3, true}}) {
        // Timeline frames count from 1 and local frames from 0, so local frame 25 is reached by
        // setting frame 26. The assertion after it confirms the mapping.
        editor().setCurrentFrame(c.localFrame + 1);
        ASSERT_EQ(editor().currentLocalFrame(), c.localFrame);
        EXPECT_TRUE(sub.isControlPointInteractive(0, 0));
        EXPECT_EQ(sub.isControlPointInteractive(0, 1), c.lastInteractive) << c.localFrame;
        EXPECT_FALSE(sub.isControlPointInteractive(0, 2));
    }

    // At local frame 3, dragging the second handle rewrites the keyframe at 20, controls included.
    history().beginEdits();
    sub.updateControlPoint(ContinuousInputState::began, 0, 1, {30, 5}, {-4, 0}, {4, 0});
    sub.updateControlPoint(ContinuousInputState::ended, 0, 1, {31, 6}, {-4, 0}, {4, 0});
    history().endEdits();
    EXPECT_EQ(frames("pos"), (std::vector<int64_t>{0, 20}));
    const KeyframeChannelData* pos = square->keyframes->get(KeyframeChannel::channel("pos"));
    EXPECT_EQ(*pos->getValue(1)->as<PathControlPoint>(), (PathControlPoint{{31, 6}, {-4, 0}, {4, 0}}));
    sub.updateControlPoint(ContinuousInputState::ended, 0, 2, {0, 0}, {}, {});
    EXPECT_EQ(frames("pos"), (std::vector<int64_t>{0, 20})) << "an index past the keyframes";

    // A tap selects only the tapped keyframe.
    for (const int64_t id : {1, 0}) {
        auto handle = GizmoHandle::make();
        handle->id = id;
        EXPECT_FALSE(sub.didTapControlPoint(*handle));
        EXPECT_EQ(sub.selectedMotionPathControlPointIndices(), (PathControlPointIndexSet{{0, id}}));
    }
}

// A keyframe point's menu left open while the keyframes under it are renumbered (one before it
// deleted through another door, or one added) or another layer with the same keyframes is chosen:
// no row touches a keyframe.
TEST_F(MotionPathFixture, AKeyframePointsMenuLeftOpenActsOnNothingOnceItsKeyframesChange) {
    // The twin has the same rectangle and later the same keyframes, so comparing keyframes alone
    // could not tell a menu of the square from one of the twin.
    auto twin = addSquare(clip(), *longDrawing, "twin", Rect(0, 0, 10, 10));
    struct Case {
        const char* what;
        std::function<void(TransformableLayerTransformSubTool& sub)> change;
    };
    // Each change gives index 1 another meaning than when the menu opened on frame 10. Deleting
    // the first keyframe makes it frame 20, adding one at 5 makes it frame 5, and choosing the
    // twin makes it a keyframe of another layer.
    const std::vector<Case> cases{
        {"the keyframe before it deleted", [](TransformableLayerTransformSubTool& sub) { sub.deleteControlPoint(0, 0); }},
        {"a keyframe added before it", [this](TransformableLayerTransformSubTool&) { positionKey(5, {10, -10}); }},
        {"another layer of the same keyframes chosen",
         [this, twin](TransformableLayerTransformSubTool&) { chooseTool(ToolType::transform, twin->id()); }},
    };
    // Three changes times five menu rows make fifteen rounds. Each rebuilds its keyframes and
    // menu, because the change spoils them for the next row.
    for (const Case& c : cases)
        for (size_t row = 0; row < 5; ++row) {
            SCOPED_TRACE(::testing::Message() << c.what << ", row " << row);
            // Starting from no keyframes clears what the previous round's change left, such as the
            // extra one at frame 5.
            square->keyframes.reset();
            positionKey(0, {0, 0});
            positionKey(10, {20, 0});
            positionKey(20, {40, 10});
            twin->keyframes = square->keyframes;
            clip().markLayerAsUpdated(twin->id());
            TransformableLayerTransformSubTool& sub = use();
            refresh();
            const std::shared_ptr<PathGizmo>& gizmo = sub.motionPathKeyframesGizmo();
            ASSERT_TRUE(onCanvas(gizmo.get()));
            ASSERT_EQ(gizmo->handles().size(), 3u);
            (void)gizmo->makePointPopover(*gizmo->handles()[1]);  // selects the keyframe
            const auto menu = gizmo->makePointPopover(*gizmo->handles()[1]);
            ASSERT_TRUE(menu);
            // The callbacks are copied out of the menu, so they can still be pressed after the
            // refresh has rebuilt the gizmo's handles, as with a menu left on screen.
            std::vector<std::function<void()>> rows;
            for (const ActionsPopover::Group& group : menu->actions)
                for (const ActionsPopover::Action& action : group.actions) rows.push_back(action.onPress);
            ASSERT_EQ(rows.size(), 5u) << "four point types and delete";

            c.change(sub);
            refresh();
            // Taken after the change and not before, because the change alters keyframes and may
            // add an undo step of its own. What is measured is the effect of the row alone.
            const KeyframeData keys = *square->keyframes, twinKeys = *twin->keyframes;
            const size_t steps = history().undoStack().size();
            rows[row]();
            // Refreshing before the comparison also catches an edit that a row had only left
            // pending.
            refresh();
            EXPECT_EQ(*square->keyframes, keys);
            EXPECT_EQ(*twin->keyframes, twinKeys);
            EXPECT_EQ(history().undoStack().size(), steps);
        }
}

TEST_F(MotionPathFixture, TheLongPressPipetteWaitsForTheEndOfAKeyframeHandleDrag) {
    positionKey(0, {0, 0});
    positionKey(20, {20, 0});
    TransformableLayerTransformSubTool& sub = use();
    refresh();
    TransformTool& tool = ed().toolOf<TransformTool>(ToolType::transform);
    const std::shared_ptr<PathGizmo>& keyframes = sub.motionPathKeyframesGizmo();
    ASSERT_TRUE(onCanvas(keyframes.get()));
    ASSERT_EQ(keyframes->handles().size(), 2u);
    // The starting state: the pipette is allowed with the handles on screen, so the refusals below
    // come from the drag.
    EXPECT_TRUE(tool.isPipetteCurrentlyAllowed());
    GizmoHandle& first = *keyframes->handles().front();
    const Float2 from = keyframes->handlePositions().front();
    struct Case {
        ContinuousInputState state;
        bool pipetteAllowed;
    };
    history().beginEdits();
    // The same handle passes through one whole gesture. The pipette is refused from its first
    // phase, stays refused while it moves and is allowed again by the phase that ends it, before
    // the edits are closed.
    for (const Case c : {Case{BEGAN, false}, Case{CHANGED, false}, Case{ENDED, true}}) {
        keyframes->dragHandle(first, c.state, from + Float2{6, 3});
        EXPECT_EQ(tool.isPipetteCurrentlyAllowed(), c.pipetteAllowed) << c.state.debugDescription();
    }
    history().endEdits();
    // Shows that the transform box's own editing flag played no part, so the tool has to take the
    // keyframe gizmo's drag into account as well.
    EXPECT_FALSE(tool.transformGizmo()->isDuringEdit()) << "the box itself was never dragged";
}

TEST_F(MotionPathFixture, OnlyKeyframesInsideTheCanvasSnapAndOnlyWithSnappingOn) {
    positionKey(0, {10, 10});
    // At x 5000 this keyframe lies far off the canvas. It sits between the other two in time, so
    // the remaining points must close up in keyframe order.
    positionKey(10, {5000, 10});
    positionKey(20, {60, 40});
    TransformableLayerTransformSubTool& sub = use();
    refresh();
    EXPECT_FALSE(sub.createSnappingContext()) << "snapping off";
    setSnappingEnabled(ed(), true);
    const std::shared_ptr<SnappingContext> context = sub.createSnappingContext();
    ASSERT_TRUE(context);
    std::vector<Float2> expected;
    // Snapping points are in screen space, so the keyframe positions are converted before they are
    // compared. The small tolerance below allows for float rounding.
    for (const Float2 p : {Float2{10, 10}, Float2{60, 40}}) expected.push_back(screenPointOf(p));
    ASSERT_EQ(context->snappingPoints.size(), 2u) << "the far keyframe lies off the canvas";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(context->snappingPoints[i].x, expected[i].x, 1e-3f);
        EXPECT_NEAR(context->snappingPoints[i].y, expected[i].y, 1e-3f);
    }
}

// Positions kept as values, for the dots' gizmo on its own.
class Positions final : public MotionPathGizmoDelegate {
public:
    std::vector<Float2> positions;
    AffineTransform getLayerParentToWorld() override { return AffineTransform::identity; }
    std::vector<Float2> getMotionPathPositions() override { return positions; }
};

TEST_F(MotionPathFixture, TheDotsAreOneBatchOfSixteenPointSpritesFromTheLastRefresh) {
    auto gizmo = std::make_shared<MotionPathGizmo>();
    // The gizmo gets its canvas directly and is never added to a view; refresh and render are
    // called by hand.
    gizmo->setCanvas(canvas);
    auto positions = std::make_shared<Positions>();
    gizmo->setDelegate(positions);
    struct Case {
        size_t count;
        size_t nodes;
    };
    // Two positions draw nothing, three are the first count that draws, and seven still make a
    // single node, so the dots share one batch however many there are.
    for (const Case c : {Case{2, 0}, Case{3, 1}, Case{7, 1}}) {
        positions->positions.clear();
        for (size_t i = 0; i < c.count; ++i) positions->positions.push_back({float(i) * 5, 10});
        gizmo->refresh();
        RenderQueue queue;
        gizmo->render(queue);
        ASSERT_EQ(queue.nodes.size(), c.nodes) << c.count;
        // An empty queue has no front node to look at.
        if (!c.nodes) continue;
        const BatchedCompositeNode* node = queue.nodes.front().tryAs<BatchedCompositeNode>();
        ASSERT_TRUE(node);
        // One matrix for each position, the two end positions included.
        EXPECT_EQ(node->mvp.size(), c.count);
        EXPECT_FLOAT_EQ(node->opacity, 0.3f);
        // Each sprite is 16 screen points wide: its unit quad's width in clip space.
        const AffineTransform screenToClip = AffineTransform{1, 0, 0, 1, -1, 1} *
                                             AffineTransform{2 / float(canvas->size().x), 0, 0, -2 / float(canvas->size().y), 0, 0} *
                                             canvas->canvasToScreen().inverted();
        // Dot 1 is checked because it exists in every case that draws and its x is not 0. Its
        // horizontal scale gives the sprite's width and its translation the place of the dot.
        EXPECT_NEAR(node->mvp[1].a, screenToClip.a * 16, 1e-5f);
        EXPECT_NEAR(node->mvp[1].tx, (screenToClip * gizmo->allPositionsInScreenSpace()[1]).x, 1e-5f);
    }
    // Without the delegate the last positions stay and are drawn.
    const std::vector<Float2> last = gizmo->allPositionsInScreenSpace();
    positions.reset();
    gizmo->refresh();
    EXPECT_EQ(gizmo->allPositionsInScreenSpace(), last);
    RenderQueue queue;
    gizmo->render(queue);
    // The batch of the last case, with seven dots, is still drawn.
    EXPECT_EQ(queue.nodes.size(), 1u);
    EXPECT_FALSE(gizmo->pointInside({0, 0})) << "no touches";
}

}  // namespace
}  // namespace pemlark::test
