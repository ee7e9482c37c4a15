#pragma once
// A layer that shows a video clip of the project in step with its clip's timeline: at clip
// frame f it asks for the video's picture of frame f, from the clip's start until the video's
// duration is used up, drawn over (0, 0)–(the video's resolution) of the clip's world space. It
// has no transform, opacity or blend mode; decoding is the video resources' and the video
// render operation's. The layer holds only the handle: each operation that needs the clip
// captures it (captureVideoClip, VideoLayer+Capture.hpp) and releases it before returning.
//
// Stored form: the base record, then "v" 1 and "cl".
#include "engine/media/VideoClipHandle.hpp"
#include "engine/media/VideoFrameHandle.hpp"
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::video> {
    std::optional<VideoFrameHandle> frameHandle;  // none past the video's end
};

class VideoLayer final : public KindLayer<LayerType::video> {
public:
    static constexpr int64_t CURRENT_VERSION = 1;

    // A layer of the clip, with a new id unless one is given, named by "layer.video.short".
    // Videos are made with their clip: the kind's creation by id alone ends the program.
    explicit VideoLayer(VideoClipHandle clip, GUID id = GUID());
    // A layer for the decoder to fill (the placeholder clip "dummy").
    [[nodiscard]] static std::shared_ptr<BaseLayer> makeForDecoding();

    // The frame handle of the context's clip frame, up to the layer's last frame; none after it
    // and none when the video cannot be had. Nothing without the engine or the clip.
    void update(LayerUpdateContext& context) override;
    // One video node for the frame handle, under this instance's playback identity. Hidden layers
    // draw nothing, whatever the context says about visibility.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    // (0, 0)–(width, height) of the video; the zero rectangle when it cannot be had.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // The same rectangle (no parent transform applies), or its bounds under the given matrix.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Inside that rectangle, edges included, while the frame shows a picture of the video.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    VideoClipHandle clip;

private:
    // The identity under which the video operation decodes this instance: the layer id without
    // an animation render context, else the symbol path, the layer and the clip, joined by "/".
    [[nodiscard]] GUID playbackId(const LayerRenderContext& context, const GUID& clipId) const;
    // The video's rectangle, or the zero one.
    [[nodiscard]] Rect videoRect(BoundsQueryContext& context) const;
};

}  // namespace pemlark
