// The transform gizmo on the editor's canvas with a delegate that records what the gizmo sends:
// where its handles sit for small and large content, and the maths of body and handle drags
// (moves, warp weights, freeform on a turned layer, uniform across the anchor, folding quads,
// warp points, rotation snapping), with a seeded round-trip property; a layer squashed flat.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformGizmoDelegate.hpp"
#include "platform/random/RandomSource.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Touch.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/tools/DragStates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::test {
namespace {


// The content the gizmo edits, kept as plain values; every change is applied and recorded.
class RecordingTarget final : public TransformGizmoDelegate {
public:
    // This is the live state the gizmo reads back through the getters. A test that writes it
    // directly must call refresh() before it looks at handles, since nothing here tells the gizmo
    // about the write.
    Transform transform = Transform::identity;
    // SetUp replaces this with the inverse of the world-to-screen matrix, so the two cancel out
    // and a layer under the identity transform has the same numbers on the screen.
    AffineTransform parentToWorld;
    Rect content{0, 0, 100, 100};
    ScalingMode mode = ScalingMode::uniform;
    PerspectiveTransformOffsets perspective;
    WarpTransformOffsets warp = restWarpGrid();
    std::optional<Float2> temporaryPivot;
    bool snapping = false;

    // The records keep every value with its phase, in the order of arrival. Tests clear them
    // between drags so that counts and back() speak of one drag only.
    std::vector<ContinuousValue<TransformChange>> changes;
    std::vector<ContinuousValue<PerspectiveTransformOffsets>> perspectives;
    std::vector<ContinuousValue<WarpTransformOffsets>> warps;
    std::vector<Float2> pivots;

    Transform getTransform() override { return transform; }
    AffineTransform getLayerParentToWorld() override { return parentToWorld; }
    Rect getContentBounds() override { return content; }
    std::optional<Float2> getTemporaryRelativePivot() override { return temporaryPivot; }
    ScalingMode getScalingMode() override { return mode; }
    PerspectiveTransformOffsets getPerspectiveOffsets() override { return perspective; }
    WarpTransformOffsets getWarpOffsets() override { return warp; }
    // Without snapping the gizmo gets a null context, and only the rotation snapping test turns it
    // on. The narrower threshold applies just when points alone are asked for.
    std::unique_ptr<SnappingContext> getSnappingContext(bool, bool pointsOnly) override {
        if (!snapping) return nullptr;
        auto context = std::make_unique<SnappingContext>();
        if (pointsOnly) context->threshold = 0.06f;
        return context;
    }
    // A transform change is a step on top of the current transform, not a total since the drag
    // began, so it is applied to what earlier steps left. The pivot is written last, and only if
    // the change carries one.
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override {
        changes.push_back(change);
        transform = transform.applying(change.currentValue);
        if (change.currentValue.newPivot) transform.pivot = change.currentValue.newPivot;
    }
    // Unlike a transform change, the offsets arrive as the whole new value and replace the old
    // one. The same holds for the warp grid.
    void applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) override {
        perspectives.push_back(offsets);
        perspective = offsets.currentValue;
    }
    void applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) override {
        warps.push_back(offsets);
        warp = offsets.currentValue;
    }
    // Only recorded: temporaryPivot keeps its value, so the gizmo goes on reading the old pivot
    // and a test must look at pivots to see what was sent.
    void setTemporaryRelativePivot(Float2 pivot) override { pivots.push_back(pivot); }
};

