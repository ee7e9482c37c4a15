/*
 * Makes the two thumbnail keys usable in hashed containers by folding their fields, one after
 * another, into a running hash that starts from an id's hash.
 */
#include "engine/thumbnails/ThumbnailKeys.hpp"

#include "engine/core/ThumbnailHandles.hpp"

#include <bit>

namespace pemlark {
namespace {

// The bits of a number, one pattern for both zeros.
uint64_t bitsOf(double v) { return v == 0 ? 0 : std::bit_cast<uint64_t>(v); }
// Zero is singled out because 0.0f and -0.0f compare equal but differ in the sign bit; hashed by
// their raw bits, two equal requests could land in different buckets.
uint32_t bitsOf(float v) { return v == 0 ? 0 : std::bit_cast<uint32_t>(v); }

}  // namespace

size_t DrawingOrTimelineGroupThumbnailHandle::hash() const {
    size_t h = projectId.hash();
    thumbnailhash::mix(h, clipId.hash());
    thumbnailhash::mix(h, drawingOrGroupId.hash());
    thumbnailhash::mix(h, std::hash<int64_t>{}(localFrame));
    return h;
}

// Both handles are dereferenced unchecked, so a key without a clip must not reach a lookup.
bool AudioLayerSegmentThumbnailRequest::operator==(const AudioLayerSegmentThumbnailRequest& other) const {
    return clipHandle->id() == other.clipHandle->id() && fps == other.fps &&
           widthPerVisualFrame == other.widthPerVisualFrame && segment == other.segment;
}

size_t AudioLayerSegmentThumbnailRequest::hash() const {
    size_t h = clipHandle->id().hash();
    thumbnailhash::mix(h, std::hash<uint32_t>{}(bitsOf(fps)));
    thumbnailhash::mix(h, std::hash<uint64_t>{}(bitsOf(widthPerVisualFrame)));
    thumbnailhash::mix(h, std::hash<int64_t>{}(segment));
    return h;
}

}  // namespace pemlark
