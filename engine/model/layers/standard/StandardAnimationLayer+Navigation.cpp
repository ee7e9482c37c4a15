// StandardAnimationLayer: the drawings before and after a frame, for moving the playhead.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

namespace pemlark {

std::shared_ptr<AnimationDrawing> StandardAnimationLayer::nextDrawing(int64_t after, const AnimationClip& clip) const {
    // The first match wins, so this relies on drawings being listed in frame order. With starts 1,
    // 5 and 9, after 5 gives the drawing at 9.
    for (const GUID& id : drawings)
        if (const auto drawing = clip.getDrawing(id); drawing && drawing->start > after) return drawing;
    return nullptr;
}

std::shared_ptr<AnimationDrawing> StandardAnimationLayer::previousDrawing(int64_t before,
                                                                          const AnimationClip& clip) const {
    // Finds the first drawing starting at or past `before` and returns its neighbour: with starts
    // 1, 5 and 9, before 6 stops at 9 and gives 5.
    for (size_t i = 0; i < drawings.size(); ++i) {
        const auto drawing = clip.getDrawing(drawings[i]);
        if (!drawing || drawing->start < before) continue;
        return i == 0 ? nullptr : clip.getDrawing(drawings[i - 1]);
    }
    return drawings.empty() ? nullptr : clip.getDrawing(drawings.back());
}

}  // namespace pemlark
