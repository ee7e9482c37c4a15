/*
 * Pins down the two-lane vector types: lane-wise operators, free functions, conversions,
 * normalising, angles, text and JSON. Many cases sit on edges where a change of method would show,
 * such as NaN lanes, half-way rounding, zero length and narrowing to float. Vectors are compared
 * exactly, while some angle checks allow for rounding.
 */
#include "engine/foundation/Simd.hpp"

#include "platform/json/Codec.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace pemlark {
namespace {

using test::NaN;
using test::INF;

TEST(Simd2, LaneWiseArithmetic) {
    Float2 a{1, 2}, b{3, 8};
    EXPECT_EQ(a + b, Float2(4, 10));
    EXPECT_EQ(a - b, Float2(-2, -6));
    EXPECT_EQ(a * b, Float2(3, 16));
    EXPECT_EQ(b / a, Float2(3, 4));
    EXPECT_EQ(a * 2, Float2(2, 4));
    EXPECT_EQ(2 * a, Float2(2, 4));
    EXPECT_EQ(8 / b, Float2(8.0f / 3, 1));
    EXPECT_EQ(b - 1, Float2(2, 7));
    EXPECT_EQ(-a, Float2(-1, -2));
    // c goes from (1, 2) to (4, 10), (8, 20) and (7, 19), and the last step divides each lane by
    // its own divisor to give (1, 1).
    Float2 c = a;
    c += b;
    c *= 2;
    c -= Float2{1, 1};
    c /= Float2{7, 19};
    EXPECT_EQ(c, Float2(1, 1));
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
}

TEST(Simd2, FreeFunctions) {
    Float2 a{3, 4}, b{-1, 2};
    EXPECT_EQ(length(a), 5);
    EXPECT_EQ(lengthSquared(a), 25);
    EXPECT_EQ(dot(a, b), 5);
    // This is the z part of the 3D cross product, 3 * 2 - 4 * -1 = 10, so swapping the arguments
    // flips the sign.
    EXPECT_EQ(cross(a, b), 10);
    EXPECT_EQ(distance(a, b), std::sqrt(20.0f));
    EXPECT_EQ(distanceSquared(a, b), 20);
    EXPECT_EQ(normalize(a), Float2(0.6f, 0.8f));
    EXPECT_EQ(min(a, b), Float2(-1, 2));
    EXPECT_EQ(max(a, b), Float2(3, 4));
    EXPECT_EQ(abs(b), Float2(1, 2));
    EXPECT_EQ(floor(Float2(1.5f, -1.5f)), Float2(1, -2));
    EXPECT_EQ(ceil(Float2(1.5f, -1.5f)), Float2(2, -1));
    // Half-way values tell the two functions apart: round goes away from zero, rint to the even
    // neighbour.
    EXPECT_EQ(round(Float2(2.5f, -2.5f)), Float2(3, -3));
    EXPECT_EQ(rint(Float2(2.5f, -2.5f)), Float2(2, -2));
    // Scalar bounds apply to both lanes; the next check gives each lane its own range.
    EXPECT_EQ(clamp(Float2(5, -5), 0, 1), Float2(1, 0));
    EXPECT_EQ(clamp(Float2(5, -5), Float2(0, -1), Float2(2, 1)), Float2(2, -1));
    EXPECT_EQ(mix(Double2(0, 10), Double2(10, 20), 0.5), Double2(5, 15));
    // NaN lanes are ignored against numbers.
    EXPECT_EQ(min(Float2(NaN, 1), Float2(2, 3)), Float2(2, 1));
    // NaN is in the first argument above and in the second here, because a plain comparison would
    // give a result that depends on the order.
    EXPECT_EQ(max(Float2(2, 3), Float2(NaN, 1)), Float2(2, 3));
}

TEST(Simd2, Conversions) {
    EXPECT_EQ(Float2(Int2(3, -4)), Float2(3, -4));
    EXPECT_EQ(Double2(Int2(3, -4)), Double2(3, -4));
    EXPECT_EQ(Float2(graphics::Point{0.1, 2}), Float2(0.1f, 2));
    EXPECT_EQ(Double2(graphics::Size{0.1, 2}), Double2(0.1, 2));
    // 1e300 is beyond the range of float and has to become infinity, not the largest float.
    EXPECT_EQ(Float2(Double2(0.1, 1e300)), Float2(0.1f, INF));
    // Widening keeps the float's value, which differs from the double 0.1, so the expected number
    // goes through float as well.
    EXPECT_EQ(Double2(Float2(0.1f, 2)), Double2(static_cast<double>(0.1f), 2));
}

TEST(Simd2, Normalisation) {
    // A zero vector has no direction: normalizedSafe returns nothing for it, while normalized
    // gives NaN in both lanes. A NaN lane is not zero length, so normalizedSafe still returns a
    // value there, and NaN spreads to both lanes.
    EXPECT_FALSE(Float2(0, 0).normalizedSafe().has_value());
    EXPECT_FALSE(Double2(0, 0).normalizedSafe().has_value());
    EXPECT_EQ(*Float2(3, 4).normalizedSafe(), Float2(0.6f, 0.8f));
    auto nan = Float2(NaN, 1).normalizedSafe();
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(nan->x) && std::isnan(nan->y));
    Float2 zero = Float2(0, 0).normalized();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
    EXPECT_EQ(Double2(0, -2).normalized(), Double2(0, -1));
}

