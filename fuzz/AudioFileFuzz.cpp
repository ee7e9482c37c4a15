// libFuzzer target: audio files opened for their stored bytes and for decoding to 16-bit PCM.
// Reads stay within the audio data and never report more than was asked for.
#include "fuzz/FuzzSupport.hpp"

#include "platform/media/AudioFile.hpp"
#include "platform/media/AudioReader.hpp"

#include <algorithm>
#include <vector>

using namespace pemlark;

// Writes the input to a scratch file, because both readers open by path, then runs two independent
// passes over it: stored bytes, then decoded PCM. A file that one reader refuses skips only that
// pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "audio file";
    const auto path = fuzz::scratchFolder() / "audio" / "input";
    fuzz::writeFile(path, fuzz::bytesOf(data, size));

    if (auto file = media::AudioFile::open(path); file.ok() && *file) {
        std::vector<uint8_t> buffer(4096);
        const uint64_t total = (*file)->audioDataByteCount();
        // With 1000 bytes of audio data the starts are 0, 500 and 1000; from 500 at most 500 bytes
        // may be reported, and from the end only zero.
        for (const uint64_t start : {uint64_t(0), total / 2, total}) {
            const auto count = (*file)->readBytes(int64_t(start), uint32_t(buffer.size()), buffer.data());
            if (count.ok())
                fuzz::require(*count <= buffer.size() && start + *count <= total, NAME, "read beyond the data");
        }
    }

    if (auto reader = media::AudioReader::open(path); reader.ok() && *reader) {
        const auto& stored = (*reader)->fileDataFormat();
        // The channel count comes from the input, so 0 becomes 1 and 200 becomes 8, which bounds
        // the buffer at 4096 samples.
        const uint32_t channels = std::clamp<uint32_t>(stored.channelsPerFrame, 1, 8);
        if ((*reader)->setClientFormat(media::AudioStreamDescription::pcm16(44100, channels)).ok()) {
            std::vector<int16_t> samples(size_t(512) * channels);
            // At most 64 reads, 32768 frames, so a long stream cannot stall the run.
            for (int i = 0; i < 64; ++i) {
                const auto frames = (*reader)->read(512, samples.data());
                if (!frames.ok() || *frames == 0)
                    break;
                fuzz::require(*frames <= 512, NAME, "more frames than asked for");
            }
        }
    }
    return 0;
}
