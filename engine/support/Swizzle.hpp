#pragma once
// In-place byte shuffles of 32-bit pixels (four bytes, byte 0 first in memory), as plain C entry
// points. Single passes without allocation; any thread on distinct buffers.
#include <cstdint>

namespace pemlark {

extern "C" {

// Swaps bytes 0 and 2 (red and blue) of count pixels, stride bytes apart (a signed offset;
// 4 for a packed row). A count of 0 or less does nothing.
void swizzleRB(uint8_t* pixels, int32_t count, int32_t stride);
// Copies byte 0 into byte 3 of count packed pixels. A count of 0 or less does nothing.
void greyToAlpha(uint8_t* pixels, int32_t count);

}  // extern "C"

}  // namespace pemlark
