#pragma once
// The kinds of resources the manager files and the policy it follows at a resource's last
// release: what every handle, table and stored form names.
#include <cstdint>
#include <optional>

namespace pemlark {

// Resource types. The raw values are fixed: stored forms and the manager's per-type tables use
// them; 2, 3, 11 and 16 are unassigned.
enum class ResourceType : uint8_t {
    any = 0,  // stands for every type
    texture = 1,
    audioClip = 4,
    colorPalette = 5,
    brushCollection = 6,
    brush = 7,
    brushThumbnail = 8,
    videoClip = 9,
    font = 10,
    audioChunk = 12,
    videoFrame = 13,
    audioLayerSegmentThumbnail = 14,
    clipThumbnail = 15,
    layerThumbnail = 17,
    brushTextureThumbnail = 18,
    drawingThumbnailImage = 19,
    vectorHeap = 20,
    bufferHeap = 21,
};

// Entries of every per-type table of the manager: types lie in 0 to 99.
inline constexpr int64_t RESOURCE_TYPE_TABLE_SIZE = 100;

// What the manager does when the last capture of a resource is released.
enum class ResourceReleasePolicy : uint8_t {
    unload = 0,            // unload now, writing it first when it changed
    cache = 1,             // keep it in the cache until memory is needed
    destroyImmediate = 2,  // drop it now: no write, no loader call, no task
};

inline std::optional<ResourceReleasePolicy> resourceReleasePolicyFromRaw(uint8_t raw) {
    if (raw > 2)
        return std::nullopt;
    return ResourceReleasePolicy(raw);
}

}  // namespace pemlark
