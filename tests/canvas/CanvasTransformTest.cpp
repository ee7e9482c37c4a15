/*
 * Drives a canvas through pinch steps, direct transform changes and timed refreshes, then reads
 * back the transform, its limits and the running animation. Most tests first put the view at a
 * known place without animation, so that the expected numbers can be worked out by hand. Pinches
 * then arrive as began, changed and ended or cancelled steps, all passed to rescale. Animated
 * changes are carried forward by refresh, which lets a test stop halfway and look. Loops share one
 * canvas, so each pass sets the view again before it steps.
 */
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ValueAnimator.hpp"
#include "engine/render/RenderTimer.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace pemlark {
namespace {

constexpr float HALF_PI = 1.5707963f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Checks each axis apart, so a failure names the axis that is off. The default tolerance suits
// values that went through float rotation and inversion; callers tighten it where only additions
// are involved.
void expectNear(Float2 a, Float2 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// A scale of zero or below counts as broken even though it is finite, because such a transform
// could not be inverted back to the artwork.
bool finiteTransform(const Transform& t) {
    return std::isfinite(t.position.x) && std::isfinite(t.position.y) && std::isfinite(t.rotation) &&
           std::isfinite(t.scale.x) && std::isfinite(t.scale.y) && t.scale.x > 0 && t.scale.y > 0;
}

class CanvasTransform : public test::CanvasFixture {
protected:
    // One pinch step of the recogniser's kind.
    void step(ContinuousInputState phase, float k = 1, float r = 0, Float2 t = {0, 0}, Float2 c = {64, 48}) {
        // The argument order differs from rescale's, with the phase first, so that tests name only
        // what they change. The defaults are neutral: factor 1, no rotation, no translation, and
        // the middle of the 128 × 96 canvas as pivot.
        canvas->rescale(c, t, k, r, phase);
    }
    Transform at(Float2 position, float rotation = 0, float scale = 1) {
        Transform t;
        t.position = position;
        t.rotation = rotation;
        t.scale = {scale, scale};
        return t;
    }
};

// Limits depend on the size alone: the third case has its origin at (5, 5) and that has no effect.
// A size with one unusable side gets the same limits as an empty one, even when its other side is
// a good 100.
TEST_F(CanvasTransform, ScaleLimitsFollowTheArtworkSize) {
    struct Case {
        Rect bounds;
        float minScale, maxScale;
    };
    // The maximum shrinks as the longer side grows: 15 × 2000 and 7500 × 4 both come to 30000. The
    // minimum moves the same way, from 2 for a tiny artwork to 0.01 for a large one.
    const Case cases[] = {
        {Rect({0, 0}, {2000, 1000}), 0.01f, 15},
        {Rect({0, 0}, {0, 0}), 0.01f, 1000},
        {Rect({5, 5}, {4, 2}), 2, 7500},
        // A side without a positive finite length has no limits of its own.
        {Rect({0, 0}, {100, 0}), 0.01f, 1000},
        {Rect({0, 0}, {0, 100}), 0.01f, 1000},
        {Rect({0, 0}, {NaN, 100}), 0.01f, 1000},
        {Rect({0, 0}, {100, INF}), 0.01f, 1000},
        {Rect({0, 0}, {-10, 100}), 0.01f, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bounds.size.x << " x " << c.bounds.size.y);
        canvas->setBaseWorldBounds(c.bounds);
        EXPECT_FLOAT_EQ(canvas->transformLimits().minScale, c.minScale);
        EXPECT_FLOAT_EQ(canvas->transformLimits().maxScale, c.maxScale);
        EXPECT_TRUE(std::isfinite(canvas->transformLimits().minScale));
    }
}

// A limit blocks the factor that would go further past it but lets the opposite one through whole.
// A view already beyond the maximum is not pulled back: 20 by 1.5 stays 20 instead of dropping to
// 15.
TEST_F(CanvasTransform, FactorsStopAtTheLimitsInOneDirectionOnly) {
    canvas->setBaseWorldBounds(Rect({0, 0}, {2000, 1000}));  // 0.01 … 15
    struct Case {
        float scale, k, expected;
    };
    const Case cases[] = {
        {15, 2, 15}, {15, 0.5f, 7.5f}, {20, 1.5f, 20},    // at or above the maximum: only in
        {0.01f, 0.5f, 0.01f}, {0.01f, 2, 0.02f},           // at the minimum: only out
        {1, 2, 2}, {1, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " by " << c.k);
        // Also relies on the setter keeping a finite scale above the maximum, otherwise the case
        // that starts at 20 would start at 15.
        canvas->setWorldFlipToCanvas(at({0, 0}, 0, c.scale), false, 0);
        step(ContinuousInputState::changed, c.k, 0, {0, 0}, {0, 0});
        EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().scale.x, c.expected);
    }
}

// The artwork is mirrored within its own bounds first and the view transform is applied after
// that, so flipping never alters the view transform itself.
TEST_F(CanvasTransform, SpacesAndTheirComposition) {
    canvas->setBaseWorldBounds(Rect({0, 0}, {100, 50}));
    canvas->setWorldFlipToCanvas(at({10, 20}, 0.3f, 2), false, 0);
    const AffineTransform view = canvas->worldFlipToCanvasTransform().getAffineTransform();
    EXPECT_EQ(canvas->worldToCanvas(), view);
    EXPECT_TRUE(canvas->refreshGizmosOnNextRender()) << "a new view transform re-places the gizmos";
    canvas->setFlipX(true);
    // With a width of 100, x = 30 mirrors to 100 − 30 = 70, while y stays 7.
    expectNear(canvas->worldToCanvas() * Float2{30, 7}, view * Float2{70, 7});
    canvas->setFlipY(true);
    // The second flip adds to the first: with a height of 50, y = 7 becomes 50 − 7 = 43.
    expectNear(canvas->worldToCanvas() * Float2{30, 7}, view * Float2{70, 43});
    // The round trip is made with both flips on, so an inverse that left them out would not return
    // to (30, 7).
    expectNear(canvas->inputToWorld() * (canvas->worldToCanvas() * Float2{30, 7}), {30, 7});

    EXPECT_EQ(canvas->canvasToScreen(), (AffineTransform{0.5f, 0, 0, 0.5f, 0, 0})) << "content scale 2, no flips";
    EXPECT_EQ(canvas->size(), (Int2{128, 96}));
    // The canvas has y pointing down and the projection has it pointing up, so the top left corner
    // lands on (−1, 1) and the bottom right on (1, −1).
    expectNear(canvas->projectionMat() * Float2{0, 0}, {-1, 1});
    expectNear(canvas->projectionMat() * Float2{128, 96}, {1, -1});
    // The first image is unjittered; viewMat carries the step's jitter only.
    EXPECT_EQ(canvas->viewMat(), canvas->worldToCanvas());
}

// Snapping is decided when the pinch ends and carried out by an animation, so the test looks both
// before and after the refreshes.
TEST_F(CanvasTransform, RightAngleSnapAnimatesAndKeepsTheCentreOnTheArtwork) {
    struct Case {
        float rotation;
        bool snaps;
    };
    // The distances to the nearest right angle are about 0.02, 0.12 and 0.05 rad, so the limit for
    // snapping lies somewhere between 0.05 and 0.12. The negative case snaps to 0 and shows that
    // the side of approach does not matter.
    for (const Case c : {Case{1.55f, true}, Case{1.45f, false}, Case{-0.05f, true}}) {
        SCOPED_TRACE(c.rotation);
        canvas->setWorldFlipToCanvas(at({30, 10}, 0, 1.5f), false, 0);
        step(ContinuousInputState::began, 1, c.rotation);
        step(ContinuousInputState::ended);
        // Taken before any refresh, while the view still has the angle of the pinch. The artwork
        // point found under the centre here must be under it again afterwards, which a turn about
        // any other point would break.
        const Transform before = canvas->worldFlipToCanvasTransform();
        const Float2 centre{64, 48};
        const Float2 artwork = before.getAffineTransform().inverted() * centre;
        EXPECT_EQ(canvas->worldToCanvasTransformAnimation() != nullptr, c.snaps);
        refresh(10);  // 0.12 s is 8 updates at 60 a second
        const Transform after = canvas->worldFlipToCanvasTransform();
        EXPECT_EQ(canvas->worldToCanvasTransformAnimation(), nullptr);
        if (c.snaps) {
            // For 1.55 the quotient is about 0.99, which rounds to 1 and gives 1.5708; for −0.05
            // it rounds to 0.
            EXPECT_NEAR(after.rotation, std::round(c.rotation / HALF_PI) * HALF_PI, 1e-6);
            expectNear(after.getAffineTransform() * artwork, centre);
        } else {
            EXPECT_FLOAT_EQ(after.rotation, c.rotation);
        }
    }
}

// The comparison with the start is exact, so undoing the steps by inverse arithmetic would not do:
// rounding would leave small differences.
TEST_F(CanvasTransform, CancelledPinchRestoresTheTransformItStartedFrom) {
    const Transform start = at({5, 6}, 0.2f, 1.25f);
    canvas->setWorldFlipToCanvas(start, false, 0);
    step(ContinuousInputState::began, 1.2f, 0.1f, {3, 4});
    step(ContinuousInputState::changed, 1.5f, 0.2f, {7, -2});
    EXPECT_NE(canvas->worldFlipToCanvasTransform(), start);
    // The last step carries a factor of 1.1 on purpose. A cancelled step must restore the start
    // and ignore its own values.
    step(ContinuousInputState::cancelled, 1.1f);
    EXPECT_EQ(canvas->worldFlipToCanvasTransform(), start);
    EXPECT_FALSE(canvas->worldToCanvasBeforeCurrentPinch().has_value());
    EXPECT_EQ(canvas->worldToCanvasTransformAnimation(), nullptr);
}

// Both passes make the same pinch in, by 0.8, and differ only in the time until release. 0.3 s
// counts as quick and 0.5 s does not.
TEST_F(CanvasTransform, QuickPinchInFitsTheArtworkOnlyWhenQuick) {
    struct Case {
        double releasedAfter;
        int fits;
        float rotation;
    };
    for (const Case c : {Case{0.3, 1, 0}, Case{0.5, 0, 0.3f}}) {
        SCOPED_TRACE(c.releasedAfter);
        delegate->fits = 0;
        canvas->setWorldFlipToCanvas(at({0, 0}, 0, 2), false, 0);
        step(ContinuousInputState::began, 0.8f, 0.3f);
        EXPECT_TRUE(canvas->recenterAfterCurrentPinch());
        wait(c.releasedAfter);
        step(ContinuousInputState::ended);
        EXPECT_EQ(delegate->fits, c.fits);
        // After a fit the 0.3 rad of the pinch is gone and the rotation is back at 0; an ordinary
        // release keeps it.
        EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().rotation, c.rotation);
        EXPECT_EQ(canvas->worldToCanvasTransformAnimation(), nullptr) << "0.3 rad is far from a right angle";
    }
    // With the preference off a quick pinch is an ordinary one.
    auto gestures = engine->preferences()->gestures();
    // The settings are edited in a local copy, which has no effect until it is handed back through
    // setGestures.
    gestures.quickPinchToFocusCanvasEnabled = false;
    engine->preferences()->setGestures(gestures);
    delegate->fits = 0;
    step(ContinuousInputState::began, 0.8f, 0.3f);
    // No wait comes before this release, so the pinch is as quick as it can be and only the
    // preference can hold back the fit.
    step(ContinuousInputState::ended);
    EXPECT_EQ(delegate->fits, 0);
}

