#pragma once
// Random (version 4) UUIDs from the system's generator.
#include <string>

namespace pemlark {

// A new random UUID as 36 characters: upper-case hexadecimal digits in groups of 8-4-4-4-12
// separated by hyphens. Any thread.
[[nodiscard]] std::string newUUIDString();

}  // namespace pemlark
