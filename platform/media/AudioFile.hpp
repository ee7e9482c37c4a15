#pragma once
// Read access to the stored bytes of an audio file: its data format, the byte count of its audio
// data and reads of byte ranges of that data. PCM data comes in the file's own byte order (see
// AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN); compressed data has bitsPerChannel 0. One user at a time.
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace pemlark::media {

class AudioFile {
public:
    // Fails with notFound when no file is at the path, and with the reason when it is not a
    // readable audio file.
    static Result<std::unique_ptr<AudioFile>> open(const std::filesystem::path& path);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    [[nodiscard]] const AudioStreamDescription& dataFormat() const { return mFormat; }
    // Bytes of audio data, a whole number of frames for PCM.
    [[nodiscard]] uint64_t audioDataByteCount() const { return mDataByteCount; }
    // Reads up to byteCount bytes from startingByte (counted from the start of the audio data)
    // and gives the bytes read, fewer at the end of the data. A start beyond the data is invalid.
    Result<uint32_t> readBytes(int64_t startingByte, uint32_t byteCount, void* buffer);

private:
    AudioFile() = default;

    std::filesystem::path mPath;
    int mFd = -1;
    AudioStreamDescription mFormat;
    uint64_t mDataOffset = 0;
    uint64_t mDataByteCount = 0;
};

}  // namespace pemlark::media
