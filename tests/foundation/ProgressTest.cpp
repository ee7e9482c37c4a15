/*
 * Pins down how nested progress ranges turn a local value into one overall value in 0...1, and how
 * Observable delivers to its subscribers. Ranges form a stack: a value set in the innermost range
 * is mapped through each enclosing one, and popping a range leaves its parent at that range's
 * upper bound. A run of steps opens with beginLocalRanges, replaces its single range with each
 * setNextLocalRange, and closes with endLocalRanges. Cancellation is the one part tried across
 * threads.
 */
#include "engine/foundation/Progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using R = Progress::Range;

void expectRanges(const Progress& p, std::vector<R> expected) {
    const auto ranges = p.localRangeStack();
    // A failed ASSERT returns from this helper only, which keeps the loop from indexing past the
    // shorter vector; the calling test carries on.
    ASSERT_EQ(ranges.size(), expected.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_FLOAT_EQ(ranges[i].lower, expected[i].lower) << "range " << i;
        EXPECT_FLOAT_EQ(ranges[i].upper, expected[i].upper) << "range " << i;
    }
}

TEST(Progress, StartsEmpty) {
    Progress p;
    EXPECT_EQ(p.globalValue(), 0.0f);
    EXPECT_EQ(p.value(), 0.0f);
    EXPECT_EQ(p.title(), "");
    EXPECT_EQ(p.message(), "");
    EXPECT_FALSE(p.isCancelled());
    EXPECT_TRUE(p.localRangeStack().empty());
}

struct ClampCase {
    const char* label;
    float assigned;
    float stored;
};

TEST(Progress, ValueIsClampedAndPublished) {
    // Infinity is clamped like any large number, but NaN has no nearest bound and is stored as 0.
    const ClampCase cases[] = {
        {"above one", 1.7f, 1.0f}, {"negative", -0.2f, 0.0f}, {"not a number", NAN, 0.0f},
        {"inside", 0.25f, 0.25f},  {"infinity", INFINITY, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Progress p;
        std::vector<float> published;
        auto sub = p.subscribeGlobalValue([&](float g) { published.push_back(g); });
        p.setValue(c.assigned);
        EXPECT_EQ(p.value(), c.stored);
        // Exactly one entry shows that subscribing does not itself deliver the current value.
        EXPECT_EQ(published, std::vector<float>{c.stored});
    }
}

TEST(Progress, NestedRangesMapIntoTheOverallValue) {
    Progress p;
    p.pushLocalRange(std::nullopt, std::nullopt, R{0.0f, 0.5f});
    p.pushLocalRange(std::nullopt, std::nullopt, R{0.2f, 0.6f});
    p.setValue(0.5f);
    EXPECT_FLOAT_EQ(p.globalValue(), 0.2f);  // 0.2 + 0.5 * 0.4 = 0.4 in the outer step, half of it overall
    // Popping moves the outer step to 0.6, the popped range's upper bound, whatever value the
    // inner range had reached; overall that is 0.6 · 0.5 = 0.3.
    p.popLocalRange();
    EXPECT_FLOAT_EQ(p.value(), 0.6f);  // the outer step stands at the end of the finished one
    EXPECT_FLOAT_EQ(p.globalValue(), 0.3f);
}

TEST(Progress, EveryAssignmentNotifiesEvenWithoutChange) {
    Progress p;
    std::vector<float> values;
    std::vector<std::string> titles;
    auto a = p.subscribeGlobalValue([&](float g) { values.push_back(g); });
    auto b = p.subscribeTitle([&](const std::string& t) { titles.push_back(t); });
    // The value is 0 from the start, so even this first call changes nothing and still has to
    // notify.
    p.setValue(0.0f);
    p.setValue(0.0f);
    p.setCurrentRangeTitle("t", std::nullopt);
    p.setCurrentRangeTitle("t", std::nullopt);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(titles, (std::vector<std::string>{"t", "t"}));
    a.cancel();
    p.setValue(0.5f);
    EXPECT_EQ(values.size(), 2u);  // cancelled
}

TEST(Progress, SetNextLocalRangeUntil) {
    Progress p;
    p.beginLocalRanges("progress.import.svg");
    EXPECT_EQ(p.title(), "progress.import.svg");
    EXPECT_EQ(p.currentLocalRange().start, 0.0f);  // the placeholder does not count
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.3f});
    expectRanges(p, {{0.0f, 0.3f}});
    EXPECT_EQ(p.title(), "progress.import.svg");  // kept from the replaced range
    // 0.2 lies before the point already reached, 0.3, so the new range collapses to zero width
    // there instead of running backwards.
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.2f});
    expectRanges(p, {{0.3f, 0.3f}});  // never inverted
    // A NaN target also gives an empty range at the current position, while the title and message
    // still take effect.
    p.setNextLocalRange("next", "m", Progress::Until{NAN});
    expectRanges(p, {{0.3f, 0.3f}});
    EXPECT_EQ(p.title(), "next");
    EXPECT_EQ(p.message(), "m");
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{5.0f});
    expectRanges(p, {{0.3f, 1.0f}});
}

TEST(Progress, SetNextLocalRangeIncrement) {
    Progress p;
    p.beginLocalRanges(std::nullopt);
    // Each increment starts where the previous range ended: 0...0.25, 0.25...0.5, then 0.5...0.75.
    // Only the last stays on the stack.
    for (int i = 0; i < 3; ++i) p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{0.25f});
    expectRanges(p, {{0.5f, 0.75f}});
    p.setValue(0.5f);
    // 0.5 + 0.5 · 0.25 = 0.625.
    EXPECT_FLOAT_EQ(p.globalValue(), 0.625f);
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{1.0f});
    expectRanges(p, {{0.75f, 1.0f}});  // clamped into 0...1
    // A negative increment cannot move the end below the start, so the range stays empty at 1.
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{-0.5f});
    expectRanges(p, {{1.0f, 1.0f}});
}

