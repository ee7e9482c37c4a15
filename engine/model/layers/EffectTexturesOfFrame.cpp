/*
 * Hands kept effect textures back in their stored order through a cursor, until release queues
 * them for return and rewinds.
 */
#include "engine/model/layers/EffectTexturesOfFrame.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {

const EffectTexturesOfFrame::Kept* EffectTexturesOfFrame::take(const GUID& layer, const AffineTransform& layerToTarget) {
    // A mismatch leaves the cursor in place, so the next call tries the same entry again.
    if (next >= kept.size() || kept[next].layer != layer || kept[next].layerToTarget != layerToTarget) return nullptr;
    return &kept[next++];
}

void EffectTexturesOfFrame::release(RenderQueue& queue) {
    for (Kept& k : kept)
        if (k.texture) queue.push(ReleaseTempTargetNode(k.texture));
    kept.clear();
    next = 0;
}

}  // namespace pemlark
