/*
 * Turns a clip handle and a clip frame number into one queued video node. update captures the
 * video, works out whether the frame still has a picture and stores a frame handle in the layer's
 * render data; render and isPointInside read that handle back, so both follow the latest update.
 * The handle is stored without a real playback identity, which render fills in for each instance
 * it draws. Bounds queries do not use the stored handle: they capture the clip themselves and take
 * its resolution.
 */
#include "engine/model/layers/video/VideoLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/video/VideoLayer+Capture.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/VideoOperation.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

using VideoRD = VideoLayer::RenderData;

VideoLayer::VideoLayer(VideoClipHandle clip_, GUID id) : KindLayer(std::move(id)), clip(std::move(clip_)) {
    name = localized("layer.video.short");
}

std::shared_ptr<BaseLayer> VideoLayer::makeForDecoding() {
    return std::make_shared<VideoLayer>(VideoClipHandle(GUID("dummy")), GUID(std::string()));
}

ResourceManager::AutoreleasedResource<VideoClip> captureVideoClip(const VideoClipHandle& handle,
                                                                 ResourceManager& resourceManager) {
    // Takes both map locks, in order, around the lookup; loads the record when needed.
    std::shared_ptr<VideoClip> video = resourceManager.tryGetAndCapture(std::make_shared<VideoClipHandle>(handle), false);
    // The result gets only a weak reference to the manager, and an empty video is wrapped too, so
    // callers test value() before they use it.
    return ResourceManager::AutoreleasedResource<VideoClip>(std::move(video), resourceManager.weak_from_this());
}

void VideoLayer::update(LayerUpdateContext& context) {
    const std::shared_ptr<AnimationClip> owner = context.clip.lock();
    ResourceManager* resources = context.services ? context.services->resources : nullptr;
    if (!owner || !resources) return;
    // Held until the function returns, because the lambda below still reads the clip's id and
    // resolution.
    const auto video = captureVideoClip(clip, *resources);
    const int64_t frame = context.currentFrame;
    // 0 when the video cannot be had or its frame count has no Int value.
    const int64_t last = video.value() ? owner->getLastFrames(*this, resources).lastGloballyVisibleFrame : 0;
    context.renderData.withRenderData<VideoRD>(id(), [&](VideoRD& d) {
        // Clearing first drops the picture of an earlier frame. With a last visible frame of 9,
        // frame 9 gets a handle and frame 10 leaves none.
        d.frameHandle.reset();
        if (!video.value() || last < frame) return;
        d.frameHandle.emplace(video->id(), frame, video->resolution(), VideoFrame::dummyPlaybackId());
    });
}

// Instances of one layer reached through different symbols get different identities. For symbols A
// and B, layer L and clip C the result is "A/B/L/C"; an empty symbol path gives "/L/C".
GUID VideoLayer::playbackId(const LayerRenderContext& context, const GUID& clipId) const {
    const AnimationRenderContext* animation = context.animationRenderContext;
    if (!animation) return id();
    std::string path;
    for (size_t i = 0; i < animation->symbolPath.size(); ++i) {
        if (i > 0) path += '/';
        path += animation->symbolPath[i].text();
    }
    return GUID(path + "/" + id().text() + "/" + clipId.text());
}

void VideoLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext*, RenderQueue& queue) const {
    // The context's ignoreVisibilityState is not consulted: a hidden video never plays.
    if (!visible || !context.renderData) return;
    // The lambda returns a copy, so the identity set below does not reach the stored handle, and
    // the same render data can serve several instances.
    std::optional<VideoFrameHandle> frame =
        context.renderData->withRenderData<VideoRD>(id(), [](VideoRD& d) { return d.frameHandle; });
    if (!frame) return;
    frame->setPlaybackId(playbackId(context, frame->clipId()));
    VideoNode node(std::move(*frame), context.viewProjection);
    node.useFramesAheadAsFallback = !context.realtimePlayback;
    node.useThumbnailAsFallbackDuringEditing = true;
    const AnimationRenderContext* animation = context.animationRenderContext;
    node.requestedForFirstFrameOfSomeDrawing = animation && animation->localFrameOfAnyParentDrawingIsZero;
    queue.push(std::move(node));
}

Rect VideoLayer::videoRect(BoundsQueryContext& context) const {
    ResourceManager* resources = context.services ? context.services->resources : nullptr;
    if (!resources) return Rect::zero;
    const auto video = captureVideoClip(clip, *resources);
    if (!video.value()) return Rect::zero;
    const Resolution r = video->resolution();
    return Rect(0, 0, static_cast<float>(r.width), static_cast<float>(r.height));
}

Rect VideoLayer::calculateBounds(BoundsQueryContext& context) const { return videoRect(context); }

std::optional<Rect> VideoLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                            const std::optional<AffineTransform>& concatenatedWith) const {
    const Rect rect = videoRect(context);
    // The zero rectangle stands for a video that cannot be had, so it goes out untransformed; a
    // matrix that moves by (10, 5) would otherwise turn it into an empty box at (10, 5).
    if (!concatenatedWith || rect == Rect::zero) return rect;
    return rect.aabbAfterTransform(*concatenatedWith);
}

// Where the picture is drawn: the groups a video is in do not move it, and after its last frame
// it draws nothing.
bool VideoLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    const bool shown = context.renderData->withRenderData<VideoRD>(id(), [](VideoRD& d) { return d.frameHandle.has_value(); });
    // The handle is tested first, so no clip is captured for a frame without a picture.
    return shown && videoRect(context).contains(pointInWorldSpace);
}

void VideoLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("cl", json::encode(clip));
}

Status VideoLayer::decode(const json::Value& o) {
    if (!o.isObject()) return Error::invalid("VideoLayer: expected an object");
    auto version = json::field<int64_t>(o, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto c = json::field<VideoClipHandle>(o, "cl");
    if (!c) return c.error();
    // Set before the base record is read, so a failure there leaves the new clip in the layer.
    clip = *c;
    return BaseLayer::decode(o);
}

}  // namespace pemlark