// The pivot (100, 100) is far from the position, so any part it played in a step with factor 1 and
// no rotation would show. The sum is 12.5 + 4 = 16.5 and −3 − 9 = −12.
TEST_F(CanvasTransform, TranslationOnlyStepsMoveByExactlyTheTranslation) {
    canvas->setWorldFlipToCanvas(at({12.5f, -3}, 0.7f, 3), false, 0);
    step(ContinuousInputState::began, 1, 0, {4, -9}, {100, 100});
    expectNear(canvas->worldFlipToCanvasTransform().position, {16.5f, -12}, 1e-4f);
    EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().rotation, 0.7f);
    EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().scale.x, 3);
}

// The second half turns rotation off in two independent ways, the canvas lock and the user's
// preference, each of which must be enough alone.
TEST_F(CanvasTransform, ScaleAndRotationTurnAboutThePivot) {
    canvas->setWorldFlipToCanvas(at({10, 0}, 0, 1), false, 0);
    step(ContinuousInputState::began, 2, std::numbers::pi_v<float> / 2, {0, 0}, {0, 0});
    const Transform t = canvas->worldFlipToCanvasTransform();
    // d = (10, 0) turned a quarter turn is (0, 10), plus (f − 1)·d = (10, 0).
    expectNear(t.position, {10, 10});
    EXPECT_FLOAT_EQ(t.scale.x, 2);
    canvas->setLockRotation(true);
    step(ContinuousInputState::changed, 1, 1, {0, 0}, {0, 0});
    EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().rotation, t.rotation) << "locked";
    // Unlocked again first, so that the next step can be stopped by the preference only.
    canvas->setLockRotation(false);
    auto gestures = engine->preferences()->gestures();
    gestures.rotateWithPinchZoom = false;
    engine->preferences()->setGestures(gestures);
    step(ContinuousInputState::changed, 1, 1, {0, 0}, {0, 0});
    EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().rotation, t.rotation) << "the preference";
}

