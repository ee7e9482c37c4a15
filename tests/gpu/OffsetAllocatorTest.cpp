#include "engine/gpu/OffsetAllocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace pemlark {
namespace {

using Allocation = OffsetAllocator::Allocation;

TEST(OffsetAllocator, BinCodes) {
    struct Case {
        uint32_t size, down, up;
    };
    const Case cases[] = {
        {0, 0, 0},       {7, 7, 7},        {8, 8, 8},         {17, 16, 17},
        {1000, 63, 64},  {1024, 64, 64},   {0xFFFFFFFF, 239, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(OffsetAllocator::binRoundingDown(c.size), c.down);
        EXPECT_EQ(OffsetAllocator::binRoundingUp(c.size), c.up);
        // A bin's size is the smallest size filed in it.
        EXPECT_LE(OffsetAllocator::binSize(c.down), c.size);
        EXPECT_EQ(OffsetAllocator::binRoundingDown(OffsetAllocator::binSize(c.down)), c.down);
    }
    EXPECT_EQ(OffsetAllocator::binSize(16), 16u);
    EXPECT_EQ(OffsetAllocator::binSize(17), 18u);
    EXPECT_EQ(OffsetAllocator::binSize(63), 960u);
    EXPECT_EQ(OffsetAllocator::binSize(64), 1024u);
    // Every size rounds up to a bin whose regions all fit it, and down to one it fits (up to the
    // size of bin 239, above which rounding up leaves the bins that hold regions).
    std::mt19937 random(3);
    for (int i = 0; i < 10000; ++i) {
        const uint32_t size = std::min<uint32_t>(uint32_t(random()) >> (random() % 32), OffsetAllocator::binSize(239));
        ASSERT_GE(OffsetAllocator::binSize(OffsetAllocator::binRoundingUp(size)), size) << size;
        ASSERT_LE(OffsetAllocator::binSize(OffsetAllocator::binRoundingDown(size)), size) << size;
    }
}

TEST(OffsetAllocator, FreshAllocator) {
    OffsetAllocator a(1000, 16);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.capacity(), 1000);
    EXPECT_EQ(a.storageReport(), (OffsetAllocator::StorageReport{1000, 960}));
    const auto full = a.storageReportFull();
    EXPECT_EQ(full.freeRegions[63].count, 1u);
    EXPECT_EQ(full.freeRegions[63].size, 960u);
    // Bins 240 and above never hold a region; their sizes wrap at 32 bits.
    EXPECT_EQ(full.freeRegions[255].size, uint32_t(uint64_t(15) << 30));
}

TEST(OffsetAllocator, ARequestRoundsUpPastAnExactRegion) {
    OffsetAllocator a(17, 16);
    EXPECT_EQ(a.allocate(17), std::nullopt);
    EXPECT_EQ(a.storageReport().totalFreeSpace, 17u);
    const auto sixteen = a.allocate(16);
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->offset, 0u);
    EXPECT_EQ(a.allocationSize(*sixteen), 16u);
    EXPECT_EQ(a.storageReport().totalFreeSpace, 1u);
}

TEST(OffsetAllocator, ZeroSizedAllocationTakesANodeButNoSpace) {
    OffsetAllocator a(1000, 4);
    const auto zero = a.allocate(0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->offset, 0u);
    EXPECT_EQ(a.allocationSize(*zero), 0u);
    EXPECT_EQ(a.storageReport().totalFreeSpace, 1000u);
    EXPECT_TRUE(a.isEmpty());
    // The free region is still at offset 0.
    const auto next = a.allocate(10);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->offset, 0u);
    a.free(*next);
    a.free(*zero);
    EXPECT_EQ(a.storageReport(), (OffsetAllocator::StorageReport{1000, 960}));
}

TEST(OffsetAllocator, FreeingInAnyOrderCoalescesCompletely) {
    const int orders[][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        OffsetAllocator a(1000, 8);
        const Allocation abc[] = {*a.allocate(100), *a.allocate(200), *a.allocate(300)};
        EXPECT_EQ(abc[0].offset, 0u);
        EXPECT_EQ(abc[1].offset, 100u);
        EXPECT_EQ(abc[2].offset, 300u);
        for (int i : order)
            a.free(abc[i]);
        EXPECT_TRUE(a.isEmpty());
        const auto full = a.storageReportFull();
        uint32_t regions = 0;
        for (const auto& r : full.freeRegions)
            regions += r.count;
        EXPECT_EQ(regions, 1u);
        // Exactly one node is out of the stack: the whole range is one region, allocatable again.
        const auto all = a.allocate(960);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->offset, 0u);
    }
}

