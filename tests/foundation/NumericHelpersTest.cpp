/*
 * Checks the numeric helpers at the places where simple formulas fail: interpolation endpoints,
 * NaN, swapped bounds, the limits of 64-bit integers and empty search ranges. Most tests compare
 * exactly, without a tolerance, so a change in rounding shows up as a failure. The last test
 * covers JSON encoding that omits a value equal to its default.
 */
#include "engine/foundation/NumericHelpers.hpp"

#include "engine/foundation/Int2.hpp"
#include "platform/json/Codec.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace pemlark {
namespace {

using test::NaN;

TEST(NumericHelpers, LerpHitsEndpointsExactly) {
    // The components differ widely in size, so a plain a + (b - a) * t could miss b by a rounding
    // error at t = 1.
    Float2 a{0.1f, -3.3f}, b{7.7f, 1e-3f};
    EXPECT_EQ(lerp(a, b, 0), a);
    EXPECT_EQ(lerp(a, b, 1), b);
    // A quarter of the way: 0 + 4 * 0.25 = 1 and 2 + 4 * 0.25 = 3.
    EXPECT_EQ(lerp(Float2(0, 2), Float2(4, 6), 0.25f), Float2(1, 3));
    EXPECT_EQ(lerp(0.1, 0.7, 0.0), 0.1);
    EXPECT_EQ(lerp(0.1, 0.7, 1.0), 0.7);
    EXPECT_EQ(lerp(Double2(0.1, 0.2), Double2(0.3, 0.9), 1.0), Double2(0.3, 0.9));
    EXPECT_EQ(tween(2, 4, 0.25f), 2.5f);
    EXPECT_EQ(tween(0.1f, 0.3f, 1), 0.3f);
}

TEST(NumericHelpers, Clamp) {
    struct Case { const char* label; float x, lo, hi, expected; };
    // The swapped rows fix the order of the tests, lower bound first: 2 is below lo = 3 and gives
    // 3, while 5 passes that test, exceeds hi = 1 and gives 1.
    const Case cases[] = {
        {"inside", 0.5f, 0, 1, 0.5f},
        {"NaN gives lo", NaN, 0, 1, 0},
        {"swapped bounds, above", 5, 3, 1, 1},
        {"swapped bounds, between", 2, 3, 1, 3},
        {"below", -1, 0, 1, 0},
        {"at hi", 1, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(clamp(c.x, c.lo, c.hi), c.expected);
        EXPECT_EQ(clamp(double(c.x), double(c.lo), double(c.hi)), double(c.expected));
        // NaN is the one value unequal to itself. It is kept out here because converting it to an
        // integer is undefined. The other values truncate, so 0.5 becomes 0 on both sides.
        if (c.x == c.x) {
            EXPECT_EQ(clamp(int64_t(c.x), int64_t(c.lo), int64_t(c.hi)), int64_t(c.expected));
        }
    }
    EXPECT_EQ(clamp(5, 3, 1), 1);
}

TEST(NumericHelpers, MakeFiniteAndSafeInt) {
    EXPECT_EQ(makeFinite(2.5f, 7), 2.5f);
    EXPECT_EQ(makeFinite(NaN, 7), 7);
    EXPECT_EQ(makeFinite(-std::numeric_limits<float>::infinity(), 7), 7);
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(safeInt(1e19f), MAX);
    EXPECT_EQ(safeInt(-1e19f), MIN);
    // This is 2 to the 63rd, exact as a float but one more than MAX, so it must saturate. Its
    // negative is exactly MIN and fits.
    EXPECT_EQ(safeInt(9223372036854775808.0f), MAX);
    EXPECT_EQ(safeInt(-9223372036854775808.0f), MIN);
    EXPECT_EQ(safeInt(std::numeric_limits<float>::infinity()), MAX);
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(safeInt(-3.9f), -3);
    EXPECT_EQ(safeInt(3.9f), 3);
    EXPECT_EQ(safeInt(NaN), 0);
}

TEST(NumericHelpers, SaturatingAddAndSub) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    struct Case { const char* label; int64_t a, b, sum, difference; };
    // MIN has no positive counterpart, so a subtraction cannot be done by adding the negated
    // operand: 1 - MIN would be MAX + 2 and saturates to MAX. In the last row -MAX equals MIN + 1,
    // so the sum is MIN + 2, while 1 + MAX saturates.
    const Case cases[] = {
        {"in range", 5, -3, 2, 8},
        {"at the top", MAX, 1, MAX, MAX - 1},
        {"at the bottom", MIN, -1, MIN, MIN + 1},
        {"the least added and taken away", 1, MIN, MIN + 1, MAX},
        {"the least minus the least", MIN, MIN, MIN, 0},
        {"the largest plus the largest", MAX, MAX, MAX, 0},
        {"a frame past a lead-in of the largest", 1, -MAX, MIN + 2, MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum);
        EXPECT_EQ(saturatingSub(c.a, c.b), c.difference);
    }
}

TEST(NumericHelpers, BinarySearch) {
    // The list is in ascending order, as a binary search requires. The misses below cover a gap
    // and both ends.
    std::vector<int64_t> list{1, 3, 5};
    EXPECT_EQ(binarySearch(std::vector<int64_t>{}, 3), std::nullopt);
    EXPECT_EQ(binarySearch(list, 3), 1);
    EXPECT_EQ(binarySearch(list, 1), 0);
    EXPECT_EQ(binarySearch(list, 5), 2);
    EXPECT_EQ(binarySearch(list, 4), std::nullopt);
    EXPECT_EQ(binarySearch(list, 0), std::nullopt);
    EXPECT_EQ(binarySearch(list, 6), std::nullopt);
    // Every element of a longer list is found at its own index.
    std::vector<int64_t> longer;
    for (int64_t i = 0; i < 100; ++i) longer.push_back(i * 2);
    for (int64_t i = 0; i < 100; ++i) EXPECT_EQ(binarySearch(longer, i * 2), i);
    // A slice returns indices of the whole list and finds nothing outside its range.
    std::vector<int64_t> sliced{1, 3, 5, 7, 9};
    // The range is half-open: 2 to 5 covers indices 2, 3 and 4, holding 5, 7 and 9, so 7 is found
    // at 3. The range 2 to 2 is empty and misses even the 5 stored at index 2.
    EXPECT_EQ(binarySearch(sliced, 2, 5, 7), 3);
    EXPECT_EQ(binarySearch(sliced, 2, 5, 3), std::nullopt);
    EXPECT_EQ(binarySearch(sliced, 2, 2, 5), std::nullopt);
}

TEST(NumericHelpers, EncodeIfNotDefaultLeavesKeyOut) {
    json::Value o = json::Value::object();
    // The value equals the default, so the key is left out altogether and not written as null or
    // zeros.
    json::encodeIfNotDefault(o, "a", Int2(0, 0), Int2::zero);
    json::encodeIfNotDefault(o, "b", Float2(1, 2), Float2::zero);
    EXPECT_FALSE(o.contains("a"));
    EXPECT_EQ(o.dump(), R"({"b":[1.0,2.0]})");
}

}  // namespace
}  // namespace pemlark