// A locked canvas must not merely end up at the same transform: the steps may not ask for any
// redrawing either.
TEST_F(CanvasTransform, LockedTransformIgnoresStepsEntirely) {
    delegate->needsAA = false;
    canvas->tryRenderImmediately(nullptr);  // the first frame
    // These are asserts because a refresh area or gizmo flag left from before the lock would make
    // the checks at the end meaningless.
    ASSERT_EQ(canvas->needsRefreshRect(), IntRect::zero);
    ASSERT_FALSE(canvas->refreshGizmosOnNextRender());
    const Transform start = canvas->worldFlipToCanvasTransform();
    canvas->setLockTransform(true);
    step(ContinuousInputState::began, 2, 1, {5, 5});
    step(ContinuousInputState::ended);
    EXPECT_EQ(canvas->worldFlipToCanvasTransform(), start);
    EXPECT_FALSE(canvas->refreshGizmosOnNextRender());
    EXPECT_EQ(canvas->needsRefreshRect(), IntRect::zero);
}

TEST_F(CanvasTransform, NonFiniteStepsAndScalesKeepTheViewFinite) {
    canvas->setBaseWorldBounds(Rect({0, 0}, {100, 100}));
    const Transform start = at({3, 4}, 0.25f, 2);
    canvas->setWorldFlipToCanvas(start, false, 0);
    // One bad component spoils the whole translation: its y of 1 is dropped along with the NaN in
    // x, and the position stays (3, 4).
    step(ContinuousInputState::began, NaN, NaN, {NaN, 1}, {64, 48});
    // A step that cannot be measured is neutral.
    expectNear(canvas->worldFlipToCanvasTransform().position, start.position, 1e-4f);
    EXPECT_EQ(canvas->worldFlipToCanvasTransform().rotation, start.rotation);
    EXPECT_EQ(canvas->worldFlipToCanvasTransform().scale, start.scale);
    step(ContinuousInputState::changed, INF, -INF, {INF, 0}, {NaN, 0});
    // A factor of 0 would collapse the view to nothing, so the scale has to be held at or above
    // the minimum.
    step(ContinuousInputState::changed, 0, 0);
    step(ContinuousInputState::ended);
    EXPECT_TRUE(finiteTransform(canvas->worldFlipToCanvasTransform()));
    EXPECT_GE(canvas->worldFlipToCanvasTransform().scale.x, canvas->transformLimits().minScale);

    // A scale that cannot be used is replaced by the minimum, not by the nearest limit: infinity
    // gives 0.1 as well.
    for (const float bad : {0.0f, -1.0f, NaN, INF}) {
        canvas->setWorldFlipToCanvas(at({1, 1}, 0, bad), false, 0);
        EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().scale.x, 0.1f) << bad;  // the minimum of 100 × 100
        EXPECT_TRUE(finiteTransform(canvas->worldFlipToCanvasTransform()));
    }
}

