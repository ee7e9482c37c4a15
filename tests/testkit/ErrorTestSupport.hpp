#pragma once
// Test failures name an error's code; the code of an error that may be absent; a failure as tests
// compare it, by its code and the number it carries rather than by its message.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <optional>
#include <ostream>

namespace pemlark {
inline void PrintTo(ErrorCode code, std::ostream* out) { *out << toString(code); }
inline std::optional<ErrorCode> codeOf(const std::optional<Error>& error) {
    return error ? std::optional<ErrorCode>(error->code) : std::nullopt;
}

// The code and the number a failure carries in libraryCode (a refused channel count or bit depth).
struct Failure {
    ErrorCode code = ErrorCode::general;
    int32_t value = 0;
    Failure(ErrorCode code, int32_t value = 0) : code(code), value(value) {}  // NOLINT: implicit by design
    explicit Failure(const Error& error) : code(error.code), value(error.libraryCode) {}
    bool operator==(const Failure&) const = default;
    // The error a screen would be handed, with no message.
    [[nodiscard]] Error error() const { return Error(code, "", value, ""); }
};
inline void PrintTo(const Failure& failure, std::ostream* out) {
    *out << toString(failure.code);
    if (failure.value != 0) *out << " (" << failure.value << ")";
}
}  // namespace pemlark
