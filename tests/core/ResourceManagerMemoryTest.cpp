/*
 * Checks how the manager counts bytes against its limit and what it gives up when they run short:
 * pooled memory, cached resources or the limit itself. The fixture fakes the device's free memory
 * through available, fills the budget with force() and puts real resources behind counted bytes
 * with add(). Tests then reserve, evict or lower the limit under a MapLock, or send a low memory
 * warning, and compare the usage with worked sums. Unloading can run in tasks, so several tests
 * wait for these before they look.
 */
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace pemlark::test {
namespace {

// Decimal megabytes, as in the manager's messages: a limit of 850 * MB is logged as 850 MB.
constexpr int64_t MB = 1'000'000;

struct MemoryTest : ::testing::Test {
    ManagerFixture f;
    // Bound to the manager inside f, so f has to be declared first.
    ResourceManager& m = *f.manager;
    // Starts at 2^40 bytes, far above the limits used here, so that the device forces no cut until
    // a test lowers it.
    std::atomic<uint64_t> available{uint64_t(1) << 40};

    MemoryTest() {
        m.setAvailableMemoryQuery([this] { return available.load(); });
    }

    void force(int64_t bytes, ResourceType type = BLOB_TYPE) {
        ResourceManager::MapLock lock(m);
        (void)m.reserveMemory(bytes, 0, type, true, {});
    }
    // A resource counted against the budget, captured (cache = false) or cached; cached ones are
    // dated apart so that their order is known.
    std::shared_ptr<BlobResource> add(std::string_view id, int64_t size, ResourceType type = BLOB_TYPE, bool cache = true) {
        // The reservation is what counts the bytes; inserting the resource adds none. Without this
        // call, unloading it would subtract bytes that were never added.
        force(size, type);
        auto r = std::make_shared<BlobResource>(GUID(std::string(id)), type, size, bytesOf(id));
        // A blob without this date counts as unsaved and would be written when it is unloaded.
        r->setLastPersistedDate(Date::now());
        r->setCaptured({});  // records the order of unloading
        {
            ResourceManager::MapLock lock(m);
            m.insertAndCaptureAssumingLock(lock, r);
        }
        if (cache) {
            waitForTheNextDate();
            m.release(*r);
        }
        return r;
    }
    bool loaded(const std::shared_ptr<BlobResource>& r) { return m.isResourceLoaded(*r->getHandle()); }
};

TEST_F(MemoryTest, PooledMemoryServesAReservationWithoutCounting) {
    f.loader->pool = std::make_shared<BlobPool>(BLOB_TYPE);
    f.loader->pool->reuse = true;
    force(123);
    ResourceManager::MemoryReservationResult r;
    {
        ResourceManager::MapLock lock(m);
        r = m.reserveMemory(*blobHandle("a", 10 * MB), false);
    }
    EXPECT_TRUE(r.success);
    // Success with an amount of 0 means that the pool supplied the memory: the 10 MB are not added
    // to the 123 bytes, and there is nothing to subtract later.
    EXPECT_EQ(r.reservedMemoryAmount, 0);
    EXPECT_EQ(r.reservedMemoryAmountForLoadingOnly, 0);
    EXPECT_EQ(r.reservedMemoryResource, 1);
    EXPECT_EQ(m.memoryUsage(), 123);
}

// The limit is 1000 MB and 60 + 840 = 900 are in use, so 150 more are 50 too many and the pool is
// asked for 4 x 50 = 200. It gives up its 60, which leaves 840 + 150 = 990.
TEST_F(MemoryTest, PoolsAreAskedForFourTimesTheShortfall) {
    auto pool = std::make_shared<BlobPool>(ResourceType::bufferHeap);
    pool->pooled = 60 * MB;
    m.addPool(pool);
    force(60 * MB, ResourceType::bufferHeap);  // the pooled memory is still counted
    force(840 * MB);
    ResourceManager::MemoryReservationResult r;
    {
        ResourceManager::MapLock lock(m);
        r = m.reserveMemory(150 * MB, 0, BLOB_TYPE, false, {});
    }
    EXPECT_EQ(pool->lastDeallocateRequest.load(), 200 * MB);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.reservedMemoryAmount, 150 * MB);
    EXPECT_EQ(m.memoryUsage(), 990 * MB);
    EXPECT_EQ(m.memoryUsage(ResourceType::bufferHeap), 0);
    EXPECT_EQ(m.memoryUsage(BLOB_TYPE), 990 * MB);
}

// In use are 860 + 45 cached + 5 captured = 910 MB, so 150 more are 60 too many. Even the whole
// cache cannot cover that: it is emptied all the same, and the reservation fails without adding
// anything. The blobs are added in the order small, large, middle, so unloading by age would fail
// the checks on releasedAt.
TEST_F(MemoryTest, ShortfallUnloadsTheWholeCacheLargestFirst) {
    force(860 * MB);
    auto small = add("small", 10 * MB);
    auto large = add("large", 20 * MB);
    auto middle = add("middle", 15 * MB);
    auto captured = add("captured", 5 * MB, BLOB_TYPE, false);
    ResourceManager::MemoryReservationResult r;
    {
        ResourceManager::MapLock lock(m);
        r = m.reserveMemory(150 * MB, 0, BLOB_TYPE, false, {});
    }
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.reservedMemoryAmount, 0);
    EXPECT_EQ(r.unloadingTasks.size(), 3u);
    for (const auto& t : r.unloadingTasks) t->wait();
    EXPECT_LT(large->releasedAt, middle->releasedAt);
    EXPECT_LT(middle->releasedAt, small->releasedAt);
    EXPECT_FALSE(loaded(small) || loaded(middle) || loaded(large));
    EXPECT_TRUE(loaded(captured));
    EXPECT_EQ(m.memoryUsage(), 865 * MB);  // nothing was added

    {
        ResourceManager::MapLock lock(m);
        r = m.reserveMemory(150 * MB, 0, BLOB_TYPE, true, {});
    }
    EXPECT_TRUE(r.success);
    EXPECT_EQ(m.memoryUsage(), 1015 * MB);  // forced past the limit
}

