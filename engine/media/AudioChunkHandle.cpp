/*
 * Maps stored clip type numbers to parent clip types and splits a frame range into handles for
 * fixed-size chunks with repeatable ids.
 */
#include "engine/media/AudioChunkHandle.hpp"

#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

std::optional<AudioChunkParentClipType> audioChunkParentClipTypeFromRaw(int64_t raw) {
    if (raw == 9) return AudioChunkParentClipType::video;
    if (raw == 4) return AudioChunkParentClipType::audio;
    return std::nullopt;
}

// The same clip and index give the same id, so requests for overlapping ranges name the same
// chunk.
GUID AudioChunkHandle::chunkId(const GUID& clipId, int64_t index) {
    return GUID(clipId.text() + "-chunk:" + std::to_string(index));
}

std::vector<AudioChunkHandle> AudioChunkProvider::getChunkHandles(const AudioRangeDescriptor& descriptor) const {
    const int64_t n = AudioChunkHandle::FRAMES_PER_CHUNK;
    const int64_t first = descriptor.frameRange.lowerBound / n;
    const int64_t last = descriptor.frameRange.upperBound / n;
    precondition(first <= last, "getChunkHandles: a frame range whose last frame precedes its first");
    const std::optional<std::filesystem::path> url = getAudioDataURL();
    std::vector<AudioChunkHandle> handles;
    handles.reserve(static_cast<size_t>(last - first + 1));
    for (int64_t i = first; i <= last; ++i) {
        AudioRangeDescriptor chunk = descriptor;
        // Chunks are aligned to multiples of n, not to the request. With n = 441,000, frames
        // 500,000 to 900,000 give chunks 1 and 2, covering 441,000 to 1,322,999.
        chunk.frameRange = {i * n, i * n + n - 1};
        handles.emplace_back(std::move(chunk), AudioChunkHandle::chunkId(descriptor.clipId, i), url);
    }
    return handles;
}

}  // namespace pemlark
