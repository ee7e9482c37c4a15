/*
 * Runs the decoder pool of VideoClipLoader through its rules: how many decoders fit, who gets one
 * and when idle ones go. A test acquires an item for a playback id and a clip id, returns it under
 * the same two ids, and reads the pool's weight, idle count and clip records in between. Acquiring
 * gives a pair: the item, or null, and a flag that is true when the weight limit caused the
 * refusal. That limit comes from the process-wide settings store, which the fixture replaces for
 * each test.
 */
#include "engine/media/VideoClipLoader.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/SettingsAppStore.hpp"
#include "engine/media/VideoClip.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/VideoPlayerItem.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace pemlark {
namespace {

using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;
// Neither side is above 2000, so a decoder of this size weighs 1 and weights can be read as
// decoder counts.
constexpr Resolution SMALL{64, 48};

// "<prefix><n>" (built without string concatenation, which trips a false warning of g++ 12).
GUID numbered(const char* prefix, unsigned n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%u", prefix, n);
    return GUID(text);
}

class VideoDecoderPool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sFolder = new testmedia::TemporaryFolder();
        testmedia::VideoSpec spec;
        spec.frames = 5;
        ASSERT_TRUE(testmedia::writeVideo(*sFolder / "movie.mov", spec));
    }
    static void TearDownTestSuite() {
        delete sFolder;
        sFolder = nullptr;
    }
    void SetUp() override {
        // A file of its own (settings1, settings2, ...) keeps a usage stored by one test from
        // changing the limit in the next, which would break the tests that count on the unset
        // value, 5.
        ExternalSettings::setStore(std::make_shared<SettingsAppStore>(*sFolder / numbered("settings", static_cast<unsigned>(++sCount)).text()));
    }
    void TearDown() override { ExternalSettings::setStore(nullptr); }

    static std::filesystem::path movie() { return *sFolder / "movie.mov"; }
    static testmedia::TemporaryFolder* sFolder;
    // Static because GoogleTest builds a new fixture object per test; a plain member would start
    // at 0 again and give the same file name.
    static int sCount;
};
testmedia::TemporaryFolder* VideoDecoderPool::sFolder = nullptr;
int VideoDecoderPool::sCount = 0;

TEST_F(VideoDecoderPool, LimitFollowsTheSetting) {
    EXPECT_EQ(VideoClipLoader::decoderLimit(), 5);  // unset: medium
    const std::pair<Usage, int64_t> cases[] = {{Usage::low, 2}, {Usage::medium, 5}, {Usage::high, 8}};
    for (const auto& [usage, limit] : cases) {
        ExternalSettings::Resources::setVideoDecodingMemoryPressure(usage);
        EXPECT_EQ(VideoClipLoader::decoderLimit(), limit);
    }
}

