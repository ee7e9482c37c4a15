/*
 * Draws a frame of a video clip as a textured quad, choosing the picture by how far decoding has
 * come. A frame with a texture is drawn at once. While editing, a missing one is replaced by
 * another decoded frame or the clip's thumbnail; otherwise the call blocks and polls until the
 * frame arrives or a timeout ends the wait. These paths meet in one draw step, which hands a
 * composite node to the first entry of the renderer's operation table. Fallback resources are
 * captured by the render context before the manager's own hold on them is released.
 */
#include "engine/render/VideoOperation.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/dispatch/Clock.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pemlark {

namespace {

class DispatchWaitClock final : public VideoOperation::WaitClock {
public:
    [[nodiscard]] double now() const override {
        return std::chrono::duration<double>(dispatch::now()).count();
    }
    void sleep(double seconds) override {
        dispatch::sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }
};

std::atomic<VideoOperation::WaitClock*>& videoWaitClockSlot() {
    static std::atomic<VideoOperation::WaitClock*> slot{nullptr};
    return slot;
}

// A clock set through setWaitClock() replaces the default, and null brings the default back. It is
// held as a bare pointer, so its owner must keep it alive while a render may use it. The acquire
// pairs with the release in that call, making the clock's contents visible along with the pointer.
VideoOperation::WaitClock& videoWaitClock() {
    static DispatchWaitClock dispatchClock;
    VideoOperation::WaitClock* clock = videoWaitClockSlot().load(std::memory_order_acquire);
    return clock ? *clock : dispatchClock;
}

std::shared_ptr<VideoFrame> videoFrameOf(std::shared_ptr<Resource> resource) {
    // A null resource fails the cast as well and ends in the same fatal error.
    auto frame = std::dynamic_pointer_cast<VideoFrame>(std::move(resource));
    if (!frame) fatalError("VideoOperation: the frame handle's resource is not a video frame");
    return frame;
}

}  // namespace

void VideoOperation::setWaitClock(WaitClock* clock) { videoWaitClockSlot().store(clock, std::memory_order_release); }

void VideoOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const VideoNode& node = any.as<VideoNode>();
    const auto frameHandle = std::make_shared<VideoFrameHandle>(node.videoFrame);
    std::shared_ptr<VideoFrame> frame = videoFrameOf(context.getAndCapture(frameHandle, true));
    const auto clip = std::dynamic_pointer_cast<VideoClip>(
        context.getAndCapture(std::make_shared<VideoClipHandle>(node.videoFrame.clipId()), false));
    if (!clip) fatalError("VideoOperation: the clip handle's resource is not a video clip");
    if (node.requestedForFirstFrameOfSomeDrawing)
        frame->setFlags(frame->flags() | VideoFrame::FLAG_IS_REQUESTED_FOR_START_OF_DRAWING);

    VideoFrame::Picture picture = frame->picture();
    // Draws nothing in either mode and leaves skippedPendingVideoFrames untouched.
    if (picture.status == VideoFrameTextureStatus::noBuffer) return;
    if (picture.texture) {
        draw(*picture.texture, picture.transform, true, node, *clip, context);
        return;
    }
    if (context.mode == RenderMode::editing) {
        context.skippedPendingVideoFrames = true;
        renderEditingFallback(node, *clip, context);
        return;
    }

    // Export: wait for the decoder, then draw what there is, flagged when the wait ran out.
    WaitClock& clock = videoWaitClock();
    const double start = clock.now();
    // Read once, so a change to EXPORT_TIMEOUT affects later calls and not a wait already running.
    const double timeout = EXPORT_TIMEOUT.load();
    for (;;) {
        // Sleeps first, because the frame was looked at just before the loop.
        clock.sleep(EXPORT_POLL_INTERVAL);
        frame = videoFrameOf(context.getAndCapture(frameHandle, true));
        picture = frame->picture();
        if (picture.status == VideoFrameTextureStatus::noBuffer) return;
        if (picture.texture && frame->releasePolicy() == ResourceReleasePolicy::cache &&
            ExternalSettings::Resources::videoDecodingMemoryPressure() ==
                ExternalSettings::Resources::VideoDecoderMemoryUsage::low)
            frame->setReleasePolicy(ResourceReleasePolicy::unload);  // exported frames are not kept
        // Tested before the normal draw, so a frame that turns up after the deadline is drawn and
        // still flagged. With a timeout of 5 seconds, a texture first seen at 5.1 takes this way.
        if (clock.now() - start > timeout) {
            context.skippedPendingVideoFrames = true;
            if (picture.texture) draw(*picture.texture, picture.transform, true, node, *clip, context);
            return;
        }
        if (picture.texture) {
            draw(*picture.texture, picture.transform, true, node, *clip, context);
            return;
        }
    }
}

