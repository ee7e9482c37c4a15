#pragma once
// Reads one audio track of an asset as interleaved signed 16-bit frames at a chosen rate,
// keeping the track's channels, limited to a time range. One user at a time.
#include "platform/foundation/Result.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark::media {

// One run of decoded frames.
struct AudioSampleBuffer {
    std::vector<int16_t> samples;  // frameCount() × channelCount, interleaved
    uint32_t channelCount = 0;
    [[nodiscard]] size_t frameCount() const { return channelCount ? samples.size() / channelCount : 0; }
};

class AudioTrackReader {
public:
    // Fails with the reason when the asset's file or the track cannot be decoded.
    static Result<std::unique_ptr<AudioTrackReader>> make(const Asset& asset, const AssetTrack& track);
    ~AudioTrackReader();
    AudioTrackReader(const AudioTrackReader&) = delete;
    AudioTrackReader& operator=(const AudioTrackReader&) = delete;

    // Frames from start (inclusive) to end (exclusive); the whole track when never set.
    void setTimeRange(MediaTime start, MediaTime end);
    // The output rate: 1 Hz to 1 MHz (invalid otherwise).
    Status setOutputSampleRate(double sampleRate);
    // Once only.
    Status startReading();
    // The next run of frames; none at the end of the range or the track. After a failed read it
    // gives none.
    Result<std::optional<AudioSampleBuffer>> copyNextSampleBuffer();

private:
    struct State;
    explicit AudioTrackReader(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

}  // namespace pemlark::media
