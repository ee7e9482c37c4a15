// Filling a chunk's buffer from an audio file's PCM data or from a movie's audio track.
#include "engine/media/AudioChunk.hpp"

#include "engine/foundation/Logger.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioFile.hpp"
#include "platform/media/AudioTrackReader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace pemlark {

namespace {

// Writes frames of k interleaved channels into the buffer from frame `at`, channel c of the
// buffer taking source channel min(c, k − 1): a mono source feeds every channel, extra source
// channels are dropped. Never writes past the buffer.
void writeMapped(AudioBuffer& b, int64_t at, const int16_t* source, int64_t frames, int64_t k) {
    const int64_t d = b.channelCount();
    // A start past the capacity makes this negative, and the loop then does nothing.
    frames = std::min(frames, b.frameCapacity() - at);
    int16_t* out = b.samples() + at * d;
    for (int64_t f = 0; f < frames; ++f)
        for (int64_t c = 0; c < d; ++c) out[f * d + c] = source[f * k + std::min(c, k - 1)];
}

template <class T>
void swapBytes(std::vector<T>& values) {
    // Reverses each value through a byte array, so 0x1234 becomes 0x3412; bit_cast does this
    // without breaking aliasing rules.
    for (T& v : values) {
        auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(v);
        std::reverse(bytes.begin(), bytes.end());
        v = std::bit_cast<T>(bytes);
    }
}

bool fileExists(const std::filesystem::path& url) {
    // The overload with an error code reports a failed lookup as false instead of throwing, so an
    // unreachable path counts as a missing file.
    std::error_code error;
    return std::filesystem::is_regular_file(url, error);
}

}  // namespace

// Checks the layout, works out which frames of the file belong to the chunk, reads them with one
// call and converts them if needed. The valid count is published as the last step, and a failed
// read clears the buffer and logs the reason.
void AudioChunkLoader::readAudioFile(const std::filesystem::path& url, AudioChunk& chunk) {
    AudioBuffer& b = chunk.audioBuffer();
    if (!fileExists(url)) {
        b.reset();
        return;
    }
    Result<std::unique_ptr<media::AudioFile>> opened = media::AudioFile::open(url);
    if (!opened) {
        Logger::shared().error(opened.error().message);
        b.reset();
        return;
    }
    const std::unique_ptr<media::AudioFile>& file = *opened;
    const media::AudioStreamDescription& format = file->dataFormat();
    const uint64_t byteCount = file->audioDataByteCount();
    if (format.bitsPerChannel == 0) return;  // compressed data: nothing to read here
    // Whole bytes per sample. Anything under 8 bits gives 0, which is rejected below before s and
    // c are used as divisors.
    const int64_t s = format.bitsPerChannel / 8;
    const int64_t c = format.channelsPerFrame;
    const bool isFloat = format.formatFlags & media::AUDIO_FORMAT_FLAG_IS_FLOAT;
    const bool isSigned = format.formatFlags & media::AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER;
    const bool bigEndian = format.formatFlags & media::AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN;
    const bool float32 = isFloat && format.bitsPerChannel == 32;
    const bool int16 = !isFloat && isSigned && format.bitsPerChannel == 16;
    if (s == 0 || c == 0 || !(float32 || int16)) {
        // Fewer than 8 bits, no channels, or a layout other than 16-bit integers or 32-bit floats.
        Logger::shared().error("unsupported audio data format in " + url.string() + ": " +
                               std::to_string(format.bitsPerChannel) + "-bit " + (isFloat ? "float" : "integer") +
                               ", " + std::to_string(c) + " channels");
        b.reset();
        return;
    }
    const int64_t start = chunk.startFrame();
    // Division drops a trailing partial frame: 1,003 bytes of 16-bit stereo give 501 samples and
    // then 250 frames. The cap keeps the unsigned quotient within int64 range.
    const int64_t fileFrames = static_cast<int64_t>(std::min<uint64_t>(byteCount / s / c, INT64_MAX / 8));
    // endFrame is inclusive, hence the + 1. For a file of 1,000,000 frames and a chunk covering
    // 882,000 to 1,322,999, the file has 118,000 frames left and that is what gets read.
    const int64_t n = std::min({std::max<int64_t>(fileFrames - start, 0), b.frameCapacity(), chunk.endFrame() - start + 1});
    // The chunk starts at or after the end of the sound, so it stays silent; this is not logged as
    // an error.
    if (n <= 0) {
        b.reset();
        return;
    }
    // n > 0 implies start < fileFrames, so this offset lies inside the audio data.
    const int64_t startByte = c * start * s;
    const int64_t bytes = n * c * s;
    // The read takes a 32-bit byte count, and a larger value would wrap in the cast below and pass
    // for a short request.
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        Logger::shared().error("unsupported audio data format in " + url.string() + ": " + std::to_string(bytes) +
                               " bytes for one chunk");
        b.reset();
        return;
    }
    const auto wanted = static_cast<uint32_t>(bytes);
    // A placeholder that each of the three branches replaces with its own result; the checks after
    // them are shared.
    Result<uint32_t> read = uint32_t{0};
    const int64_t d = b.channelCount();
    if (float32) {
        std::vector<float> floats(static_cast<size_t>(n * c));
        read = file->readBytes(startByte, wanted, floats.data());
        // Only a complete read is converted. A failed or short one skips this block and is handled
        // after the branches.
        if (read && *read == wanted) {
            // The bytes must be in native order before any scaling, as a swapped float is a
            // different number.
            if (bigEndian) swapBytes(floats);
            // With equal channel counts copy converts directly and also raises the valid count;
            // otherwise the floats become 16-bit samples first so that writeMapped can spread or
            // drop channels.
            if (c == d) {
                b.copy(floats.data(), n);
            } else {
                std::vector<int16_t> samples(floats.size());
                for (size_t i = 0; i < floats.size(); ++i)
                    samples[i] = static_cast<int16_t>(std::clamp(floats[i] * 32767.0f, -32768.0f, 32767.0f));
                writeMapped(b, 0, samples.data(), n, c);
            }
        }
    } else if (c == d && !bigEndian) {
        // Straight into the buffer: n frames of d channels fit its capacity.
        read = file->readBytes(startByte, wanted, b.samples());
    } else {
        // Goes through a temporary because the channels need mapping or the bytes need swapping
        // before they reach the buffer.
        std::vector<int16_t> samples(static_cast<size_t>(n * c));
        read = file->readBytes(startByte, wanted, samples.data());
        if (read && *read == wanted) {
            if (bigEndian) swapBytes(samples);
            writeMapped(b, 0, samples.data(), n, c);
        }
    }
    // A short read is not an error to the reader, so it is turned into one here to share the
    // clean-up below.
    if (read && *read != wanted)
        read = Error::truncated("cannot read " + url.string() + ": the file ends " + std::to_string(wanted - *read) +
                                " bytes early");
    if (!read) {
        Logger::shared().error(read.error().message);
        // The samples may hold part of the read: clear the whole buffer.
        std::memset(b.samples(), 0, static_cast<size_t>(b.frameCapacity() * d) * 2);
        // reset zeroes only frames already published, and the direct read writes before
        // publishing; that is why the memset has to come first.
        b.reset();
        return;
    }
    b.setValidFrameCount(n);
}

