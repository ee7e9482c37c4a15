#pragma once
// The one exit for a broken invariant of our own code: logs the message and a stack trace,
// then aborts. Never used for outside input, which gets a Result instead. A program may also have
// a crash by a signal (a bad memory access, a bus error, an illegal instruction, an arithmetic
// fault, an abort) told the same way on standard error.
#include <source_location>
#include <string_view>

namespace pemlark {

[[noreturn]] void fatalError(std::string_view message,
                             std::source_location where = std::source_location::current());

// From now on a crash by SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT writes a line starting with
// "Fatal error" that names the signal and a stack trace to standard error (an abort by
// fatalError, which has told its own, adds nothing), then takes the action the signal had before
// (its default: the exit status by the signal and the core stay; a sanitizer's report in a checked
// build). The calling thread runs the report on a stack of its own, so that an overflow of its
// stack is told too. Call once, early, from the main thread.
void reportCrashSignals();

// Gives the calling thread, until it ends, a stack of its own for the crash report, so that an
// overflow of the thread's stack is told as the main thread's is. Every thread the program starts
// calls it first (startThread does); on a thread a library starts, the first callback of ours
// calls it. Later calls on the thread do nothing.
void giveThreadCrashStack();

// A precondition the caller must keep (integer overflow, index errors, empty lists where the
// contract forbids them). Cheap enough to stay on in release builds.
inline void precondition(bool condition, std::string_view message,
                         std::source_location where = std::source_location::current()) {
    if (!condition) [[unlikely]]
        fatalError(message, where);
}

}  // namespace pemlark
