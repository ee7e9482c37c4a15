/*
 * Keeps one decoded picture and the state that goes with it. The loading task fills in the
 * transform, then the texture with its status; readers take copies under the same lock, so none
 * sees a half-written value. When the manager releases the captured texture, the frame drops back
 * to `unknown` and can be filled again as the same object.
 */
#include "engine/media/VideoFrame.hpp"

#include "engine/gpu/Texture.hpp"
#include "platform/foundation/Fatal.hpp"

#include <limits>
#include <string>

namespace pemlark {

std::optional<VideoFrameTextureStatus> videoFrameTextureStatusFromRaw(int64_t raw) {
    // The bounds are the first and last enumerators, so a new status has to raise the upper one; 4
    // gives none today.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<VideoFrameTextureStatus>(raw);
}

const GUID& VideoFrame::dummyPlaybackId() {
    static const GUID id("VideoFrame::dummyPlaybackId");
    return id;
}

VideoFrame::VideoFrame(GUID id, GUID clipId, int64_t frame, Resolution resolution, std::shared_ptr<Texture> texture)
    : BasicResource(ResourceReleasePolicy::cache, Persistence::never),
      mId(std::move(id)),
      mClipId(std::move(clipId)),
      mFrame(frame),
      mResolution(resolution),
      mTexture(std::move(texture)) {}

VideoFrame::Picture VideoFrame::picture() const {
    // One lock covers all three reads; calling the single getters in turn could pair an old status
    // with a new texture.
    std::lock_guard lock(mMutex);
    return {mTexture, mTextureStatus, mTransform};
}

std::shared_ptr<Texture> VideoFrame::texture() const {
    std::lock_guard lock(mMutex);
    return mTexture;
}

VideoFrameTextureStatus VideoFrame::textureStatus() const {
    std::lock_guard lock(mMutex);
    return mTextureStatus;
}

AffineTransform VideoFrame::transform() const {
    std::lock_guard lock(mMutex);
    return mTransform;
}

void VideoFrame::setTextureStatus(VideoFrameTextureStatus status) {
    std::lock_guard lock(mMutex);
    mTextureStatus = status;
}

void VideoFrame::setTransform(const AffineTransform& transform) {
    std::lock_guard lock(mMutex);
    mTransform = transform;
}

void VideoFrame::setTexture(std::shared_ptr<Texture> texture, VideoFrameTextureStatus status) {
    std::lock_guard lock(mMutex);
    mTexture = std::move(texture);
    mTextureStatus = status;
}

void VideoFrame::setCvTextureCache(std::weak_ptr<gpu::TextureCache> cache) {
    std::lock_guard lock(mMutex);
    mCvTextureCache = std::move(cache);
}

int64_t VideoFrame::sizeInBytes() const {
    const int64_t w = mResolution.width, h = mResolution.height;
    precondition(w >= 0 && h >= 0, "VideoFrame: negative resolution");
    // Dividing the limit keeps the test itself from overflowing, and the zero width is caught
    // before the division. 1920 × 1080 gives 8,294,400 bytes.
    precondition(w == 0 || h <= std::numeric_limits<int64_t>::max() / 4 / w, "VideoFrame: size overflows");
    return w * 4 * h;
}

std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> VideoFrame::getCapturedResources() const {
    std::lock_guard lock(mMutex);
    if (!mTexture) return std::nullopt;
    std::vector<std::shared_ptr<const ResourceHandle>> handles;
    handles.push_back(
        std::make_shared<TextureHandle>(mTexture->id(), mTexture->descriptor().size, mTexture->descriptor().pixelFormat));
    return handles;
}

void VideoFrame::didReleaseCapturedResources() {
    std::lock_guard lock(mMutex);
    // The texture has to go as well as the status: a decoding run gives up at once on a frame that
    // still holds one.
    mTexture.reset();
    mTextureStatus = VideoFrameTextureStatus::unknown;
    // The video texture cache wraps frames in place and keeps none back, so there is nothing to
    // flush: the decoded picture goes with the texture.
    mCvTextureCache.reset();
}

std::shared_ptr<const ResourceHandle> VideoFrame::getHandle() const {
    // The playback id takes no part in the frame's id, so this handle still names the same
    // resource.
    return std::make_shared<VideoFrameHandle>(mClipId, mFrame, mResolution, dummyPlaybackId());
}

}  // namespace pemlark
