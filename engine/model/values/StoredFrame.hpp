#pragma once
// The range a frame read from a file is kept in: 2^53 either side of 0, so that the sum or
// difference of two such frames stays in the Int range and is exact in double. The timeline
// never reaches it.
#include <algorithm>
#include <cstdint>

namespace pemlark {

inline constexpr int64_t MAX_STORED_FRAME = int64_t(1) << 53;

// The frame moved into lowest...MAX_STORED_FRAME.
[[nodiscard]] constexpr int64_t boundedStoredFrame(int64_t frame, int64_t lowest = -MAX_STORED_FRAME) {
    return std::clamp(frame, lowest, MAX_STORED_FRAME);
}

}  // namespace pemlark