// Has the track delivered at the buffer's own sampling rate for the chunk's time span, then
// appends the sample buffers one after another until the chunk is full or the sound ends.
Status AudioChunkLoader::readAudioTrack(const media::Asset& asset, AudioChunk& chunk) {
    AudioBuffer& b = chunk.audioBuffer();
    const std::vector<media::AssetTrack> tracks = asset.tracks(media::MediaType::audio);
    if (tracks.empty()) return {};
    const media::AssetTrack& track = tracks.front();
    // The range test is negated as a whole so that a NaN rate fails it too. The upper bound lets
    // the rate fit the 32-bit timescale below.
    if (!track.streamDescription || !(track.streamDescription->sampleRate >= 1 &&
                                      track.streamDescription->sampleRate <= std::numeric_limits<int32_t>::max())) {
        b.reset();
        return Error::unsupported("the audio track has no sampling rate in 1 to 2^31 - 1");
    }
    Result<std::unique_ptr<media::AudioTrackReader>> made = media::AudioTrackReader::make(asset, track);
    if (!made) {
        b.reset();
        return made.error();
    }
    media::AudioTrackReader* reader = made->get();
    const int32_t timescale = static_cast<int32_t>(track.streamDescription->sampleRate);
    const double rate = b.samplingRate();
    // The end time is that of the frame after the last one, as endFrame is inclusive. At 44,100
    // Hz, frames 441,000 to 881,999 give 10 s to 20 s.
    reader->setTimeRange(media::MediaTime::fromSeconds(static_cast<double>(chunk.startFrame()) / rate, timescale),
                         media::MediaTime::fromSeconds(static_cast<double>(chunk.endFrame() + 1) / rate, timescale));
    Status started = reader->setOutputSampleRate(rate);
    // Reading starts only if the rate was accepted, so the check below reports whichever step
    // failed first.
    if (started) started = reader->startReading();
    if (!started) {
        b.reset();
        return started;
    }
    // Serves both as the next write position and as the count published at the end.
    int64_t written = 0;
    while (true) {
        Result<std::optional<media::AudioSampleBuffer>> next = reader->copyNextSampleBuffer();
        if (!next) {
            // The sound read so far stays; the rest of the chunk is silent.
            Logger::shared().error(next.error().message);
            break;
        }
        const std::optional<media::AudioSampleBuffer>& sampleBuffer = *next;
        if (!sampleBuffer) break;
        const int64_t k = sampleBuffer->channelCount;
        // Without channels the mapping would compute a source index of -1, so such a buffer is
        // skipped.
        if (k < 1) continue;
        const int64_t m = std::min(std::max<int64_t>(b.frameCapacity() - written, 0),
                                   static_cast<int64_t>(sampleBuffer->frameCount()));
        // Reached when the chunk is full, and also on a sample buffer without frames, which ends
        // the loop as well.
        if (m <= 0) break;
        writeMapped(b, written, sampleBuffer->samples.data(), m, k);
        written += m;
    }
    // Published once, after the loop, so readers see none of the new frames while decoding is
    // under way.
    b.setValidFrameCount(written);
    return {};
}

}  // namespace pemlark
