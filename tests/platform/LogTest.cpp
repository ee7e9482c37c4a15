/*
 * Checks that log entries reach observers and standard error, and that a fatal error or a crash
 * signal leaves a report before the process ends. An observer is registered for as long as the
 * LogObservation returned by observeLog lives, so a test ends a registration by leaving a scope.
 * The fatal and crash tests run their bodies in a child process through the death-test macros. The
 * child's memory is lost to the parent, so those tests judge by exit status and by the text on
 * standard error.
 */
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

TEST(Log, ObserversReceiveEntriesUntilCancelled) {
    std::vector<LogEntry> seen;
    {
        // The observer holds a reference to seen, which is declared outside this scope so that it
        // outlives the registration.
        LogObservation observation = observeLog([&](const LogEntry& e) { seen.push_back(e); });
        logWrite({"com.example.test", "Render"}, LogType::error, "first");
        LogObservation moved = std::move(observation);  // moving keeps the registration
        logWrite(LogHandle::defaultLog(), LogType::debug, "second");
    }
    // Both observation objects are gone by now, so this entry must not reach seen, and the count
    // stays at 2.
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
    // The default log writes no bracketed prefix. A newline is added where the message lacks one,
    // so "already ends\n" gets no second one and the empty message becomes a bare newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[com.example.test:Cat] hello\nalready ends\n\n");
}

TEST(Log, ObserverMayWriteToTheLog) {
    int calls = 0;
    LogObservation observation = observeLog([&](const LogEntry& e) {
        ++calls;
        // The condition stops the nesting: "outer" raises calls to 1 and writes "inner", which
        // raises it to 2 and writes nothing more. Holding a plain mutex while observers run would
        // deadlock here.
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
    // The pattern also fixes the order: message, source position, the observer's mark, then at
    // least one stack address.
    EXPECT_DEATH(
        {
            LogObservation observation = observeLog([](const LogEntry& e) {
                // The mark goes straight to the descriptor, so no buffer can lose it when the
                // process aborts. 16 is its length in bytes, and the negation uses the result that
                // a bare cast to void may still be warned about.
                if (e.type == LogType::fault && e.message.find("Fatal error: broken invariant") == 0)
                    (void)!::write(STDERR_FILENO, "<observed fault>", 16);
            });
            fatalError("broken invariant");
        },
        "Fatal error: broken invariant \\(.*LogTest.cpp:[0-9]+.*<observed fault>(.|\n)*\\[0x[0-9a-f]+\\]");
}

TEST(FatalDeathTest, PreconditionStopsOnlyWhenFalse) {
    // This call runs in the test process itself, so stopping on a true condition would end the
    // whole run.
    precondition(true, "never reported");
    EXPECT_DEATH(precondition(false, "index out of range"), "Fatal error: index out of range");
}

TEST(FatalDeathTest, FatalErrorInsideAnObserverDoesNotRecurse) {
    EXPECT_DEATH(
        {
            LogObservation observation = observeLog([](const LogEntry& e) {
                // The second error is raised while the first is still being reported, and its own
                // report could call this observer again. The child must die with both messages out
                // instead of looping.
                if (e.type == LogType::fault) fatalError("second failure");
            });
            fatalError("first failure");
        },
        "first failure(.|\n)*Fatal error: second failure");
}

// A crash by each signal the report takes, with the report on: the line naming it and the stack
// on standard error, then the signal's earlier action. Outside a checked build that is its
// default: the process ends by the signal. A checked build's sanitizer may take the signal after
// the report (a bad access, a bus error, an arithmetic fault) with a report of its own, and exit.
TEST(FatalDeathTest, ACrashBySignalTellsItsLineAndStackAndEndsByTheSignal) {
#if defined(PEMLARK_TESTS_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // CHECKED loosens the exit test below: under a sanitizer, a non-zero exit counts as well as
    // death by the signal.
    constexpr bool CHECKED = true;
#else
    constexpr bool CHECKED = false;
#endif
    struct Row {
        const char* name;
        int signal;
        const char* line;
        std::function<void()> crash;
    };
    const Row rows[] = {
        {"a store through a null pointer", SIGSEGV, "SIGSEGV \\(a bad memory access\\)",
         [] {
             // The pointer itself is volatile, so the compiler cannot assume it is null and drop
             // or replace the store.
             volatile int* volatile nowhere = nullptr;
             *nowhere = 1;
         }},
        {"a read of a mapping past the end of its file", SIGBUS, "SIGBUS \\(a bus error\\)",
         [] {
             // The new file has length zero. Mapping a page of it succeeds, but touching that page
             // raises SIGBUS because no file data lies behind it.
             const int file = ::memfd_create("empty", 0);
             const auto* page = static_cast<const volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0));
             if (page != MAP_FAILED) (void)page[0];
         }},
        {"a trap", SIGILL, "SIGILL \\(an illegal instruction\\)", [] { __builtin_trap(); }},
        {"an arithmetic fault sent", SIGFPE, "SIGFPE \\(an arithmetic fault\\)", [] { ::raise(SIGFPE); }},
        {"an abort", SIGABRT, "SIGABRT \\(an abort\\)", [] { std::abort(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int signal = row.signal;
        // The handlers must be installed before the crash. If the crash returns, _Exit(0) gives a
        // status that both branches of the predicate reject, so a row that fails to crash fails
        // the test.
        EXPECT_EXIT(
            {
                reportCrashSignals();
                row.crash();
                std::_Exit(0);
            },
            [signal](int status) {
                if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
                return CHECKED && WIFEXITED(status) && WEXITSTATUS(status) != 0;
            },
            std::string("(^|\n)Fatal error: the program crashed by signal ") + row.line + "\n(.|\n)*\\[0x[0-9a-f]+\\]");
    }
}

// The abort a fatal error ends in adds no second report: the error has told its own.
TEST(FatalDeathTest, TheAbortOfAFatalErrorAddsNoCrashReport) {
    // reportCrashSignals is on and fatalError ends in SIGABRT, the same signal as the abort row
    // above, so the handler has to tell the two apart for the second matcher to hold.
    EXPECT_EXIT(
        {
            reportCrashSignals();
            fatalError("broken invariant");
        },
        ::testing::KilledBySignal(SIGABRT),
        ::testing::AllOf(::testing::HasSubstr("Fatal error: broken invariant"),
                         ::testing::Not(::testing::HasSubstr("crashed by signal"))));
}

}  // namespace
}  // namespace pemlark