TEST_F(MemoryTest, LimitFollowsTheDevice) {
    struct Case {
        const char* label;
        // Room is limit - usage, and headroom is what is available beyond 200 MB. If the room
        // exceeds the headroom, the limit drops by three times the difference, but by at least 50
        // and at most 800 MB, and not below 500 MB.
        int64_t limit, usage, available;
        int64_t expectedLimit;
    };
    // Second row: room 100, headroom 90, so 3 x 10 = 30 is raised to 50, giving 950. Third row:
    // room 500, headroom 100, so 3 x 400 = 1200 is held to 800, giving 1200. Fourth row: room 200,
    // headroom 0, so a cut of 600 would reach 0 and stops at 500.
    const Case cases[] = {
        {"room 100, headroom 50: cut 3 x 50", 1000 * MB, 900 * MB, 250 * MB, 850 * MB},
        {"shortfall 10: the smallest cut", 1000 * MB, 900 * MB, 290 * MB, 950 * MB},
        {"shortfall 400: the largest cut", 2000 * MB, 1500 * MB, 300 * MB, 1200 * MB},
        {"never below the floor", 600 * MB, 400 * MB, 200 * MB, 500 * MB},
        {"a limit under the floor is never raised", 300 * MB, 100 * MB, 0, 300 * MB},
        {"enough headroom", 1000 * MB, 900 * MB, 300 * MB, 1000 * MB},
        {"usage above the limit", 500 * MB, 600 * MB, 0, 500 * MB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ManagerFixture g;
        std::atomic<uint64_t> avail{uint64_t(1) << 40};
        g.manager->setAvailableMemoryQuery([&] { return avail.load(); });
        g.manager->setMemoryLimitInBytes(c.limit);
        {
            ResourceManager::MapLock lock(*g.manager);
            (void)g.manager->reserveMemory(c.usage, 0, BLOB_TYPE, true, {});
        }
        // Lowered after the usage is in place, so that the call below is the one that meets the
        // shortage.
        avail = uint64_t(c.available);
        {
            ResourceManager::MapLock lock(*g.manager);
            g.manager->lowerMemoryLimitIfNeeded(0);
        }
        EXPECT_EQ(g.manager->memoryLimitInBytes(), c.expectedLimit);
    }
}

// Usage is 900 of 1000 MB and headroom 50, so the message names the shortfall of 50 while the
// limit falls by 150. The cached 100 MB go entirely, though usage is just 50 over the new limit.
TEST_F(MemoryTest, LoweringTheLimitReportsAndEmptiesTheCache) {
    f.loader->suggestedLimit = 7;  // refreshed with the limit
    auto cached = add("cached", 100 * MB);
    force(800 * MB);
    available = 250 * MB;
    const test::LoggedLines log;
    {
        ResourceManager::MapLock lock(m);
        m.lowerMemoryLimitIfNeeded(0);
    }
    const std::string out = log.text();
    EXPECT_NE(out.find("Exhausting the resource manager's memory usage limit would exceed the total available memory by "
                       "50 MB\n"),
              std::string::npos);
    EXPECT_NE(out.find("Lowered resource memory limit to 850 MB\n"), std::string::npos);
    EXPECT_EQ(m.suggestedMemoryLimit(BLOB_TYPE), 7);
    m.waitForAllResourceSaveTasks();
    EXPECT_FALSE(loaded(cached));
}

TEST_F(MemoryTest, WarningsInTheForegroundLowerTheLimitAndRepeatedOnesEmptyTheCache) {
    auto cached = add("cached", 10 * MB);
    force(990 * MB);  // usage at the limit: a lowering changes nothing
    available = 100 * MB;
    const test::LoggedLines log;
    m.handleLowMemoryWarning(true);
    const std::string out = log.text();
    EXPECT_NE(out.find("LOW MEMORY WARNING: 100MB available. in foreground: true"), std::string::npos);
    EXPECT_EQ(m.memoryLimitInBytes(), ResourceManager::DEFAULT_MEMORY_LIMIT);
    EXPECT_TRUE(loaded(cached));
    // The second warning is judged against this date: coming within half a second, it empties the
    // cache that the first one left alone.
    ASSERT_TRUE(m.dateOfPreviousMemoryWarning());

    m.handleLowMemoryWarning(true);  // within half a second
    m.waitForAllResourceSaveTasks();
    EXPECT_FALSE(loaded(cached));
    EXPECT_EQ(m.memoryLimitInBytes(), ResourceManager::DEFAULT_MEMORY_LIMIT);
}

TEST_F(MemoryTest, WarningsInTheForegroundWithRoomLeftCutByThreeTimesTheRoom) {
    force(900 * MB);
    // Plenty by the device's own figure, which would call for no cut; the warning overrides it.
    available = 2000 * MB;
    m.handleLowMemoryWarning(true);  // headroom 0: the cut is three times the 100 MB room
    EXPECT_EQ(m.memoryLimitInBytes(), 700 * MB);
}

TEST_F(MemoryTest, WarningsInTheBackgroundEmptyCacheAndPoolsAndKeepTheLimit) {
    auto pool = std::make_shared<BlobPool>(ResourceType::bufferHeap);
    pool->pooled = 30 * MB;
    m.addPool(pool);
    force(30 * MB, ResourceType::bufferHeap);
    auto cached = add("cached", 10 * MB);
    m.handleLowMemoryWarning(false);
    m.waitForAllResourceSaveTasks();
    EXPECT_FALSE(loaded(cached));
    EXPECT_EQ(pool->deallocateAllCalls.load(), 1);
    EXPECT_EQ(m.memoryUsage(), 0);
    EXPECT_EQ(m.memoryLimitInBytes(), ResourceManager::DEFAULT_MEMORY_LIMIT);
}

TEST_F(MemoryTest, EvictionTakesTheOldestUntilTheTargetIsCounted) {
    auto a = add("a", 30 * MB);
    auto b = add("b", 30 * MB);
    auto c = add("c", 30 * MB);
    {
        ResourceManager::MapLock lock(m);
        // After a, 30 of the 50 MB are counted; b makes it 60, so c stays.
        m.unloadCachedResources(50 * MB, std::nullopt, false, true);
    }
    EXPECT_FALSE(loaded(a));
    EXPECT_FALSE(loaded(b));
    EXPECT_TRUE(loaded(c));
    EXPECT_EQ(m.memoryUsage(), 30 * MB);
    {
        ResourceManager::MapLock lock(m);
        m.unloadCachedResources(0, std::nullopt, false, true);  // a target of 0 evicts nothing
    }
    EXPECT_TRUE(loaded(c));
}

TEST_F(MemoryTest, VideoFramesWantedForTheStartOfDrawingGoLast) {
    m.registerLoader(std::make_shared<BlobLoader>(ResourceType::videoFrame));
    auto flaggedOld = add("flagged", 10 * MB, ResourceType::videoFrame);
    // By age this one would go first. One frame of 10 MB covers the target of 5, so the flag alone
    // decides which is lost.
    flaggedOld->requestedForStartOfDrawing = true;
    auto plainNew = add("plain", 10 * MB, ResourceType::videoFrame);
    {
        ResourceManager::MapLock lock(m);
        m.unloadCachedResources(5 * MB, ResourceType::videoFrame, false, true);
    }
    EXPECT_TRUE(loaded(flaggedOld));
    EXPECT_FALSE(loaded(plainNew));
}

TEST_F(MemoryTest, ATypeOverItsCapLosesItsOldestCachedResources) {
    f.loader->suggestedLimit = 100 * MB;
    m.setMemoryLimitInBytes(m.memoryLimitInBytes());
    std::vector<std::shared_ptr<BlobResource>> blobs;
    for (const char* id : {"r0", "r1", "r2", "r3", "r4"}) blobs.push_back(add(id, 30 * MB));
    {
        ResourceManager::MapLock lock(m);
        // Half the cap is 50 MB: r0 gives 30, r1 makes it 60, and 90 MB stay loaded.
        m.enforceSuggestedMemoryLimit(BLOB_TYPE);
    }
    m.waitForAllResourceSaveTasks();
    // 150 MB over a 100 MB cap: evicted down by at least half the cap, oldest first.
    EXPECT_FALSE(loaded(blobs[0]));
    EXPECT_FALSE(loaded(blobs[1]));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(loaded(blobs[size_t(i)]));
}

TEST_F(MemoryTest, ReserveStepRetriesOnceAfterEmptyingTheCache) {
    auto pool = std::make_shared<BlobPool>(BLOB_TYPE);
    // The first request to the pool finds nothing, which empties the cache; the second one gets 7.
    pool->reserveAnswers = {std::nullopt, 7};
    f.loader->pool = pool;
    f.loader->loadingBytes = 40;
    auto cached = add("cached", 10);
    ResourceManager::MemoryReservationResult r;
    {
        ResourceManager::MapLock lock(m);
        r = m.reserveMemory(*blobHandle("new", 100), false);
    }
    EXPECT_FALSE(loaded(cached));  // emptied, and waited for
    EXPECT_EQ(r.reservedMemoryResource, 7);
    // With pool memory the loading-only bytes are given back at once.
    EXPECT_EQ(r.reservedMemoryAmount, 100);
    EXPECT_EQ(r.reservedMemoryAmountForLoadingOnly, 0);
    EXPECT_EQ(m.memoryUsage(), 100);

    pool->reserveAnswers.clear();
    pool->reserveCalls = 0;
    const test::LoggedLines log;
    {
        ResourceManager::MapLock lock(m);
        r = m.reserveMemory(*blobHandle("new2", 100), false);
    }
    EXPECT_NE(log.text().find("Failed to reserve a resource handle even after clearing the cache"), std::string::npos);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.reservedMemoryResource, std::nullopt);
    // Without a pool resource the reservation still succeeds, and its amount includes the loading
    // bytes: 100 + 40. The 40 are also listed apart, since they are needed just for the load.
    EXPECT_EQ(r.reservedMemoryAmount, 140);
    EXPECT_EQ(r.reservedMemoryAmountForLoadingOnly, 40);
}

TEST_F(MemoryTest, DecreasingIgnoresNothingButNonPositiveAmounts) {
    force(10);
    m.decreaseMemoryUsage(0, BLOB_TYPE);
    // Subtracting -5 would raise the usage to 15, so the call has to be ignored.
    m.decreaseMemoryUsage(-5, BLOB_TYPE);
    EXPECT_EQ(m.memoryUsage(), 10);
    m.decreaseMemoryUsage(25, BLOB_TYPE);  // not clamped
    EXPECT_EQ(m.memoryUsage(), -15);
    EXPECT_EQ(m.memoryUsage(BLOB_TYPE), -15);
}

}  // namespace
}  // namespace pemlark::test
