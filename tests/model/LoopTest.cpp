/*
 * Pins down how a value is folded into a start...end range in the normal and boomerang modes, and
 * how a loop record is written and read back. The mapping tests feed small tables through
 * expectMapping, which runs the integer and the double form of Loop::loop on the same numbers. The
 * remaining tests compare exact JSON text, rejected records and the raw numbers and names of the
 * modes.
 */
#include "engine/model/values/Loop.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

namespace pemlark::loop_test {
namespace {

struct LoopCase {
    int64_t value;
    int64_t expected;
    bool backwards;
};

// The double form gets the same whole numbers, so both forms must agree on value and direction.
void expectMapping(int64_t start, int64_t end, LoopMode mode, std::initializer_list<LoopCase> cases) {
    for (const LoopCase& c : cases) {
        const auto r = Loop::loop(c.value, start, end, mode);
        EXPECT_EQ(r.value, c.expected) << "value " << c.value << " on " << start << "..." << end;
        EXPECT_EQ(r.backwards, c.backwards) << "value " << c.value << " on " << start << "..." << end;
        const auto d = Loop::loop(static_cast<double>(c.value), static_cast<double>(start), static_cast<double>(end), mode);
        EXPECT_DOUBLE_EQ(d.value, static_cast<double>(c.expected));
        EXPECT_EQ(d.backwards, c.backwards);
    }
}

TEST(LoopMapping, Normal) {
    expectMapping(1, 4, LoopMode::normal, {{1, 1, false}, {2, 2, false}, {4, 4, false}, {5, 1, false}, {7, 3, false}, {9, 1, false}});
    // Below the start the remainder keeps the sign of the distance: -5 is 15 under 10, the
    // remainder by the length 10 is -5, and 10 - 5 gives 5, a result under the start.
    expectMapping(10, 19, LoopMode::normal, {{5, 5, false}, {-5, 5, false}, {25, 15, false}});
}

TEST(LoopMapping, Boomerang) {
    // The far end already counts as backwards and the near end as forwards, so 1...4 repeats after
    // 6 steps: 4 and 5 run back, 7 is 1 going forwards.
    expectMapping(1, 4, LoopMode::boomerang,
                  {{1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, true}, {5, 3, true}, {6, 2, true}, {7, 1, false}, {8, 2, false}});
    // A range of one value has nowhere to move, yet the direction still alternates from the start
    // on.
    expectMapping(3, 3, LoopMode::boomerang, {{2, 3, false}, {3, 3, false}, {4, 3, true}, {5, 3, false}, {6, 3, true}});
}

TEST(LoopMapping, RangeBackwardsGivesTheValue) {
    expectMapping(5, 2, LoopMode::normal, {{3, 3, false}, {100, 100, false}});
    expectMapping(5, 2, LoopMode::boomerang, {{-7, -7, false}});
}

TEST(LoopMapping, BoomerangRepeatsWithItsPeriod) {
    for (int64_t start : {1, 4, 20})
        for (int64_t length : {2, 3, 7}) {
            const int64_t end = start + length - 1;
            // Both ends occur once per round trip, so length 3 gives 4 steps. Length 1 would give
            // 0, hence the lengths start at 2.
            const int64_t period = 2 * (length - 1);
            for (int64_t v = start; v < start + 3 * period; ++v) {
                const auto a = Loop::loop(v, start, end, LoopMode::boomerang);
                const auto b = Loop::loop(v + period, start, end, LoopMode::boomerang);
                EXPECT_EQ(a, b) << v;
                EXPECT_GE(a.value, start);
                EXPECT_LE(a.value, end);
            }
        }
}

TEST(LoopStoredForm, DefaultTimelineLoopAndRejections) {
    const Loop timeline;
    EXPECT_EQ(timeline.toJson().dump(), R"({"v":1,"s":null,"e":null,"en":false,"md":0})");
    writeRecordForCheck("loop", timeline.toJson());

    const Loop set{3, 40, true, LoopMode::boomerang};
    auto back = Loop::fromJson(*json::parse(set.toJson().dump()));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, set);
    EXPECT_NE(set, (Loop{3, std::nullopt, true, LoopMode::boomerang}));

    // Each text departs from a valid record in one point: version, mode, a missing or mistyped
    // key. An open bound has to be present as null.
    for (const char* bad : {R"({"v":2,"s":null,"e":null,"en":false,"md":0})", R"({"v":1,"s":null,"e":null,"en":false,"md":2})",
                            R"({"v":1,"e":null,"en":false,"md":0})", R"({"v":1,"s":"a","e":null,"en":false,"md":0})",
                            R"({"v":1,"s":null,"e":null,"md":0})", R"({"s":null,"e":null,"en":false,"md":0})"}) {
        // Capturing keeps anything printed during decoding out of the test's output.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Loop::fromJson(*json::parse(bad))) << bad;
        testing::internal::GetCapturedStdout();
    }
}

TEST(LoopModes, RawValuesAndNames) {
    EXPECT_EQ(loopModeFromRaw(1), LoopMode::boomerang);
    EXPECT_FALSE(loopModeFromRaw(2));
    EXPECT_EQ(displayName(LoopMode::boomerang), "Boomerang");
    EXPECT_EQ(localizationKey(LoopMode::normal), "editor.enum.loop_modes.normal");
}

}  // namespace
}  // namespace pemlark::loop_test