void VideoOperation::renderEditingFallback(const VideoNode& node, const VideoClip& clip, RenderContext& context) {
    // For frame 3 the order is 2, 4, 1, 5 with frames ahead allowed and 2, 1 without. The loop
    // ends when the earlier side reaches 0, which limits the later side too; for frame 1 it tries
    // nothing.
    const int64_t n = node.videoFrame.frame();
    // The frames nearby, earlier first at each distance; frame 0 is never tried here.
    for (int64_t d = 1; n - d >= 1; ++d) {
        if (const auto earlier = loadedFrame(node, clip, n - d, context)) {
            draw(*earlier->texture(), earlier->transform(), true, node, clip, context);
            return;
        }
        if (!node.useFramesAheadAsFallback) continue;
        if (const auto later = loadedFrame(node, clip, n + d, context)) {
            draw(*later->texture(), later->transform(), true, node, clip, context);
            return;
        }
    }

    // The nearest decoded frame of the clip in memory; an equally near later candidate does not
    // replace the kept one.
    const std::shared_ptr<ResourceManager> manager = context.renderer->resourceManager();
    std::optional<int64_t> nearest;
    const GUID& clipId = node.videoFrame.clipId();
    // The walk just notes a frame number; loadedFrame() does the capturing afterwards. The walk
    // matches on clip id, while loadedFrame() also asks for resolution and playback id, so it can
    // still return null and leave the thumbnail as last resort.
    manager->forEach(ResourceType::videoFrame, [&](const std::shared_ptr<Resource>& resource,
                                                   const ResourceManager::ResourceAccessContext&) {
        const auto* frame = dynamic_cast<const VideoFrame*>(resource.get());
        if (!frame || frame->clipId() != clipId || !frame->texture()) return;
        if (!nearest || std::llabs(frame->frame() - n) < std::llabs(*nearest - n)) nearest = frame->frame();
    });
    if (nearest) {
        if (const auto frame = loadedFrame(node, clip, *nearest, context)) {
            draw(*frame->texture(), frame->transform(), true, node, clip, context);
            return;
        }
    }

    if (!node.useThumbnailAsFallbackDuringEditing) return;
    const TextureHandle thumbnailHandle = clip.getVideoThumbnailTextureHandle();
    const std::shared_ptr<Texture> thumbnail =
        manager->tryGetAndCapture(std::make_shared<TextureHandle>(thumbnailHandle), false);
    if (!thumbnail) return;
    // The context takes its hold before the manager's is released, so the texture stays held
    // throughout.
    context.captureTexture(*thumbnail);
    manager->release(*thumbnail);
    // A 480-wide thumbnail of a 1920-wide clip gives s = 4. Height uses the same factor and the
    // size check is off, so the thumbnail keeps its own proportions.
    const float s = float(clip.resolution().width) / float(thumbnailHandle.size().x);
    draw(*thumbnail, AffineTransform(s, 0, 0, s, 0, 0), false, node, clip, context);
}

// A non-null result has a texture and has been captured by the context; callers dereference
// texture() on that promise. When the resource has no texture, the manager's hold is given back
// here.
std::shared_ptr<VideoFrame> VideoOperation::loadedFrame(const VideoNode& node, const VideoClip& clip, int64_t k,
                                                        RenderContext& context) {
    const std::shared_ptr<ResourceManager> manager = context.renderer->resourceManager();
    const VideoFrameHandle handle(clip.id(), k, clip.resolution(), node.videoFrame.playbackId());
    const std::shared_ptr<Resource> resource = manager->getAndCaptureLoadedResourceWithoutLoadingTask(handle);
    if (!resource) return nullptr;
    auto frame = std::dynamic_pointer_cast<VideoFrame>(resource);
    if (!frame || !frame->texture()) {
        manager->release(*resource);
        return nullptr;
    }
    context.capture(*frame);
    manager->release(*frame);
    return frame;
}

void VideoOperation::draw(const Texture& texture, const AffineTransform& t, bool sizeCheck, const VideoNode& node,
                          const VideoClip& clip, RenderContext& context) {
    const TextureDescriptor& descriptor = texture.descriptor();
    const auto placed = [&](float w, float h) { return AffineTransform(t.a * w, t.b * h, t.c * w, t.d * h, t.tx, t.ty); };
    AffineTransform p = placed(float(descriptor.size.x), float(descriptor.size.y));
    if (sizeCheck) {
        // A decoded picture whose oriented size is not the clip's is stretched to it.
        const auto wc = float(clip.resolution().width), hc = float(clip.resolution().height);
        // In an upright or quarter-turned picture one of a and b is zero, so |a + b| is the width
        // after turning. A 1080 × 1920 texture with b = 1 and c = −1 gives 1920 and 1080, which
        // matches a 1920 × 1080 clip and is left as it is.
        if (std::fabs(std::fabs(p.a + p.b) - wc) > 0.0001f || std::fabs(std::fabs(p.c + p.d) - hc) > 0.0001f)
            p = placed(wc, hc);
    }
    // The pointer has no owner and so never deletes the library's quad, which must outlive this
    // static.
    static const std::shared_ptr<const Geometry<CompositeVertex>> quad(std::shared_ptr<void>(), &GeometryLib::quad());
    CompositeNode composite(quad, node.mvp * p,
                            TextureHandle(texture.id(), descriptor.size, descriptor.pixelFormat, false));
    composite.textureFiltering = TextureFilteringMode::linearMinNearestMag;
    composite.aaMode = AAMode::quadEdgeAA;
    const std::shared_ptr<RenderOperation>& compositeOperation = context.renderer->operations()[0];
    if (!compositeOperation) fatalError("VideoOperation: the operation table has no composite operation");
    compositeOperation->render(AnyRenderNode(std::move(composite)), context);
}

void registerVideoOperation(RenderOperationTable& table) {
    // Replaces whatever the video slot held; one VideoOperation serves the whole table.
    table[size_t(RenderNodeType::video)] = std::make_shared<VideoOperation>();
}

}  // namespace pemlark
