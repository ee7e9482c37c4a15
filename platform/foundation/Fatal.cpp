#include "platform/foundation/Fatal.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pemlark {

[[noreturn]] void fatalError(std::string_view message, std::source_location where) {
    std::string text = "Fatal error: ";
    text.append(message);
    text += " (";
    text += where.file_name();
    text += ":" + std::to_string(where.line()) + " in " + where.function_name() + ")\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::abort();
}

}  // namespace pemlark
