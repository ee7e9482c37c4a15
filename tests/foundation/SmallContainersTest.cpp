/*
 * Tests four small containers: a ring that overwrites its oldest entry, a pool that hands returned
 * objects out again, a histogram that counts values, and an index set whose storage depends on its
 * capacity. The cases lean towards the limits, such as full, empty, capacity 0 or 1, and indexes
 * out of range.
 */
#include "engine/foundation/DynamicIndexOptionSet.hpp"
#include "engine/foundation/Histogram.hpp"
#include "engine/foundation/Pool.hpp"
#include "engine/foundation/RingBuffer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

TEST(RingBuffer, OverwritesTheOldestAndReadsFromTheNewest) {
    RingBuffer<char> r(3);
    for (char c : {'a', 'b', 'c', 'd'}) r.add(c);
    // 'd' went into slot 0, where the oldest entry 'a' had been, so this order is not by age.
    EXPECT_EQ(r.elements(), (std::vector<char>{'d', 'b', 'c'}));  // slot order once full
    struct Case {
        int64_t offset;
        char expected;
    };
    // Offsets count back from the newest entry and wrap round the 3 slots: -3 is 'd' again, and so
    // is -300, exactly 100 turns.
    const Case cases[] = {{0, 'd'}, {-1, 'c'}, {-2, 'b'}, {-3, 'd'}, {-4, 'c'}, {-300, 'd'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(r.element(c.offset), c.expected);
    }
}

TEST(RingBuffer, PartlyFilledAndEmptied) {
    RingBuffer<int> r(5);
    r.add(1);
    r.add(2);
    EXPECT_EQ(r.elements(), (std::vector<int>{1, 2}));
    // Only 2 of the 5 slots are filled, and offsets wrap over those 2, so an unused slot is not
    // read.
    EXPECT_EQ(r.element(0), 2);
    EXPECT_EQ(r.element(-1), 1);
    EXPECT_EQ(r.element(-2), 2);  // wraps round to newer elements
    r.removeAll();
    EXPECT_TRUE(r.elements().empty());
    // The write position is reset along with the contents, so the next add starts at slot 0.
    EXPECT_EQ(r.nextReplaceIndex(), 0);
    r.add(7);
    EXPECT_EQ(r.element(0), 7);

    RingBuffer<int> one(1);
    one.add(1);
    one.add(2);
    EXPECT_EQ(one.elements(), std::vector<int>{2});
    EXPECT_EQ(one.element(-5), 2);
}

TEST(RingBufferDeathTest, CallerLimits) {
    // The threadsafe style runs the test binary afresh for each death check instead of carrying on
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RingBuffer<int> empty(3);
    EXPECT_DEATH((void)empty.element(0), "empty ring");
    RingBuffer<int> none(0);
    EXPECT_DEATH(none.add(1), "capacity 0");
}

TEST(Pool, ReusesTheLastReturnedAndKeepsAtMostCapacity) {
    int created = 0;
    SPool<std::string> pool(2, [&] { return "new" + std::to_string(++created); });
    EXPECT_EQ(pool.get(), "new1");  // empty: created
    // Returned strings form a stack of at most 2, so get gives back "y" before "x". Once it is
    // empty the factory runs again, and its counter continues at 2.
    pool.reuse("x");
    pool.reuse("y");
    pool.reuse("z");  // dropped
    EXPECT_EQ(pool.pooledElements().size(), 2u);
    EXPECT_EQ(pool.get(), "y");
    EXPECT_EQ(pool.get(), "x");
    EXPECT_EQ(pool.get(), "new2");
    pool.reuse("w");
    pool.clear();
    EXPECT_TRUE(pool.pooledElements().empty());
    EXPECT_EQ(pool.get(), "new3");

    SPool<std::string> copy = pool;  // the value form copies its contents
    copy.reuse("c");
    EXPECT_TRUE(pool.pooledElements().empty());

    // A unique_ptr can't be copied, so this also requires the pool to move its elements in and
    // out.
    Pool<std::unique_ptr<int>> boxes(1, [] { return std::make_unique<int>(0); });
    auto box = boxes.get();
    int* raw = box.get();
    boxes.reuse(std::move(box));
    EXPECT_EQ(boxes.get().get(), raw);  // the same object back
}

TEST(Histogram, MostCommon) {
    Histogram<std::string> h;
    EXPECT_EQ(h.getMostCommon(), std::nullopt);
    h.add("x");
    h.add("y");
    h.add("x");
    // "x" leads by 2 to 1. There is no tie here, so the test doesn't settle which value would win
    // one.
    EXPECT_EQ(h.getMostCommon(), "x");
    EXPECT_EQ(h.counts.at("x"), 2);
    EXPECT_EQ(h.counts.at("y"), 1);
}

struct OptionSetCase {
    const char* label;
    int64_t capacity;
    bool optimized;
};

TEST(DynamicIndexOptionSet, StorageFollowsCapacity) {
    // 64 is the largest capacity with the optimized storage and 65 the first without it. Capacity
    // 0 counts as optimized although it has no valid index.
    const OptionSetCase cases[] = {{"64 fits the mask", 64, true}, {"65 needs the list", 65, false},
                                   {"1", 1, true},                 {"0", 0, true},
                                   {"1000", 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DynamicIndexOptionSet s(c.capacity);
        EXPECT_EQ(s.usesOptimizedStorage(), c.optimized);
        EXPECT_FALSE(s.anyIndexIsSet());
        for (int64_t i : {int64_t{0}, c.capacity / 2, c.capacity - 1}) {
            // Capacity 0 gives the probes 0, 0 and -1, none of them valid, so all are skipped.
            if (i < 0 || i >= c.capacity) continue;
            s.set(i, true);
            EXPECT_TRUE(s.get(i)) << i;
            EXPECT_TRUE(s.anyIndexIsSet());
            s.set(i, false);
            EXPECT_FALSE(s.get(i)) << i;
        }
        EXPECT_FALSE(s.anyIndexIsSet());
        // Out of range: ignored and read as false.
        for (int64_t i : {int64_t{-1}, c.capacity, c.capacity + 1, int64_t{64}}) {
            // 64 is a valid index for capacities 65 and 1000 and is skipped there. For the smaller
            // sets it must be ignored; shifting a 64-bit value by 64 would be undefined.
            if (i >= 0 && i < c.capacity) continue;
            s.set(i, true);
            EXPECT_FALSE(s.get(i)) << i;
        }
        EXPECT_FALSE(s.anyIndexIsSet());
    }
}

TEST(DynamicIndexOptionSet, BitsAreIndependent) {
    // 64 covers the mask and 200 the list. With every third index set, a write that spills onto a
    // neighbour would show.
    for (int64_t capacity : {64, 200}) {
        SCOPED_TRACE(capacity);
        DynamicIndexOptionSet s(capacity);
        for (int64_t i = 0; i < capacity; i += 3) s.set(i, true);
        for (int64_t i = 0; i < capacity; ++i) EXPECT_EQ(s.get(i), i % 3 == 0) << i;
    }
}

}  // namespace
}  // namespace pemlark
