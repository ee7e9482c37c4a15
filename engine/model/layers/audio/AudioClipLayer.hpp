#pragma once
// The layer that plays sound: an audio file of the project or the sound track of a video (the
// video when both are set). Like the content of an animation layer it sits in a drawing; the
// sound starts at the drawing's first frame, startOffset frames into the source. Its volume is
// a level in decibels, keyframable on "v". Each update works out the frame's sample window of
// the source, the decoded chunks that hold it and a gain per sample; the render mixes those
// samples into the queue's audio buffer. It has no picture: no bounds, never hit.
//
// Stored form: the base record, then "v" 2, "vC" and "aC" (when set), "vo" and "sO" (when not
// 0).
#include "engine/core/ResourceHandle.hpp"
#include "engine/media/AudioChunkHandle.hpp"
#include "engine/media/AudioClipHandle.hpp"
#include "engine/media/VideoClipHandle.hpp"
#include "engine/model/layers/KindLayer.hpp"

#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::audioClip> {
    struct VolumeChange {
        std::vector<float> volumeFactors;  // one linear gain per sample frame of the window
    };
    ResourceHandlePtr clipHandle;  // the source's handle; null until an update sets it
    std::optional<AudioRangeDescriptor> audioRange;
    std::vector<AudioChunkHandle> chunks;     // cover audioRange, in order
    std::optional<VolumeChange> volumeChange;  // none: unity gain
};

class AudioClipLayer final : public KindLayer<LayerType::audioClip> {
public:
    static constexpr int64_t CURRENT_VERSION = 2;
    static constexpr PropertyModificationValueTypes MODIFIED_VALUE_TYPES = PropertyModificationValueTypes::floatOnly;
    // Levels at or below this are silence.
    static constexpr float SILENCE_LEVEL = -29.9999f;

    explicit AudioClipLayer(GUID id) : KindLayer(std::move(id)) {}

    // The linear gain of a level: 10^(dB / 20) in single precision, 0 at or below SILENCE_LEVEL.
    [[nodiscard]] static float gain(float decibels);

    // The frame's window of audioFrameCount samples, its chunks and gains. Leaves the render data
    // as it was without a source, a drawing of the clip or a sample to play.
    void update(LayerUpdateContext& context) override;
    // Mixes the window into the queue's audio buffer, saturating; only at time scale 1 and with
    // an animation render context. A chunk that cannot be had, or has fewer samples than its
    // part of the window, leaves silence there.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    // The keyframe split, then startOffset moved on by the offset in the edit group
    // "action.layer_content_retime": the second part of the drawing continues the sound.
    void updateLayerAfterDrawingSplit(int64_t offset, const BaseLayer& originalLayer,
                                      DrawingSplitEditor& editor) override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    // "v": the volume; its render-data side reads 0 and writes nothing (the layer evaluates its
    // volume itself).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    // The gains of n samples from the start of a local frame; none for unity gain. The gain moves
    // through the frame's samples between two keyframes.
    [[nodiscard]] std::optional<std::vector<float>> gainsOfFrame(int64_t localFrame, int64_t n) const;
    // Exactly n gains for a window of n samples from the start of a local frame at
    // samplesPerFrame samples a frame, taken frame by frame; empty for unity gain.
    [[nodiscard]] std::vector<float> gainsOfWindow(int64_t localFrame, int64_t n, double samplesPerFrame) const;

    float volume = 0;         // decibels
    int64_t startOffset = 0;  // frames of the source skipped before the drawing's first frame
    std::optional<VideoClipHandle> videoClip;
    std::optional<AudioClipHandle> audioClip;

private:
    // The video clip's handle when set, else the audio clip's; null without either.
    [[nodiscard]] ResourceHandlePtr sourceHandle() const;
};

}  // namespace pemlark
