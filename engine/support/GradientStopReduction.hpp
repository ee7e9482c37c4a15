#pragma once
// The stops of a gradient past what the renderer's gradient takes, reduced to at most that many:
// those that draw the ramp (channels straight between neighbouring stops) nearest the written
// colours. The SVG reader and the palette file's reader share it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

// The most stops the renderer's gradient takes.
inline constexpr size_t MAX_DRAWN_STOPS = 128;

// A stop of four 8-bit channels, one a byte of color, at offset along the ramp.
struct RampStop {
    uint32_t color = 0;
    float offset = 0;
};

// The indices (ascending) of at most MAX_DRAWN_STOPS stops, the first and the last among them,
// whose ramp keeps every left-out stop within the least tolerance found (half an 8-bit step at
// best); none when the stops stay as they are: no more than MAX_DRAWN_STOPS, or offsets not
// finite or not ascending.
[[nodiscard]] std::optional<std::vector<size_t>> drawnStops(std::span<const RampStop> stops);

}  // namespace pemlark
