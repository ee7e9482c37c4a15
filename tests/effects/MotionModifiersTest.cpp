// The motion modifiers' arithmetic: the noise of a seed (reproducible, within its bounds, uniform
// by a Kolmogorov–Smirnov test over 10,000 frames, extreme bounds clamped), the wrap of frame
// plus seed, the spin angle over keyframed speeds against sums taken here in double precision,
// the motion direction, and the closed-range operations.
#include "engine/effects/MotionModifiers.hpp"
#include "engine/foundation/ClosedRange.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pemlark::effects {
namespace {

TEST(PropertyNoiseDraw, ReproducibleAndWithinTheBounds) {
    struct Bounds {
        float lower, upper;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Bounds b : {Bounds{-10, 10}, Bounds{5, -5}, Bounds{0, 1e-30f}, Bounds{-3e38f, 3e38f},
                           Bounds{-inf, inf}, Bounds{1, inf}, Bounds{100, 100}}) {
        SCOPED_TRACE(std::to_string(b.lower) + " … " + std::to_string(b.upper));
        const float lo = std::max(std::min(b.lower, b.upper), -NOISE_BOUND_LIMIT);
        const float hi = std::min(std::max(b.lower, b.upper), NOISE_BOUND_LIMIT);
        for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{123456789}, ~uint64_t{0}}) {
            const float v = propertyNoise(seed, b.lower, b.upper);
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, lo);
            EXPECT_LE(v, hi);
            EXPECT_EQ(propertyNoise(seed, b.lower, b.upper), v);
            EXPECT_EQ(propertyNoise(seed, b.upper, b.lower), v) << "order of the bounds";
        }
    }
    EXPECT_EQ(propertyNoise(9, 2.5f, 2.5f), 2.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isfinite(propertyNoise(3, nan, 1)));
}

TEST(PropertyNoiseDraw, TheSeedOfAFrameWraps) {
    EXPECT_EQ(noiseSeed(10, 5), 15u);
    EXPECT_EQ(noiseSeed(9, 6), noiseSeed(10, 5)) << "seed + 1 at the frame before";
    EXPECT_EQ(noiseSeed(-1, 0), ~uint64_t{0});
    EXPECT_EQ(noiseSeed(-3, 3), 0u);
    EXPECT_EQ(noiseSeed(1, ~uint64_t{0}), 0u);
    EXPECT_EQ(noiseSeed(std::numeric_limits<int64_t>::min(), 0), uint64_t{1} << 63);
}

TEST(PropertyNoiseDraw, TenThousandFramesAreUniform) {
    // The Kolmogorov–Smirnov statistic of the noise of frames 0 … 9,999 against the uniform
    // distribution on [0, 1]; at n = 10,000 the 1 % critical value is 1.628 / √n.
    constexpr int N = 10000;
    for (uint64_t seed : {uint64_t{0}, uint64_t{987654321}}) {
        std::vector<double> values;
        for (int64_t f = 0; f < N; ++f) values.push_back(propertyNoise(noiseSeed(f, seed), 0, 1));
        std::sort(values.begin(), values.end());
        double d = 0;
        for (int i = 0; i < N; ++i)
            d = std::max({d, double(i + 1) / N - values[size_t(i)], values[size_t(i)] - double(i) / N});
        EXPECT_LT(d, 1.628 / std::sqrt(double(N))) << "seed " << seed;
        // Consecutive frames do not repeat one value.
        EXPECT_GT(std::unique(values.begin(), values.end()) - values.begin(), N * 99 / 100);
    }
}

// The spin angle summed here in double precision: v(j) over each frame up to f.
double referenceSpin(int64_t f, double fps, double dir, const std::function<double(int64_t)>& v) {
    double s = 0;
    for (int64_t j = 0; j < f; ++j) s += dir * v(j) / fps * 2 * M_PI;
    return s;
}

