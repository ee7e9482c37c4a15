#pragma once
// The tip ("samp") and pattern ("patt") records of brush packs decoded into pixels. Every field is
// read inside the record's padded end; sizes are checked against what the record can hold and
// against the memory left before a buffer is made. Whatever happens, the read position ends at
// the record's padded end (except after a record length of 0).
#include "engine/io/import/ABRError.hpp"
#include "engine/io/import/ABRDescriptor.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pemlark {
class StreamReader;

namespace abr {

inline constexpr int64_t MAX_TIP_SIDE = 5000;
inline constexpr int64_t MAX_PATTERN_SIDE = 10000;

// Decoded pixels: one grey byte per pixel, or four (red, green, blue, unused) for RGB patterns.
struct DecodedPixels {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 1;  // 1 grey, 4 RGB and a byte left 255
    std::vector<uint8_t> bytes;
    bool operator==(const DecodedPixels&) const = default;
};

struct SampleRecord {
    std::string id;    // the key presets find the tip or pattern by
    std::string name;  // the pattern's; empty for tips
    DecodedPixels pixels;
};

// A tip record of a pack of the given sub-version (1 or 2).
[[nodiscard]] Read<SampleRecord> readSample(StreamReader& reader, uint16_t subVersion);
// A pattern record, grey or RGB.
[[nodiscard]] Read<SampleRecord> readPattern(StreamReader& reader);

// Where a run-length decode writes: bytes of one sample side by side, samples stride bytes apart.
struct PackBitsOutput {
    std::span<uint8_t> destination;
    int64_t position = 0;  // the next byte written; moves on over the rows
    int bytesPerSample = 1;
    int stride = 1;
};
// Decodes rows of PackBits runs, each row's byte count from rowCounts, reading no further than
// end. A run past the destination, a row count below 1 or bytes missing is `corrupted`.
[[nodiscard]] std::optional<Error> decodePackBitsRows(StreamReader& reader, int64_t end,
                                                               std::span<const uint16_t> rowCounts,
                                                               PackBitsOutput& output);

}  // namespace abr
}  // namespace pemlark
