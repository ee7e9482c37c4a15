#pragma once
// The image resources of a written layered image document: version, resolution, the frame
// animation or the timeline and onion skins of the animated modes, and the layer-ID seed, framed
// as resource blocks in the order given.
#include "engine/core/PSDOptions.hpp"
#include "engine/io/psd/PSDWriter.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark::psd {

// What the driver knows when it writes the resources.
struct ExportResourceSettings {
    PSDExportMode mode = PSDExportMode::singleFrame;
    bool hasRealMergedImageData = true;  // false for documents embedded as linked files
    int64_t plannedRecordCount = 0;
    int64_t frameCount = 1;   // N: frames of the frame timeline, total frames of the video timeline
    int64_t frameDelay = 0;   // hundredths of a second, the frame timeline
    float frameRate = 24;     // the first clip's, the video timeline
};

// The resource blocks of the export, in their order; nothing when a count, delay or rate is past
// its field.
[[nodiscard]] std::optional<std::vector<ImageResourceBlock>> makeExportResources(const ExportResourceSettings& settings);

// Appends every block, framed, to buffer. A value past its field fails the run.
[[nodiscard]] Status encodeImageResources(BigEndianDataStream& buffer, const std::vector<ImageResourceBlock>& blocks);

// The frame-rate denominator of the timelines: the rate times 100, truncated; nothing when the rate
// is not positive or the value does not fit a signed 32-bit integer.
[[nodiscard]] std::optional<int32_t> timelineDenominator(float frameRate);

// The data of the frame animation resource (4000) around its descriptor.
[[nodiscard]] Status writeFrameAnimationData(BigEndianDataStream& buffer, const Descriptor& descriptor);

}  // namespace pemlark::psd
