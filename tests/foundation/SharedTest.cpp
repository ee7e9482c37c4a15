/*
 * Checks how long values live in the ownership helpers: boxes that pass their last value to a
 * callback, weak references that read as null once the object is gone, and a heap that holds
 * values of mixed types until it is destroyed. The tests end a scope or reset a pointer to force
 * the release, then look at what was recorded.
 */
#include "engine/foundation/RetainHeap.hpp"
#include "engine/foundation/Shared+Json.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/foundation/Weak.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

TEST(Shared, OnDeinitGetsTheLastValueOnceWhenTheLastHolderGoes) {
    std::vector<int> ended;
    auto box = std::make_shared<Shared<int>>(1, [&](int v) { ended.push_back(v); });
    // Both pointers hold the same box, so the changes add up: 1 is set to 2, then raised to 3
    // through the other pointer, and 3 is what the callback gets.
    auto second = box;
    box->setValue(2);
    second->value() += 1;
    box.reset();
    EXPECT_TRUE(ended.empty());
    second.reset();
    EXPECT_EQ(ended, std::vector<int>{3});

    std::vector<std::string> constEnded;
    {
        auto c = std::make_shared<ConstShared<std::string>>("handle", [&](std::string v) { constEnded.push_back(v); });
        EXPECT_EQ(c->value(), "handle");
    }
    EXPECT_EQ(constEnded, std::vector<std::string>{"handle"});
    { Shared<int> plain(5); }  // no onDeinit: nothing to call
}

TEST(Shared, EqualityAndJson) {
    Shared<int> a(4), b(4), c(5);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);

    int ended = 0;
    auto box = std::make_shared<Shared<std::vector<int>>>(std::vector<int>{1, 2}, [&](std::vector<int>) { ++ended; });
    const json::Value encoded = json::encode(box);
    EXPECT_EQ(encoded.dump(), "[1,2]");  // the bare value
    auto decoded = json::decode<std::shared_ptr<Shared<std::vector<int>>>>(encoded);
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(**decoded == *box);
    decoded->reset();
    EXPECT_EQ(ended, 0);  // the decoded box has no onDeinit
    EXPECT_FALSE(json::decode<std::shared_ptr<Shared<int>>>(json::Value("x")).ok());
    EXPECT_TRUE(json::encode(std::shared_ptr<Shared<int>>()).isNull());
}

struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
};
struct Plain {};

TEST(Weak, ReadsNothingOnceTheObjectIsGoneAndCompares) {
    auto x = std::make_shared<Named>(Named{"x"});
    auto sameName = std::make_shared<Named>(Named{"x"});
    // The last two start without an object. Two such references are equal, and neither equals one
    // whose object is alive.
    Weak<Named> a(x), b(sameName), gone, alsoGone;
    EXPECT_EQ(a.value(), x);
    EXPECT_TRUE(a == b);  // the objects' own equality
    EXPECT_TRUE(gone == alsoGone);
    EXPECT_FALSE(a == gone);
    {
        auto temp = std::make_shared<Named>(Named{"t"});
        // The reference doesn't keep temp alive, so it turns empty again when the block ends.
        gone.setValue(temp);
        EXPECT_FALSE(gone == alsoGone);
    }
    EXPECT_EQ(gone.value(), nullptr);
    EXPECT_TRUE(gone == alsoGone);

    auto p = std::make_shared<Plain>();
    Weak<Plain> p1(p), p2(p), p3(std::make_shared<Plain>());
    EXPECT_TRUE(p1 == p2);   // identity for types without equality
    EXPECT_TRUE(p3 == Weak<Plain>());  // p3's object died at once
}

TEST(RetainHeap, KeepsValuesAliveWithTheHeap) {
    auto object = std::make_shared<int>(1);
    std::weak_ptr<int> watch = object;
    {
        RetainHeap heap;
        // The move leaves the heap as the sole owner. With a copy, object would still hold the int
        // and watch could not expire at the end.
        heap.push(std::move(object));
        heap.push(std::string("other"));
        heap.push(std::make_unique<int>(3));  // move-only values too
        EXPECT_EQ(heap.count(), 3u);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace pemlark
