#pragma once
// Sizes and counts as the alerts give them to the user, in the user's number locale: "2.9 GB",
// "640 KB", "14,700". Any thread.
#include <cstdint>
#include <string>

namespace pemlark {

// Bytes in decimal units (1 KB = 1,000 bytes), one fraction digit below 10 of a unit.
[[nodiscard]] std::string byteCountText(uint64_t bytes);
// A whole number grouped in thousands.
[[nodiscard]] std::string countText(int64_t count);

}  // namespace pemlark