TEST(Simd2, DirectionsAndAngles) {
    // (x, y) becomes (y, -x) here and (-y, x) in the next check, the two opposite quarter turns.
    EXPECT_EQ(Float2(1, 2).perpendicular(), Float2(2, -1));
    EXPECT_EQ(Float2(1, 2).perpendicularOpposite(), Float2(-2, 1));
    // The argument is the centre of the reflection: 2 * (2, 3) - (1, 1) = (3, 5).
    EXPECT_EQ(Double2(1, 1).mirror({2, 3}), Double2(3, 5));
    EXPECT_FLOAT_EQ(Float2(0, 1).polarAngle({0, 0}), std::numbers::pi_v<float> / 2);
    EXPECT_DOUBLE_EQ(Double2(-1, 0).polarAngle({0, 0}), std::numbers::pi);
    // The static form takes the centre first: from (1, 1) to (1, 0) is (0, -1), which lies at -pi
    // / 2. In the member form the argument is the centre.
    EXPECT_DOUBLE_EQ(Double2::polarAngle({1, 1}, {1, 0}), -std::numbers::pi / 2);
    EXPECT_EQ(Float2::unitVec(0), Float2(1, 0));
    EXPECT_NEAR(Float2::unitVec(std::numbers::pi_v<float> / 2).y, 1, 1e-7);
    EXPECT_EQ(Float2(0, 0).distance({3, 4}), 5);
    EXPECT_EQ(Double2::distance({0, 0}, {-3, 4}), 5);
}

TEST(Simd2, Finiteness) {
    struct Case { const char* label; Float2 v; bool finite; bool nan; Float2 finiteValue; };
    // One bad lane makes finiteValue drop the whole vector to (0, 0), good lane included. Infinity
    // is not finite but doesn't count as NaN.
    const Case cases[] = {
        {"finite", {1, -2}, true, false, {1, -2}},
        {"infinite x", {INF, 1}, false, false, {0, 0}},
        {"NaN x", {NaN, 1}, false, true, {0, 0}},
        {"NaN y", {1, NaN}, false, true, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.v.isFinite(), c.finite);
        EXPECT_EQ(c.v.containsNaN(), c.nan);
        EXPECT_EQ(c.v.finiteValue(), c.finiteValue);
        EXPECT_EQ(Double2(c.v).isFinite(), c.finite);
    }
}

TEST(Simd2, MinMaxOfList) {
    EXPECT_EQ(Float2::min({Float2(NaN, 1), Float2(2, 3)}), Float2(2, 1));
    EXPECT_EQ(Float2::max({Float2(NaN, 1), Float2(2, 3)}), Float2(2, 3));
    std::vector<Double2> list{{5, -1}, {2, 7}, {9, 0}};
    // Each lane is reduced on its own, so the result need not be in the list: x = 2 comes from the
    // second vector and y = -1 from the first.
    EXPECT_EQ(Double2::min(list), Double2(2, -1));
    EXPECT_EQ(Double2::max(list), Double2(9, 7));
    EXPECT_EQ(Float2::min({Float2(4, 4)}), Float2(4, 4));
}

TEST(Simd2DeathTest, MinOfEmptyList) {
    std::vector<Float2> empty;
    // An empty list has no minimum, so callers must rule it out before the call.
    EXPECT_DEATH((void)Float2::min(empty), "empty list");
}

TEST(Simd2, Description) {
    EXPECT_EQ(Float2(1, -2.5f).description(), "(1.0, -2.5)");
    EXPECT_EQ(Float2(0.1f, 3).debugDescription(), "(0.1, 3.0)");
    EXPECT_EQ(Double2(0.1, 1e20).description(), "(0.1, 1e+20)");
}

TEST(Simd2, Json) {
    // The float is written as 0.1, not with the longer digits it shows once widened to double.
    EXPECT_EQ(json::encode(Float2(1, 0.1f)).dump(), "[1.0,0.1]");
    EXPECT_EQ(json::encode(Double2(-2, 0.1)).dump(), "[-2.0,0.1]");
    auto f = json::decode<Float2>(*json::parse("[3, 0.1]"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(*f, Float2(3, 0.1f));
    auto d = json::decode<Double2>(*json::parse("[3, 0.1]"));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(*d, Double2(3, 0.1));
    // Each text is valid JSON, so the failure has to come from decoding: a wrong length, an
    // object, a lane that isn't a number, or null.
    for (const char* bad : {"[1]", "[1,2,3]", "{\"x\":1,\"y\":2}", "[1,\"a\"]", "null"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::decode<Float2>(*json::parse(bad)).ok());
        EXPECT_FALSE(json::decode<Double2>(*json::parse(bad)).ok());
    }
}

}  // namespace
}  // namespace pemlark
