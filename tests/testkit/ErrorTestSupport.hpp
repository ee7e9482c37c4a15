#pragma once
// Test failures name an error's code.
#include "platform/foundation/Result.hpp"

#include <ostream>

namespace pemlark {
inline void PrintTo(ErrorCode code, std::ostream* out) { *out << toString(code); }
}  // namespace pemlark
