#pragma once
// One decoded picture of a video clip as a resource whose content is a GPU texture (its handle is
// VideoFrameHandle.hpp). The frame loader's task writes the texture, status, transform and
// texture cache on a streaming thread while renderers read them: all of them sit behind the
// frame's lock, and a reader that sees `loaded` sees the texture stored with it.
#include "engine/core/BasicResource.hpp"
#include "engine/core/StartOfDrawingRequest.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/media/VideoFrameHandle.hpp"
#include "platform/gpu/Forward.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace pemlark {

class Texture;

enum class VideoFrameTextureStatus : int64_t { unknown = 0, decoding = 1, loaded = 2, noBuffer = 3 };

[[nodiscard]] std::optional<VideoFrameTextureStatus> videoFrameTextureStatusFromRaw(int64_t raw);

class VideoFrame final : public BasicResource, public StartOfDrawingRequest {
public:
    static constexpr ResourceType TYPE = ResourceType::videoFrame;
    // Bits of flags().
    static constexpr uint8_t FLAG_IS_REQUESTED_FOR_START_OF_DRAWING = 1;
    // The playback id of the handle a frame reports of itself.
    static const GUID& dummyPlaybackId();

    // Status `decoding`, identity transform, no flags, whatever texture is given.
    VideoFrame(GUID id, GUID clipId, int64_t frame, Resolution resolution, std::shared_ptr<Texture> texture);
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    [[nodiscard]] const GUID& clipId() const { return mClipId; }
    [[nodiscard]] int64_t frame() const { return mFrame; }
    [[nodiscard]] Resolution resolution() const { return mResolution; }

    struct Picture {
        std::shared_ptr<Texture> texture;
        VideoFrameTextureStatus status = VideoFrameTextureStatus::decoding;
        AffineTransform transform;
    };
    // Texture, status and transform read together.
    [[nodiscard]] Picture picture() const;
    [[nodiscard]] std::shared_ptr<Texture> texture() const;
    [[nodiscard]] VideoFrameTextureStatus textureStatus() const;
    [[nodiscard]] AffineTransform transform() const;
    void setTextureStatus(VideoFrameTextureStatus status);
    void setTransform(const AffineTransform& transform);
    // Stores both at once.
    void setTexture(std::shared_ptr<Texture> texture, VideoFrameTextureStatus status);
    void setCvTextureCache(std::weak_ptr<gpu::TextureCache> cache);

    [[nodiscard]] uint8_t flags() const { return mFlags.load(std::memory_order_acquire); }
    void setFlags(uint8_t flags) { mFlags.store(flags, std::memory_order_release); }
    [[nodiscard]] bool isRequestedForStartOfDrawing() const override {
        return (flags() & FLAG_IS_REQUESTED_FOR_START_OF_DRAWING) != 0;
    }

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    // width × 4 × height.
    [[nodiscard]] int64_t sizeInBytes() const override;
    // The texture's handle while there is one.
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> getCapturedResources() const override;
    // The texture is gone: status `unknown`, so that a new request decodes the frame again.
    void didReleaseCapturedResources() override;
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mId;
    GUID mClipId;
    int64_t mFrame;
    Resolution mResolution;
    mutable std::mutex mMutex;
    std::shared_ptr<Texture> mTexture;                                     // guarded by mMutex
    VideoFrameTextureStatus mTextureStatus = VideoFrameTextureStatus::decoding;  // guarded by mMutex
    std::weak_ptr<gpu::TextureCache> mCvTextureCache;                      // guarded by mMutex
    AffineTransform mTransform;                                            // guarded by mMutex
    std::atomic<uint8_t> mFlags{0};
};

}  // namespace pemlark