class TransformGizmoFixture : public AnimationEditorFixture {
protected:
    // The order counts. The canvas has to be open before its matrices can be read, and the last
    // refresh makes the gizmo lay itself out again with the parent matrix that was set after the
    // delegate.
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        gizmo = TransformGizmo::make(nullptr);
        gizmo->setCanvas(canvas);
        canvas->addGizmo(gizmo, false);
        gizmo->setDelegate(target);
        // Parent space is screen space: the gizmo's numbers are the screen's.
        target->parentToWorld = (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted();
        gizmo->refresh();
    }
    // The gizmo leaves the canvas before the base fixture takes down what SetUp opened.
    void TearDown() override {
        canvas->removeGizmo(*gizmo);
        gizmo.reset();
        AnimationEditorFixture::TearDown();
    }
    [[nodiscard]] Float2 centre(const GizmoHandle& h) const { return Float2(h.center()); }
    // Indices 0 to 3 are corners and 4 to 7 edge middles. For content 100 by 100 at the origin, 0
    // is (0, 0), 1 is (100, 0), 2 is (100, 100), 5 is (100, 50) and 6 is (50, 100).
    [[nodiscard]] GizmoHandle& resize(size_t i) const { return *gizmo->resizeHandles()[i]; }
    // The drag starts exactly on the handle's centre, so the handle's move equals the finger's.
    // There is no changed phase between, so the ended phase has to carry the whole movement.
    void dragHandle(GizmoHandle& h, Float2 to) {
        gizmo->dragHandle(h, BEGAN, centre(h));
        gizmo->dragHandle(h, ENDED, to);
    }

    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
    std::shared_ptr<TransformGizmo> gizmo;
};

