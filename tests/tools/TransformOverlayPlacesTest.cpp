// The transform tool's overlays against the frame the clip draws, on a real editor: the box's
// corner and side handles on the edges of a layer's drawn pixels, the layer turned and inside
// turned, stretched and mirrored groups; the drawing turned about the pivot handle; the motion
// path's dots where the layer's middle is drawn at each frame of its animation.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/transform/MotionPathGizmo.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/tools/DrawnPixelsSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

class TransformOverlayFixture : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        setSnappingEnabled(ed(), false);
        // Three screen points a world unit: the box of a 44 x 32 square is large enough to show
        // its pivot and side handles.
        Transform zoom;
        zoom.scale = {6, 6};
        canvas->setWorldFlipToCanvas(zoom, false, 0);
    }
    DrawnPixels drawn() {
        return {{clip().resolution.width, clip().resolution.height},
                renderClipFrame(*engine, editor(), editor().currentFrame())};
    }
    // A gizmo point (screen points of the canvas view) in world units.
    [[nodiscard]] Float2 worldOf(Float2 screen) const {
        return (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted() * screen;
    }
};

// A 44 x 32 square with its pivot off its middle, turned, and inside groups that turn, stretch
// and mirror it: the four corner and four side handles lie on the edges of its drawn pixels
// (drawn two units inside them, nothing two units outside), every drawn pixel lies inside the
// box, and a turn of the box turns the drawing about the pivot handle, which stays put.
TEST_F(TransformOverlayFixture, TheBoxAndThePivotAreWhereTheLayerIsDrawn) {
    struct Case {
        const char* label;
        Transform square;
        std::vector<Transform> groups;  // innermost first
    };
    const Case cases[] = {
        {"turned", Transform{{60, 46}, 0.5f, {1, 1}, Float2{12, 20}}, {}},
        {"in a turned and stretched group", Transform{{10, 4}, 0.3f, {1, 1}, Float2{22, 16}},
         {Transform{{58, 44}, -0.4f, {1.2f, 0.8f}, Float2{0, 0}}}},
        {"in a mirrored group in a turned one", Transform{{-6, 2}, 0.2f, {1, 1}, Float2{30, 8}},
         {Transform{{0, 0}, 0, {-1, 1}, Float2{0, 0}}, Transform{{64, 48}, 0.6f, {1, 1}, Float2{0, 0}}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string id = "square " + std::to_string(n++);
        auto square = addSquare(clip(), *drawing, id, Rect(0, 0, 44, 32));
        square->transform = c.square;
        GUID inner = square->id();
        std::vector<std::shared_ptr<GroupLayer>> made;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            made.push_back(group(id + " group " + std::to_string(g), {inner}));
            made.back()->transform = c.groups[g];
            inner = made.back()->id();
        }
        TransformTool& tool = use(square->id());
        const std::shared_ptr<TransformGizmo>& gizmo = tool.transformGizmo();
        ASSERT_TRUE(gizmo && gizmo->superview());
        const DrawnPixels before = drawn();
        ASSERT_GT(before.centres().size(), 44u * 32u * 9 / 10) << "the square is drawn on the frame";

        std::vector<Float2> corners;
        for (size_t k = 0; k < 4; ++k) corners.push_back(worldOf(Float2(gizmo->resizeHandles()[k]->center())));
        const Float2 middle = (corners[0] + corners[2]) / 2;
        for (size_t k = 0; k < 8; ++k) {
            const GizmoHandle& h = *gizmo->resizeHandles()[k];
            ASSERT_FALSE(h.isHidden()) << "handle " << k;
            const Float2 at = worldOf(Float2(h.center()));
            const Float2 in = (middle - at) / length(middle - at) * 2;
            EXPECT_TRUE(before.at(at + in)) << "drawn just inside handle " << k << " at " << at.x << ", " << at.y;
            EXPECT_FALSE(before.at(at - in)) << "nothing just outside handle " << k << " at " << at.x << ", " << at.y;
        }
        // Inside the box, one unit of give.
        const int64_t outside = pointsOutside(before.centres(), corners, 1);
        EXPECT_EQ(outside, 0) << "drawn pixels outside the box";

        // A turn by the box about its pivot handle.
        ASSERT_FALSE(gizmo->pivotHandle()->isHidden());
        const Float2 pivot = worldOf(Float2(gizmo->pivotHandle()->center()));
        const float turn = 0.7f;
        TransformChange change;
        change.newRotation = c.square.rotation + turn;
        tool.transformableLayerTransformSubTool().applyTransformChange(
            {change, ContinuousInputState::began | ContinuousInputState::ended});
        ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
        ed().refresh();
        const Float2 pivotAfter = worldOf(Float2(gizmo->pivotHandle()->center()));
        EXPECT_LT(distance(pivot, pivotAfter), 0.01f) << "the pivot handle stays";
        const DrawnPixels after = drawn();
        // The turn in the parent's space about the pivot handle's point there, seen through the
        // groups (stretched and mirrored with them).
        const AffineTransform parent = square->getParentToWorld(editor().currentRenderData()).value_or(AffineTransform{});
        const AffineTransform back = parent * AffineTransform::forRotation(-turn, parent.inverted() * pivot) * parent.inverted();
        int64_t landed = 0;
        const std::vector<Float2> turned = after.centres();
        for (const Float2 p : turned) landed += before.near(back * p);
        EXPECT_GE(landed, int64_t(turned.size()) * 98 / 100) << "of " << turned.size() << " pixels drawn after the turn";

        for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->visible = false;
        square->visible = false;
        clip().markLayerAsUpdated(square->id());
    }
}

// The motion path of a layer whose position moves along straight, eased and curved keyframes,
// and inside a turned and stretched group: each dot lies where the middle of the layer's small
// square is drawn at that frame.
TEST_F(TransformOverlayFixture, TheMotionPathsDotsAreWhereTheLayerIsDrawnAtEachFrame) {
    struct Case {
        const char* label;
        std::vector<PathControlPoint> keys;  // at local frames 0, 6, 12, …
        EasingCurve easing;
        std::optional<Transform> group;
    };
    const Case cases[] = {
        {"straight", {{{20, 20}, {}, {}}, {{100, 70}, {}, {}}}, EasingCurve::linear(), std::nullopt},
        {"eased", {{{20, 70}, {}, {}}, {{100, 20}, {}, {}}},
         EasingCurve::withMode(EasingCurve::Kind::cubic, EasingMode::easeInOut), std::nullopt},
        {"curved", {{{20, 70}, {}, {30, -60}}, {{100, 70}, {-30, -60}, {}}}, EasingCurve::linear(), std::nullopt},
        {"in a turned and stretched group", {{{-30, -10}, {}, {}}, {{30, 10}, {}, {}}, {{10, 25}, {}, {}}},
         EasingCurve::linear(), Transform{{64, 48}, 0.5f, {1.3f, 0.7f}, Float2{0, 0}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string id = "mover " + std::to_string(n++);
        auto mover = addSquare(clip(), *drawing, id, Rect(-3, -3, 6, 6));
        mover->transform.pivot = Float2{0, 0};
        KeyframeChannelData pos;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            pos.localFrames.push_back(int64_t(k) * 6);
            pos.easingCurves.push_back(c.easing);
        }
        pos.values.storage = c.keys;
        mover->keyframes = KeyframeData{};
        mover->keyframes->data[KeyframeChannel::channel("pos")] = pos;
        std::shared_ptr<GroupLayer> parent;
        if (c.group) {
            parent = group(id + " group", {mover->id()});
            parent->transform = *c.group;
        }
        clip().markLayerAsUpdated(mover->id());
        // The drawing is long enough for the whole path.
        drawing->end = 1 + 6 * int64_t(c.keys.size());
        clip().markDrawingAsUpdated(drawing->id());
        editor().setCurrentFrame(drawing->start);
        TransformTool& tool = use(mover->id());
        TransformableLayerTransformSubTool& sub = tool.transformableLayerTransformSubTool();
        ASSERT_TRUE(sub.shouldShowMotionPath());
        ASSERT_TRUE(sub.motionPathGizmo());
        const std::vector<Float2> dots = sub.motionPathGizmo()->allPositionsInScreenSpace();
        ASSERT_EQ(dots.size(), size_t(6 * (c.keys.size() - 1) + 1));
        for (size_t f = 0; f < dots.size(); f += 1) {
            editor().setCurrentFrame(drawing->start + int64_t(f));
            const std::vector<Float2> covered = drawn().centres();
            ASSERT_FALSE(covered.empty()) << "frame " << f;
            Float2 centre{0, 0};
            for (const Float2 p : covered) centre += p;
            centre = centre / float(covered.size());
            const Float2 dot = worldOf(dots[f]);
            EXPECT_LT(distance(dot, centre), 0.6f)
                << "local frame " << f << ": the dot at " << dot.x << ", " << dot.y << ", the square drawn round "
                << centre.x << ", " << centre.y;
        }
        editor().setCurrentFrame(drawing->start);
        if (parent) parent->visible = false;
        mover->visible = false;
        clip().markLayerAsUpdated(mover->id());
        ed().setSelectedTool(std::nullopt);
    }
}

}  // namespace
}  // namespace pemlark::test
