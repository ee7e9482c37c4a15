#include "platform/foundation/Fatal.hpp"

#include "platform/foundation/Log.hpp"

#include <execinfo.h>
#include <signal.h>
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
// Only the first crash is told: another thread's at the same moment only ends the program.
std::atomic<bool> crashTold = false;

// Async-signal-safe: write(2), backtrace_symbols_fd (backtrace was loaded before), sigaction and
// raise.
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
    }
    ::sigaction(number, &earlierActions[index], nullptr);
    // A fault of an instruction comes again as the handler returns, now under the earlier action;
    // a signal that was sent is sent again.
    if (info == nullptr || info->si_code <= 0) ::raise(number);
}

}  // namespace

void reportCrashSignals() {
    // backtrace loads what it unwinds with on its first call, which a signal handler may not do.
    void* frame[1];
    (void)::backtrace(frame, 1);
    static std::array<std::byte, 64 * 1024> alternateStack;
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
