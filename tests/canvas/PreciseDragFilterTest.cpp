// The drag filter: where a drag ends by the one-second rule, the 33 ms pause rule and the walk of
// eight samples that wraps round a shorter ring; the clock is stepped by hand.
#include "engine/canvas/PreciseDragFilter.hpp"
#include "platform/dispatch/Clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace pemlark {
namespace {

// One sample: seconds since the previous one, then its x (y = 0).
struct FilterStep {
    double after;
    float x;
};

std::optional<Float2> endOf(dispatch::ManualClock& clock, const std::vector<FilterStep>& steps) {
    PreciseDragFilter filter;
    for (const FilterStep& s : steps) {
        clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s.after)));
        filter.addInput({s.x, 0});
    }
    return filter.getLastDesiredValue();
}

// Samples every dt seconds for a while, x counting up from 0.
std::vector<FilterStep> steady(double dt, int count) {
    std::vector<FilterStep> out;
    for (int i = 0; i < count; ++i) out.push_back({i == 0 ? 0 : dt, float(i)});
    return out;
}

TEST(PreciseDragFilter, EndsWhereThePointerLastRested) {
    dispatch::ManualClock clock;
    EXPECT_FALSE(PreciseDragFilter{}.getLastDesiredValue()) << "no sample";

    struct Case {
        const char* label;
        std::vector<FilterStep> steps;
        float x;
    };
    std::vector<Case> cases;
    {
        auto s = steady(0.1, 8);  // 0.7 s
        s.push_back({0.1, 50});   // a long rest, then the lift: still only 0.8 s
        cases.push_back({"0.8 s with a rest before the lift: the newest", s, 50});
    }
    {
        auto s = steady(0.016, 120);  // 1.9 s
        const float rested = s.back().x;
        s.push_back({0.05, 200});  // a 50 ms rest, then three samples of lift-off
        s.push_back({0.016, 201});
        s.push_back({0.016, 202});
        cases.push_back({"2 s, the last three after a 50 ms rest: where it rested", s, rested});
    }
    cases.push_back({"2 s every 16 ms: the newest", steady(0.016, 126), 125});
    {
        // The pause mark on the oldest of the eight stored samples: the walk ends on it.
        auto s = steady(0.016, 60);
        s.push_back({0.5, 300});
        for (int i = 1; i < 8; ++i) s.push_back({0.016, 300 + float(i)});
        cases.push_back({"pause at the oldest of eight: the newest position", s, 307});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<Float2> end = endOf(clock, c.steps);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->x, c.x);
    }
}

TEST(PreciseDragFilter, AShortRingWrapsRoundToTheNewest) {
    // Three samples of a long drag, the only pause at the oldest: the visit after it wraps to
    // the newest sample.
    PreciseDragFilter filter;
    filter.initialized = true;
    filter.firstDragTime = 0;
    filter.lastDragTime = 3;
    filter.lastDragPos = {3, 0};
    filter.lastDragData.add({0.5, {}, {1, 0}});
    filter.lastDragData.add({0.01, {}, {2, 0}});
    filter.lastDragData.add({0.01, {}, {3, 0}});
    EXPECT_EQ(filter.getLastDesiredValue(), (Float2{3, 0}));
    // A pause at the middle one: the oldest is where it rested.
    filter.reset();
    EXPECT_FALSE(filter.getLastDesiredValue());
    EXPECT_EQ(filter.lastDragData.capacity(), PreciseDragFilter::CAPACITY);
    filter.initialized = true;
    filter.lastDragTime = 3;
    filter.lastDragData.add({0, {}, {1, 0}});
    filter.lastDragData.add({0.5, {}, {2, 0}});
    filter.lastDragData.add({0.01, {}, {3, 0}});
    EXPECT_EQ(filter.getLastDesiredValue(), (Float2{1, 0}));
}

}  // namespace
}  // namespace pemlark
