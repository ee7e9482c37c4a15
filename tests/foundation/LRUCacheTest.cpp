/*
 * Checks that LRUCache keeps its keys in order of use, through reads, writes, in-place changes and
 * removals. Storing an empty optional removes a key, and the tests combine this with asking for
 * the least recently used key to read out the whole order. One test runs a long random sequence
 * against a simple list model, and another shows eviction done by the owner of the cache, outside
 * its own methods.
 */
#include "engine/foundation/LRUCache.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Removes and returns every key from least to most recently used.
template <class K, class V>
std::vector<K> drainInUseOrder(LRUCache<K, V>& cache) {
    // The cache is empty afterwards. The loop ends because each pass removes the key it has just
    // seen, and asking for the oldest key does not alter the order.
    std::vector<K> out;
    while (auto k = cache.leastRecentlyUsedKey()) {
        out.push_back(*k);
        cache.set(*k, std::nullopt);
    }
    return out;
}

TEST(LRUCache, ReadsCountAsUse) {
    LRUCache<std::string, int> c;
    c.set("a", 1);
    c.set("b", 2);
    c.set("c", 3);
    // The order a, b, c becomes b, c, a with this read.
    EXPECT_EQ(c.get("a"), 1);
    EXPECT_EQ(c.leastRecentlyUsedKey(), "b");
    c.set("b", std::nullopt);
    EXPECT_EQ(c.leastRecentlyUsedKey(), "c");
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(drainInUseOrder(c), (std::vector<std::string>{"c", "a"}));
}

TEST(LRUCache, MissingKeysChangeNothing) {
    LRUCache<std::string, int> c;
    c.set("a", 1);
    c.set("b", 2);
    EXPECT_EQ(c.get("z"), std::nullopt);
    // Removing an absent key is harmless and adds no entry.
    c.set("z", std::nullopt);
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.leastRecentlyUsedKey(), "a");
    EXPECT_EQ(c.leastRecentlyUsedKey(), "a");  // peeking is not a use
}

TEST(LRUCache, ReplacingAndModifyingAreUses) {
    LRUCache<int, std::string> c;
    c.set(1, "one");
    c.set(2, "two");
    c.set(3, "three");
    c.set(1, "uno");
    // The callback works on an optional that holds a value when the key is present and can be
    // filled when it is absent. Leaving it empty removes the key. From 2, 3, 1 the three calls
    // lead to 1, 2, 9, and the later get(2) makes that 1, 9, 2.
    c.modify(2, [](std::optional<std::string>& v) { *v += "!"; });
    c.modify(9, [](std::optional<std::string>& v) { v = "nine"; });  // inserts
    c.modify(3, [](std::optional<std::string>& v) { v.reset(); });  // removes
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.get(2), "two!");
    EXPECT_EQ(drainInUseOrder(c), (std::vector<int>{1, 9, 2}));
}

TEST(LRUCache, RemovingTheOnlyKeyEmptiesBothEnds) {
    LRUCache<int, int> c;
    c.set(7, 70);
    c.set(7, std::nullopt);
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(c.leastRecentlyUsedKey(), std::nullopt);
    c.set(8, 80);  // reuses slot 0
    EXPECT_EQ(c.leastRecentlyUsedKey(), 8);
    EXPECT_EQ(c.get(8), 80);
}

TEST(LRUCache, MatchesAReferenceModel) {
    // Random gets, sets and removals against a plain list kept in use order.
    LRUCache<int, int> c;
    std::vector<std::pair<int, int>> model;  // least recently used first
    // The fixed seed repeats the same steps on each run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(11);
    auto find = [&](int k) {
        return std::find_if(model.begin(), model.end(), [k](const auto& e) { return e.first == k; });
    };
    for (int step = 0; step < 20000; ++step) {
        // With just 24 keys, hits, misses, replacements and refills of freed entries all come up
        // often in 20000 steps.
        const int key = static_cast<int>(rng() % 24);
        switch (rng() % 3) {
            case 0: {
                auto it = find(key);
                const auto got = c.get(key);
                if (it == model.end()) {
                    ASSERT_EQ(got, std::nullopt);
                } else {
                    ASSERT_EQ(got, it->second);
                    // The entry is copied first, because erasing it invalidates the iterator.
                    auto e = *it;
                    model.erase(it);
                    model.push_back(e);
                }
                break;
            }
            case 1: {
                const int value = static_cast<int>(rng());
                c.set(key, value);
                // A replaced key moves to the back as well, so the old entry goes before the new
                // one is appended.
                if (auto it = find(key); it != model.end()) model.erase(it);
                model.emplace_back(key, value);
                break;
            }
            default:
                c.set(key, std::nullopt);
                if (auto it = find(key); it != model.end()) model.erase(it);
        }
        // Comparing after each step catches a fault where it arises, and the full order is
        // compared once at the end.
        ASSERT_EQ(c.count(), static_cast<int64_t>(model.size()));
        if (model.empty()) ASSERT_EQ(c.leastRecentlyUsedKey(), std::nullopt);
        else ASSERT_EQ(c.leastRecentlyUsedKey(), model.front().first) << "step " << step;
    }
    std::vector<int> expected;
    for (const auto& e : model) expected.push_back(e.first);
    EXPECT_EQ(drainInUseOrder(c), expected);
}

TEST(LRUCache, OwnerEvictsByCount) {
    LRUCache<int, int> c;
    // The limit belongs to this loop: the owner makes room before each insertion.
    constexpr int64_t LIMIT = 3;
    for (int i = 0; i < 10; ++i) {
        while (c.count() >= LIMIT) c.set(*c.leastRecentlyUsedKey(), std::nullopt);
        c.set(i, i);
        (void)c.get(0);  // keeps 0 alive as long as it is present
    }
    // Key 0 is read after each insertion and is never the oldest, so it outlives 1 to 7 and stays
    // with 8 and 9.
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.get(0), 0);
    EXPECT_EQ(c.get(9), 9);
    EXPECT_EQ(c.get(8), 8);
}

TEST(LRUCache, RemoveAllThenRefillKeepsUseOrder) {
    // Both values of the flag must give the same visible result, also when an earlier removal has
    // left a gap.
    for (bool keep : {true, false}) {
        LRUCache<std::string, int> c;
        c.set("a", 1);
        c.set("b", 2);
        c.set("a", std::nullopt);  // leaves a free slot behind
        c.removeAll(keep);
        EXPECT_EQ(c.count(), 0);
        EXPECT_EQ(c.leastRecentlyUsedKey(), std::nullopt);
        EXPECT_FALSE(c.contains("b"));
        c.set("x", 1);
        c.set("y", 2);
        // This read moves x behind y, which is why y is drained first.
        EXPECT_EQ(c.get("x"), 1);
        EXPECT_TRUE(c.contains("y"));
        EXPECT_EQ(drainInUseOrder(c), (std::vector<std::string>{"y", "x"}));
    }
}

}  // namespace
}  // namespace pemlark
