#pragma once
// What the anti-aliasing steps of one exported frame share of its layers with effects.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace pemlark {

// The layers drawn through their effects in a frame whose anti-aliasing steps are all recorded
// into one queue. The first step draws each such layer into its own target as the mean of every
// step's jitter, passes that through the effects once and composites it unjittered; the later
// steps meet the same layers in the same order and push the kept composite again. The textures
// live until release(), which the frame records after its last step.
struct EffectTexturesOfFrame {
    struct Kept {
        GUID layer;
        AffineTransform layerToTarget;  // projection · unjittered view · layer to world
        std::shared_ptr<const CompositeNode> composite;  // none: the effects left nothing to draw
        std::shared_ptr<SizedFutureTextureHandle> texture;
    };
    std::vector<Kept> kept;
    size_t next = 0;  // the entry the current step meets next

    void beginStep() { next = 0; }
    // The entry the first step kept for this meeting of the layer; none where the steps diverge.
    const Kept* take(const GUID& layer, const AffineTransform& layerToTarget);
    // Records the release of every kept texture and forgets them.
    void release(RenderQueue& queue);
};

}  // namespace pemlark
