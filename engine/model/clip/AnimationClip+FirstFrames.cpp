// The queries over the clip's layers and drawings that the drawing commands and merging share:
// first content frames, the drawing before a frame and whether a layer merges as vector geometry.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The kinds without a start of their own count from frame 1. Kinds not listed have no first frame,
// which callers must tell apart from frame 1.
std::optional<int64_t> firstFrameOfKind(AnimationClip& clip, const BaseLayer& layer) {
    switch (layer.type()) {
        case LayerType::camera:
        case LayerType::transform:
        case LayerType::background:
        case LayerType::video:
            return 1;
        case LayerType::group: {
            const auto& group = static_cast<const GroupLayer&>(layer);
            // A start frame set on the group wins over its children and is raised to at least 1,
            // so -3 gives 1. Otherwise the earliest child counts: children at 5, none and 3 give
            // 3, and a group whose children all have none has none itself.
            if (group.startFrame) return std::max<int64_t>(*group.startFrame, 1);
            std::optional<int64_t> first;
            for (const GUID& id : group.children) {
                const auto child = clip.layers[id];
                if (!child || child.get() == &layer) continue;
                // Asks through getFirstFrame rather than calling itself, so that nested groups use
                // the cache and its guard against cycles.
                if (const auto frame = clip.getFirstFrame(*child)) first = first ? std::min(*first, *frame) : *frame;
            }
            return first;
        }
        case LayerType::standard: {
            const auto& timeline = static_cast<const StandardAnimationLayer&>(layer);
            // Looks at the first listed drawing only, which relies on the list being ordered by
            // start. If that id has no drawing the answer is none, even when later ids have one.
            if (timeline.drawings.empty()) return std::nullopt;
            const auto drawing = clip.getDrawing(timeline.drawings.front());
            return drawing ? std::optional<int64_t>(drawing->start) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

bool blendsAsVector(BlendMode mode) { return mode == BlendMode::normal || mode == BlendMode::passthrough; }

}  // namespace

// A cached none is an answer too: the lookup tests for the entry, not for a frame, so layers
// without content are not walked again.
std::optional<int64_t> AnimationClip::getFirstFrame(const BaseLayer& layer) {
    if (cachedData)
        if (const auto it = cachedData->firstFramesPerLayer.find(layer.id()); it != cachedData->firstFramesPerLayer.end())
            return it->second;
    // A group's children are asked first; a group among its own descendants (damaged data) finds
    // its own entry, none, and ends.
    createCachedDataIfNecessary();
    cachedData->firstFramesPerLayer.emplace(layer.id(), std::nullopt);
    const std::optional<int64_t> frame = firstFrameOfKind(*this, layer);
    // The walk above ran other queries on the clip, so the cache is ensured again before it is
    // written, and the entry is looked up anew by id.
    createCachedDataIfNecessary();
    cachedData->firstFramesPerLayer[layer.id()] = frame;
    return frame;
}

// A binary search, so the drawings must be ordered by start. With starts 1, 5, 9 and
// startingBefore 9 it tries 5, keeps it, then rejects 9 and returns the drawing at 5. The
// comparison is strict: startingBefore 1 gives null.
std::shared_ptr<AnimationDrawing> StandardAnimationLayer::findLastDrawing(int64_t startingBefore,
                                                                          const AnimationClip& clip) const {
    if (drawings.empty()) return nullptr;
    int64_t lower = 0;
    // Signed, because upper becomes -1 when the first drawing already starts too late; an unsigned
    // index would wrap and the loop would not end.
    int64_t upper = int64_t(drawings.size()) - 1;
    std::optional<int64_t> best;
    while (lower <= upper) {
        const int64_t middle = lower + (upper - lower) / 2;
        const auto drawing = clip.getDrawing(drawings[size_t(middle)]);
        // An id without a drawing gives no direction to search in, so the best match so far is
        // returned, or null.
        if (!drawing) break;
        if (drawing->start < startingBefore) {
            best = std::max(best.value_or(middle), middle);
            lower = middle + 1;
        } else {
            upper = middle - 1;
        }
    }
    return best ? clip.getDrawing(drawings[size_t(*best)]) : nullptr;
}

// Of the keyframes, only the "op" channel rules merging out; position or other keys do not.
// Opacity must be exactly 1, and effects count only when the list has entries.
bool VectorLayer::isMergeableAsVector() const {
    return opacity == 1 && !(keyframes && keyframes->get(KeyframeChannel::channel("op"))) &&
           blendsAsVector(blendMode) && (!effects || effects->empty()) && !maskingData.clipping;
}

// Stricter than the vector layer: a non-empty keyframe on any channel rules it out, as do corner
// radii and a trimmed path. A start trim of 0 with an end trim of 0.5 is not mergeable.
bool PathLayer::isMergeableAsVector() const {
    return opacity == 1 && (!keyframes || !keyframes->hasNonEmptyKeyframes()) && blendsAsVector(blendMode) &&
           (!effects || effects->empty()) && !path.hasAnyCornerRadius() && !maskingData.clipping && startTrim == 0 &&
           endTrim == 1;
}

}  // namespace pemlark
