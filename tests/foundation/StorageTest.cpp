#include "engine/foundation/Storage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace pemlark {
namespace {

using H = Handle<std::string>;

TEST(Storage, SlotsAreReusedWithNewGenerations) {
    Storage<std::string> s;
    const H a = s.create("a");
    EXPECT_EQ(a, (H{0, 0}));
    s.destroy(a);
    const H b = s.create("b");
    EXPECT_EQ(b, (H{0, 2}));  // destroyed: 1, reused: 2
    EXPECT_FALSE(s.isValid(a));
    EXPECT_EQ(s.get(a), std::nullopt);
    EXPECT_EQ(s.get(b), "b");
    s.set(a, "stale");  // ignored
    EXPECT_EQ(s.get(b), "b");
    EXPECT_EQ(s.count(), 1);
}

TEST(Storage, FreedSlotsAreReusedLastFreedFirst) {
    Storage<int> s(8);
    Handle<int> h[4];
    for (int i = 0; i < 4; ++i) h[i] = s.create(i);
    s.destroy(h[1]);
    s.destroy(h[3]);
    EXPECT_EQ(s.create(30).index, 3u);
    EXPECT_EQ(s.create(10).index, 1u);
    EXPECT_EQ(s.create(40).index, 4u);  // no free slot left: a new one
    EXPECT_EQ(s.count(), 5);
    for (const auto& e : s.values()) EXPECT_EQ(e.generation % 2, 0u);  // live slots are even
}

TEST(Storage, DestroyTwiceDestroysOnce) {
    Storage<int> s;
    const auto a = s.create(1);
    const auto b = s.create(2);
    s.destroy(a);
    s.destroy(a);
    s.destroy(Handle<int>{99, 0});  // out of range
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.get(b), 2);
    // Only one free slot was recorded: the next two creations take slot 0, then a new slot.
    EXPECT_EQ(s.create(3).index, 0u);
    EXPECT_EQ(s.create(4).index, 2u);
}

TEST(Storage, AbsentValues) {
    Storage<int> s;
    const auto h = s.create(std::nullopt);
    EXPECT_TRUE(s.isValid(h));
    EXPECT_EQ(s.get(h), std::nullopt);
    bool called = false;
    s.update(h, [&](int&) { called = true; });
    EXPECT_FALSE(called);
    s.set(h, 5);
    EXPECT_EQ(s.get(h), 5);
    s.update(h, [](int& v) { v *= 3; });
    EXPECT_EQ(s.get(h), 15);
    EXPECT_EQ(s.count(), 1);
}

TEST(Storage, UpdateWhoseBodyDestroysTheValueDoesNotRevivesIt) {
    Storage<int> s;
    const auto h = s.create(1);
    s.update(h, [&](int& v) {
        v = 2;
        s.destroy(h);
        for (int i = 0; i < 100; ++i) s.create(i);  // the slot array may move meanwhile
    });
    EXPECT_FALSE(s.isValid(h));
    EXPECT_EQ(s.count(), 100);
    for (const auto& e : s.values()) EXPECT_EQ(e.generation % 2, 0u);
}

TEST(Storage, RemoveAllRestartsSlotsAndGenerations) {
    Storage<int> s;
    const auto old = s.create(1);
    s.destroy(old);
    const auto reused = s.create(2);
    EXPECT_EQ(reused.generation, 2u);
    s.removeAll();
    EXPECT_EQ(s.count(), 0);
    EXPECT_FALSE(s.isValid(reused));
    const auto fresh = s.create(3);
    EXPECT_EQ(fresh, (Handle<int>{0, 0}));
    // A handle from before removeAll names the new value again: owners forget theirs with it.
    EXPECT_TRUE(s.isValid(old));
    EXPECT_EQ(s.get(old), 3);
}

TEST(Storage, HandlesHashAndCompare) {
    std::unordered_set<Handle<int>> set{{0, 0}, {0, 2}, {1, 0}, {0, 0}};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_NE((Handle<int>{0, 2}), (Handle<int>{2, 0}));
}

}  // namespace
}  // namespace pemlark
