#pragma once
// Values shared by the media layer: stream descriptions of sound, and media times
// (a rational value/timescale pair). Any thread.
#include <cstdint>
#include <string>

namespace pemlark::media {

// A four-character code as one number, the first character in the most significant byte.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// Format identifiers of AudioStreamDescription::formatID.
inline constexpr uint32_t AUDIO_FORMAT_LINEAR_PCM = fourCharCode("lpcm");
// Any compressed format; bitsPerChannel is 0 for it.
inline constexpr uint32_t AUDIO_FORMAT_COMPRESSED = fourCharCode("cmpr");

// Bits of AudioStreamDescription::formatFlags.
inline constexpr uint32_t AUDIO_FORMAT_FLAG_IS_FLOAT = 1;
inline constexpr uint32_t AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN = 2;
inline constexpr uint32_t AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER = 4;
inline constexpr uint32_t AUDIO_FORMAT_FLAG_IS_PACKED = 8;

// The widest sound a file may declare (refused past them with ErrorCode::pastLimit): beyond
// these the resampler's filter and the buffers grow with the declared numbers, not with the file.
inline constexpr int MAX_DECLARED_SAMPLE_RATE = 768'000;
inline constexpr int MAX_DECLARED_CHANNELS = 64;

// How sound is laid out in a file or a buffer.
struct AudioStreamDescription {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
    bool operator==(const AudioStreamDescription&) const = default;

    // Interleaved packed signed 16-bit PCM.
    static AudioStreamDescription pcm16(double sampleRate, uint32_t channels);
    // Little-endian signed 16-bit PCM of 1 to 64 channels at 1 Hz to 1 MHz: what the readers and
    // writers convert to and from.
    [[nodiscard]] bool isSupportedPcm16() const;
};

// A time as value / timescale seconds; valid when the timescale is positive.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;

    static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
    static MediaTime zero() { return {0, 1}; }
    // Rounded to the nearest tick; invalid for a timescale below 1 or a non-finite value.
    static MediaTime fromSeconds(double seconds, int32_t preferredTimescale);

    [[nodiscard]] bool isValid() const { return timescale > 0; }
    [[nodiscard]] double seconds() const;
    // "{value/timescale = seconds}", or "{invalid}".
    [[nodiscard]] std::string description() const;
    // Compares the times they stand for; only valid times are ordered.
    [[nodiscard]] int compare(const MediaTime& other) const;
    bool operator==(const MediaTime&) const = default;
};

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;
    // start <= t < start + duration.
    [[nodiscard]] bool contains(const MediaTime& t) const;
};

}  // namespace pemlark::media
