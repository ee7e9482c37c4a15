/*
 * Covers the 64-bit integer vector Int2 and the pixel size type Resolution. For Int2 it fixes how
 * fractions are dropped, how the lanes combine, and which inputs end the program instead of giving
 * a wrong number. For Resolution it fixes the derived values, the size limits and the JSON form.
 * Both types report malformed JSON through a result that the caller must check, whereas overflow
 * and division by zero in Int2 arithmetic abort.
 */
#include "engine/foundation/Int2.hpp"

#include "engine/foundation/Resolution.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <unordered_set>

namespace pemlark {
namespace {

TEST(Int2, ConversionsFromFloatVectors) {
    // Plain conversion cuts towards zero, so −2.7 becomes −2 and −0.9 becomes 0.
    EXPECT_EQ(Int2(Float2(2.7f, -2.7f)), Int2(2, -2));
    EXPECT_EQ(Int2(Double2(1e15 + 0.5, -0.9)), Int2(1000000000000000, 0));
    // Halves are rounded away from zero: 2.5 gives 3 and −2.5 gives −3.
    EXPECT_EQ(Int2::rounding(Float2(2.5f, -2.5f)), Int2(3, -3));
    EXPECT_EQ(Int2::rounding(Float2(2.4f, -0.4f)), Int2(2, 0));
    // The two clamps differ in their floor, 1 here and 0 in the other.
    EXPECT_EQ(Int2::clampToGreaterZero({0, 5}), Int2(1, 5));
    EXPECT_EQ(Int2::clampToGreaterZero({-7, 1}), Int2(1, 1));
    EXPECT_EQ(Int2::clampToGreaterEqualZero({-3, 5}), Int2(0, 5));
}

TEST(Int2, Arithmetic) {
    Int2 a{7, -7};
    EXPECT_EQ(a / 2, Int2(3, -3));
    // Each lane is divided by its own divisor and cut towards zero: −7 / 3 gives −2, not −3.
    EXPECT_EQ(a / Int2(2, 3), Int2(3, -2));
    EXPECT_EQ(a + Int2(1, 2), Int2(8, -5));
    EXPECT_EQ(a - Int2(1, 2), Int2(6, -9));
    EXPECT_EQ(a * Int2(2, 3), Int2(14, -21));
    EXPECT_EQ(a * 3, Int2(21, -21));
    EXPECT_EQ(3 * a, Int2(21, -21));
    EXPECT_EQ(min(Int2(1, 5), Int2(3, 2)), Int2(1, 2));
    EXPECT_EQ(max(Int2(1, 5), Int2(3, 2)), Int2(3, 5));
    EXPECT_EQ(Int2(4, -9).minComponent(), -9);
    EXPECT_EQ(Int2(4, -9).maxComponent(), 4);
    EXPECT_EQ(distance(Int2(0, 0), Int2(3, -4)), 5.0f);
}

TEST(Int2DeathTest, PreconditionsStopTheProgram) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    // EXPECT_DEATH runs the expression in a child process and matches the text it prints to
    // stderr, so changing the wording of a message can break these checks.
    EXPECT_DEATH((void)(Int2(MAX, 0) + Int2(1, 0)), "overflow");
    EXPECT_DEATH((void)(Int2(MAX, 0) * 2), "overflow");
    EXPECT_DEATH((void)(Int2(1, 1) / 0), "division by zero");
    // Negating the smallest value would need 2^63, one more than the type can hold.
    EXPECT_DEATH((void)(Int2(std::numeric_limits<int64_t>::min(), 0) / -1), "overflow");
    EXPECT_DEATH((void)Int2(Float2(std::numeric_limits<float>::quiet_NaN(), 0)), "64-bit range");
    // 2^63 is the first double past the upper end of the range.
    EXPECT_DEATH((void)Int2(Double2(9223372036854775808.0, 0)), "64-bit range");
}

TEST(Int2, TextHashAndJson) {
    EXPECT_EQ(Int2(3, -4).description(), "(3, -4)");
    EXPECT_EQ(Int2(3, -4).toJson().dump(), R"({"x":3,"y":-4})");
    std::unordered_set<Int2> set{{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(Int2(1, 2).hash(), Int2(1, 2).hash());
    // The keys may come in either order.
    auto back = Int2::fromJson(*json::parse(R"({"y":-4,"x":3})"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Int2(3, -4));
    // In turn: a missing key, a fraction, an array in place of an object, and a number written as
    // text.
    for (const char* bad : {R"({"x":3})", R"({"x":3,"y":1.5})", "[3,4]", R"({"x":"3","y":4})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Int2::fromJson(*json::parse(bad)).ok());
    }
    // The message must name the missing key, quotes included.
    EXPECT_NE(Int2::fromJson(*json::parse(R"({"x":3})")).error().message.find("\"y\""), std::string::npos);
}

TEST(Resolution, DerivedValues) {
    Resolution r = Resolution::wd_1080;
    EXPECT_EQ(r, (Resolution{1920, 1080}));
    EXPECT_FLOAT_EQ(r.aspectRatio(), 1920.0f / 1080.0f);
    EXPECT_EQ(r.cgSize(), (graphics::Size{1920, 1080}));
    EXPECT_EQ(r.flipped(), (Resolution{1080, 1920}));
    // Each side is clamped on its own to 1 through 4096, so the aspect ratio may change.
    EXPECT_EQ((Resolution{0, 5000}).clamped(), (Resolution{1, 4096}));
    EXPECT_EQ((Resolution{-3, 64}).clamped(), (Resolution{1, 64}));
    // The limit is inclusive, and one side above it is enough to exceed it.
    EXPECT_FALSE((Resolution{4096, 4096}).isGreaterThanMax());
    EXPECT_TRUE((Resolution{4097, 1}).isGreaterThanMax());
    EXPECT_TRUE((Resolution{1, 4097}).isGreaterThanMax());
    EXPECT_EQ(Resolution::wd_4k, (Resolution{3840, 2160}));
    EXPECT_EQ(Resolution::sq_16, (Resolution{16, 16}));
}

TEST(Resolution, Json) {
    EXPECT_EQ(Resolution::wd_1080.toJson().dump(), R"({"w":1920,"h":1080})");
    auto back = Resolution::fromJson(Resolution::wd_480.toJson());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Resolution::wd_480);
    EXPECT_FALSE(Resolution::fromJson(*json::parse(R"({"w":1920})")).ok());
    EXPECT_FALSE(Resolution::fromJson(*json::parse(R"({"w":1920,"h":"x"})")).ok());
}

TEST(Resolution, JsonRejectsNegativeSizes) {
    struct Case {
        const char* json;
        bool accepted;
    };
    // One negative side is enough for rejection, down to the smallest 64-bit value. A 0×0 size is
    // accepted here, although clamped() would raise it to 1×1.
    const Case cases[] = {
        {R"({"w":-1,"h":1080})", false},
        {R"({"w":1920,"h":-1080})", false},
        {R"({"w":-9223372036854775808,"h":-1})", false},
        {R"({"w":0,"h":0})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Result<Resolution> r = Resolution::fromJson(*json::parse(c.json));
        EXPECT_EQ(r.ok(), c.accepted);
        if (!r.ok()) {
            EXPECT_EQ(r.error().code, ErrorCode::invalid);
            EXPECT_NE(r.error().message.find("negative size"), std::string::npos) << r.error().message;
        }
    }
}

}  // namespace
}  // namespace pemlark
