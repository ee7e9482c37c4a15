#pragma once
// Test failures name an error's code; the code of an error that may be absent.
#include "platform/foundation/Result.hpp"

#include <optional>
#include <ostream>

namespace pemlark {
inline void PrintTo(ErrorCode code, std::ostream* out) { *out << toString(code); }
inline std::optional<ErrorCode> codeOf(const std::optional<Error>& error) {
    return error ? std::optional<ErrorCode>(error->code) : std::nullopt;
}
}  // namespace pemlark
