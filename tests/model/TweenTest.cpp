/*
 * Checks what a mix between two values gives at, between and beyond its ends, for integers,
 * colours, fills, paths, perspective offsets and older value types. Numbers blend, while what
 * cannot blend, such as a closed flag or a fill's kind, comes from one side, and the tests fix
 * which side and until when. Lists of different lengths are the recurring edge case. The last test
 * runs random values through the ends, with a fixed seed so that a failure can be repeated.
 */
#include "engine/geometry/Fill.hpp"
#include "engine/model/keyframes/Tweening.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace pemlark::tween_test {
namespace {

TEST(Tween, IntTruncatesAndSaturates) {
    struct Case {
        int64_t a, b;
        float t;
        int64_t expected;
    };
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Results are cut towards zero, so 1.5 gives 1 and -1.5 gives -1. A t above 1 extrapolates, 0
    // to 10 at 1.5 being 15, and stops at the int64 limits instead of overflowing. A NaN or
    // infinite t gives the first value.
    const Case cases[] = {
        {0, 3, 0.5f, 1}, {0, -3, 0.5f, -1}, {0, 1, 0.99f, 0}, {5, 9, 0, 5}, {5, 9, 1, 9}, {0, 10, 1.5f, 15},
        {max, max, 2, max}, {min, min, 2, min}, {0, max, 4, max}, {0, min, 4, min},
        {7, 9, std::numeric_limits<float>::quiet_NaN(), 7}, {0, 1, std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.t));
        EXPECT_EQ(tweenInt(c.a, c.b, c.t), c.expected);
    }
}

TEST(Tween, ColoursMixThroughOklab) {
    // Halfway in Oklab is lightness 0.5, which is 0.5 cubed = 0.125 in linear light and about
    // 0.389 in sRGB. Mixing the sRGB channels directly would give 0.5.
    const RGBColor grey = RGBColor::tween(RGBColor{0, 0, 0}, RGBColor{1, 1, 1}, 0.5f);
    EXPECT_NEAR(grey.rgb.x, 0.389f, 5e-4f);
    EXPECT_NEAR(grey.rgb.y, 0.389f, 5e-4f);
    const RGBColor rg = RGBColor::tween(RGBColor{1, 0, 0}, RGBColor{0, 1, 0}, 0.5f);
    EXPECT_NEAR(rg.rgb.x, 0.816f, 2e-3f);
    EXPECT_NEAR(rg.rgb.y, 0.660f, 2e-3f);
    EXPECT_NEAR(rg.rgb.z, 0.002f, 3e-3f);
    const RGBAColor alpha = RGBAColor::tween(RGBAColor{0.3f, 0.3f, 0.3f, 0}, RGBAColor{0.3f, 0.3f, 0.3f, 1}, 0.25f);
    EXPECT_FLOAT_EQ(alpha.a, 0.25f);
}

// Red and location depend only on the stop's index, so a shorter gradient equals the start of a
// longer one. Zero stops leaves the colour list empty.
GradientFill gradientFill(int stops, GradientType type) {
    GradientFill g;
    g.type = type;
    for (int i = 0; i < stops; ++i) g.gradient.colors.push_back({RGBAColor{0.13f * i, 0.62f, 0.33f, 1}, 0.3f * i});
    g.start = {0, 0};
    g.end = {10, 0};
    return g;
}

TEST(Tween, FillsAndGradients) {
    const GradientFill two = gradientFill(2, GradientType::linear);
    GradientFill three = gradientFill(3, GradientType::radial);
    three.end = {20, 10};
    for (float t : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        // The result has as many stops as the longer side, and a stop found on one side only is
        // kept unchanged, even at t = 0. The type stays that of the first fill even at t = 1.
        const GradientFill m = GradientFill::tween(two, three, t);
        ASSERT_EQ(m.gradient.colors.size(), 3u);
        EXPECT_EQ(m.gradient.colors[2], three.gradient.colors[2]);
        EXPECT_EQ(m.type, GradientType::linear);
        EXPECT_FLOAT_EQ(m.end.x, 10 + 10 * t);
    }
    const Fill colour = Fill::color(RGBAColor{1, 0, 0, 1});
    const Fill gradient = Fill::gradient(two);
    // A colour and a gradient do not blend: the first argument comes back whole, at t = 1 too.
    for (float t : {0.0f, 0.5f, 1.0f}) {
        EXPECT_EQ(Fill::tween(colour, gradient, t), colour);
        EXPECT_EQ(Fill::tween(gradient, colour, t), gradient);
    }
    const Fill mixed = Fill::tween(colour, Fill::color(RGBAColor{1, 0, 0, 0}), 0.5f);
    ASSERT_TRUE(mixed.asColor());
    EXPECT_FLOAT_EQ(mixed.asColor()->a, 0.5f);
}