TEST(OffsetAllocator, NodeLimits) {
    // Two nodes: reset already leaves the stack at its last entry.
    OffsetAllocator two(1000, 2);
    EXPECT_EQ(two.allocate(10), std::nullopt);
    // Three nodes: one allocation with a remainder, then nothing although space is free.
    OffsetAllocator three(1000, 3);
    ASSERT_TRUE(three.allocate(10));
    EXPECT_EQ(three.allocate(10), std::nullopt);
    EXPECT_EQ(three.storageReport(), (OffsetAllocator::StorageReport{0, 0}));
}

TEST(OffsetAllocator, AllocationSizeOfNoNodeIsZero) {
    OffsetAllocator a(1000, 8);
    EXPECT_EQ(a.allocationSize(Allocation{}), 0u);
    EXPECT_EQ(a.allocationSize(Allocation{0, 1000}), 0u);
}

TEST(OffsetAllocator, ResetRestoresTheInitialState) {
    OffsetAllocator a(5000, 32);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(a.allocate(100 + i));
    EXPECT_FALSE(a.isEmpty());
    a.reset();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.storageReport(), OffsetAllocator(5000, 32).storageReport());
    const auto first = a.allocate(4096);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->offset, 0u);
}

TEST(OffsetAllocator, CopiesAreSeparateAllocators) {
    OffsetAllocator a(1000, 8);
    const auto x = a.allocate(100);
    OffsetAllocator b = a;
    b.free(*x);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(a.isEmpty());
}

TEST(OffsetAllocatorDeathTest, FreeingWhatIsNotLiveEndsTheProgram) {
    OffsetAllocator a(1000, 8);
    const auto x = a.allocate(100);
    a.free(*x);
    EXPECT_DEATH(a.free(*x), "not live");
    EXPECT_DEATH(a.free(Allocation{0, 99}), "no node");
}

// Random allocations and frees against a model of the live ranges. With full coalescing the free
// regions are exactly the gaps between live ranges, so the model also predicts when a request
// fits (a gap filed in a bin at or above the request's rounded-up bin) and how many regions exist.
TEST(OffsetAllocator, StressAgainstAReferenceModel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const uint32_t capacity = 1u << 20;
        OffsetAllocator a(capacity, 4096);
        std::map<uint32_t, std::pair<uint32_t, Allocation>> live;  // offset -> size, allocation
        uint64_t used = 0;

        const auto gaps = [&] {
            std::vector<uint32_t> out;
            uint32_t cursor = 0;
            for (const auto& [offset, entry] : live) {
                if (offset > cursor)
                    out.push_back(offset - cursor);
                cursor = offset + entry.first;
            }
            if (capacity > cursor)
                out.push_back(capacity - cursor);
            return out;
        };

        for (int step = 0; step < 20000; ++step) {
            const bool allocate = live.empty() || random() % 100 < 55;
            if (allocate) {
                const uint32_t size = 1 + random() % (random() % 4 == 0 ? 65536 : 2048);
                const std::vector<uint32_t> free = gaps();
                const bool fits = std::any_of(free.begin(), free.end(), [&](uint32_t g) {
                    return OffsetAllocator::binRoundingDown(g) >= OffsetAllocator::binRoundingUp(size);
                });
                const auto got = a.allocate(size);
                ASSERT_EQ(got.has_value(), fits) << "step " << step << " size " << size;
                if (!got)
                    continue;
                ASSERT_LE(uint64_t(got->offset) + size, capacity);
                // No overlap with the neighbours in address order.
                const auto next = live.lower_bound(got->offset);
                if (next != live.end()) {
                    ASSERT_LE(uint64_t(got->offset) + size, next->first);
                }
                if (next != live.begin()) {
                    ASSERT_LE(uint64_t(std::prev(next)->first) + std::prev(next)->second.first, got->offset);
                }
                ASSERT_EQ(a.allocationSize(*got), size);
                live.emplace(got->offset, std::make_pair(size, *got));
                used += size;
            } else {
                auto it = live.begin();
                std::advance(it, random() % live.size());
                a.free(it->second.second);
                used -= it->second.first;
                live.erase(it);
            }
            ASSERT_EQ(a.storageReport().totalFreeSpace, capacity - used);
            if (step % 500 == 0) {
                uint32_t regions = 0;
                for (const auto& r : a.storageReportFull().freeRegions)
                    regions += r.count;
                ASSERT_EQ(regions, gaps().size());
            }
        }
        for (const auto& [offset, entry] : live)
            a.free(entry.second);
        EXPECT_TRUE(a.isEmpty());
        uint32_t regions = 0;
        for (const auto& r : a.storageReportFull().freeRegions)
            regions += r.count;
        EXPECT_EQ(regions, 1u);
    }
}

}  // namespace
}  // namespace pemlark
