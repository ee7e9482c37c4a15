#pragma once
// Writes a WAVE file of interleaved signed 16-bit PCM. The header's sizes are brought up to
// date by close() (and by the destructor), so a file closed after any number of writes is a
// complete file of the frames written. One user at a time.
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace pemlark::media {

class WavWriter {
public:
    static constexpr uint64_t HEADER_BYTES = 44;
    // The most sound a file holds: its RIFF size field (file size − 8) must fit 32 bits.
    static constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (HEADER_BYTES - 8);

    // An existing file is replaced. Only 16-bit signed packed PCM with 1 to 64 channels
    // (unsupported otherwise); fails with the reason when the file cannot be made.
    static Result<std::unique_ptr<WavWriter>> create(const std::filesystem::path& path,
                                                     const AudioStreamDescription& format);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // frames × channels samples. Fails when the disk refuses or the file would pass the
    // format's 4 GiB limit (nothing of that write is kept).
    Status write(uint32_t frames, const int16_t* samples);
    Status close();

    [[nodiscard]] uint64_t framesWritten() const { return mDataBytes / mBytesPerFrame; }

private:
    WavWriter(std::FILE* file, std::filesystem::path path, AudioStreamDescription format);
    Status writeHeader();
    Error writeFailure() const;

    std::FILE* mFile;
    std::filesystem::path mPath;
    AudioStreamDescription mFormat;
    uint32_t mBytesPerFrame;
    uint64_t mDataBytes = 0;
};

}  // namespace pemlark::media