TEST(Tween, ControlPointArraysAndPaths) {
    const PathControlPoint p1{{0, 0}, {1, 1}, {2, 2}};
    const PathControlPoint p2{{10, 0}, {0, 0}, {0, 0}};
    const PathControlPoint p3{{20, 0}, {0, 0}, {0, 0}};
    const PathControlPoint single{{0, 10}, {0, 0}, {0, 0}};
    using Points = std::vector<PathControlPoint>;
    // The shorter list is padded with its last point, so all three points head for (0, 10). The
    // third is halfway from (20, 0), at (10, 5).
    const auto mixed = PathControlPoint::tween(Points{p1, p2, p3}, Points{single}, 0.5f);
    ASSERT_EQ(mixed.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(mixed[i].position.y, 5);
    EXPECT_FLOAT_EQ(mixed[2].position.x, 10);
    const auto fromEmpty = PathControlPoint::tween(Points{}, Points{p1, p2}, 0.5f);
    ASSERT_EQ(fromEmpty.size(), 2u);
    EXPECT_EQ(fromEmpty[0].position, (Float2{5, 0}));  // padded with the other side's last point
    EXPECT_TRUE(PathControlPoint::tween(Points{}, Points{}, 0.5f).empty());

    Path a;
    a.subpaths = {{{p1, p2}, false}};
    a.cornerRadius[{0, 0}] = 2;
    Path b;
    b.subpaths = {{{p2, p3}, true}, {{single}, false}};
    b.cornerRadius[{0, 0}] = 4;
    b.cornerRadius[{1, 0}] = 9;
    for (float t : {0.0f, 0.5f, 0.999f, 1.0f}) {
        SCOPED_TRACE(t);
        // The closed flag is a's until t reaches 1, so 0.999 is still open. A subpath or corner
        // radius that only b has is taken from b at every tested t, while the shared radius goes
        // from 2 to 4.
        const Path m = Path::tween(a, b, t);
        ASSERT_EQ(m.subpaths.size(), 2u);
        EXPECT_EQ(m.subpaths[0].closed, t >= 1);
        EXPECT_EQ(m.subpaths[1], b.subpaths[1]);
        EXPECT_FLOAT_EQ(m.cornerRadius.at({0, 0}), 2 + 2 * t);
        EXPECT_EQ(m.cornerRadius.at({1, 0}), 9);
    }
}

TEST(Tween, PerspectiveOffsetsThatFoldJumpAtTheEnd) {
    const PerspectiveTransformOffsets a{};
    PerspectiveTransformOffsets b{};
    b.p3 = {-1.6f, -1.6f};  // the corner dragged across the opposite diagonal
    // No partly folded shape may appear on the way: the mix stays at a and reaches b only at t =
    // 1.
    for (float t : {0.6f, 0.9f}) EXPECT_EQ(PerspectiveTransformOffsets::tween(a, b, t), a);
    EXPECT_EQ(PerspectiveTransformOffsets::tween(a, b, 1), b);
}

TEST(Tween, MotionPath) {
    const PathControlPoint a{{0, 0}, {0, 0}, {0, 0}};
    const PathControlPoint b{{10, 20}, {0, 0}, {0, 0}};
    const PathControlPoint mid = PathControlPoint::tweenOnPath(a, b, 0.5f);
    EXPECT_EQ(mid.position, (Float2{5, 10}));
    EXPECT_EQ(mid.inControl, (Float2{0, 0}));
    EXPECT_EQ(mid.outControl, (Float2{0, 0}));
    // A curve whose parameter speed is uneven: half the arc length is not parameter 0.5.
    const PathControlPoint c{{0, 0}, {0, 0}, {1, 0}};
    const PathControlPoint d{{100, 0}, {-60, 0}, {0, 0}};
    EXPECT_EQ(PathControlPoint::tweenOnPath(c, d, 0).position, c.position);
    EXPECT_EQ(PathControlPoint::tweenOnPath(c, d, 1).position, d.position);
    // Controls are offsets from their point, so the curve's x coordinates are 0, 1, 40 and 100.
    // Parameter 0.5 would give (3 + 120 + 100) / 8 = 27.875, while half the arc length lies near
    // 50.
    const PathControlPoint half = PathControlPoint::tweenOnPath(c, d, 0.5f);
    EXPECT_NEAR(half.position.x, 50, 0.2f);
    EXPECT_NE(PathControlPoint::tween(c, d, 0.5f).position.x, half.position.x);
    // At the ends the controls are those of the split at that parameter.
    const PathControlPoint e{{0, 0}, {0, 0}, {0, 30}};
    const PathControlPoint f{{100, 0}, {0, 30}, {0, 0}};
    const PathControlPoint atStart = PathControlPoint::tweenOnPath(e, f, 0);
    EXPECT_EQ(atStart.outControl, (Float2{0, 30}));
    EXPECT_EQ(atStart.inControl, (Float2{0, 0}));
    // A t beyond the end of the path must still give a usable number, not NaN or infinity.
    EXPECT_TRUE(std::isfinite(PathControlPoint::tweenOnPath(e, f, 1.5f).position.x));
}

TEST(Tween, OlderFormatValues) {
    // Only the first component is mixed, 2 and 4 giving 3; the other two come out as 0.
    const LegacyPositionValue p = LegacyPositionValue::tween({2, 5, 6}, {4, 7, 8}, 0.5f);
    EXPECT_EQ(p, (LegacyPositionValue{3, 0, 0}));
    using P = LegacyPathControlPoint;
    const P a{{0, 0}, std::nullopt, Float2{2, 2}, PathControlPointType::symmetric, 1};
    const P b{{10, 0}, std::nullopt, std::nullopt, PathControlPointType::disconnected, 3};
    // A control missing on one side counts as (0, 0), so (2, 2) becomes (1, 1), but one missing on
    // both sides stays missing. The point type is a's.
    const auto m = P::tween(std::vector<P>{a}, std::vector<P>{b, b}, 0.5f);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].position, (Float2{5, 0}));
    EXPECT_EQ(m[0].inControl, std::nullopt);
    EXPECT_EQ(m[0].outControl, (Float2{1, 1}));
    EXPECT_EQ(m[0].pointType, PathControlPointType::symmetric);
    EXPECT_EQ(m[0].radius, 2);
    EXPECT_EQ(m[1], m[0]);  // the shorter side padded with its last point
    const LegacyPath x{{a}, true}, y{{b}, false};
    EXPECT_TRUE(LegacyPath::tween(x, y, 0.99f).closed);
    EXPECT_FALSE(LegacyPath::tween(x, y, 1).closed);
}