TEST_F(VideoDecoderPool, FullPoolOfDecodersInUseRefusesANewPlayback) {
    const auto pool = VideoClipLoader::make(8'000'000'000ull);
    const GUID clip("C");
    std::vector<std::shared_ptr<VideoClipLoader::PlaybackItem>> inUse;
    for (int i = 0; i < 5; ++i) {
        // The playback ids differ because one playback gets a single decoder per clip; five
        // decoders of weight 1 fill the limit of 5.
        auto [item, limited] = pool->acquirePlaybackItem(numbered("P", static_cast<unsigned>(i)), clip, movie(), SMALL);
        ASSERT_TRUE(item);
        EXPECT_FALSE(limited);
        inUse.push_back(item);
    }
    auto [none, limited] = pool->acquirePlaybackItem(GUID("P9"), clip, movie(), SMALL);
    EXPECT_FALSE(none);
    EXPECT_TRUE(limited);
    EXPECT_EQ(pool->totalWeight(), 5);

    // Four in use and one idle: the idle one makes room.
    pool->returnPlaybackItem(inUse.back(), GUID("P4"), clip);
    EXPECT_EQ(pool->idleDecoderCount(), 1u);
    auto [admitted, limitedAgain] = pool->acquirePlaybackItem(GUID("P9"), clip, movie(), SMALL);
    EXPECT_TRUE(admitted);
    EXPECT_FALSE(limitedAgain);
    EXPECT_EQ(pool->idleDecoderCount(), 0u);
    // An idle decoder still counts, so the sum was 5 before this request: 5 - 1 for the evicted
    // one + 1 for the new one.
    EXPECT_EQ(pool->totalWeight(), 5);
}

TEST_F(VideoDecoderPool, OnePlaybackHasOneDecoderPerClip) {
    const auto pool = VideoClipLoader::make(8'000'000'000ull);
    auto first = pool->acquirePlaybackItem(GUID("P"), GUID("C"), movie(), SMALL);
    ASSERT_TRUE(first.first);
    EXPECT_EQ(first.first->playerItem->status(), media::VideoPlayerItem::Status::readyToPlay);
    EXPECT_EQ(first.first->seekedTime, media::MediaTime::zero());
    // Null with a false flag: the pool has room (1 of 5), but this playback's decoder for the clip
    // is out. A caller can thus tell a busy decoder from a full pool.
    const auto busy = pool->acquirePlaybackItem(GUID("P"), GUID("C"), movie(), SMALL);
    EXPECT_FALSE(busy.first);
    EXPECT_FALSE(busy.second);
    pool->returnPlaybackItem(first.first, GUID("P"), GUID("C"));
    const auto again = pool->acquirePlaybackItem(GUID("P"), GUID("C"), movie(), SMALL);
    EXPECT_EQ(again.first, first.first);  // the same decoder, taken from the pool
    // Another clip of the same playback gets its own decoder.
    EXPECT_TRUE(pool->acquirePlaybackItem(GUID("P"), GUID("D"), movie(), SMALL).first);
    // One asset per clip, shared with the audio readers.
    EXPECT_EQ(pool->getAsset(GUID("C"), movie()), again.first->playerItem->asset());
}

TEST_F(VideoDecoderPool, HighResolutionDecodersWeighTwiceOnSmallDevices) {
    ExternalSettings::Resources::setVideoDecodingMemoryPressure(Usage::low);
    const auto pool = VideoClipLoader::make(1'000'000'000ull);
    EXPECT_EQ(pool->highResDecoderWeight(), 2);
    EXPECT_EQ(VideoClipLoader::make(2'000'000'000ull)->highResDecoderWeight(), 1);
    // The weight follows the resolution passed in, not the movie, which is the same file as
    // elsewhere. With weight 2 this decoder fills the low limit alone.
    auto big = pool->acquirePlaybackItem(GUID("P1"), GUID("4K"), movie(), Resolution::wd_4k).first;
    ASSERT_TRUE(big);
    EXPECT_EQ(pool->totalWeight(), 2);
    pool->returnPlaybackItem(big, GUID("P1"), GUID("4K"));
    // 2 + 1 > 2: the idle weight-2 decoder goes, and its clip's record with it.
    auto small = pool->acquirePlaybackItem(GUID("P2"), GUID("HD"), movie(), SMALL);
    EXPECT_TRUE(small.first);
    EXPECT_EQ(pool->totalWeight(), 1);
    EXPECT_FALSE(pool->hasPlaybackData(GUID("4K")));
    // Exactly 2000 a side is not high resolution.
    auto square = pool->acquirePlaybackItem(GUID("P3"), GUID("SQ"), movie(), {2000, 2000});
    EXPECT_TRUE(square.first);
    // The small decoder is still out, so the square one fits just because it weighs 1: 1 + 1 = 2,
    // where weight 2 would give 3 and a refusal.
    EXPECT_EQ(pool->totalWeight(), 2);
}

TEST_F(VideoDecoderPool, ResetsUnloadsAndIdleRelease) {
    const auto pool = VideoClipLoader::make(8'000'000'000ull);
    auto item = pool->acquirePlaybackItem(GUID("P"), GUID("C"), movie(), SMALL).first;
    ASSERT_TRUE(item);
    // A reset raises the generation number, here to 2; the item acquired before it is not taken
    // back into the pool.
    pool->onMediaServicesResetBySystem();
    EXPECT_EQ(pool->currentGeneration(), 2);
    pool->returnPlaybackItem(item, GUID("P"), GUID("C"));  // made before the reset: dropped
    EXPECT_EQ(pool->idleDecoderCount(), 0u);
    EXPECT_FALSE(pool->hasPlaybackData(GUID("C")));
    // The audio session's notice reaches the pool too.
    media::AudioSession::shared().postMediaServicesReset();
    EXPECT_EQ(pool->currentGeneration(), 3);

    // Unloaded while in use: the return makes a record holding it without a weight.
    auto used = pool->acquirePlaybackItem(GUID("P"), GUID("C"), movie(), SMALL).first;
    ASSERT_TRUE(used);
    VideoClip clip(GUID("C"), "c", 30, 1, SMALL);
    // False because a decoder is still out, yet the clip's record goes at once.
    EXPECT_FALSE(pool->unload(clip));
    EXPECT_FALSE(pool->hasPlaybackData(GUID("C")));
    pool->returnPlaybackItem(used, GUID("P"), GUID("C"));
    EXPECT_TRUE(pool->hasPlaybackData(GUID("C")));
    EXPECT_EQ(pool->idleDecoderCount(), 1u);
    // The late return counts as an idle decoder but adds no weight, so idleDecoderCount and
    // totalWeight need not agree after an unload.
    EXPECT_EQ(pool->totalWeight(), 0);
}

TEST_F(VideoDecoderPool, IdleDecodersGoAfterTwoSeconds) {
    const auto pool = VideoClipLoader::make(8'000'000'000ull);
    auto a = pool->acquirePlaybackItem(GUID("A"), GUID("C"), movie(), SMALL).first;
    auto b = pool->acquirePlaybackItem(GUID("B"), GUID("C"), movie(), SMALL).first;
    ASSERT_TRUE(a && b);
    pool->returnPlaybackItem(a, GUID("A"), GUID("C"));
    pool->returnPlaybackItem(b, GUID("B"), GUID("C"));
    const double now = Date::now().timeIntervalSince1970;
    // The pool shares the items with the test, so their age can be set by hand instead of waiting.
    // 1.9 s is under the 2.0 s asked for, with 0.1 s to spare for the calls in between.
    a->lastUsed = Date{now - 1.9};
    b->lastUsed = Date{now - 1.9};
    pool->releaseOldPlaybackItems(2.0);
    EXPECT_EQ(pool->idleDecoderCount(), 2u);
    a->lastUsed = Date{now - 2.5};
    b->lastUsed = Date{now - 3.0};
    pool->releaseOldPlaybackItems(2.0);
    EXPECT_EQ(pool->idleDecoderCount(), 0u);
    EXPECT_FALSE(pool->hasPlaybackData(GUID("C")));  // removed once both were gone
}

// The release timer runs only while idle decoders wait: a loader with none leaves the main queue
// asleep, and the timer stops once the last idle decoder is released.
TEST_F(VideoDecoderPool, TheReleaseTimerRunsOnlyWhileIdleDecodersWait) {
    dispatch::ManualClock clock;
    const auto pool = VideoClipLoader::make(8'000'000'000ull);
    // One step moves the clock far enough for a waiting timer to fall due and gives the number of
    // tasks the main queue ran.
    const auto step = [&] {
        clock.advance(std::chrono::milliseconds(2100));
        return dispatch::drainMainQueue();
    };
    // What earlier tests left on the main queue runs first.
    for (int i = 0; i < 10 && step() > 0; ++i) {
    }
    EXPECT_EQ(step(), 0u) << "nothing to release, nothing scheduled";
    auto a = pool->acquirePlaybackItem(GUID("A"), GUID("C"), movie(), SMALL).first;
    ASSERT_TRUE(a);
    EXPECT_EQ(step(), 0u) << "a decoder in use is not released";
    pool->returnPlaybackItem(a, GUID("A"), GUID("C"));
    // The manual clock drives the timer, not the age: this decoder stays about 1 s old by
    // Date::now although step moves the clock by 2.1 s. Were the two added, 3.1 s would be enough
    // to release it.
    a->lastUsed = Date{Date::now().timeIntervalSince1970 - 1};
    EXPECT_EQ(step(), 1u) << "the timer ran, the decoder is too young";
    EXPECT_EQ(pool->idleDecoderCount(), 1u);
    a->lastUsed = Date{Date::now().timeIntervalSince1970 - 3};
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(pool->idleDecoderCount(), 0u);
    EXPECT_EQ(step(), 0u) << "no idle decoder left, no timer";
}

TEST_F(VideoDecoderPool, ParallelRequestsStayWithinTheLimit) {
    ExternalSettings::Resources::setVideoDecodingMemoryPressure(Usage::low);
    const auto pool = VideoClipLoader::make(8'000'000'000ull);
    constexpr int THREADS = 8;
    std::atomic<int64_t> inUse{0}, most{0}, admitted{0}, refused{0}, requests{0};
    std::atomic<int> finished{0}, holding{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 40; ++i) {
                const GUID playback = numbered("P", random() % 6);
                const GUID clip = numbered("C", random() % 3);
                ++requests;
                auto [item, limited] = pool->acquirePlaybackItem(playback, clip, movie(), SMALL);
                if (!item) {
                    ++refused;
                    continue;
                }
                ++admitted;
                // Counted up after the acquire and down before the return, so the test's count is
                // at most the pool's real one; a value above 2 is a real breach and not a matter
                // of timing.
                const int64_t now = ++inUse;
                int64_t seen = most.load();
                // Raises the maximum without a lock. A failed exchange reloads seen: with now 2
                // and seen 1, a thread that finds 2 already stored gets seen 2 and stops.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                EXPECT_LE(pool->totalWeight(), 2);
                // Held until another thread has asked too, or none is left to ask (each other one
                // has finished or holds an item itself).
                const int64_t asked = requests.load();
                ++holding;
                while (requests.load() == asked && finished.load() + holding.load() < THREADS) std::this_thread::yield();
                --holding;
                --inUse;
                pool->returnPlaybackItem(item, playback, clip);
            }
            // Lets a thread that still holds an item stop waiting when no one is left to ask.
            ++finished;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(most.load(), 2);
    EXPECT_GT(admitted.load(), 0);
    // Without a refusal the limit would not have been put to the test; holding items until another
    // request comes makes the threads overlap.
    EXPECT_GT(refused.load(), 0);
    EXPECT_LE(pool->totalWeight(), 2);
}

}  // namespace
}  // namespace pemlark
