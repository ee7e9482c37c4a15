#pragma once
// The loader of video frames (type 13): hands out a frame without a picture and a task that, on
// a streaming thread, takes the playback's decoder from the pool, seeks it to the frame's time,
// copies the picture out and wraps it in a video texture. While the program plays back it never
// waits for a busy decoder and polls for a picture for at most 100 ms.
#include "engine/core/ResourceLoader.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/media/VideoFrameHandle.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class TextureLoader;
class VideoClipLoader;
class VideoFrame;

class VideoFrameLoader final : public TypedResourceLoader<VideoFrameHandle>,
                               public std::enable_shared_from_this<VideoFrameLoader> {
public:
    // Waits of the decoding task, in milliseconds.
    static constexpr int64_t PICTURE_WAIT_PLAYBACK_MS = 100;
    static constexpr int64_t PICTURE_WAIT_MS = 500;
    static constexpr int64_t DECODER_WAIT_AT_LIMIT_MS = 100;
    static constexpr int64_t DECODER_WAIT_BUSY_MS = 60;
    static constexpr int64_t POLL_STEP_MS = 20;
    static constexpr int64_t READY_WAIT_MS = 5000;

    VideoFrameLoader(std::shared_ptr<TextureLoader> textureLoader, std::shared_ptr<VideoClipLoader> videoClipLoader);

    // True while the program plays back; set by the playback controller.
    [[nodiscard]] Atomic<bool>& duringPlayback() { return mDuringPlayback; }
    [[nodiscard]] const std::shared_ptr<VideoClipLoader>& videoClipLoader() const { return mVideoClipLoader; }

    // Frame n (from 1) of a clip at fps as a media time: (n − 1) / fps seconds. An fps below 1
    // gets a finer scale; 0 fps gives an invalid time (timescale 0).
    static media::MediaTime frameTime(int64_t frame, float fps);
    // Runs on the streaming thread as each frame starts decoding, so a test can hold decoding
    // back; none (the default) decodes at once. Set it while no frame decodes.
    static void setBeforeDecodingHook(std::function<void()> hook);

    // ResourceLoader
    // 200 MB up to a total of 400,000,001 bytes, else half the total, at most 1 GB.
    [[nodiscard]] std::optional<int64_t> getSuggestedMemoryLimit(int64_t totalLimit) const override;
    // width × 4 × height of the frame handle.
    [[nodiscard]] int64_t getRequiredMemory(const VideoFrameHandle& handle) const override;
    // The frame's clip, captured while the frame decodes.
    [[nodiscard]] ResourceHandlePtr getDependentResource(const VideoFrameHandle& handle) const override;
    std::optional<PartialResource> createPartial(const std::shared_ptr<const VideoFrameHandle>& handle,
                                                 std::optional<int64_t> reusedMemory) override;
    std::shared_ptr<ResourceLoadingTask> createReloadingTask(const std::shared_ptr<const VideoFrameHandle>& handle,
                                                             const std::shared_ptr<Resource>& resource) override;

private:
    std::shared_ptr<ResourceLoadingTask> makeTask(const std::shared_ptr<const VideoFrameHandle>& handle,
                                                  std::shared_ptr<VideoFrame> frame);

    Atomic<bool> mDuringPlayback{false};
    std::shared_ptr<TextureLoader> mTextureLoader;
    std::shared_ptr<VideoClipLoader> mVideoClipLoader;
};

}  // namespace pemlark
