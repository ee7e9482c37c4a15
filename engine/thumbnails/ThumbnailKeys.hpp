#pragma once
// The keys by which screens ask the thumbnail manager for drawing and audio-segment thumbnails.
// They name what is shown, not the resource: several drawing keys can share one image (keys past
// the last keyframe map to one frame), and audio requests that differ only in frame rate or zoom
// share one resource, whose image records what it was drawn for. Values.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pemlark {

struct DrawingOrTimelineGroupThumbnailHandle {
    GUID projectId;
    GUID clipId;
    GUID drawingOrGroupId;
    int64_t localFrame = 0;

    bool operator==(const DrawingOrTimelineGroupThumbnailHandle&) const = default;
    [[nodiscard]] size_t hash() const;
};

struct AudioLayerSegmentThumbnailRequest {
    ResourceHandlePtr clipHandle;  // an audio or video clip; never null
    int64_t segment = 0;
    float fps = 0;
    double widthPerVisualFrame = 0;

    // The clip handles' ids, then fps and widthPerVisualFrame as numbers (0 equals −0, a NaN
    // equals nothing), then the segment.
    bool operator==(const AudioLayerSegmentThumbnailRequest& other) const;
    // The clip id's hash, the bits of fps and of widthPerVisualFrame (0 for either zero), the
    // segment: equal requests hash alike.
    [[nodiscard]] size_t hash() const;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::DrawingOrTimelineGroupThumbnailHandle> {
    size_t operator()(const pemlark::DrawingOrTimelineGroupThumbnailHandle& h) const { return h.hash(); }
};
template <>
struct std::hash<pemlark::AudioLayerSegmentThumbnailRequest> {
    size_t operator()(const pemlark::AudioLayerSegmentThumbnailRequest& r) const { return r.hash(); }
};
