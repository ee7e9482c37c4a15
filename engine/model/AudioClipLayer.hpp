#pragma once
// A layer that plays an audio clip.
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/KindLayer.hpp"

#include <optional>

namespace pemlark {

// Its own keys are not stored yet.
class AudioClipLayer final : public KindLayer<LayerType::audioClip> {
public:
    static constexpr PropertyModificationValueTypes MODIFIED_VALUE_TYPES = PropertyModificationValueTypes::floatOnly;
    explicit AudioClipLayer(GUID id) : KindLayer(std::move(id)) {}
    // "v": the volume; its render-data side reads 0 and writes nothing (the audio render
    // evaluates the volume itself).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    float volume = 1;
    std::optional<AudioClipHandle> audioClip;  // the audio it plays
    std::optional<VideoClipHandle> videoClip;  // or the sound of a video
};

}  // namespace pemlark