TEST_F(CanvasTransform, AnimationsEaseAndANewOneTakesOverFromTheCurrentValue) {
    canvas->setWorldFlipToCanvas(at({0, 0}), false, 0);
    canvas->setWorldFlipToCanvas(at({100, 0}, 1), true, 0.5f);
    const auto first = canvas->worldToCanvasTransformAnimation();
    ASSERT_NE(first, nullptr);
    // Ten updates at 60 a second are about 0.17 s of the 0.5 s, so the values must lie strictly
    // between start and target.
    refresh(10);
    const Transform partial = canvas->worldFlipToCanvasTransform();
    EXPECT_GT(partial.position.x, 0);
    EXPECT_LT(partial.position.x, 100);
    EXPECT_GT(partial.rotation, 0);

    // Starting from the value reached so far keeps the view from jumping. Its target lies on the
    // other side of the origin, which makes a start from 0 or 100 easy to tell apart.
    canvas->setWorldFlipToCanvas(at({-50, 0}, -1), true, 0.25f);
    const auto second = canvas->worldToCanvasTransformAnimation();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->timer->enabled()) << "the first one ended";
    EXPECT_EQ(second->value.startValue, partial);
    // 0.25 s needs 15 updates, so 20 are enough to finish and clear the animation.
    refresh(20);
    EXPECT_EQ(canvas->worldToCanvasTransformAnimation(), nullptr);
    expectNear(canvas->worldFlipToCanvasTransform().position, {-50, 0});
    EXPECT_FLOAT_EQ(canvas->worldFlipToCanvasTransform().rotation, -1);

    // A pinch step drops a running animation without ending it.
    canvas->setWorldFlipToCanvas(at({0, 0}), true, 1);
    // The step is neutral, so beginning a pinch is enough to drop the animation, whether or not
    // anything moves.
    step(ContinuousInputState::began);
    EXPECT_EQ(canvas->worldToCanvasTransformAnimation(), nullptr);
}

}  // namespace
}  // namespace pemlark
