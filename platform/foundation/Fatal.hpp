#pragma once
// The one exit for a broken invariant of our own code: logs the message and a stack trace,
// then aborts. Never used for outside input, which gets a Result instead.
#include <source_location>
#include <string_view>

namespace pemlark {

[[noreturn]] void fatalError(std::string_view message,
                             std::source_location where = std::source_location::current());

// A precondition the caller must keep (integer overflow, index errors, empty lists where the
// contract forbids them). Cheap enough to stay on in release builds.
inline void precondition(bool condition, std::string_view message,
                         std::source_location where = std::source_location::current()) {
    if (!condition) [[unlikely]]
        fatalError(message, where);
}

}  // namespace pemlark
