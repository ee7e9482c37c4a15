#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

TEST(Log, ObserversReceiveEntriesUntilCancelled) {
    std::vector<LogEntry> seen;
    {
        LogObservation observation = observeLog([&](const LogEntry& e) { seen.push_back(e); });
        logWrite({"com.example.test", "Render"}, LogType::error, "first");
        LogObservation moved = std::move(observation);  // moving keeps the registration
        logWrite(LogHandle::defaultLog(), LogType::debug, "second");
    }
    logWrite(LogHandle::defaultLog(), LogType::info, "after");

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].log.subsystem, "com.example.test");
    EXPECT_EQ(seen[0].log.category, "Render");
    EXPECT_EQ(seen[0].type, LogType::error);
    EXPECT_EQ(seen[0].message, "first");
    EXPECT_EQ(seen[1].log, LogHandle::defaultLog());
    EXPECT_EQ(seen[1].type, LogType::debug);
    EXPECT_EQ(seen[1].message, "second");
}

TEST(Log, WritesOneLinePerEntryToStandardError) {
    ::testing::internal::CaptureStderr();
    logWrite({"com.example.test", "Cat"}, LogType::standard, "hello");
    logWrite(LogHandle::defaultLog(), LogType::fault, "already ends\n");
    logWrite(LogHandle::defaultLog(), LogType::info, "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[com.example.test:Cat] hello\nalready ends\n\n");
}

TEST(Log, ObserverMayWriteToTheLog) {
    int calls = 0;
    LogObservation observation = observeLog([&](const LogEntry& e) {
        ++calls;
        if (e.message == "outer") logWrite(LogHandle::defaultLog(), LogType::info, "inner");
    });
    logWrite(LogHandle::defaultLog(), LogType::info, "outer");
    EXPECT_EQ(calls, 2);
}

TEST(Log, TypeNames) {
    EXPECT_EQ(toString(LogType::debug), "debug");
    EXPECT_EQ(toString(LogType::standard), "default");
    EXPECT_EQ(toString(LogType::fault), "fault");
}

TEST(FatalDeathTest, ReportsThroughTheLogAtFaultLevelWithAStackTrace) {
    EXPECT_DEATH(
        {
            LogObservation observation = observeLog([](const LogEntry& e) {
                if (e.type == LogType::fault && e.message.find("Fatal error: broken invariant") == 0)
                    (void)!::write(STDERR_FILENO, "<observed fault>", 16);
            });
            fatalError("broken invariant");
        },
        "Fatal error: broken invariant \\(.*LogTest.cpp:[0-9]+.*<observed fault>(.|\n)*\\[0x[0-9a-f]+\\]");
}

TEST(FatalDeathTest, PreconditionStopsOnlyWhenFalse) {
    precondition(true, "never reported");
    EXPECT_DEATH(precondition(false, "index out of range"), "Fatal error: index out of range");
}

TEST(FatalDeathTest, FatalErrorInsideAnObserverDoesNotRecurse) {
    EXPECT_DEATH(
        {
            LogObservation observation = observeLog([](const LogEntry& e) {
                if (e.type == LogType::fault) fatalError("second failure");
            });
            fatalError("first failure");
        },
        "first failure(.|\n)*Fatal error: second failure");
}

}  // namespace
}  // namespace pemlark
