#pragma once
// Decodes any readable audio file (the first audio stream of any container) and hands its sound
// out as interleaved signed 16-bit frames in a client format of the caller's choice, resampled
// and remixed as needed. One user at a time.
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace pemlark::media {

class AudioReader {
public:
    // STATUS_FILE_NOT_FOUND, STATUS_CANNOT_OPEN (not media, or no decodable audio stream).
    static StatusCode open(const std::filesystem::path& path, std::unique_ptr<AudioReader>& reader);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // The stored format: rate, channels, and for PCM its bits and flags (bits 0 when compressed).
    [[nodiscard]] const AudioStreamDescription& fileDataFormat() const { return mFileFormat; }
    // Only interleaved packed signed 16-bit PCM with 1 to 64 channels and a rate of 1 Hz to
    // 1 MHz is accepted (STATUS_UNSUPPORTED_DATA_FORMAT otherwise). Until set, reads fail with
    // STATUS_NOT_INITIALIZED.
    StatusCode setClientFormat(const AudioStreamDescription& format);
    // frames: frames wanted in, frames read out (0 once the sound has ended). buffer holds
    // frames × channels samples. Damaged packets are skipped.
    StatusCode read(uint32_t& frames, int16_t* buffer);

private:
    struct State;
    explicit AudioReader(std::unique_ptr<State> state);

    std::unique_ptr<State> mState;
    AudioStreamDescription mFileFormat;
};

}  // namespace pemlark::media
