#include "platform/foundation/Fatal.hpp"

#include "platform/foundation/Log.hpp"

#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pemlark {
namespace {

// Set while a fatal error is being reported, so that a second one raised from a log observer
// writes straight to standard error instead of recursing.
thread_local bool reportingFatalError = false;

// Set once fatalError has told its failure: the abort it ends in tells nothing more.
std::atomic<bool> fatalErrorTold = false;

struct CrashSignal {
    int number;
    const char* line;  // the whole line written for it
};
constexpr std::array<CrashSignal, 5> CRASH_SIGNALS{{
    {SIGSEGV, "Fatal error: the program crashed by signal SIGSEGV (a bad memory access)\n"},
    {SIGBUS, "Fatal error: the program crashed by signal SIGBUS (a bus error)\n"},
    {SIGILL, "Fatal error: the program crashed by signal SIGILL (an illegal instruction)\n"},
    {SIGFPE, "Fatal error: the program crashed by signal SIGFPE (an arithmetic fault)\n"},
    {SIGABRT, "Fatal error: the program crashed by signal SIGABRT (an abort)\n"},
}};
// The action each signal had before the report took it, by its place in CRASH_SIGNALS.
std::array<struct sigaction, CRASH_SIGNALS.size()> earlierActions{};
// Only the first crash is told: another thread's at the same moment only ends the program, once
// the first report is out (or after a few seconds, should that report hang).
std::atomic<bool> crashTold = false;
std::atomic<bool> crashReportWritten = false;
constexpr int CRASH_REPORT_WAIT_STEPS = 5000;  // of 1 ms

// Async-signal-safe: write(2), backtrace_symbols_fd (backtrace was loaded before), nanosleep,
// sigaction and raise.
void reportCrash(int number, siginfo_t* info, void*) {
    size_t index = 0;
    while (index < CRASH_SIGNALS.size() && CRASH_SIGNALS[index].number != number) ++index;
    if (index == CRASH_SIGNALS.size()) return;
    const bool toldByFatalError = number == SIGABRT && fatalErrorTold.load();
    if (!toldByFatalError && !crashTold.exchange(true)) {
        const char* line = CRASH_SIGNALS[index].line;
        (void)!::write(STDERR_FILENO, line, std::strlen(line));
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
        crashReportWritten = true;
    } else if (!toldByFatalError) {
        const timespec step{0, 1000000};
        for (int i = 0; i < CRASH_REPORT_WAIT_STEPS && !crashReportWritten.load(); ++i) ::nanosleep(&step, nullptr);
    }
    ::sigaction(number, &earlierActions[index], nullptr);
    // A fault of an instruction comes again as the handler returns, now under the earlier action;
    // a signal that was sent is sent again.
    if (info == nullptr || info->si_code <= 0) ::raise(number);
}

// The report's stack: the line, the unwinder and backtrace_symbols_fd.
constexpr size_t CRASH_STACK_BYTES = 64 * 1024;

// The calling thread's alternate signal stack from its first giveThreadCrashStack to the thread's
// end, unless one as large was there already; the one it replaced comes back at the end.
class ThreadCrashStack {
public:
    ThreadCrashStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0) return;
        if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= CRASH_STACK_BYTES) return;
        void* memory = ::mmap(nullptr, CRASH_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;  // the thread goes on without: only an overflow goes untold
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = CRASH_STACK_BYTES;
        if (::sigaltstack(&stack, &mReplaced) != 0) {
            ::munmap(memory, CRASH_STACK_BYTES);
            return;
        }
        mMemory = memory;
    }
    ~ThreadCrashStack() {
        if (!mMemory) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == mMemory) (void)::sigaltstack(&mReplaced, nullptr);
        ::munmap(mMemory, CRASH_STACK_BYTES);
    }
    ThreadCrashStack(const ThreadCrashStack&) = delete;
    ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

private:
    void* mMemory = nullptr;
    stack_t mReplaced{};
};

}  // namespace

void giveThreadCrashStack() {
    thread_local const ThreadCrashStack stack;
    (void)stack;
}

void reportCrashSignals() {
    // backtrace loads what it unwinds with on its first call, which a signal handler may not do.
    void* frame[1];
    (void)::backtrace(frame, 1);
    static std::array<std::byte, CRASH_STACK_BYTES> alternateStack;
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    (void)::sigaltstack(&stack, nullptr);
    for (size_t i = 0; i < CRASH_SIGNALS.size(); ++i) {
        struct sigaction action{};
        action.sa_sigaction = reportCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        (void)::sigaction(CRASH_SIGNALS[i].number, &action, &earlierActions[i]);
    }
}

[[noreturn]] void fatalError(std::string_view message, std::source_location where) {
    std::string text = "Fatal error: ";
    text.append(message);
    text.append(" (");
    text.append(where.file_name());
    text.append(":");
    text.append(std::to_string(where.line()));
    text.append(" in ");
    text.append(where.function_name());
    text.append(")");

    if (!reportingFatalError) {
        reportingFatalError = true;
        logWrite(LogHandle::defaultLog(), LogType::fault, text);
    } else {
        text.push_back('\n');
        (void)!::write(STDERR_FILENO, text.data(), text.size());
    }

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    fatalErrorTold = true;
    std::abort();
}

}  // namespace pemlark
