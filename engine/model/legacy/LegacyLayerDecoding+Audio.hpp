#pragma once
// The audio clip layer record of version 1, the older per-layer format. Keys, all required:
// "vC" (a video clip handle or null), "aC" (an audio clip handle or null), "sO" (the start
// offset, an integer) and "vo" (the volume, keyframed integers read as the same numbers in
// floats).
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

// What the record holds that the audio clip layer has no field for.
struct LegacyAudioClipLayerFields {
    std::optional<VideoClipHandle> videoClip;
    std::optional<AudioClipHandle> audioClip;
    int64_t startOffset = 0;
};

// Fills the layer's volume and its channel "v" from the record; the layer's defaults and base
// record are set by the caller. Fails with the first key that is missing or of the wrong type.
Result<LegacyAudioClipLayerFields> decodeLegacyAudioClipLayer(AudioClipLayer& layer, const json::Value& object);

}  // namespace pemlark
