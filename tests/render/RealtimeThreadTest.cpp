#include "engine/render/RealtimeThread.hpp"

#include "platform/dispatch/Clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

// Ticks counted on the manual clock: the test steps time one period at a time and waits for each
// callback, so nothing depends on how fast the machine is.
TEST(RealtimeThread, OverrunsAreReportedAsSkippedTicksOnTheSameGrid) {
    dispatch::ManualClock clock;
    const std::chrono::nanoseconds start = clock.now();
    constexpr double FPS = 24;
    const std::chrono::nanoseconds period(static_cast<int64_t>(1e9 / FPS));

    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0, skipped = 0;
    std::vector<std::chrono::nanoseconds> frameTimes;
    auto thread = RealtimeThread::start(
        FPS,
        [&] {
            std::lock_guard lock(mutex);
            frameTimes.push_back(clock.now() - start);
            if (++frames == 2) clock.advance(100ms);  // the second callback takes 100 ms
            changed.notify_all();
        },
        [&] {
            std::lock_guard lock(mutex);
            ++skipped;
            changed.notify_all();
        });
    const std::weak_ptr<RealtimeThread> alive = thread;
    const auto waitForFrames = [&](int n) {
        std::unique_lock lock(mutex);
        // A deadlock guard only: each wait ends as soon as the callback has run.
        return changed.wait_for(lock, 60s, [&] { return frames >= n; });
    };

    ASSERT_TRUE(waitForFrames(1));
    clock.advance(period);
    ASSERT_TRUE(waitForFrames(2));
    // After the overrun the next tick is the fourth grid point; step there once the thread has
    // counted the two ticks it missed (stepping earlier would make it miss a third).
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return skipped >= 2; }));
    }
    clock.advance(period);
    ASSERT_TRUE(waitForFrames(3));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(skipped, 2);
        ASSERT_EQ(frameTimes.size(), 3u);
        EXPECT_EQ(frameTimes[0], 0ns);
        EXPECT_GE(frameTimes[2], 4 * period) << "resumes on the grid it started with";
    }

    thread->cancel();
    thread.reset();
    // The loop sees the flag after its next wait.
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         !alive.expired() && std::chrono::steady_clock::now() < deadline;) {
        clock.advance(period);
        std::this_thread::yield();
    }
    EXPECT_TRUE(alive.expired()) << "the thread ends and lets go of the object";
    std::lock_guard lock(mutex);
    EXPECT_LE(frames, 4) << "at most one more callback after cancel";
}

}  // namespace
}  // namespace pemlark