TEST(SpinAngle, WithoutKeyframes) {
    struct Case {
        int64_t frame;
        float fps;
        bool clockwise;
        float speed;
        float turns;
    };
    for (const Case& c : {Case{24, 24, true, 1, 1}, Case{24, 24, false, 1, -1}, Case{0, 24, true, 1, 0},
                          Case{36, 24, true, 2, 3}, Case{100, 24, true, 0, 0}, Case{-12, 24, true, 1, -0.5f},
                          Case{-12, 24, false, 1, 0.5f}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_FLOAT_EQ(spinRotationOffset(c.frame, c.fps, c.clockwise, c.speed, {}, nullptr), c.turns * 2 * SPIN_PI);
    }
    // One keyframe: its value on every frame, whatever the stored speed.
    const int64_t frames[] = {5};
    const float values[] = {3};
    const EasingCurve easings[] = {EasingCurve::linear()};
    EXPECT_FLOAT_EQ(spinRotationOffset(24, 24, true, 1, {frames, values, easings}, nullptr), 3 * 2 * SPIN_PI);
}

TEST(SpinAngle, KeyframedSpeedsAddUpFrameByFrame) {
    const auto quadInOut = EasingCurve::withIntensity(EasingCurve::Kind::quadratic, EasingMode::easeInOut, 1);
    // 1 turn/s at 10 easing in and out, 2 at 20, 10 frames per second: 9π at frame 30.
    {
        const int64_t frames[] = {10, 20};
        const float values[] = {1, 2};
        const EasingCurve easings[] = {quadInOut, EasingCurve::linear()};
        const auto none = [](int64_t) -> std::optional<float> { return std::nullopt; };
        EXPECT_NEAR(spinRotationOffset(30, 10, true, 1, {frames, values, easings}, none), 9 * SPIN_PI, 1e-5);
        EXPECT_NEAR(spinRotationOffset(30, 10, false, 1, {frames, values, easings}, none), -9 * SPIN_PI, 1e-5);
        // Before the first keyframe the first speed holds.
        EXPECT_FLOAT_EQ(spinRotationOffset(5, 10, true, 1, {frames, values, easings}, none), SPIN_PI);
        EXPECT_FLOAT_EQ(spinRotationOffset(-5, 10, true, 1, {frames, values, easings}, none), -SPIN_PI);
    }
    // A linear ramp from 0 to 4 turns/s over frames 0 … 96 at 24 fps: the frame-by-frame sum of
    // the ramp, then the last speed.
    {
        const int64_t frames[] = {0, 96};
        const float values[] = {0, 4};
        const EasingCurve easings[] = {EasingCurve::linear(), EasingCurve::linear()};
        const auto ramp = [](int64_t j) { return std::clamp(4.0 * double(j) / 96, 0.0, 4.0); };
        const SpinSpeedAt at = [&](int64_t j) { return std::optional<float>(float(ramp(j))); };
        for (int64_t f : {1, 13, 50, 96, 97, 200}) {
            SCOPED_TRACE(f);
            const double expected = referenceSpin(f, 24, 1, ramp);
            EXPECT_NEAR(spinRotationOffset(f, 24, true, 1, {frames, values, easings}, at), expected,
                        1e-5 * std::max(1.0, std::abs(expected)));
        }
        // A speed the tween cannot give falls back to the stored speed.
        const SpinSpeedAt never = [](int64_t) { return std::nullopt; };
        EXPECT_NEAR(spinRotationOffset(48, 24, true, 0.5f, {frames, values, easings}, never),
                    referenceSpin(48, 24, 1, [](int64_t) { return 0.5; }), 1e-5);
    }
    // A loop on the last keyframe keeps summing the repeated speeds.
    {
        const int64_t frames[] = {0, 10, 20};
        const float values[] = {1, 3, 1};
        const EasingCurve easings[] = {EasingCurve::linear(), EasingCurve::linear(), EasingCurve::loop(2)};
        const auto tooth = [](int64_t j) {
            const int64_t k = j % 20;
            return k < 10 ? 1 + 0.2 * double(k) : 3 - 0.2 * double(k - 10);
        };
        const SpinSpeedAt at = [&](int64_t j) { return std::optional<float>(float(tooth(j))); };
        EXPECT_NEAR(spinRotationOffset(65, 10, true, 1, {frames, values, easings}, at), referenceSpin(65, 10, 1, tooth),
                    1e-4);
    }
}

TEST(SpinAngle, OnlyWholePastEaseInOutSegmentsTakeTheirMean) {
    using K = EasingCurve::Kind;
    for (K kind : {K::quadratic, K::cubic, K::quartic, K::quintic, K::bounce, K::elastic, K::exponential, K::sine,
                   K::circular, K::back}) {
        EXPECT_TRUE(spinSegmentUsesExactMean(EasingCurve::withMode(kind, EasingMode::easeInOut)));
        EXPECT_FALSE(spinSegmentUsesExactMean(EasingCurve::withMode(kind, EasingMode::easeIn)));
        EXPECT_FALSE(spinSegmentUsesExactMean(EasingCurve::withMode(kind, EasingMode::easeOut)));
    }
    for (const EasingCurve& e : {EasingCurve::linear(), EasingCurve::hold(), EasingCurve::loop(1),
                                 EasingCurve::custom({0.3f, 0}, {0.7f, 1})})
        EXPECT_FALSE(spinSegmentUsesExactMean(e));
}

TEST(MotionDirection, AngleOfTheStep) {
    EXPECT_EQ(motionDirection({0, 0}, {0, 0}), 0);
    EXPECT_FLOAT_EQ(motionDirection({1, 1}, {2, 1}), 0);
    EXPECT_FLOAT_EQ(motionDirection({0, 0}, {0, 5}), SPIN_PI / 2);
    EXPECT_FLOAT_EQ(motionDirection({0, 0}, {-5, 0}), SPIN_PI);
    EXPECT_FLOAT_EQ(motionDirection({0, 0}, {3, -3}), -SPIN_PI / 4);
}

TEST(ClosedRanges, Operations) {
    struct Case {
        ClosedRange32 a, b;
        float overlap;
        ClosedRange32 clamped;
    };
    for (const Case& c : {Case{{0, 10}, {5, 20}, 5, {5, 10}}, Case{{0, 10}, {20, 30}, 0, {20, 20}},
                          Case{{0, 10}, {2, 3}, 1, {2, 3}}, Case{{0, 10}, {10, 12}, 0, {10, 10}}}) {
        EXPECT_EQ(c.a.overlapLength(c.b), c.overlap);
        EXPECT_EQ(c.a.clamped(c.b), c.clamped);
    }
    const ClosedRange32 r{2, 6};
    EXPECT_EQ(r.length(), 4);
    EXPECT_EQ(r.center(), 4);
    EXPECT_EQ(r.extended(1), (ClosedRange32{1, 7}));
    EXPECT_EQ(r.extended(-2), (ClosedRange32{4, 4}));
    EXPECT_EQ(r.relativeSegment({0.25f, 0.5f}), (ClosedRange32{3, 4}));
    EXPECT_EQ(r.relativeSegment({0.5f, 0.25f}), (ClosedRange32{4, 4})) << "the end raised to the start";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ((ClosedRange32{0, nan}).overlapLength({0, 1}), 0);
    EXPECT_EQ((ClosedRange64{0, 8}).relativeSegment({0.5, 1}), (ClosedRange64{4, 8}));
    EXPECT_EQ((ClosedRange64{0, 8}).overlapLength({-2, 1}), 1);
}

}  // namespace
}  // namespace pemlark::effects
