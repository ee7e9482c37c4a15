// libFuzzer target: audio files opened for their stored bytes and for decoding to 16-bit PCM.
// Reads stay within the audio data and never report more than was asked for.
#include "fuzz/FuzzSupport.hpp"

#include "platform/media/AudioFile.hpp"
#include "platform/media/AudioReader.hpp"

#include <algorithm>
#include <vector>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "audio file";
    const auto path = fuzz::scratchFolder() / "audio" / "input";
    fuzz::writeFile(path, fuzz::bytesOf(data, size));

    std::unique_ptr<media::AudioFile> file;
    if (media::AudioFile::open(path, file) == media::STATUS_OK && file) {
        std::vector<uint8_t> buffer(4096);
        const uint64_t total = file->audioDataByteCount();
        for (const uint64_t start : {uint64_t(0), total / 2, total}) {
            uint32_t count = uint32_t(buffer.size());
            if (file->readBytes(int64_t(start), count, buffer.data()) == media::STATUS_OK)
                fuzz::require(count <= buffer.size() && start + count <= total, NAME, "read beyond the data");
        }
    }

    std::unique_ptr<media::AudioReader> reader;
    if (media::AudioReader::open(path, reader) == media::STATUS_OK && reader) {
        const auto& stored = reader->fileDataFormat();
        const uint32_t channels = std::clamp<uint32_t>(stored.channelsPerFrame, 1, 8);
        if (reader->setClientFormat(media::AudioStreamDescription::pcm16(44100, channels)) == media::STATUS_OK) {
            std::vector<int16_t> samples(size_t(512) * channels);
            for (int i = 0; i < 64; ++i) {
                uint32_t frames = 512;
                if (reader->read(frames, samples.data()) != media::STATUS_OK || frames == 0)
                    break;
                fuzz::require(frames <= 512, NAME, "more frames than asked for");
            }
        }
    }
    return 0;
}
