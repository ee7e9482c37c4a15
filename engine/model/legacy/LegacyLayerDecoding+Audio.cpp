#include "engine/model/legacy/LegacyLayerDecoding+Audio.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"

namespace pemlark {

Result<LegacyAudioClipLayerFields> decodeLegacyAudioClipLayer(AudioClipLayer& layer, const json::Value& o) {
    LegacyAudioClipLayerFields fields;
    // Both keys must be present; null stands for no clip.
    PEMLARK_TRY(stored::readRequired(o, "vC", fields.videoClip));
    PEMLARK_TRY(stored::readRequired(o, "aC", fields.audioClip));
    PEMLARK_TRY(stored::readRequired(o, "sO", fields.startOffset));
    TweenableProperty<int64_t> storedVolume;
    PEMLARK_TRY(stored::readRequired(o, "vo", storedVolume));
    // Whole numbers as they are: a stored 1 is full volume.
    TweenableProperty<float> volume;
    volume.keyframes.reserve(storedVolume.keyframes.size());
    for (const Keyframe<int64_t>& k : storedVolume.keyframes)
        volume.keyframes.push_back({k.frame, k.easing, static_cast<float>(k.value)});
    volume.apply(layer.volume, KeyframeChannel::channel("v"), layer.keyframes);
    return fields;
}

}  // namespace pemlark
