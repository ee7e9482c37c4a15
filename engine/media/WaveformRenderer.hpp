#pragma once
// Draws waveform pictures of stretches of audio for the timeline: white vertical bars, one per
// drawn column, as tall as the peak-to-peak span of the samples under the column. Works on
// decoded chunks, holding one at a time. Runs on the caller's thread; chunks being filled are
// read up to their published frames only.
#include "engine/media/AudioChunkHandle.hpp"
#include "platform/image/Image.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class AudioChunk;

class WaveformRenderer {
public:
    struct Options {
        int64_t width = 500;   // points (one pixel each), also the number of columns
        int64_t height = 50;   // points
        int64_t firstFrame = 0;  // output frames, as in the chunks' ranges
        int64_t lastFrame = 0;   // inclusive
        int64_t gap = 0;         // empty columns between two bars
        int64_t maxSamplesPerPixelToSample = 150;
        bool operator==(const Options&) const = default;
    };

    using GetAndCaptureChunk = std::function<std::shared_ptr<AudioChunk>(const AudioChunkHandle&)>;
    using ReleaseChunk = std::function<void(const std::shared_ptr<AudioChunk>&)>;

    // The picture of the stretch, or none when no handle is given or no chunk had a decoded frame.
    // The handles may come in any order. Both closures are called during the call only; every
    // chunk obtained is released before it returns, and at most one is held at a time.
    static std::optional<image::Image> render(const Options& options, std::vector<AudioChunkHandle> chunkHandles,
                                              const GetAndCaptureChunk& getAndCaptureChunk,
                                              const ReleaseChunk& releaseChunk);

    WaveformRenderer() = delete;
};

}  // namespace pemlark
