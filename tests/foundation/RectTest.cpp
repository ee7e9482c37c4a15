/*
 * Runs the float, double and 64-bit integer rectangles through the same geometry, mostly from
 * shared case tables, so that their behaviour stays aligned and the differences are explicit.
 * Rectangles are stored as origin and size, and the maximum edges count as inside. Several
 * operations treat empty rectangles specially: a union may ignore them, an inset stops at them,
 * and a relative position inside them has no value. Conversions from platform rectangles and JSON
 * are checked for what they repair and what they refuse.
 */
#include "engine/foundation/Rect.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Rect64.hpp"
#include "platform/json/Codec.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using test::NaN;
constexpr double INF64 = std::numeric_limits<double>::infinity();

TEST(Rect, Constructors) {
    EXPECT_EQ(Rect(1, 2, 3, 4), Rect({1, 2}, {3, 4}));
    EXPECT_EQ(Rect::fromCenter({5, 5}, {4, 2}), Rect(3, 4, 4, 2));
    EXPECT_EQ(Rect::fromCenter(5, 5, 4, 2), Rect(3, 4, 4, 2));
    // The corners are not sorted: 1 - 5 leaves a width of -4.
    EXPECT_EQ(Rect::fromMinMax({5, 5}, {1, 7}), Rect(5, 5, -4, 2));
    EXPECT_EQ(Rect(IntRect(1, -2, 3, 4)), Rect(1, -2, 3, 4));
    EXPECT_EQ(Rect64::fromCenter(5, 5, 4, 2), Rect64(3, 4, 4, 2));
    EXPECT_EQ(Rect64(IntRect(1, -2, 3, 4)), Rect64(1, -2, 3, 4));
    // NaN is skipped per component, not per point: the second point adds no x, but its y of 5
    // still stretches the height to 5 - 1 = 4.
    std::vector<Float2> points{{3, 1}, {NaN, 5}, {-1, 2}};
    EXPECT_EQ(Rect::aabbOf(points), Rect(-1, 1, 4, 4));
    EXPECT_EQ(Rect::aabbOf({0, 0}, {2, -1}, {1, 3}, {-1, 0}), Rect(-1, -1, 3, 4));
    std::vector<Double2> points64{{3, 1}, {-1, 2}};
    EXPECT_EQ(Rect64::aabbOf(points64), Rect64(-1, 1, 4, 1));
    // Rounds outwards, minimum down and maximum up: 0.5...1.5 becomes 0...2.
    EXPECT_EQ(Rect::roundedContaining({0.5f, 0.5f, 1, 1}), Rect(0, 0, 2, 2));
    // x spans -0.5...0.5 and becomes -1...1; y spans 0.2...1.2 and becomes 0...2.
    EXPECT_EQ(IntRect::containing({-0.5f, 0.2f, 1, 1}), IntRect(-1, 0, 2, 2));
    EXPECT_EQ(IntRect::containing({2, 3, 4, 5}), IntRect(2, 3, 4, 5));
}

