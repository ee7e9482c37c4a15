/*
 * Turns a frame request into a texture. The loader makes a frame without a picture and a task; the
 * task's run borrows a decoder from the clip loader, seeks it to the frame's time, polls for the
 * picture and publishes it as a texture captured in the resource manager. Waits are bounded, and
 * cancellation is checked after each sleep. The manager's lock is held just around its own calls,
 * not while decoding.
 */
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/foundation/Logger.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/ResourceStreamingTask.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrame.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/TextureCache.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/VideoPlayerItem.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace pemlark {

namespace {

Atomic<std::function<void()>>& beforeDecodingHook() {
    // Built on first use and shared by all decoding runs; an empty function means no hook.
    static Atomic<std::function<void()>> hook;
    return hook;
}

// On the dispatch clock, so tests step the waits by hand.
void sleepMs(int64_t ms) { dispatch::sleepFor(std::chrono::milliseconds(ms)); }

bool isCancelled(const ResourceLoadingTask::Context& context) { return context.isCancelled->value(); }

// The bounding box's minimum corner of (0, 0, w, h) under a transform in the drawing layer's
// column layout.
graphics::Point minimumCorner(const graphics::AffineTransform& t, double w, double h) {
    const graphics::Point corners[] = {t.apply({0, 0}), t.apply({w, 0}), t.apply({0, h}), t.apply({w, h})};
    // Starts from a real corner, not from zero, so that a box lying wholly in the positive
    // quadrant also reports its true minimum. A quarter turn sending (x, y) to (-y, x) maps 1920 ×
    // 1080 to x from -1080 to 0, which gives (-1080, 0).
    graphics::Point m = corners[0];
    for (const graphics::Point& p : corners) {
        m.x = std::min(m.x, p.x);
        m.y = std::min(m.y, p.y);
    }
    return m;
}

// One decoding run of a frame task; every path that acquired a decoder returns it once.
class FrameDecoding {
public:
    FrameDecoding(const ResourceLoadingTask::Context& context, std::weak_ptr<VideoFrameLoader> loader,
                  std::shared_ptr<TextureLoader> textureLoader, const VideoFrameHandle& handle, VideoFrame& frame)
        : mContext(context), mLoader(std::move(loader)), mTextureLoader(std::move(textureLoader)), mHandle(handle),
          mFrame(frame) {}

    // Completes the task once: decode() has already done so when it gives true, and every other
    // outcome is completed here, after the decoder is back in the pool.
    void run() {
        const Result<bool> decoded = decode();
        if (!decoded) Logger::shared().error(decoded.error().message);
        if (!decoded || !*decoded) {
            returnDecoder();
            ResourceManager::completeLoadingTask(mContext, false, true);
        }
    }

private:
    void returnDecoder() {
        // Clearing mDecoder below makes a second call do nothing. A set mDecoder implies a set
        // mClipLoader, since decode() assigns the clip loader first.
        if (!mDecoder) return;
        mClipLoader->returnPlaybackItem(mDecoder, mHandle.playbackId(), mHandle.clipId());
        mDecoder.reset();
    }

    void succeed() {
        returnDecoder();
        ResourceManager::completeLoadingTask(mContext, true, true);
    }

    // True when the task was completed with success; false when it fails for no reason to tell (a
    // cancel, a frame or clip gone, no decoder in time); the reason of any other failure.
    Result<bool> decode() {
        std::shared_ptr<VideoFrameLoader> loader = mLoader.lock();
        if (!loader || isCancelled(mContext)) return false;
        if (const std::function<void()> hook = beforeDecodingHook().value()) hook();
        {
            const Picture picture = mFrame.picture();
            // A frame that has its texture, or is known to have no picture, takes no decoder.
            if (picture.texture || picture.status == VideoFrameTextureStatus::noBuffer) return false;
        }
        const std::shared_ptr<ResourceManager> manager = mContext.resourceManager.lock();
        if (!manager) return false;
        std::shared_ptr<VideoClip> clip;
        {
            // The lock ends with this block, before any slow work. The shared pointer keeps the
            // clip object alive after the capture is given back.
            const ResourceManager::StreamingLock lock(*manager);
            // The manager captured the clip for this task; a second capture is given back at once.
            const VideoClipHandle clipHandle(mHandle.clipId());
            clip = manager->getAndCaptureLoadedResourceAssumingResourceMapLock(lock, clipHandle);
            if (clip) (void)manager->releaseAssumingResourceMapLock(lock, mHandle.clipId());
        }
        if (!clip) return false;
        // Whatever the getter is called, this path is the movie that the decoder opens.
        const std::optional<std::filesystem::path> url = clip->getAudioDataURL();
        if (!url) return false;
        mClipLoader = loader->videoClipLoader();
        // The strong reference is dropped so that a long wait does not keep the frame loader
        // alive; later locks of mLoader just ask whether it still exists.
        loader.reset();
        if (!mLoader.lock()) return false;

        auto [decoder, stoppedByLimit] =
            mClipLoader->acquirePlaybackItem(mHandle.playbackId(), mHandle.clipId(), *url, clip->resolution());
        const std::shared_ptr<VideoFrameLoader> now = mLoader.lock();
        const bool playing = now && now->duringPlayback().value();
        int64_t budget = playing ? VideoFrameLoader::PICTURE_WAIT_PLAYBACK_MS : VideoFrameLoader::PICTURE_WAIT_MS;
        if (!decoder) {
            // During playback a late picture is of no use to wait for, so the run ends without
            // polling for a decoder.
            if (playing) return false;
            const int64_t wait = stoppedByLimit ? VideoFrameLoader::DECODER_WAIT_AT_LIMIT_MS
                                                : VideoFrameLoader::DECODER_WAIT_BUSY_MS;
            // The first refusal fixes the length of the wait; the flag of later attempts is
            // ignored. The bound is inclusive, so a wait of 100 with a step of 10 would make up to
            // 11 attempts.
            for (int64_t t = 0; t <= wait && !decoder; t += VideoFrameLoader::POLL_STEP_MS) {
                sleepMs(VideoFrameLoader::POLL_STEP_MS);
                if (!mLoader.lock() || isCancelled(mContext)) return false;
                decoder = mClipLoader->acquirePlaybackItem(mHandle.playbackId(), mHandle.clipId(), *url,
                                                           clip->resolution())
                              .first;
            }
            if (!decoder) return false;
            budget = VideoFrameLoader::PICTURE_WAIT_MS;
        }
        // From here run() gives the decoder back on every exit. The early returns above happen
        // while none is held.
        mDecoder = decoder;

        const media::MediaTime time = VideoFrameLoader::frameTime(mHandle.frame(), clip->fps());
        media::VideoPlayerItem& item = *mDecoder->playerItem;
        const std::vector<media::AssetTrack> tracks = item.asset()->tracks(media::MediaType::video);
        if (tracks.empty() || !tracks.front().timeRange.contains(time)) {
            // A time outside the track is a lasting answer, not a failure: the task succeeds
            // without a texture, and the status keeps later runs from trying again.
            mFrame.setTextureStatus(VideoFrameTextureStatus::noBuffer);
            succeed();
            return true;
        }
        const media::AssetTrack& track = tracks.front();
        const graphics::AffineTransform& t = track.preferredTransform;
        // Subtracting this corner from the translation below puts the turned picture's box at the
        // origin: a corner of (-1080, 0) adds 1080 to tx.
        const graphics::Point corner = minimumCorner(t, track.naturalSize.width, track.naturalSize.height);
        // The track's transform in the engine's row-major layout, moved to the positive quadrant.
        mFrame.setTransform(AffineTransform(static_cast<float>(t.a), static_cast<float>(t.c), static_cast<float>(t.b),
                                            static_cast<float>(t.d), static_cast<float>(t.tx - corner.x),
                                            static_cast<float>(t.ty - corner.y)));
        // A frame being reloaded stands at `unknown` since its texture was released.
        mFrame.setTextureStatus(VideoFrameTextureStatus::decoding);

        if (item.status() != media::VideoPlayerItem::Status::readyToPlay) {
            for (int64_t waited = 0; waited <= VideoFrameLoader::READY_WAIT_MS; waited += 100) {
                // A failed item never becomes ready: no need to wait it out.
                const auto status = item.status();
                if (status != media::VideoPlayerItem::Status::unknown) break;
                sleepMs(100);
                if (isCancelled(mContext)) return false;
            }
            if (isCancelled(mContext)) return false;
            // Read again because the loop also ends when the time runs out with the status still
            // unknown.
            if (item.status() != media::VideoPlayerItem::Status::readyToPlay) {
                const std::optional<Error> error = item.error();
                return Error(error ? error->code : ErrorCode::general,
                             error ? "Player item not ready to play: " + error->message : "Player item not ready to play");
            }
        }
        // Attached before the seek and the polling that read from it, and kept with the decoder,
        // so later frames reuse it.
        if (!mDecoder->videoOutput) mDecoder->videoOutput = item.addVideoOutput();
        // A rate of 0 gives a timescale of 0, which is no time to seek to.
        if (time.timescale < 1 || !time.isValid()) return false;

        if (item.seek(time)) {
            mDecoder->seekedTime = time;
        } else {
            // The decoder's position is unknown now: no picture of another frame may be taken for
            // this one.
            mDecoder->seekedTime.reset();
            return Error::cancelled("Cancelled seek to " + time.description());
        }
        if (isCancelled(mContext)) return false;

        std::shared_ptr<gpu::ImageBuffer> picture;
        for (int64_t waited = 0; waited <= budget && !picture; waited += VideoFrameLoader::POLL_STEP_MS) {
            // Just a decoder standing exactly at this frame's time may supply the picture. The
            // output can have none yet right after a seek, hence the polling.
            if (mDecoder->seekedTime && mDecoder->seekedTime->compare(time) == 0)
                picture = mDecoder->videoOutput->copyPixelBuffer(*mDecoder->seekedTime);
            if (picture) break;
            sleepMs(VideoFrameLoader::POLL_STEP_MS);
            if (isCancelled(mContext)) return false;
        }
        if (!picture) return false;

        TextureDescriptor descriptor;
        // The size comes from the decoded buffer, not from the handle's resolution. The descriptor
        // carries the buffer itself, so the texture needs no copy of the pixels.
        descriptor.size = Int2(picture->width(), picture->height());
        descriptor.pixelFormat = TexturePixelFormat::bgra8;
        descriptor.storageMode = TextureStorageMode::video;
        descriptor.cvImageBuffer = picture;
        descriptor.isDrawable = false;
        descriptor.mipmapLevels = 1;
        descriptor.samples = 1;
        const std::shared_ptr<Texture> texture = mTextureLoader->createVideoTexture(descriptor);
        if (!texture) {
            // Back to `unknown`, since no texture came of this picture.
            mFrame.setTexture(nullptr, VideoFrameTextureStatus::unknown);
            return false;
        }
        {
            // The texture is registered and captured before the frame shows it, so a reader never
            // gets one that the manager does not know. The frame reports this capture through
            // getCapturedResources().
            const ResourceManager::StreamingLock lock(*manager);
            manager->insertAndCaptureAssumingLock(lock, texture);
        }
        // Published together with the status unless the task was cancelled meanwhile.
        const bool cancelled = mContext.isCancelled->update([&](bool& c) {
            if (!c) mFrame.setTexture(texture, VideoFrameTextureStatus::loaded);
            return c;
        });
        if (cancelled) {
            const ResourceManager::StreamingLock lock(*manager);
            (void)manager->releaseAssumingResourceMapLock(lock, texture->id());
            return false;
        }
        succeed();
        return true;
    }

    using Picture = VideoFrame::Picture;

    // This and the other references are borrowed for one run; the task's closure owns the handle
    // and the frame.
    const ResourceLoadingTask::Context& mContext;
    std::weak_ptr<VideoFrameLoader> mLoader;
    std::shared_ptr<TextureLoader> mTextureLoader;
    const VideoFrameHandle& mHandle;
    VideoFrame& mFrame;
    std::shared_ptr<VideoClipLoader> mClipLoader;
    // Null while no decoder is held, which is what returnDecoder() tests.
    std::shared_ptr<VideoClipLoader::PlaybackItem> mDecoder;
};

}  // namespace

VideoFrameLoader::VideoFrameLoader(std::shared_ptr<TextureLoader> textureLoader,
                                   std::shared_ptr<VideoClipLoader> videoClipLoader)
    : TypedResourceLoader("VideoFrameLoader: the handle is not a VideoFrameHandle"),
      mTextureLoader(std::move(textureLoader)),
      mVideoClipLoader(std::move(videoClipLoader)) {}

media::MediaTime VideoFrameLoader::frameTime(int64_t frame, float fps) {
    // Rates below 1 get a larger multiplier so that the whole-number timescale keeps its
    // precision: 0.5 gives 200 and a timescale of 100. The floor of 0.0001 avoids a division by
    // zero.
    const int64_t multiplier = fps < 1 ? static_cast<int64_t>(100.0f / std::max(fps, 0.0001f)) : 1000;
    // The product in single precision, as the rate is stored: 29.97 × 1000 gives 29,970.
    const float scale = fps * static_cast<float>(multiplier);
    // Checked before the cast, because converting a float outside the int32 range is undefined.
    precondition(std::isfinite(scale) && scale > -2147483648.0f && scale < 2147483648.0f,
                 "VideoFrameLoader: frame rate outside the timescale range");
    const int32_t timescale = static_cast<int32_t>(scale);
    // The smallest value is ruled out first, as frame - 1 would itself overflow there; the divided
    // limits then bound the product.
    precondition(frame > std::numeric_limits<int64_t>::min() &&
                     frame - 1 >= std::numeric_limits<int64_t>::min() / multiplier &&
                     frame - 1 <= std::numeric_limits<int64_t>::max() / multiplier,
                 "VideoFrameLoader: frame number overflows its time");
    // Frames count from 1, so frame 1 is at zero. At 30 fps frame 31 is 30,000 / 30,000, one
    // second; at 0.5 fps frame 3 is 400 / 100, four seconds.
    return media::MediaTime::make((frame - 1) * multiplier, timescale);
}

void VideoFrameLoader::setBeforeDecodingHook(std::function<void()> hook) { beforeDecodingHook().set(std::move(hook)); }

std::optional<int64_t> VideoFrameLoader::getSuggestedMemoryLimit(int64_t totalLimit) const {
    // Half of the total, held between 200 and 1,000 million bytes: 1,000 million gives 500
    // million, and 3,000 million gives 1,000 million.
    if (totalLimit <= 400'000'001) return 200'000'000;
    return std::min<int64_t>(totalLimit / 2, 1'000'000'000);
}

int64_t VideoFrameLoader::getRequiredMemory(const VideoFrameHandle& handle) const {
    // Clips refuse sizes without a byte count when they are read or made.
    const std::optional<int64_t> bytes = VideoClip::frameByteCount(handle.resolution());
    precondition(bytes.has_value(), "VideoFrameLoader: frame size overflows");
    return *bytes;
}

ResourceHandlePtr VideoFrameLoader::getDependentResource(const VideoFrameHandle& handle) const {
    // decode() looks just for an already loaded clip and fails without one, so the clip has to be
    // named here.
    return std::make_shared<VideoClipHandle>(handle.clipId());
}

std::optional<PartialResource> VideoFrameLoader::createPartial(const std::shared_ptr<const VideoFrameHandle>& handle,
                                                               std::optional<int64_t> reusedMemory) {
    (void)reusedMemory;
    const VideoFrameHandle& h = *handle;
    // The same frame object goes to the caller and to the task, which fills it in later. Reused
    // memory has no part in this, as the pixels arrive in the decoder's own buffer.
    auto frame = std::make_shared<VideoFrame>(h.id(), h.clipId(), h.frame(), h.resolution(), nullptr);
    return PartialResource{frame, makeTask(handle, frame)};
}

std::shared_ptr<ResourceLoadingTask> VideoFrameLoader::createReloadingTask(const std::shared_ptr<const VideoFrameHandle>& handle,
                                                                           const std::shared_ptr<Resource>& resource) {
    // Decodes into the existing frame, so those who hold it see the new picture without asking for
    // another object.
    auto frame = std::dynamic_pointer_cast<VideoFrame>(resource);
    if (!frame) fatalError("VideoFrameLoader::createReloadingTask: the resource is not a VideoFrame");
    return makeTask(handle, std::move(frame));
}

std::shared_ptr<ResourceLoadingTask> VideoFrameLoader::makeTask(const std::shared_ptr<const VideoFrameHandle>& handle,
                                                                std::shared_ptr<VideoFrame> frame) {
    const std::shared_ptr<ResourceManager> manager = resourceManager();
    if (!manager) fatalError("VideoFrameLoader: a loading task needs the resource manager");
    return std::make_shared<ResourceLoadingTask>(
        true, handle, manager,
        [weak = weak_from_this(), textureLoader = mTextureLoader, handle,
         frame = std::move(frame)](const ResourceLoadingTask::Context& context) {
            FrameDecoding(context, weak, textureLoader, *handle, *frame).run();
        });
}

}  // namespace pemlark
