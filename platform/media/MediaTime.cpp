/*
 * Builds and checks 16-bit PCM layouts, and converts, prints and orders rational media times.
 * Input that fromSeconds can't represent becomes the default time, whose timescale of 0 marks it
 * invalid, so callers test the value itself. Ordering cross-multiplies in 128-bit integers, so it
 * never rounds as seconds() may.
 */
#include "platform/media/MediaTypes.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace pemlark::media {

AudioStreamDescription AudioStreamDescription::pcm16(double sampleRate, uint32_t channels) {
    AudioStreamDescription d;
    d.sampleRate = sampleRate;
    d.formatID = AUDIO_FORMAT_LINEAR_PCM;
    d.formatFlags = AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER | AUDIO_FORMAT_FLAG_IS_PACKED;
    d.bytesPerPacket = 2 * channels;
    d.framesPerPacket = 1;
    d.bytesPerFrame = 2 * channels;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 16;
    return d;
}

bool AudioStreamDescription::isSupportedPcm16() const {
    return formatID == AUDIO_FORMAT_LINEAR_PCM && bitsPerChannel == 16 && (formatFlags & AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER) &&
           !(formatFlags & (AUDIO_FORMAT_FLAG_IS_FLOAT | AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN)) && channelsPerFrame >= 1 &&
           channelsPerFrame <= 64 && sampleRate >= 1 && sampleRate <= 1'000'000;
}

MediaTime MediaTime::fromSeconds(double seconds, int32_t preferredTimescale) {
    if (preferredTimescale < 1 || !std::isfinite(seconds)) return {};
    const double ticks = std::round(seconds * preferredTimescale);
    // Keeps the cast inside int64_t's range (about 9.22e18), beyond which it is undefined.
    if (!(ticks >= -9.2e18 && ticks <= 9.2e18)) return {};
    return {static_cast<int64_t>(ticks), preferredTimescale};
}

double MediaTime::seconds() const {
    if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(value) / timescale;
}

std::string MediaTime::description() const {
    if (!isValid()) return "{invalid}";
    char text[96];
    std::snprintf(text, sizeof text, "{%lld/%d = %.3f}", static_cast<long long>(value), timescale, seconds());
    return text;
}

int MediaTime::compare(const MediaTime& other) const {
    // Positive timescales keep the order under cross-multiplication. 1/2 and 300/600 both give 600
    // and compare as 0, although the memberwise operator== tells them apart.
    const __int128 l = static_cast<__int128>(value) * other.timescale;
    const __int128 r = static_cast<__int128>(other.value) * timescale;
    return l < r ? -1 : (l > r ? 1 : 0);
}

bool MediaTimeRange::contains(const MediaTime& t) const {
    if (!t.isValid() || !start.isValid() || !duration.isValid()) return false;
    if (t.compare(start) < 0) return false;
    // (t - start) < duration, in exact rational arithmetic.
    const __int128 offset = static_cast<__int128>(t.value) * start.timescale -
                            static_cast<__int128>(start.value) * t.timescale;  // over t.ts * s.ts
    // Both sides are scaled by all three timescales and stay below 2^127. With start 1/2, duration
    // 1/4 and t 3/4, offset is 2 and 8 < 8 fails: the end is excluded.
    return offset * duration.timescale <
           static_cast<__int128>(duration.value) * t.timescale * start.timescale;
}

}  // namespace pemlark::media
