#pragma once
// The format in which sound is mixed and played: 44,100 frames per second, stereo by default.
#include <cstdint>
#include <optional>

namespace pemlark {

enum class AudioChannelConfig : int64_t { mono = 1, stereo = 2 };

[[nodiscard]] inline std::optional<AudioChannelConfig> audioChannelConfigFromRaw(int64_t raw) {
    if (raw == 1) return AudioChannelConfig::mono;
    if (raw == 2) return AudioChannelConfig::stereo;
    return std::nullopt;
}

struct AudioOutputSettings {
    double samplingRate = 44100;
    AudioChannelConfig channelConfig = AudioChannelConfig::stereo;

    bool operator==(const AudioOutputSettings&) const = default;
    [[nodiscard]] int64_t channelCount() const { return channelConfig == AudioChannelConfig::stereo ? 2 : 1; }
};

}  // namespace pemlark
