/*
 * Checks the path from a frame number to a tweened value: finding the keyframes around the frame,
 * wrapping the frame when a loop curve applies, easing the progress between the two keyframes and
 * mixing their values by type. A lookup gives either a pair, which is a segment to tween, or a
 * single keyframe to hold, together with the frame to evaluate at, which differs from the
 * requested one after a loop. Fixed tables pin the rules for ascending frames; damaged frames only
 * have to stay in bounds and give a number. The last test compares the search with a plain scan
 * and checks that loops repeat.
 */
#include "engine/core/EasingCurve.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeLookup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pemlark::keyframe_lookup_test {
namespace {

using KI = KeyframeIndicesForTweening;
using Frames = std::vector<int64_t>;

TEST(KeyframeLookup, KeyframesAroundAFrame) {
    const Frames f{0, 10, 20};
    struct Case {
        int64_t frame;
        KI expected;
    };
    // A frame exactly on a keyframe starts the segment after it, so 10 gives the pair 1 and 2, not
    // 0 and 1. Before the first keyframe and from the last one on there is nothing to tween
    // towards, and a single keyframe is held.
    const Case cases[] = {
        {-5, KI::single(0, -5)}, {0, KI::pair(0, 1, 0)}, {5, KI::pair(0, 1, 5)}, {10, KI::pair(1, 2, 10)},
        {19, KI::pair(1, 2, 19)}, {20, KI::single(2, 20)}, {99, KI::single(2, 99)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(findKeyframeIndices(f, c.frame), c.expected);
    }
    EXPECT_EQ(findKeyframeIndices(Frames{}, 3), std::nullopt);
    for (int64_t x : {-100, 7, 8, 100}) EXPECT_EQ(findKeyframeIndices(Frames{7}, x), KI::single(0, x));
}

TEST(KeyframeLookup, Searches) {
    const Frames f{0, 10, 20};
    // Finds the last keyframe at or before the frame: 15 gives index 1, the keyframe at 10. Before
    // the first there is none.
    EXPECT_EQ(findKeyframeIndex(f, 15), 1);
    EXPECT_EQ(findKeyframeIndex(f, 20), 2);
    EXPECT_EQ(findKeyframeIndex(f, -1), std::nullopt);
    EXPECT_EQ(findExactKeyframeIndex(f, 10), 1);
    EXPECT_EQ(findExactKeyframeIndex(f, 11), std::nullopt);
    using R = std::pair<int64_t, int64_t>;
    // Both ends of the frame range are inclusive, and so are the returned indices: 0 to 20 gives 0
    // to 2. A range that falls between two keyframes gives nothing, not an empty range.
    EXPECT_EQ(findIndexRangeOfKeyframesWithin(R{5, 15}, f), R(1, 1));
    EXPECT_EQ(findIndexRangeOfKeyframesWithin(R{0, 20}, f), R(0, 2));
    EXPECT_EQ(findIndexRangeOfKeyframesWithin(R{11, 19}, f), std::nullopt);
    EXPECT_EQ(findIndexRangeOfKeyframesWithin(R{25, 30}, f), std::nullopt);
}

// The wrapped frame each looped frame resolves to.
TEST(KeyframeLookup, LoopRule) {
    const Frames f{0, 10, 20};
    std::vector<EasingCurve> e(3, EasingCurve::linear());
    struct Case {
        const char* name;
        // The index of the keyframe that carries the loop curve; previous is how many keyframes
        // before it the loop goes back.
        int64_t loopIndex;
        int64_t previous;
        int64_t frame;
        KI expected;
    };
    // The span runs from s, the keyframe that many places back, to e, the loop keyframe, and both
    // ends are played, so the period is e - s + 1. A later frame becomes s + (frame - e - 1)
    // modulo the period. Going back two from 20 the period is 21: frame 25 gives 4, 41 gives 20
    // and 42 gives 0 again. Going back one, s is 10 and the period 11, so 32 gives 10. The count
    // is cut to the keyframes available, and with none to go back to the value is held.
    const Case cases[] = {
        {"after two: first frame of the span", 2, 2, 21, KI::pair(0, 1, 0)},
        {"after two: inside", 2, 2, 25, KI::pair(0, 1, 4)},
        {"after two: end of period", 2, 2, 41, KI::single(2, 20)},
        {"after two: next period", 2, 2, 42, KI::pair(0, 1, 0)},
        {"on the loop keyframe", 2, 2, 20, KI::single(2, 20)},
        {"after one", 2, 1, 21, KI::pair(1, 2, 10)},
        {"after one, period 11", 2, 1, 32, KI::pair(1, 2, 10)},
        {"after one, end of period", 2, 1, 31, KI::single(2, 20)},
        {"count cut to the index", 1, 5, 11, KI::pair(0, 1, 0)},
        {"count cut, inside", 1, 5, 19, KI::pair(0, 1, 8)},
        {"count cut, next keyframe takes over", 1, 5, 20, KI::single(2, 20)},
        {"loop on keyframe 0 holds", 0, 3, 5, KI::single(0, 5)},
        {"count 0 holds", 1, 0, 15, KI::single(1, 15)},
        {"before the first keyframe", 0, 1, -3, KI::single(0, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so the loop set for one case does not remain in the next.
        std::vector<EasingCurve> curves = e;
        curves[static_cast<size_t>(c.loopIndex)] = EasingCurve::loop(c.previous);
        EXPECT_EQ(findKeyframeIndicesForTweeningWithPotentialLooping(f, curves, c.frame), c.expected);
    }
}

// Fills the arrays directly instead of inserting keyframes, which lets the damaged-data test pass
// in frames that do not ascend.
KeyframeChannelData floatChannel(Frames frames, std::vector<EasingCurve> easings, std::vector<float> values) {
    return {std::move(frames), std::move(easings), KeyframeValues{std::move(values)}};
}

TEST(KeyframeLookup, FloatAndIntTweens) {
    const auto lin = EasingCurve::linear();
    const auto d = floatChannel({0, 12}, {lin, lin}, {0, 90});
    struct Case {
        int64_t frame;
        float expected;
    };
    // The value climbs 90 over 12 frames, so frame 3 gives 22.5 and frame 6 gives 45; outside the
    // keyframes the end values hold.
    for (const Case& c : {Case{6, 45}, Case{3, 22.5f}, Case{-4, 0}, Case{30, 90}, Case{0, 0}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_FLOAT_EQ(*KeyframeData::getTweenedKeyframe<float>(d, c.frame), c.expected);
    }
    KeyframeChannelData ints{{0, 2}, {lin, lin}, KeyframeValues{std::vector<int64_t>{0, 3}}};
    // The middle is 1.5 and is cut to 1. The negative case gives -1, so integers are cut towards
    // zero and not rounded down.
    EXPECT_EQ(KeyframeData::getTweenedKeyframe<int64_t>(ints, 1), 1);
    ints.values = KeyframeValues{std::vector<int64_t>{0, -3}};
    EXPECT_EQ(KeyframeData::getTweenedKeyframe<int64_t>(ints, 1), -1);
    // The wrong type, or no keyframes, is nothing to tween; the in-out form keeps its value.
    EXPECT_EQ(KeyframeData::getTweenedKeyframe<float>(ints, 1), std::nullopt);
    KeyframeData data;
    data.set(KeyframeChannel::channel("op"), ints);
    float value = 7;
    data.getTweenedKeyframe(KeyframeChannel::channel("op"), 1, value);
    data.getTweenedKeyframe(KeyframeChannel::channel("absent"), 1, value);
    // Neither the channel of the wrong type nor the absent one wrote to the variable, so a caller
    // can preload it with the unanimated value.
    EXPECT_EQ(value, 7);
    data.set(KeyframeChannel::channel("empty"), KeyframeChannelData{});
    EXPECT_EQ(data.getTweenedKeyframe<float>(KeyframeChannel::channel("empty"), 0), std::nullopt);
    data.set(KeyframeChannel::channel("rot"), d);
    data.getTweenedKeyframe(KeyframeChannel::channel("rot"), 6, value);
    EXPECT_FLOAT_EQ(value, 45);
}

TEST(KeyframeLookup, EasingShapesTheSegment) {
    const auto hold = EasingCurve::hold();
    const auto d = floatChannel({0, 10, 20}, {hold, hold, hold}, {1, 2, 3});
    // A hold curve keeps the first value through frame 9, and the second one takes over exactly at
    // 10, with no mixing before it.
    for (int64_t f = 0; f < 10; ++f) EXPECT_EQ(KeyframeData::getTweenedKeyframe<float>(d, f), 1.0f);
    EXPECT_EQ(KeyframeData::getTweenedKeyframe<float>(d, 10), 2.0f);
    const auto quad = EasingCurve::withIntensity(EasingCurve::Kind::quadratic, EasingMode::easeIn, 1);
    const auto q = floatChannel({0, 10}, {quad, EasingCurve::linear()}, {0, 100});
    // Half way through, the quadratic ease-in gives 0.5 squared, 0.25, of the 100.
    EXPECT_FLOAT_EQ(*KeyframeData::getTweenedKeyframe<float>(q, 5), 25.0f);
    // A wrapped segment is eased by its own first keyframe's curve.
    const auto looped = floatChannel({0, 10, 20}, {quad, EasingCurve::linear(), EasingCurve::loop(2)}, {0, 100, 50});
    // The loop spans frames 0 to 20 with a period of 21, so frame 25 wraps to 4. That lies in the
    // first segment at progress 0.4, and its quadratic curve gives 0.16 of 100.
    EXPECT_FLOAT_EQ(*KeyframeData::getTweenedKeyframe<float>(looped, 25), 16.0f);
}

TEST(KeyframeLookup, ColoursAndFills) {
    const auto lin = EasingCurve::linear();
    const RGBColor red{0.2f, 0.4f, 0.6f};
    KeyframeChannelData c{{0, 10}, {lin, lin}, KeyframeValues{std::vector<RGBColor>{red, RGBColor{1, 1, 1}}}};
    const RGBColor own = *KeyframeData::getTweenedKeyframe<RGBColor>(c, 0);
    // Compared with a tolerance even on the keyframe itself, since a tweened colour is not
    // promised to come back bit for bit.
    EXPECT_NEAR(own.rgb.x, red.rgb.x, 1e-5f);
    EXPECT_NEAR(own.rgb.z, red.rgb.z, 1e-5f);
    const Fill colour = Fill::color(RGBAColor{1, 0, 0, 1});
    const Fill gradient = Fill::gradient(GradientFill{GradientType::radial, {}, {0, 0}, {1, 1}});
    KeyframeChannelData f{{0, 10}, {lin, lin}, KeyframeValues{std::vector<Fill>{colour, gradient}}};
    // A plain colour and a gradient are not mixed: the first fill holds until the frame of the
    // second.
    for (int64_t frame : {0, 5, 9}) EXPECT_EQ(KeyframeData::getTweenedKeyframe<Fill>(f, frame), colour);
    EXPECT_EQ(KeyframeData::getTweenedKeyframe<Fill>(f, 10), gradient);
}

TEST(KeyframeLookup, PositionsStraightOrAlongTheMotionPath) {
    const auto lin = EasingCurve::linear();
    // Handles are offsets from their position. The way out of a and the way into b both point 100
    // along y, so the curve between them bulges to about (50, 75) in the middle, while the
    // straight line stays at y 0.
    const PathControlPoint a{{0, 0}, {0, 0}, {0, 100}};
    const PathControlPoint b{{100, 0}, {0, 100}, {0, 0}};
    KeyframeChannelData d{{0, 10}, {lin, lin}, KeyframeValues{std::vector<PathControlPoint>{a, b}}};
    // Asking for the point type tweens in a straight line; only the position call follows the
    // handles.
    const PathControlPoint straight = *KeyframeData::getTweenedKeyframe<PathControlPoint>(d, 5);
    EXPECT_FLOAT_EQ(straight.position.x, 50);
    EXPECT_FLOAT_EQ(straight.position.y, 0);
    const PathControlPoint curved = *KeyframeData::getTweenedPositionKeyframe(d, 5);
    EXPECT_NEAR(curved.position.x, 50, 1e-3f);
    EXPECT_GT(curved.position.y, 50);
    KeyframeData data;
    data.set(KeyframeChannel::channel("pos"), d);
    // Asking for the general value type takes the motion path for positions, so it must equal the
    // curved result and not the straight one.
    const auto single = data.getTweenedKeyframe<KeyframeSingleValue>(KeyframeChannel::channel("pos"), 5);
    ASSERT_TRUE(single && single->as<PathControlPoint>());
    EXPECT_EQ(*single->as<PathControlPoint>(), curved);
    EXPECT_EQ(data.getTweenedPositionKeyframe(KeyframeChannel::channel("pos"), 5), curved);
}

// Damaged data: frames that do not ascend, huge gaps and spans that are not positive.
TEST(KeyframeLookup, DamagedFramesStayInBounds) {
    const auto lin = EasingCurve::linear();
    // The full int64 range matters because the distance from the lowest to the highest value does
    // not fit in an int64.
    const int64_t big = std::numeric_limits<int64_t>::max();
    const int64_t small = std::numeric_limits<int64_t>::min();
    const std::vector<Frames> frameSets = {
        {20, 10, 0}, {5, 5, 5}, {0, 30, 10, 20}, {small, big}, {big, small, 0}, {3, -7, 3, -7, 3},
    };
    for (const Frames& frames : frameSets) {
        // Puts the loop on each keyframe in turn; the extra round with loopAt equal to the size
        // runs without a loop.
        for (size_t loopAt = 0; loopAt <= frames.size(); ++loopAt) {
            std::vector<EasingCurve> e(frames.size(), lin);
            if (loopAt < frames.size()) e[loopAt] = EasingCurve::loop(3);
            // With all values equal, a NaN can only come from the progress or the easing, for
            // example when a span of zero frames is divided by.
            std::vector<float> values(frames.size(), 1.0f);
            const auto d = floatChannel(frames, e, values);
            for (int64_t x : {small, small + 1, int64_t{-10}, int64_t{0}, int64_t{4}, int64_t{5}, int64_t{15},
                              int64_t{25}, int64_t{99}, big - 1, big}) {
                const auto r = findKeyframeIndicesForTweeningWithPotentialLooping(frames, e, x);
                // Even damaged frames give a result, as long as there is at least one; only an
                // empty list gives none.
                ASSERT_TRUE(r);
                ASSERT_GE(r->start, 0);
                ASSERT_LT(r->end, static_cast<int64_t>(frames.size()));
                const auto v = KeyframeData::getTweenedKeyframe<float>(d, x);
                ASSERT_TRUE(v);
                EXPECT_FALSE(std::isnan(*v));
            }
        }
    }
}

// The reference the binary search must agree with: a plain scan.
KI referenceIndices(const Frames& f, int64_t x) {
    // Needs at least one frame, since f[0] is read without a test.
    const int64_t n = static_cast<int64_t>(f.size());
    if (x < f[0]) return KI::single(0, x);
    // Has to come before the scan, which only knows segments with a keyframe at both ends.
    if (x >= f[static_cast<size_t>(n - 1)]) return KI::single(n - 1, x);
    for (int64_t k = 0; k + 1 < n; ++k)
        if (f[static_cast<size_t>(k)] <= x && x < f[static_cast<size_t>(k + 1)]) return KI::pair(k, k + 1, x);
    // By now x lies between the first and the last frame, so the scan has found a segment; this
    // return only closes the function.
    return KI::single(n - 1, x);
}

TEST(KeyframeLookup, AgreesWithLinearScanAndLoopsRepeat) {
    std::mt19937_64 rng(20261217);
    for (int round = 0; round < 300; ++round) {
        const size_t n = 1 + rng() % 12;
        Frames f;
        int64_t frame = static_cast<int64_t>(rng() % 20) - 10;
        for (size_t i = 0; i < n; ++i) {
            f.push_back(frame);
            // A step of at least 1 keeps the frames strictly ascending, which the comparison with
            // the scan relies on.
            frame += 1 + static_cast<int64_t>(rng() % 9);
        }
        // Goes five frames past either end, so the held ranges are compared as well as the
        // segments.
        for (int64_t x = f.front() - 5; x <= f.back() + 5; ++x) ASSERT_EQ(findKeyframeIndices(f, x), referenceIndices(f, x));
        // A loop on the last keyframe: values after it repeat with the period e - s + 1.
        const int64_t k = static_cast<int64_t>(n - 1);
        const int64_t p = 1 + static_cast<int64_t>(rng() % 4);
        std::vector<EasingCurve> e(n, EasingCurve::linear());
        e.back() = EasingCurve::loop(p);
        std::vector<float> values;
        for (size_t i = 0; i < n; ++i) values.push_back(static_cast<float>(rng() % 100));
        const auto d = floatChannel(f, e, values);
        // The same cut as in the lookup: a loop cannot go back past keyframe 0.
        const int64_t m = std::min(p, k);
        // With a single keyframe there is nothing to go back to and the value is held, so there is
        // no period to test.
        if (m < 1) continue;
        const int64_t s = f[static_cast<size_t>(k - m)];
        const int64_t end = f.back();
        const int64_t period = end - s + 1;
        for (int64_t x = end + 1; x <= end + 3 * period; ++x) {
            SCOPED_TRACE(x);
            // Exact equality is right here, because both frames wrap to the same frame and the
            // same calculation follows.
            ASSERT_EQ(KeyframeData::getTweenedKeyframe<float>(d, x), KeyframeData::getTweenedKeyframe<float>(d, x + period));
            // Within the first period the wrapped frame is known directly: end + 1 maps to s and
            // end + period maps to end, so the looped values are tied to the values of the span
            // itself and not only to each other.
            if (x <= end + period) {
                ASSERT_EQ(KeyframeData::getTweenedKeyframe<float>(d, x),
                          KeyframeData::getTweenedKeyframe<float>(d, s + x - end - 1));
            }
        }
    }
}

}  // namespace
}  // namespace pemlark::keyframe_lookup_test