void expectNear(Float2 a, Float2 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST_F(TransformGizmoFixture, SmallContentHidesEdgeHandlesAndShrinksHitBoxes) {
    struct Case {
        const char* label;
        // The height of content 200 wide, hence its shorter side.
        float shorter;
        bool edgesShown;
        double padding;
    };
    // The three heights lie around two separate limits: the edge handles appear somewhere above 39
    // and by 45, the wider hit box somewhere above 45 and by 50.
    const Case cases[] = {{"39 points", 39, false, 0}, {"45 points", 45, true, 0}, {"50 points", 50, true, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        target->content = Rect(10, 20, 200, c.shorter);
        gizmo->refresh();
        for (size_t i = 4; i < 8; ++i) EXPECT_EQ(!resize(i).isHidden(), c.edgesShown) << i;
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(resize(i).hitboxPadding, c.padding) << i;
        // The corner follows the content's origin plus its size: for the height 39 it is (10 +
        // 200, 20 + 39) = (210, 59).
        expectNear(centre(resize(2)), {210, 20 + c.shorter});
    }

    // Nothing to show: no width and no height hides the gizmo and its touches.
    target->content = Rect(5, 5, 0, 0);
    gizmo->refresh();
    EXPECT_TRUE(gizmo->isHidden());
    target->content = Rect(5, 5, 0, 5);
    gizmo->refresh();
    EXPECT_FALSE(gizmo->isHidden());
}

TEST_F(TransformGizmoFixture, PivotAndRotationHandlePlaces) {
    target->content = Rect(0, 0, 200, 100);
    // A pivot at its own position: layer and screen points stay the same.
    target->transform.pivot = Float2{100, 50};
    target->transform.position = {100, 50};
    gizmo->refresh();
    EXPECT_FALSE(gizmo->pivotHandle()->isHidden());
    expectNear(centre(*gizmo->pivotHandle()), {100, 50});
    // From a centred pivot all four corners are equally far, about 111.8, so no corner wins and
    // the choice falls on edge handle 6 at (100, 100). The rotation handle then sits 50 further on
    // the same line, at (100, 150).
    EXPECT_EQ(gizmo->furthestHandleFromPivot(), gizmo->resizeHandles()[6]) << "a centred pivot";
    expectNear(centre(*gizmo->rotationHandle()), {100, 150});

    target->transform.pivot = Float2{10, 10};
    target->transform.position = {10, 10};
    gizmo->refresh();
    EXPECT_EQ(gizmo->furthestHandleFromPivot(), gizmo->resizeHandles()[2]) << "the corner furthest away";
    // From (10, 10) the corner (200, 100) is about 210 away, against about 190 for (200, 0). The
    // rotation handle continues that line, in the direction (0.90, 0.43), by its fixed distance.
    const Float2 away = normalize(Float2{200, 100} - Float2{10, 10}) * TransformGizmo::ROTATION_HANDLE_DISTANCE;
    expectNear(centre(*gizmo->rotationHandle()), Float2{200, 100} + away);

    // No pivot: hidden; a temporary one in a box mode is shown at its fraction.
    target->transform.pivot.reset();
    // The position is where the pivot lands, so it goes back to zero along with the pivot.
    // Otherwise the content would shift by (10, 10).
    target->transform.position = {};
    gizmo->refresh();
    EXPECT_TRUE(gizmo->pivotHandle()->isHidden());
    target->temporaryPivot = Float2{0.25f, 0.75f};
    gizmo->refresh();
    EXPECT_TRUE(gizmo->isUsingTemporaryPivot());
    // The fraction is taken of the content's size: 0.25 * 200 = 50 and 0.75 * 100 = 75.
    expectNear(centre(*gizmo->pivotHandle()), {50, 75});
    target->mode = ScalingMode::perspective;
    gizmo->refresh();
    EXPECT_TRUE(gizmo->pivotHandle()->isHidden()) << "perspective ignores the temporary pivot";
}

TEST_F(TransformGizmoFixture, BodyDragsMoveByTheDeltaAndACancelSendsNoEnd) {
    // Each phase sends one change, the began phase included, which makes three. The target adds
    // them up, so they must be steps: (20, -10) and then (10, 5) give (30, -5), while totals from
    // the start would add up to (50, -15).
    gizmo->dragBody(BEGAN, {50, 50});
    gizmo->dragBody(CHANGED, {70, 40});
    gizmo->dragBody(ENDED, {80, 45});
    expectNear(target->transform.position, {30, -5});
    ASSERT_EQ(target->changes.size(), 3u);
    EXPECT_EQ(target->changes.back().state, ENDED);
    EXPECT_FALSE(gizmo->isBeingDragged());

    target->changes.clear();
    gizmo->dragBody(BEGAN, {50, 50});
    gizmo->dragBody(CHANGED, {60, 50});
    // The point that comes with a cancel is ignored and no change is sent, neither an end nor a
    // step back. What the changed phase moved stays in this target; undoing it is left to whoever
    // receives the changes.
    gizmo->dragBody(ContinuousInputState::cancelled, {90, 90});
    ASSERT_EQ(target->changes.size(), 2u);
    EXPECT_EQ(target->changes.back().state, CHANGED);
    EXPECT_FALSE(gizmo->isBeingDragged());
}

TEST_F(TransformGizmoFixture, WarpBodyDragWeightsFollowWhereItStarts) {
    target->mode = ScalingMode::warp;
    gizmo->refresh();
    struct Case {
        const char* label;
        Float2 start;  // content fraction
        // Indices into the 4 by 4 grid, row by row: index = y * 4 + x. The interior is 5, 6, 9 and
        // 10, the first row 0 to 3, the first column 0, 4, 8 and 12.
        std::vector<int64_t> moved;
    };
    const Case cases[] = {
        {"the centre moves the interior", {0.5f, 0.5f}, {5, 6, 9, 10}},
        {"near a corner: that corner, its row and column too", {0.1f, 0.1f}, {0, 1, 2, 4, 5, 6, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The target keeps its warp between drags, so without this reset the points moved by the
        // case before would be counted again.
        target->warp = restWarpGrid();
        target->warps.clear();
        const Float2 start = c.start * 100.0f;
        gizmo->dragBody(BEGAN, start);
        gizmo->dragBody(ENDED, start + Float2{10, 0});
        ASSERT_FALSE(target->warps.empty());
        std::vector<int64_t> moved;
        // The comparison with zero is exact: a point outside the drag's reach must not get even a
        // tiny offset. In the second case the far ends of the row and column, 3 and 12, stay at
        // rest.
        for (int64_t i = 0; i < 16; ++i)
            if (target->warp.offsets[size_t(i)] != Float2{}) moved.push_back(i);
        EXPECT_EQ(moved, c.moved);
    }
    // The centre's interior points follow with F = 1, m = 6, e = 4.
    target->warp = restWarpGrid();
    gizmo->dragBody(BEGAN, {50, 50});
    gizmo->dragBody(ENDED, {60, 50});
    // The distance is measured in fractions of the content, from the start at the centre to grid
    // point 5 at (1/3, 1/3): about 0.236.
    const float d = length(Float2{0.5f, 0.5f} - Float2{1 / 3.0f, 1 / 3.0f});
    // The finger moves 10 of 100, so 0.1. The weight is 6 * 0.764^4, about 2.05, and the point
    // moves by about 0.205, twice as far as the finger.
    EXPECT_NEAR(target->warp.offsets[5].x, 0.1f * 6 * std::pow(1 - d, 4.0f), 1e-4f);

    // A start outside the grid sends nothing for the whole drag.
    target->warps.clear();
    gizmo->dragBody(BEGAN, {500, 500});
    gizmo->dragBody(CHANGED, {510, 500});
    gizmo->dragBody(ENDED, {520, 500});
    EXPECT_TRUE(target->warps.empty());
}

TEST_F(TransformGizmoFixture, HandleDragMaths) {
    // Freeform on a layer turned by 90°: the corner scales the layer's own axes.
    target->mode = ScalingMode::freeform;
    target->transform.rotation = 1.5707964f;
    target->transform.position = {200, 100};
    gizmo->refresh();
    GizmoHandle& corner = resize(2);  // layer (100, 100), opposite corner (0, 0) at (200, 100)
    const Float2 at = centre(corner);
    // The corner sits at (100, 200), which is (-100, 100) from the anchor. Moving it by (-100, 0)
    // makes that (-200, 100), and turned back by 90° this is (100, 200) in the layer's axes: x
    // keeps its length and y doubles.
    dragHandle(corner, at + (at - Float2{200, 100}) * Float2{1, 0} + Float2{0, 0});
    const Float2 scale = target->transform.scale;
    EXPECT_NEAR(scale.y, 2, 1e-3f) << "screen x is the turned layer's y";
    EXPECT_NEAR(scale.x, 1, 1e-3f);

    // An edge handle changes one axis only.
    target->transform = Transform::identity;
    gizmo->refresh();
    // The right edge goes from x = 100 to 150 while the left one stays at 0, so the width scales
    // by 150 / 100.
    dragHandle(resize(5), {150, 50});
    expectNear(target->transform.scale, {1.5f, 1});

    // Uniform dragged across the anchor keeps a positive factor.
    target->mode = ScalingMode::uniform;
    target->transform = Transform::identity;
    gizmo->refresh();
    // The corner ends at (-50, -50), on the other side of the anchor (0, 0). The factor comes from
    // the distance, 50 / 100 = 0.5, and not from the signed ratio -0.5, which would mirror the
    // content.
    dragHandle(resize(2), {-50, -50});
    expectNear(target->transform.scale, {0.5f, 0.5f});

    // A perspective corner that folds the quad sends no perspective value.
    target->mode = ScalingMode::perspective;
    target->transform = Transform::identity;
    target->changes.clear();
    gizmo->refresh();
    // The began phase is sent on its own here, so that the count taken after it leaves out
    // whatever that phase has recorded.
    gizmo->dragHandle(resize(1), BEGAN, centre(resize(1)));
    const size_t sent = target->perspectives.size();
    // With this corner at (-150, 0) the edge down to (100, 100) crosses the left side at (0, 60),
    // so the quad runs through itself.
    gizmo->dragHandle(resize(1), ENDED, {-150, 0});
    EXPECT_EQ(target->perspectives.size(), sent) << "the folded quad is not sent";
    ASSERT_FALSE(target->changes.empty());
    EXPECT_EQ(target->changes.back().state, ENDED) << "the phase still arrives, unchanged";
    // The empty change moves nothing but still carries the ended phase, so a receiver that opened
    // an edit at the start can close it.
    EXPECT_EQ(target->changes.back().currentValue, TransformChange{});
    dragHandle(resize(1), {120, -10});
    ASSERT_FALSE(target->perspectives.empty());
    // An offset is the corner's move as a fraction of the content: (120 - 100) / 100 and (-10 - 0)
    // / 100. The refused drag before has left nothing in it.
    expectNear(target->perspective.p1, {0.2f, -0.1f});

    // The temporary pivot moves alone: the transform is untouched.
    target->mode = ScalingMode::uniform;
    // Each part of this test takes back what the one before wrote, since the target keeps its
    // state when the mode changes.
    target->perspective = {};
    target->transform = Transform::identity;
    target->temporaryPivot = Float2{0.5f, 0.5f};
    target->changes.clear();
    gizmo->refresh();
    ASSERT_TRUE(gizmo->isUsingTemporaryPivot());
    dragHandle(*gizmo->pivotHandle(), {25, 75});
    EXPECT_TRUE(target->changes.empty());
    ASSERT_FALSE(target->pivots.empty());
    expectNear(target->pivots.back(), {0.25f, 0.75f});
    target->temporaryPivot.reset();

    // Warp point (3, 1): offset index 7, brought to the front.
    target->mode = ScalingMode::warp;
    target->perspective = {};
    gizmo->refresh();
    ASSERT_EQ(gizmo->warpHandles().size(), 16u);
    GizmoHandle& point = *gizmo->warpHandles()[7];
    dragHandle(point, centre(point) + Float2{10, 0});
    expectNear(target->warp.offsets[7], {0.1f, 0});
    // Dragging a point writes its depth in the same grid as its offset, without a separate call.
    EXPECT_EQ(target->warp.zOffsets[7], -0.2f);
}

TEST_F(TransformGizmoFixture, RotationSnapsWithinItsThreshold) {
    target->snapping = true;
    target->transform.pivot = Float2{50, 50};
    target->transform.position = {50, 50};
    struct Case {
        const char* label;
        float degrees;
        float expected;
    };
    const Case cases[] = {{"44° snaps to 45°", 44, 45}, {"40° stays", 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The drag turns the layer from where it stands, so each case must start at 0 for the
        // dragged angle to be the resulting one.
        target->transform.rotation = 0;
        gizmo->refresh();
        GizmoHandle& rotation = *gizmo->rotationHandle();
        const Float2 from = centre(rotation) - Float2{50, 50};
        const float a = c.degrees * 3.14159265f / 180;
        // The target is the handle's arm from the pivot turned by the wanted angle at the same
        // length, so only the angle changes. 44° is 1° away from the snap at 45°, 40° is 5° away.
        const Float2 to{from.x * std::cos(a) - from.y * std::sin(a), from.x * std::sin(a) + from.y * std::cos(a)};
        dragHandle(rotation, Float2{50, 50} + to);
        EXPECT_NEAR(target->transform.rotation * 180 / 3.14159265f, c.expected, 0.05f);
    }
}

TEST_F(TransformGizmoFixture, RotationAcrossTheSeamKeepsTurning) {
    target->transform.pivot = Float2{50, 50};
    target->transform.position = {50, 50};
    target->transform.rotation = 3.0f;
    gizmo->refresh();
    GizmoHandle& rotation = *gizmo->rotationHandle();
    gizmo->dragHandle(rotation, BEGAN, centre(rotation));
    // Three quarter turns onwards in small steps: the stored rotation passes π and 2π.
    const Float2 arm = centre(rotation) - Float2{50, 50};
    // 30 steps of 0.15 make 4.5 radians. Small steps are needed because a single jump of 4.5 looks
    // the same as -1.78 the other way round. From 3.0 the first step passes π and the 22nd, at
    // 6.3, passes 2π.
    for (int step = 1; step <= 30; ++step) {
        const float a = 0.15f * float(step);
        // The arm was measured once before the loop, so each angle counts from the start of the
        // drag and not from the handle, which turns along with the layer.
        const Float2 to{arm.x * std::cos(a) - arm.y * std::sin(a), arm.x * std::sin(a) + arm.y * std::cos(a)};
        gizmo->dragHandle(rotation, CHANGED, Float2{50, 50} + to);
    }
    EXPECT_NEAR(target->transform.rotation, 3.0f + 4.5f, 1e-2f) << "beyond 2π, not wrapped";
    // The angle is checked before this, so the point at which the drag ends has no say in the
    // result.
    gizmo->dragHandle(rotation, ENDED, centre(rotation));
}

TEST_F(TransformGizmoFixture, SeededDragsAndTheirInversesRestoreTheTransform) {
    // A fixed seed repeats the same twenty trials on every run, so a failing trial number can be
    // looked at again.
    MersenneTwisterRandomSource source(56);
    // Dividing by 2^32 brings the bits into the range from 0 up to but not including 1.
    const auto unit = [&] { return double(source.nextBits()) / 4294967296.0; };
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        target->transform.position = {float(unit() * 200), float(unit() * 200)};
        target->transform.rotation = float(unit() * 6);
        // Scales from 0.5 to 1.5 stay clear of 0, where the layer's matrix could not be inverted.
        target->transform.scale = {float(0.5 + unit()), float(0.5 + unit())};
        const Transform start = target->transform;
        gizmo->refresh();
        // The point may lie outside the content. That is fine here, because dragBody is called
        // directly and no hit test comes before it.
        const Float2 p{float(unit() * 300), float(unit() * 300)};
        const Float2 delta{float(unit() * 80 - 40), float(unit() * 80 - 40)};
        gizmo->dragBody(BEGAN, p);
        gizmo->dragBody(ENDED, p + delta);
        // The second drag starts where the first one ended and goes back to p, so the two deltas
        // cancel out up to rounding.
        gizmo->dragBody(BEGAN, p + delta);
        gizmo->dragBody(ENDED, p);
        expectNear(target->transform.position, start.position, 1e-4f * 200);
        EXPECT_EQ(target->transform.rotation, start.rotation);
    }
}

// A layer squashed to a scale x of 0 (its box drawn as the segment x = 50, y 20 to 120): the
// gizmo is hit on its handles only, not on a band beside them, and a drag that cannot be taken
// back into the layer's space (a pivot, a freeform corner, a perspective corner, a warp point or
// the warp body) leaves what it would change, while the body and a uniform corner still act.
// Under a parent squashed flat nothing is dragged at all.
TEST_F(TransformGizmoFixture, ALayerSquashedFlatIsHitOnItsHandlesOnlyAndItsDragsWriteNoMadeUpValues) {
    // Puts the target back into the same squashed state whatever the last drag did, empties the
    // records and lays the handles out for the given mode.
    const auto squash = [&](ScalingMode mode) {
        target->mode = mode;
        target->transform = Transform::identity;
        target->transform.position = {50, 20};
        target->transform.scale = {0, 1};
        target->transform.pivot = Float2{0, 50};
        target->perspective = {};
        target->warp = restWarpGrid();
        target->changes.clear();
        target->perspectives.clear();
        target->warps.clear();
        gizmo->refresh();
    };
    squash(ScalingMode::uniform);
    const ui::Event event(ui::EventType::touches, ui::mediaTime());
    int hitBeside = 0;
    for (float x = -1000; x <= 1000; x += 25)
        for (float y = -1000; y <= 1000; y += 25) {
            // Skips the columns from x = 0 to 100, so the nearest ones tested are -25 and 125. All
            // the others must miss.
            if (std::abs(x - 50) < 60) continue;  // the handles' column
            hitBeside += gizmo->pointInside({x, y}, &event);
        }
    EXPECT_EQ(hitBeside, 0) << "screen points beside the squashed box that reach the gizmo";
    EXPECT_TRUE(gizmo->pointInside(resize(2).center(), &event)) << "a handle still takes a touch";

    // Taken once from the squashed state. It can be compared with after any case, since every case
    // starts from the same squash and differs only in its mode.
    const AffineTransform drawn = target->transform.getAffineTransform();
    const auto expectFinite = [&] {
        const Transform& t = target->transform;
        // The bound of 1e4 also catches values that are finite but huge, as a division by
        // something close to zero gives.
        for (const float v : {t.position.x, t.position.y, t.rotation, t.scale.x, t.scale.y})
            EXPECT_TRUE(std::isfinite(v) && std::abs(v) < 1e4f) << v;
    };
    struct Case {
        const char* label;
        ScalingMode mode;
        // Kept as functions because the handles' centres must be read when the case runs, after
        // squash has switched the mode and refreshed the gizmo, and not when the table is built.
        std::function<void()> drag;
        std::function<void()> expect;
    };
    const Float2 by{37, 23};
    const Case cases[] = {
        {"the pivot", ScalingMode::uniform, [&] { dragHandle(*gizmo->pivotHandle(), centre(*gizmo->pivotHandle()) + by); },
         [&] { EXPECT_EQ(target->transform.getAffineTransform(), drawn) << "the layer stays where it is drawn"; }},
        {"a freeform corner", ScalingMode::freeform, [&] { dragHandle(resize(2), centre(resize(2)) + by); },
         [&] { EXPECT_EQ(target->transform.scale, (Float2{0, 1})); }},
        {"a uniform corner", ScalingMode::uniform, [&] { dragHandle(resize(2), centre(resize(2)) + by); },
         [&] {
             // A uniform drag multiplies both axes by one factor: 0 times anything stays 0, while
             // y changes from 1.
             EXPECT_EQ(target->transform.scale.x, 0);
             EXPECT_NE(target->transform.scale.y, 1) << "the drawn segment grows";
             EXPECT_NEAR((target->transform.getAffineTransform() * Float2{0, 0}).x, 50, 1e-3f) << "on its line";
         }},
        {"a perspective corner", ScalingMode::perspective, [&] { dragHandle(resize(1), centre(resize(1)) + by); },
         [&] {
             EXPECT_EQ(target->perspective, PerspectiveTransformOffsets{});
             ASSERT_FALSE(target->changes.empty());
             EXPECT_EQ(target->changes.back().state, ENDED) << "the phase still arrives";
         }},
        {"a warp point", ScalingMode::warp, [&] { dragHandle(*gizmo->warpHandles()[7], centre(*gizmo->warpHandles()[7]) + by); },
         [&] { EXPECT_EQ(target->warp, restWarpGrid()); }},
        {"the warp body", ScalingMode::warp,
         [&] {
             gizmo->dragBody(BEGAN, {50, 70});
             gizmo->dragBody(ENDED, Float2{50, 70} + by);
         },
         [&] { EXPECT_EQ(target->warp, restWarpGrid()); }},
        {"the body", ScalingMode::uniform,
         [&] {
             gizmo->dragBody(BEGAN, {50, 70});
             gizmo->dragBody(ENDED, Float2{50, 70} + by);
         },
         [&] { expectNear(target->transform.position, Float2{50, 20} + by); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        squash(c.mode);
        c.drag();
        expectFinite();
        c.expect();
    }

    // A parent squashed flat: no drag sends anything.
    squash(ScalingMode::uniform);
    const AffineTransform screenParent = target->parentToWorld;
    // This matrix keeps x and turns every y into 0. Its determinant is 0, so no screen point can
    // be taken back into the parent's space.
    target->parentToWorld = screenParent * AffineTransform{1, 0, 0, 0, 0, 0};
    // The layer itself gets a full scale again, so that the parent alone is what stops the drags.
    target->transform.scale = {1, 1};
    gizmo->refresh();
    gizmo->dragBody(BEGAN, {50, 0});
    gizmo->dragBody(ENDED, Float2{50, 0} + by);
    dragHandle(resize(2), centre(resize(2)) + by);
    dragHandle(*gizmo->rotationHandle(), centre(*gizmo->rotationHandle()) + by);
    EXPECT_TRUE(target->changes.empty());
    target->parentToWorld = screenParent;
}

// Counts the edit groups a gizmo opens.
class GroupCountingHistory final : public EditHistory {
public:
    // begins counts all groups ever opened and depth those open now. A depth back at 0 means that
    // every begin has had its end.
    int begins = 0, depth = 0;
    void beginEdits() override {
        ++begins;
        ++depth;
    }
    void endEdits() override { --depth; }
    [[nodiscard]] bool hasCurrentEditContext() const override { return depth > 0; }
    void rollbackCurrentEdits(int64_t, bool) override {}
};

TEST_F(TransformGizmoFixture, AWarpPointsDepthIsOneGroupOfOneStep) {
    auto history = std::make_shared<GroupCountingHistory>();
    auto withHistory = TransformGizmo::make(history);
    withHistory->setCanvas(canvas);
    canvas->addGizmo(withHistory, false);
    // Both gizmos now share the target and its records. Only this one is driven below, so what is
    // recorded comes from it.
    withHistory->setDelegate(target);
    target->mode = ScalingMode::warp;
    withHistory->refresh();
    ASSERT_EQ(withHistory->warpHandles().size(), 16u);
    EXPECT_FALSE(withHistory->tapRec()->isEnabled()) << "no single tap in warp mode";
    withHistory->setWarpPointZOffset(*withHistory->warpHandles()[6], 0.2f);
    EXPECT_EQ(history->begins, 1);
    EXPECT_EQ(history->depth, 0);
    ASSERT_EQ(target->warps.size(), 1u);
    // Began and ended in one value: the change is complete by itself, and no further phase follows
    // that could make a second step.
    EXPECT_EQ(target->warps[0].state, ContinuousInputState::began | ContinuousInputState::ended);
    EXPECT_EQ(target->warp.zOffsets[6], 0.2f);
    // The flag tells a depth that was set by hand from one that the grid holds otherwise.
    EXPECT_TRUE(target->warp.hasCustomZOffset[6]);
    // TearDown only knows the fixture's own gizmo, so this one has to be removed here.
    canvas->removeGizmo(*withHistory);
}

TEST_F(TransformGizmoFixture, TheRotationLabelAndThePopoverOrigin) {
    target->transform.pivot = Float2{50, 50};
    target->transform.position = {50, 50};
    gizmo->refresh();
    GizmoHandle& rotation = *gizmo->rotationHandle();
    struct Case {
        const char* label;
        float radians;
        std::string text;
    };
    // The label shows at most one decimal here and drops it when it is zero: 0.1 radians is 5.73°,
    // shown as 5.7°, and a quarter turn is 90° without ".0".
    const Case cases[] = {{"a quarter turn", 1.5707964f, "90°"}, {"0.1 radians", 0.1f, "5.7°"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        target->transform.rotation = 0;
        gizmo->refresh();
        const Float2 from = centre(rotation) - Float2{50, 50};
        const Float2 to{from.x * std::cos(c.radians) - from.y * std::sin(c.radians),
                        from.x * std::sin(c.radians) + from.y * std::cos(c.radians)};
        gizmo->dragHandle(rotation, BEGAN, centre(rotation));
        gizmo->dragHandle(rotation, CHANGED, Float2{50, 50} + to);
        // The label belongs to the drag: it is visible once the handle has moved and hidden again
        // as soon as the drag ends.
        EXPECT_FALSE(gizmo->rotationValueView()->isHidden());
        EXPECT_EQ(gizmo->rotationValueView()->text(), c.text);
        gizmo->dragHandle(rotation, ENDED, Float2{50, 50} + to);
        EXPECT_TRUE(gizmo->rotationValueView()->isHidden());
    }

    // The popover points at the pivot, or at the visible area's centre once the content is out of it.
    target->transform = Transform::identity;
    target->transform.pivot = Float2{20, 30};
    // With the position equal to the pivot the content stays at 0 to 100 on the screen, and the
    // pivot is found at (20, 30).
    target->transform.position = {20, 30};
    gizmo->refresh();
    expectNear(gizmo->getActionsPopoverOrigin(), {20, 30});
    const AffineTransform toScreen = canvas->canvasToScreen();
    const std::optional<Rect> visible = canvas->visibleArea();
    // The visible area is given in canvas space, so its centre (550, 550) goes through
    // canvasToScreen before it is compared with the popover's origin. The old area was saved to be
    // put back afterwards.
    canvas->setVisibleArea(Rect(500, 500, 100, 100));
    expectNear(gizmo->getActionsPopoverOrigin(), toScreen * Float2{550, 550});
    canvas->setVisibleArea(visible);
}

}  // namespace
}  // namespace pemlark::test
