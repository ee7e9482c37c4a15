#pragma once
// Decodes any readable audio file (the first audio stream of any container) and hands its sound
// out as interleaved signed 16-bit frames in a client format of the caller's choice, resampled
// and remixed as needed. One user at a time.
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace pemlark::media {

class AudioReader {
public:
    // Fails with notFound when no file is at the path, otherwise with the reason the file is not
    // media or has no decodable audio stream.
    static Result<std::unique_ptr<AudioReader>> open(const std::filesystem::path& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // The stored format: rate, channels, and for PCM its bits and flags (bits 0 when compressed).
    [[nodiscard]] const AudioStreamDescription& fileDataFormat() const { return mFileFormat; }
    // The length the header gives the sound (the stream's, else the container's) in seconds;
    // none when it gives none.
    [[nodiscard]] std::optional<double> declaredSeconds() const;
    // Only interleaved packed signed 16-bit PCM with 1 to 64 channels and a rate of 1 Hz to
    // 1 MHz is accepted (unsupported otherwise). Until one is set, reads fail.
    Status setClientFormat(const AudioStreamDescription& format);
    // Reads up to frames frames into buffer (frames × channels samples) and gives the frames read,
    // 0 once the sound has ended. Damaged packets are skipped.
    Result<uint32_t> read(uint32_t frames, int16_t* buffer);

private:
    struct State;
    explicit AudioReader(std::unique_ptr<State> state);

    std::unique_ptr<State> mState;
    AudioStreamDescription mFileFormat;
};

}  // namespace pemlark::media
