#pragma once
// A video the user brought into a project: a small stored record (this clip) beside the movie
// file, and the handle by which layers name it. The name and the dates are guarded by the
// clip's lock (main thread renames, streaming threads save).
#include "engine/core/NamedResource.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/media/AudioChunkHandle.hpp"
#include "engine/media/VideoClipHandle.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

namespace media {
class Asset;
}
class TextureHandle;
class VideoFrameHandle;

class VideoClip final : public NamedResource, public AudioChunkProvider {
public:
    static constexpr ResourceType TYPE = ResourceType::videoClip;
    static constexpr int64_t CURRENT_VERSION = 1;
    // The largest side of a clip's thumbnail.
    static constexpr int64_t THUMBNAIL_SIDE = 640;

    VideoClip(GUID id, std::string name, float fps, double duration, Resolution resolution);
    // fps and duration read from the movie: the first video track's nominal rate (30 without a
    // video track) and the asset's length. A resolution whose frames have no byte count
    // (frameByteCount) is refused.
    static Result<std::shared_ptr<VideoClip>> fromAsset(GUID id, std::string name, Resolution resolution,
                                                        const media::Asset& asset);
    // The bytes of one BGRA frame of the resolution; none for a negative side or an area whose
    // byte count overflows.
    [[nodiscard]] static std::optional<int64_t> frameByteCount(Resolution resolution);
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;

    void setId(GUID id) { mId = std::move(id); }
    [[nodiscard]] Resolution resolution() const { return mResolution; }
    [[nodiscard]] float fps() const { return mFps; }
    [[nodiscard]] VideoClipHandle handle() const { return VideoClipHandle(mId); }
    // The stored path the record was read from; none until the resource manager reports it.
    using NamedResource::loadedFromURL;

    // A frame (counted from 1) as seen by one playback.
    [[nodiscard]] VideoFrameHandle getHandle(int64_t frame, const GUID& playbackId) const;
    // The thumbnail texture: id "<clip id>-videothumb", the resolution fitted into 640 × 640
    // (at least 1 × 1), bgra8, not mipmapped.
    [[nodiscard]] TextureHandle getVideoThumbnailTextureHandle() const;
    // The upright size of a track: |w·a + h·b| × |w·c + h·d| in single precision, truncated.
    static Resolution getRealResolution(Resolution naturalResolution, const AffineTransform& preferredTransform);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

    // AudioChunkProvider: the movie beside the record, loadedFromURL with "mov" appended.
    [[nodiscard]] double duration() const override { return mDuration; }
    [[nodiscard]] std::optional<std::filesystem::path> getAudioDataURL() const override;

    // Keys "v", "lMD", "id", "na", "re", "fr", "du"; all required, others ignored.
    [[nodiscard]] json::Value toJson() const override;
    static Result<std::shared_ptr<VideoClip>> fromJson(const json::Value& value);

private:
    GUID mId;
    const Resolution mResolution;
    const float mFps;
    const double mDuration;
};

}  // namespace pemlark
