#include "platform/foundation/Fatal.hpp"

#include "platform/foundation/Log.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pemlark {
namespace {

// Set while a fatal error is being reported, so that a second one raised from a log observer
// writes straight to standard error instead of recursing.
thread_local bool reportingFatalError = false;

}  // namespace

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
    std::abort();
}

}  // namespace pemlark
