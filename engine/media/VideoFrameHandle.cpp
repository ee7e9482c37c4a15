/*
 * Builds frame handles and their ids: clip "A" with frame 12 gives "A-frame:12".
 */
#include "engine/media/VideoFrameHandle.hpp"

#include <string>

namespace pemlark {

// mId is declared first and so is built while clipId is still whole; moving mClipId ahead of it
// would leave an emptied id to read.
VideoFrameHandle::VideoFrameHandle(GUID clipId, int64_t frame, Resolution resolution, GUID playbackId)
    : mId(frameId(clipId, frame)),
      mClipId(std::move(clipId)),
      mFrame(frame),
      mResolution(resolution),
      mPlaybackId(std::move(playbackId)) {}

GUID VideoFrameHandle::frameId(const GUID& clipId, int64_t frame) {
    return GUID(clipId.text() + "-frame:" + std::to_string(frame));
}

}  // namespace pemlark