TEST(Rect, FromPlatformRect) {
    struct Case { const char* label; graphics::Rect in; Rect64 expected; };
    const Case cases[] = {
        {"plain", {{1, 2}, {3, 4}}, {1, 2, 3, 4}},
        {"negative extent is its absolute value", {{1, 2}, {-3, 4}}, {1, 2, 3, 4}},
        {"infinite width", {{1, 2}, {INF64, 4}}, {1, 2, 0, 4}},
        {"NaN height and origin", {{NAN, 2}, {3, NAN}}, {0, 2, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Rect64(c.in), c.expected);
        Rect r(c.in);
        EXPECT_EQ(r, Rect(float(c.expected.origin.x), float(c.expected.origin.y), float(c.expected.size.x),
                          float(c.expected.size.y)));
    }
    // Widening 0.1f to double does not give the double 0.1, so the expected value has to take the
    // same route through float.
    EXPECT_EQ(Rect(0.1f, 2, 3, 4).cgRect(), (graphics::Rect{{static_cast<double>(0.1f), 2}, {3, 4}}));
}

TEST(Rect, DerivedValues) {
    Rect r{1, 2, 4, 8};
    EXPECT_EQ(r.maxX(), 5);
    EXPECT_EQ(r.maxY(), 10);
    EXPECT_EQ(r.midX(), 3);
    EXPECT_EQ(r.midY(), 6);
    EXPECT_EQ(r.center(), Float2(3, 6));
    EXPECT_EQ(r.maxPoint(), Float2(5, 10));
    EXPECT_EQ(r.topRight(), Float2(5, 2));
    EXPECT_EQ(r.bottomLeft(), Float2(1, 10));
    EXPECT_EQ(r.area(), 32);
    // Width over height: 4 / 8.
    EXPECT_EQ(r.aspectRatio(), 0.5f);
    EXPECT_EQ(Rect(0, 0, 3, 4).diagonalLength(), 5);
    IntRect i{1, 2, 4, 8};
    EXPECT_EQ(i.maxPoint(), Int2(5, 10));
    EXPECT_EQ(i.aspectRatio(), 0.5f);
    EXPECT_EQ(i.int32_4(), (std::array<int32_t, 4>{1, 2, 4, 8}));
    EXPECT_EQ(i.int64_4(), (std::array<int64_t, 4>{1, 2, 4, 8}));
    // The flat rectangle becomes a region at depth position 0 with a depth of 1.
    EXPECT_EQ(i.mtlRegion(), (gpu::Region{{1, 2, 0}, {4, 8, 1}}));
}

TEST(Rect, Union) {
    struct Case { const char* label; Rect a, b, expected; };
    // A rectangle is ignored only when both its sides are 0. With just a zero width it still
    // counts: {0, 0, 0, 3} joined with {5, 5, 1, 1} reaches from 0 to 6 on both axes.
    const Case cases[] = {
        {"zero first", Rect::zero, {5, 5, 2, 2}, {5, 5, 2, 2}},
        {"zero second", {5, 5, 2, 2}, Rect::zero, {5, 5, 2, 2}},
        {"zero-sized away from the other is ignored", {10, 10, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"zero width takes part", {0, 0, 0, 3}, {5, 5, 1, 1}, {0, 0, 6, 6}},
        {"overlapping", {0, 0, 4, 4}, {2, -1, 4, 2}, {0, -1, 6, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a.unionWith(c.b), c.expected);
        Rect64 a64(c.a.origin.x, c.a.origin.y, c.a.size.x, c.a.size.y);
        Rect64 b64(c.b.origin.x, c.b.origin.y, c.b.size.x, c.b.size.y);
        EXPECT_EQ(a64.unionWith(b64).size, Double2(c.expected.size));
        // The integer version reuses the table, which works because the table holds whole numbers
        // only.
        IntRect ai(Int2(c.a.origin), Int2(c.a.size)), bi(Int2(c.b.origin), Int2(c.b.size));
        EXPECT_EQ(ai.unionWith(bi), IntRect(Int2(c.expected.origin), Int2(c.expected.size)));
    }
    // Here the empty rectangle counts as the point (10, 10), so the result stretches from 0 to 10.
    EXPECT_EQ(Rect(10, 10, 0, 0).unionWithoutIgnoringZeroSizedRects({0, 0, 1, 1}), Rect(0, 0, 10, 10));
    // An absent rectangle means nothing has been gathered yet and the other is returned unchanged.
    // Rect::zero is different: in the variant that ignores nothing it pulls the result to the
    // origin, as the last check shows.
    EXPECT_EQ(Rect::unionWith(std::nullopt, {1, 2, 3, 4}), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect::unionWith(Rect{0, 0, 1, 1}, {1, 2, 3, 4}), Rect(0, 0, 4, 6));
    EXPECT_EQ(Rect::unionWithoutIgnoringZeroSizedRects(std::nullopt, {1, 2, 3, 4}), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect::unionWithoutIgnoringZeroSizedRects(Rect::zero, {1, 2, 3, 4}), Rect(0, 0, 4, 6));
}

TEST(Rect, IntersectAndOverlap) {
    // The two overlap columns part only at a shared corner: the floating-point types count that
    // touch as overlap, IntRect does not, though it does accept a shared edge. The intersection
    // also tells cases apart, being Rect::zero when disjoint but an empty rectangle at the
    // touching point for a corner.
    struct Case {
        const char* label;
        Rect a, b, intersection;
        bool floatOverlap, intOverlap;
    };
    const Case cases[] = {
        {"disjoint", {0, 0, 10, 10}, {20, 20, 5, 5}, Rect::zero, false, false},
        {"shared edge", {0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, true, true},
        {"shared corner", {0, 0, 10, 10}, {10, 10, 1, 1}, {10, 10, 0, 0}, true, false},
        {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true, true},
        {"crossing", {0, 0, 10, 10}, {5, -5, 10, 10}, {5, 0, 5, 5}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a.intersect(c.b), c.intersection);
        EXPECT_EQ(c.b.intersect(c.a), c.intersection);
        EXPECT_EQ(c.a.overlaps(c.b), c.floatOverlap);
        EXPECT_EQ(c.b.overlaps(c.a), c.floatOverlap);
        Rect64 a64(c.a.origin.x, c.a.origin.y, c.a.size.x, c.a.size.y);
        Rect64 b64(c.b.origin.x, c.b.origin.y, c.b.size.x, c.b.size.y);
        EXPECT_EQ(a64.intersect(b64).size, Double2(c.intersection.size));
        EXPECT_EQ(a64.overlaps(b64), c.floatOverlap);
        IntRect ai(Int2(c.a.origin), Int2(c.a.size)), bi(Int2(c.b.origin), Int2(c.b.size));
        EXPECT_EQ(ai.intersect(bi), IntRect(Int2(c.intersection.origin), Int2(c.intersection.size)));
        EXPECT_EQ(ai.overlaps(bi), c.intOverlap);
    }
    // Comparisons with NaN are false, and the result must come out as no overlap.
    EXPECT_FALSE(Rect(NaN, 0, 1, 1).overlaps({0, 0, 1, 1}));
}

TEST(Rect, Contains) {
    Rect r{0, 0, 10, 10};
    EXPECT_TRUE(r.contains({10, 10}));
    EXPECT_TRUE(r.contains({0, 0}));
    EXPECT_FALSE(r.contains({10.001f, 5}));
    EXPECT_FALSE(r.contains({NaN, 5}));
    // The maximum edge is inside for integers too, so a width of 10 accepts the eleven x values 0
    // to 10. Loops over pixels must not take this as their bound.
    EXPECT_TRUE(IntRect(0, 0, 10, 10).contains({10, 10}));
    EXPECT_FALSE(IntRect(0, 0, 10, 10).contains({11, 10}));
    Rect64 r64{0, 0, 10, 10};
    EXPECT_TRUE(r64.contains(Double2(10, 0)));
    EXPECT_TRUE(r64.contains(Rect64(0, 0, 10, 10)));
    EXPECT_TRUE(r64.contains(Rect64(2, 2, 1, 1)));
    // Starts inside, but 2 + 9 = 11 passes the right edge.
    EXPECT_FALSE(r64.contains(Rect64(2, 2, 9, 1)));
}

TEST(Rect, ExpandToInclude) {
    EXPECT_EQ(Rect(0, 0, 2, 2).expandToInclude({5, -1}), Rect(0, -1, 5, 3));
    EXPECT_EQ(Rect(0, 0, 2, 2).expandToInclude({1, 1}), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rect::expandToInclude(std::nullopt, {3, 4}), Rect(3, 4, 0, 0));
    // An empty rectangle counts as a point here, unlike in unionWith: (3, 4) and (1, 1) span 2 by
    // 3.
    EXPECT_EQ(Rect::expandToInclude(Rect{3, 4, 0, 0}, {1, 1}), Rect(1, 1, 2, 3));
    EXPECT_EQ(Rect64(0, 0, 2, 2).expandToInclude(Double2(-1, 3)), Rect64(-1, 0, 3, 3));
}

TEST(Rect, InsetAndExpand) {
    // 4 - 2 · 3 would be -2, so the size stops at 0 while the origin still moves by the full 3.
    EXPECT_EQ(Rect(0, 0, 4, 4).inset(3), Rect(3, 3, 0, 0));
    EXPECT_EQ(Rect(0, 0, 4, 4).expanded(-3), Rect(3, 3, 0, 0));
    EXPECT_EQ(Rect(0, 0, 4, 4).expanded(1), Rect(-1, -1, 6, 6));
    // The insets are in the order left, right, top, bottom: width 10 - 1 - 2 = 7, height 10 - 3 -
    // 4 = 3.
    EXPECT_EQ(Rect(0, 0, 10, 10).inset(Rect::Insets{1, 2, 3, 4}), Rect(1, 3, 7, 3));
    EXPECT_EQ(Rect(0, 0, 10, 10).expanded(Rect::Insets{1, 2, 3, 4}), Rect(-1, -3, 13, 17));
    // A NaN width ends as 0 instead of spreading, and the height is inset as usual.
    EXPECT_EQ(Rect(0, 0, NaN, 4).inset(1), Rect(1, 1, 0, 2));
    EXPECT_EQ(Rect64(0, 0, 4, 4).inset(3), Rect64(3, 3, 0, 0));
    EXPECT_EQ(Rect64(0, 0, 10, 10).inset(Rect64::Insets{1, 2, 3, 4}), Rect64(1, 3, 7, 3));
    EXPECT_EQ(IntRect(0, 0, 4, 4).inset(3), IntRect(3, 3, 0, 0));
    EXPECT_EQ(IntRect(0, 0, 4, 4).inset(-1), IntRect(-1, -1, 6, 6));
}

TEST(Rect, RelativeCoordinates) {
    Rect r{10, 10, 20, 40};
    // Only the other rectangle's origin is subtracted; its size plays no part.
    EXPECT_EQ(r.relative({4, 5, 1, 1}), Rect(6, 5, 20, 40));
    EXPECT_EQ(IntRect(10, 10, 2, 2).relative({4, 5, 1, 1}), IntRect(6, 5, 2, 2));
    // Measured from the other rectangle's centre (5, 5), with the own size kept.
    EXPECT_EQ(r.relativeCenter({0, 0, 10, 10}), Rect(5, 5, 20, 40));
    EXPECT_EQ(*r.absoluteToRelative({20, 30}), Float2(0.5f, 0.5f));
    // One zero side is enough for no result, since the position is divided by both sides.
    EXPECT_FALSE(Rect(0, 0, 0, 5).absoluteToRelative({1, 1}).has_value());
    EXPECT_FALSE(Rect64(0, 0, 5, 0).absoluteToRelative(Double2(1, 1)).has_value());
    EXPECT_EQ(r.relativeToAbsolute({0.5f, 0.5f}), Float2(20, 30));
    EXPECT_EQ(r.relativeToAbsoluteOpt(std::nullopt), std::nullopt);
    EXPECT_EQ(r.relativeToAbsoluteOpt(Float2(1, 1)), Float2(30, 50));
    EXPECT_EQ(*Rect64(10, 10, 20, 40).absoluteToRelative(Double2(20, 30)), Double2(0.5, 0.5));
}

TEST(Rect, AabbAfterTransform) {
    // A quarter turn maps (x, y) to (-y, x), so the 2 by 1 box covers x -1...0 and y 0...2. The
    // float cosine is not exactly 0, hence the tolerances.
    Rect r = Rect(0, 0, 2, 1).aabbAfterTransform(AffineTransform::forRotation(std::numbers::pi_v<float> / 2, {0, 0}));
    EXPECT_NEAR(r.origin.x, -1, 1e-6);
    EXPECT_NEAR(r.origin.y, 0, 1e-6);
    EXPECT_NEAR(r.size.x, 1, 1e-6);
    EXPECT_NEAR(r.size.y, 2, 1e-6);
    // x becomes 2x + 1, taking 1...3 to 3...7. y is mirrored, so 1...3 becomes -3...-1 and the old
    // maximum supplies the new origin.
    EXPECT_EQ(Rect(1, 1, 2, 2).aabbAfterTransform({2, 0, 0, -1, 1, 0}), Rect(3, -3, 4, 2));
}

TEST(Rect, TextAndJson) {
    EXPECT_EQ(Rect(1, 2, 3, 4).description(), "(x: 1.0, y: 2.0, w: 3.0, h: 4.0)");
    EXPECT_EQ(Rect64(0.1, 2, 3, 4).description(), "(x: 0.1, y: 2.0, w: 3.0, h: 4.0)");
    EXPECT_EQ(IntRect(1, 2, 3, 4).description(), "(x: 1, y: 2, w: 3, h: 4)");
    EXPECT_EQ(Rect(1, 2, 3, 4).toJson().dump(), R"({"o":[1.0,2.0],"s":[3.0,4.0]})");
    // IntRect writes its vectors as keyed objects where Rect writes arrays; the two forms are not
    // interchangeable when reading.
    EXPECT_EQ(IntRect(1, 2, 3, 4).toJson().dump(), R"({"o":{"x":1,"y":2},"s":{"x":3,"y":4}})");
    auto r = Rect::fromJson(*json::parse(R"({"o":[1,2],"s":[3,4]})"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, Rect(1, 2, 3, 4));
    auto r64 = Rect64::fromJson(Rect64(0.1, 2, 3, 4).toJson());
    ASSERT_TRUE(r64.ok());
    EXPECT_EQ(*r64, Rect64(0.1, 2, 3, 4));
    auto ri = IntRect::fromJson(IntRect(1, 2, 3, 4).toJson());
    ASSERT_TRUE(ri.ok());
    EXPECT_EQ(*ri, IntRect(1, 2, 3, 4));
    // Missing size, a size with one component, missing origin, and an array in place of the
    // object.
    for (const char* bad : {R"({"o":[1,2]})", R"({"o":[1,2],"s":[3]})", R"({"s":[3,4]})", "[1,2,3,4]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Rect::fromJson(*json::parse(bad)).ok());
        EXPECT_FALSE(Rect64::fromJson(*json::parse(bad)).ok());
        EXPECT_FALSE(IntRect::fromJson(*json::parse(bad)).ok());
    }
    // A valid origin does not rescue a size given in the array form.
    EXPECT_FALSE(IntRect::fromJson(*json::parse(R"({"o":{"x":1,"y":2},"s":[3,4]})")).ok());
}

TEST(IntRect, Hash) {
    // Swapping width and height makes a different key, while the exact duplicate collapses into
    // the first.
    std::unordered_set<IntRect> set{{1, 2, 3, 4}, {1, 2, 4, 3}, {1, 2, 3, 4}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(IntRectDeathTest, OverflowStops) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    EXPECT_DEATH((void)IntRect(MAX, 0, 1, 1).maxPoint(), "overflow");
    EXPECT_DEATH((void)IntRect(0, 0, int64_t(1) << 40, 1).int32_4(), "32 bits");
    // -1 would fit a signed 32-bit integer, but the region conversion stops on it as well.
    EXPECT_DEATH((void)IntRect(-1, 0, 1, 1).mtlRegion(), "32 bits");
}

}  // namespace
}  // namespace pemlark