// Every mix gives a at t = 0 and b at t = 1.
TEST(Tween, EndsOfEveryMix) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0, 1);
    auto colour = [&] { return RGBAColor{u(rng), u(rng), u(rng), u(rng)}; };
    auto point = [&] { return PathControlPoint{{u(rng) * 100, u(rng) * 100}, {u(rng), u(rng)}, {u(rng), u(rng)}}; };
    for (int round = 0; round < 100; ++round) {
        // The cast to a signed type comes before the subtraction, as the generator's unsigned
        // result would wrap below zero. The range is -1000 to 1000.
        const int64_t ia = static_cast<int64_t>(rng() % 2001) - 1000, ib = static_cast<int64_t>(rng() % 2001) - 1000;
        EXPECT_EQ(tweenInt(ia, ib, 0), ia);
        EXPECT_EQ(tweenInt(ia, ib, 1), ib);
        const RGBAColor ca = colour(), cb = colour();
        // Colours compare by 8-bit channels, which covers the Oklab round trip.
        EXPECT_EQ(RGBAColor::tween(ca, cb, 0), ca);
        EXPECT_EQ(RGBAColor::tween(ca, cb, 1), cb);
        GradientFill ga = gradientFill(static_cast<int>(rng() % 4), GradientType::linear);
        GradientFill gb = gradientFill(static_cast<int>(rng() % 4), GradientType::linear);
        // With unequal stop counts the longer list is kept even at the ends, so the result cannot
        // equal the shorter side.
        if (ga.gradient.colors.size() == gb.gradient.colors.size()) {
            EXPECT_EQ(GradientFill::tween(ga, gb, 0), ga);
            EXPECT_EQ(GradientFill::tween(ga, gb, 1), gb);
        }
        const PathControlPoint pa = point(), pb = point();
        EXPECT_EQ(PathControlPoint::tween(pa, pb, 0), pa);
        EXPECT_EQ(PathControlPoint::tween(pa, pb, 1), pb);
        EXPECT_EQ(PathControlPoint::tweenOnPath(pa, pb, 0).position, pa.position);
        // The end of the path is compared with a tolerance, unlike its start, which must match
        // exactly.
        const Float2 end = PathControlPoint::tweenOnPath(pa, pb, 1).position;
        EXPECT_NEAR(end.x, pb.position.x, 1e-4f);
        EXPECT_NEAR(end.y, pb.position.y, 1e-4f);
        Path a, b;
        a.subpaths = {{{pa, pb}, true}};
        b.subpaths = {{{pb, pa}, false}};
        EXPECT_EQ(Path::tween(a, b, 0), a);
        EXPECT_EQ(Path::tween(a, b, 1), b);
    }
}

}  // namespace
}  // namespace pemlark::tween_test
