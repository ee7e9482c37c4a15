/*
 * Checks a value guarded by a mutex and a counter shared between threads, first on one thread and
 * then under contention. Changes go through a body that runs on the guarded value, and the
 * threaded tests count the results after joining to show that no step was lost or repeated. The
 * JSON tests hold the guarded form to the same text and errors as the bare value, so that a field
 * can become guarded without changing stored documents.
 */
#include "engine/foundation/Atomic+Json.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/AtomicCounter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

TEST(Atomic, ReadWriteAndSwap) {
    Atomic<int> a(5);
    EXPECT_EQ(a.value(), 5);
    EXPECT_EQ(a.setAndGetOldValue(7), 5);
    EXPECT_EQ(a.value(), 7);
    a.set(9);
    EXPECT_EQ(a.value(), 9);
    // The body's own result is passed out: v++ yields 9, so 90 is returned while the stored value
    // becomes 10.
    EXPECT_EQ(a.update([](int& v) { return v++ * 10; }), 90);
    EXPECT_EQ(a.value(), 10);
    Atomic<std::vector<int>> list;
    list.update([](auto& v) { v.push_back(1); });  // a void body
    EXPECT_EQ(list.value(), std::vector<int>{1});
}

TEST(Atomic, TryUpdatePassesTheFailureOnAndKeepsWhatTheBodyDid) {
    Atomic<int> a(1);
    Result<int> ok = a.tryUpdate([](int& v) -> Result<int> { return v += 1; });
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, 2);
    // There is no rollback: the body works on the stored value itself, so the 40 written before
    // the error stays. A body that may fail should check first and write last.
    Status failed = a.tryUpdate([](int& v) -> Status {
        v = 40;
        return Error::invalid("half done");
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), Error::invalid("half done"));
    EXPECT_EQ(a.value(), 40);
    a.set(3);  // the mutex was released
    EXPECT_EQ(a.value(), 3);
}

TEST(Atomic, ConcurrentUpdatesAreNotLost) {
    Atomic<int64_t> total(0);
    Atomic<std::vector<int>> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The read and the write of each step happen inside one update. Done as value()
            // followed by set(), two threads could read the same number and one step would vanish.
            for (int i = 0; i < 10000; ++i) total.update([](int64_t& v) { ++v; });
            seen.update([t](auto& v) { v.push_back(t); });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(total.value(), 80000);
    // Only the size is checked, because the order in which the threads append is not fixed.
    EXPECT_EQ(seen.value().size(), 8u);
}

TEST(Atomic, EqualityComparesSnapshots) {
    Atomic<std::string> a("x"), b("x"), c("y");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a == a);  // takes the one mutex twice, one after the other
    // Two threads comparing in opposite orders never deadlock: the mutexes are never held together.
    std::thread t1([&] {
        for (int i = 0; i < 20000; ++i) (void)(a == b);
    });
    std::thread t2([&] {
        for (int i = 0; i < 20000; ++i) (void)(b == a);
    });
    // A deadlock would show as a test that hangs here, not as a failed expectation.
    t1.join();
    t2.join();
}

struct PlainDoc {
    int64_t count = 0;
    std::vector<std::string> names;
};
// The two members cover both ways of holding a guarded value: directly, and through a shared
// pointer, where copies of the document would share one value.
struct GuardedDoc {
    Atomic<int64_t> count;
    std::shared_ptr<Atomic<std::vector<std::string>>> names;
};

TEST(Atomic, JsonIsTheBareValue) {
    Atomic<int64_t> a(42);
    EXPECT_EQ(json::encode(a).dump(), "42");
    auto back = json::decode<Atomic<int64_t>>(json::Value(int64_t{7}));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->value(), 7);

    // A document written with plain fields reads into Atomic fields, and back.
    const PlainDoc plain{5, {"a", "b"}};
    json::Value written = json::Value::object();
    written.set("count", json::encode(plain.count));
    written.set("names", json::encode(plain.names));

    auto count = json::field<Atomic<int64_t>>(written, "count");
    auto names = decodeAtomic<std::vector<std::string>>(written, "names");
    ASSERT_TRUE(count.ok());
    ASSERT_TRUE(names.ok());
    // Copying the pointer leaves guarded.names and the decoded result referring to the same
    // guarded list.
    GuardedDoc guarded{std::move(*count), *names};
    EXPECT_EQ(guarded.count.value(), 5);
    EXPECT_EQ(guarded.names->value(), plain.names);

    json::Value rewritten = json::Value::object();
    rewritten.set("count", json::encode(guarded.count));
    rewritten.set("names", json::encode(guarded.names));
    EXPECT_EQ(rewritten.dump(), written.dump());
    EXPECT_EQ(*json::field<int64_t>(rewritten, "count"), 5);
}

TEST(Atomic, JsonErrorsAreThoseOfTheValue) {
    const auto plainError = json::decode<int64_t>(json::Value("five"));
    const auto guardedError = json::decode<Atomic<int64_t>>(json::Value("five"));
    ASSERT_FALSE(plainError.ok());
    ASSERT_FALSE(guardedError.ok());
    // The whole error is compared, so the guarded form may not add wording of its own.
    EXPECT_EQ(guardedError.error(), plainError.error());

    json::Value doc = json::Value::object();
    const auto missing = decodeAtomic<int64_t>(doc, "count");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("count"), std::string::npos);
}

TEST(AtomicCounter, StartsAtOneAndNeverRepeatsAcrossThreads) {
    AtomicCounter first;
    EXPECT_EQ(first.incrementAndGet(), 1u);
    EXPECT_EQ(first.incrementAndGet(), 2u);

    AtomicCounter counter;
    constexpr int THREADS = 8, EACH = 20000;
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own slot, so the lists need no lock.
    std::vector<std::vector<uint64_t>> got(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) got[static_cast<size_t>(t)].push_back(counter.incrementAndGet());
        });
    for (auto& t : threads) t.join();
    std::vector<uint64_t> all;
    for (auto& g : got) {
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));  // increasing for each caller
        all.insert(all.end(), g.begin(), g.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(THREADS * EACH));
    // After sorting, value i + 1 at every index rules out both a repeat and a gap: the 8 · 20,000
    // calls return exactly 1 … 160,000.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i + 1);  // distinct, none skipped
}

}  // namespace
}  // namespace pemlark
