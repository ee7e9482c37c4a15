#pragma once
// The handle of a decoded picture of a video clip (resource type 13).
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"

#include <cstdint>

namespace pemlark {

// A frame of a clip for one playback. The id is "<clip id>-frame:<n>" whatever the playback, so
// every playback shares one frame resource; the playback only chooses the decoder. No stored form.
class VideoFrame;

class VideoFrameHandle final : public TypedResourceHandle<VideoFrame, ResourceType::videoFrame> {
public:
    VideoFrameHandle(GUID clipId, int64_t frame, Resolution resolution, GUID playbackId);

    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] const GUID& clipId() const { return mClipId; }
    [[nodiscard]] int64_t frame() const { return mFrame; }
    [[nodiscard]] Resolution resolution() const { return mResolution; }
    [[nodiscard]] const GUID& playbackId() const { return mPlaybackId; }
    void setPlaybackId(GUID id) { mPlaybackId = std::move(id); }

    static GUID frameId(const GUID& clipId, int64_t frame);

private:
    GUID mId;
    GUID mClipId;
    int64_t mFrame;
    Resolution mResolution;
    GUID mPlaybackId;
};

}  // namespace pemlark
