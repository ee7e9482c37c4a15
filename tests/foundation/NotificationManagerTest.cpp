/*
 * Registers observers under a name, posts to that name and checks who ran, in which order and with
 * what data. Registration returns a remover, and calling it ends that one registration;
 * AutoremovedObservers gathers removers and calls them when it is destroyed. Each test builds its
 * own manager, so no registrations carry over between tests.
 */
#include "engine/foundation/NotificationManager.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

const std::string DID_UNDO = "com.vantorel.pemlark.editor.didUndo";
const std::string MEMORY = "com.vantorel.pemlark.editor.exceededMemoryLimit";

TEST(NotificationManager, ObserversRunInRegistrationOrderForTheirNameOnly) {
    NotificationManager m;
    std::vector<std::string> calls;
    auto r1 = m.on(DID_UNDO, [&] { calls.push_back("first"); });
    auto r2 = m.on(DID_UNDO, [&] { calls.push_back("second"); });
    auto r3 = m.on(MEMORY, [&] { calls.push_back("memory"); });
    m.post(DID_UNDO);
    m.post(DID_UNDO);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first", "second"}));
    m.post("com.vantorel.pemlark.nobody");  // no observers: nothing happens
}

TEST(NotificationManager, RemoverRemovesOnce) {
    NotificationManager m;
    std::vector<std::string> calls;
    auto removeA = m.on(DID_UNDO, [&] { calls.push_back("a"); });
    auto removeB = m.on(DID_UNDO, [&] { calls.push_back("b"); });
    // The second call must do nothing; in particular it must not take away the other observer of
    // the same name.
    removeA();
    removeA();
    m.post(DID_UNDO);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
    auto removeC = m.on(DID_UNDO, [&] { calls.push_back("c"); });
    m.post(DID_UNDO);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "b", "c"}));
}

TEST(NotificationManager, DeliveryUsesTheListAsItWasWhenPosted) {
    NotificationManager m;
    std::vector<std::string> calls;
    // Declared ahead of the first observer, whose closure captures it by reference, and assigned
    // before the first post calls it.
    NotificationManager::Remover removeSecond;
    auto first = m.on(DID_UNDO, [&] {
        calls.push_back("first");
        removeSecond();
        (void)m.on(DID_UNDO, [&] { calls.push_back("late"); });
    });
    removeSecond = m.on(DID_UNDO, [&] { calls.push_back("second"); });
    m.post(DID_UNDO);
    // The second observer still runs although it was removed during this delivery, and the late
    // one, added during it, has to wait.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    m.post(DID_UNDO);
    // The first observer runs again and adds another late observer, but only the one from the
    // previous post is heard now. It stays registered although its remover was discarded.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(NotificationManager, TypedDataAndAbsentData) {
    NotificationManager m;
    std::vector<int64_t> values;
    std::vector<std::optional<std::string>> optionals;
    auto r1 = m.on<int64_t>(MEMORY, [&](int64_t v) { values.push_back(v); });
    auto r2 = m.on<std::optional<std::string>>(DID_UNDO, [&](std::optional<std::string> v) { optionals.push_back(v); });
    m.post(MEMORY, int64_t{512});
    // With an optional parameter, a post without data arrives as nullopt, and the plain string
    // below arrives wrapped just like an explicit optional.
    m.post(DID_UNDO);
    m.post(DID_UNDO, std::string("stroke"));
    m.post(DID_UNDO, std::optional<std::string>("wrapped"));
    EXPECT_EQ(values, std::vector<int64_t>{512});
    EXPECT_EQ(optionals, (std::vector<std::optional<std::string>>{std::nullopt, "stroke", "wrapped"}));
}

TEST(NotificationManager, ManagersAreIsolated) {
    NotificationManager a, b;
    int calledA = 0;
    auto r = a.on(DID_UNDO, [&] { ++calledA; });
    b.post(DID_UNDO);
    EXPECT_EQ(calledA, 0);
    a.post(DID_UNDO);
    EXPECT_EQ(calledA, 1);
}

TEST(NotificationManager, AutoremovedObserversRemoveAllOnDestruction) {
    NotificationManager m;
    int calls = 0;
    {
        // The inner scope ends this object's life before the last two posts, which must then leave
        // the count at 3.
        AutoremovedObservers observers;
        observers.add(m.on(DID_UNDO, [&] { ++calls; }));
        observers.add(m.on(DID_UNDO, [&] { ++calls; }));
        observers.add(m.on(MEMORY, [&] { ++calls; }));
        m.post(DID_UNDO);
        m.post(MEMORY);
        // Two observers of the first name and one of the second make three calls.
        EXPECT_EQ(calls, 3);
    }
    m.post(DID_UNDO);
    m.post(MEMORY);
    EXPECT_EQ(calls, 3);
}

TEST(NotificationManager, RemoverOutlivingTheManagerIsHarmless) {
    NotificationManager::Remover remover;
    // The token makes the closure's lifetime visible: once the local pointer is reset, the
    // closure's copy is the only owner, so the weak pointer expires exactly when the closure is
    // destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    {
        NotificationManager m;
        remover = m.on(DID_UNDO, [token] {});
        token.reset();
    }
    EXPECT_FALSE(watch.expired());  // the remover keeps the registrations
    remover();
    EXPECT_TRUE(watch.expired());   // removing releases the closure
}

TEST(NotificationManagerDeathTest, MismatchedDataTypeIsFatal) {
    // In this style the death test runs the test binary again for the dying statement instead of
    // only forking, which is more dependable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NotificationManager m;
    auto r = m.on<int64_t>(MEMORY, [](int64_t) {});
    EXPECT_DEATH(m.post(MEMORY, std::string("not a number")), "expects data of another type");
    // Absent data also counts as a mismatch for a plain integer observer, unlike for an optional
    // one.
    EXPECT_DEATH(m.post(MEMORY), "expects data of another type");
}

}  // namespace
}  // namespace pemlark
