#pragma once
// Video frames drawn into the current target through the composite operation. Frames decode in
// the background: while editing the operation never waits and draws the nearest frame of the clip
// already in memory, or the clip's thumbnail, or nothing; while exporting it polls for the decoder
// every 0.02 s for at most EXPORT_TIMEOUT seconds, then draws whatever it has. Either way a pending
// frame raises the context's skippedPendingVideoFrames. Rendering queue only.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/RenderOperation.hpp"

#include <atomic>

namespace pemlark {

class Texture;
class VideoClip;

struct VideoNode final : RenderNodeOf<VideoNode, RenderNodeType::video> {
    VideoFrameHandle videoFrame;
    AffineTransform mvp;  // the oriented frame, in the clip's pixels, into the composite's clip space
    bool useFramesAheadAsFallback = false;              // editing: later frames may stand in too
    bool useThumbnailAsFallbackDuringEditing = false;   // editing: then the clip's thumbnail
    bool requestedForFirstFrameOfSomeDrawing = false;   // marks the frame as starting a drawing
    VideoNode(VideoFrameHandle frame, AffineTransform m) : videoFrame(std::move(frame)), mvp(m) {}
};

class VideoOperation final : public RenderOperation {
public:
    // Seconds an export waits for one frame; read once per frame.
    static inline std::atomic<double> EXPORT_TIMEOUT{8.0};
    static constexpr double EXPORT_POLL_INTERVAL = 0.02;  // seconds

    // The time the export wait runs by, in seconds, and its sleep: the dispatch clock's unless a
    // test puts its own. Called on the rendering queue.
    class WaitClock {
    public:
        virtual ~WaitClock() = default;
        [[nodiscard]] virtual double now() const = 0;
        virtual void sleep(double seconds) = 0;
    };
    // None puts the dispatch clock back; the clock must outlive the renders that use it.
    static void setWaitClock(WaitClock* clock);

    void render(const AnyRenderNode& node, RenderContext& context) override;

private:
    void renderEditingFallback(const VideoNode& node, const VideoClip& clip, RenderContext& context);
    // Frame k of the clip when it is in memory, not loading, and has a texture; captured by the
    // context. None otherwise (a frame found without a texture is released at once).
    std::shared_ptr<VideoFrame> loadedFrame(const VideoNode& node, const VideoClip& clip, int64_t k,
                                            RenderContext& context);
    // Composites the texture placed by T (the clip's pixels), stretched to the clip's resolution
    // unless sizeCheck is off.
    static void draw(const Texture& texture, const AffineTransform& t, bool sizeCheck, const VideoNode& node,
                     const VideoClip& clip, RenderContext& context);
};

}  // namespace pemlark
