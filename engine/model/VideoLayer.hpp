#pragma once
// A layer that shows a video clip.
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/model/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::video> {
    std::optional<VideoFrameHandle> frameHandle;  // none past the video's end
};

// Its own keys are not stored yet.
class VideoLayer final : public KindLayer<LayerType::video> {
public:
    explicit VideoLayer(GUID id) : KindLayer(std::move(id)) {}
    // The frame to show at a clip frame, with the video clip at hand and the number of clip
    // frames it spans: a handle of frame currentFrame up to and including that number, none
    // after it.
    void updateVideoFrame(RenderDataSet& renderData, const VideoClip& video, int64_t frameCount,
                          int64_t currentFrame) const;

    VideoClipHandle clip{GUID(std::string())};
};

}  // namespace pemlark
