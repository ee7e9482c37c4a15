// A stack overflow on each kind of thread the program runs work on, in a fresh child process with
// the crash report on: the report's line and stack come from that thread too (also when several
// threads crash at once), and the child ends by the signal.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/media/AudioUnit.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace pemlark {
namespace {

volatile bool gDeeper = true;

// Recursion without end: each call keeps a frame of its own.
[[gnu::noinline]] int overflowTheStack(int depth) {
    volatile char frame[256];
    frame[0] = char(depth);
    if (!gDeeper) return frame[0];
    return overflowTheStack(depth + 1) + frame[0];
}

// The main thread waits for the crash; a minute without one ends the child by SIGALRM, which
// fails the test rather than hanging it.
[[noreturn]] void waitForTheCrash() {
    ::alarm(60);
    for (;;) ::pause();
}

TEST(ThreadCrashReportDeathTest, AStackOverflowOnAnyThreadTellsItsLineAndStackAndEndsByTheSignal) {
#if defined(PEMLARK_TESTS_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool CHECKED = true;
#else
    constexpr bool CHECKED = false;
#endif
    // A fresh process for each: a forked child would have the parent's worker pool without its
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        std::function<void()> overflowOnIt;  // starts the overflow on the thread and returns
    };
    const Row rows[] = {
        {"a worker of the pool",
         [] {
             const std::thread::id caller = std::this_thread::get_id();
             static std::atomic<bool> taken = false;
             dispatch::concurrentPerform(1000, [caller](size_t) {
                 if (std::this_thread::get_id() == caller) waitForTheCrash();
                 if (!taken.exchange(true)) (void)overflowTheStack(0);
             });
         }},
        // The second crash ends the program only once the first is told.
        {"every worker of the pool at once",
         [] {
             const std::thread::id caller = std::this_thread::get_id();
             dispatch::concurrentPerform(1000, [caller](size_t) {
                 if (std::this_thread::get_id() == caller) waitForTheCrash();
                 (void)overflowTheStack(0);
             });
         }},
        {"a serial queue's thread",
         [] { dispatch::Queue::serial("overflowing")->async([] { (void)overflowTheStack(0); }); }},
        {"the GPU thread",
         [] {
             static const auto device = gpu::Device::create();
             const auto buffer = device->makeCommandQueue()->makeCommandBuffer();
             buffer->addCompletedHandler([](gpu::CommandBuffer&) { (void)overflowTheStack(0); });
             buffer->commit();
         }},
        {"the sound system's audio thread",
         [] {
             ::setenv("SDL_AUDIODRIVER", "dummy", 1);
             static auto made = media::AudioOutputUnit::make();
             if (!made || !(*made)->setStreamFormat(media::AudioStreamDescription::pcm16(44100, 2)) ||
                 !(*made)->setRenderCallback([](int16_t*, uint32_t, uint32_t) { return overflowTheStack(0) != 0; }) ||
                 !(*made)->initialize() || !(*made)->start())
                 std::_Exit(3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                reportCrashSignals();
                row.overflowOnIt();
                waitForTheCrash();
            },
            [](int status) {
                if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGSEGV;
                return CHECKED && WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3;
            },
            "(^|\n)Fatal error: the program crashed by signal SIGSEGV \\(a bad memory access\\)\n(.|\n)*\\[0x[0-9a-f]+\\]");
    }
}

}  // namespace
}  // namespace pemlark