TEST(Progress, EndLocalRangesLeavesTheLastUpperBound) {
    Progress p;
    p.beginLocalRanges("outer");
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.3f});
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.9f});
    p.setValue(0.5f);
    // Halfway through 0.3...0.9: 0.3 + 0.5 · 0.6 = 0.6.
    EXPECT_FLOAT_EQ(p.globalValue(), 0.6f);
    p.endLocalRanges();
    EXPECT_TRUE(p.localRangeStack().empty());
    EXPECT_FLOAT_EQ(p.value(), 0.9f);  // not 1
    EXPECT_FLOAT_EQ(p.globalValue(), 0.9f);
}

TEST(Progress, EmptyStackOperations) {
    Progress p;
    p.popLocalRange();  // nothing happens
    EXPECT_EQ(p.globalValue(), 0.0f);
    std::vector<float> published;
    auto sub = p.subscribeGlobalValue([&](float g) { published.push_back(g); });
    // With no range to replace, the overall value first jumps to 1, then stands at 0 again once
    // 0...0.4 is pushed. Overall progress can therefore go backwards when beginLocalRanges was not
    // called first.
    p.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.4f});
    EXPECT_EQ(published.front(), 1.0f);  // completed first
    expectRanges(p, {{0.0f, 0.4f}});
    EXPECT_FLOAT_EQ(p.globalValue(), 0.0f);
}

TEST(Progress, TitlesFollowTheInnermostTitledRange) {
    Progress p;
    p.pushLocalRange("outer", "outer message", R{0.0f, 1.0f});
    p.pushLocalRange(std::nullopt, "inner message", R{0.0f, 0.5f});
    EXPECT_EQ(p.title(), "outer");
    EXPECT_EQ(p.message(), "inner message");
    // A title pushed without a message leaves the shown message alone.
    p.pushLocalRange("inner", std::nullopt, R{0.0f, 0.5f});
    EXPECT_EQ(p.title(), "inner");
    EXPECT_EQ(p.message(), "inner message");
    p.popLocalRange();  // back to the untitled range: the nearest titled one is shown
    EXPECT_EQ(p.title(), "outer");
    // Title and message come as a pair from the nearest titled range, so the untitled range's own
    // "inner message" does not return.
    EXPECT_EQ(p.message(), "outer message");

    Progress q;
    q.pushLocalRange(std::nullopt, std::nullopt, R{0.0f, 1.0f});
    q.pushLocalRange("child", "child message", R{0.0f, 0.5f});
    q.popLocalRange();  // the parent has no title: the popped one stays shown
    EXPECT_EQ(q.title(), "child");
    EXPECT_EQ(q.message(), "child message");

    Progress r;
    r.pushLocalRange("a", "am", R{0.0f, 1.0f});
    r.pushLocalRange("b", "bm", R{0.0f, 1.0f});
    r.setCurrentRangeTitle("b2", std::nullopt);
    // Unlike a push, setting the current range's title without a message clears the message.
    EXPECT_EQ(r.message(), "");
    r.pushLocalRange("c", "cm", R{0.0f, 1.0f});
    r.popLocalRange();
    EXPECT_EQ(r.title(), "b2");  // the stored title of the innermost range
    EXPECT_EQ(r.message(), "");
}

TEST(Progress, CancelIsSeenOnAnotherThread) {
    Progress p;
    std::thread canceller([&] { p.cancel(); });
    // Joining first makes the check deterministic: the cancel has certainly happened by then.
    canceller.join();
    EXPECT_TRUE(p.isCancelled());
    std::atomic<bool> seen{false};
    Progress q;
    // This worker polls while the flag is still changing. If cancel() never became visible to it,
    // the join below would hang rather than fail.
    std::thread worker([&] {
        while (!q.isCancelled()) std::this_thread::yield();
        seen = true;
    });
    q.cancel();
    worker.join();
    EXPECT_TRUE(seen.load());
}

TEST(ProgressDeathTest, InvertedRangeIsFatal) {
    // The threadsafe style runs the test binary afresh for the dying child instead of continuing
    // in a plain fork, which matters in a process that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Progress p;
    EXPECT_DEATH(p.pushLocalRange(std::nullopt, std::nullopt, R{0.6f, 0.2f}), "lower bound above upper");
}

TEST(Observable, SubscriptionsMadeOrCancelledDuringDeliveryApplyNextTime) {
    Observable<int> o;
    std::vector<std::string> calls;
    // Declared ahead of the callbacks, which capture these handles by reference and reassign or
    // cancel them during delivery.
    ObservableSubscription second;
    ObservableSubscription added;
    auto first = o.subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        // Runs on both deliveries, so cancelling an already cancelled subscription has to be
        // harmless.
        second.cancel();
        if (v == 1) added = o.subscribe([&](int w) { calls.push_back("added " + std::to_string(w)); });
    });
    second = o.subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    o.set(1);
    o.set(2);
    // During delivery of 1, the second subscriber is cancelled but still called, and the added one
    // is not called yet. Both changes show from 2 on.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "first 2", "added 2"}));
    EXPECT_EQ(o.get(), 2);
    {
        ObservableSubscription outlives;
        {
            Observable<int> shortLived;
            outlives = shortLived.subscribe([](int) {});
        }
    }  // cancelling after the observable is gone is harmless
}

}  // namespace
}  // namespace pemlark
