/*
 * Decides whether a frame can reuse pixels kept from an earlier one and queues the copies that do
 * it. The target is read from the queue first, and its description goes into the key that
 * restorable compares; on a yes restore queues the copy back, otherwise the layers are drawn and
 * keep queues a copy of the result. Key, valid rectangle and change count are updated while
 * recording, and the copying is left to the queued nodes.
 */
#include "engine/editor/LayersBelowCache.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {

namespace {

// Shared edges count as inside, so a rectangle holds itself.
bool holds(const IntRect& outer, const IntRect& inner) {
    return inner.x() >= outer.x() && inner.y() >= outer.y() && inner.x() + inner.width() <= outer.x() + outer.width() &&
           inner.y() + inner.height() <= outer.y() + outer.height();
}

std::array<float, 4> components(const RGBAColor& c) { return {c.rgb.r(), c.rgb.g(), c.rgb.b(), c.a}; }

}  // namespace

std::optional<LayersBelowCache::Target> LayersBelowCache::targetOf(const RenderQueue& queue) {
    std::vector<Target::Background> background;
    std::optional<TextureHandle> texture;
    std::optional<IntRect> scissor;
    bool switched = false;
    // Walks back from the newest node to the start of the open segment. Background entries are
    // therefore inserted at the front, which leaves them in drawing order for the key's
    // comparison.
    for (size_t i = queue.nodes.size(); i-- > 0;) {
        const AnyRenderNode& node = queue.nodes[i];
        switch (node.type()) {
        case RenderNodeType::clear:
            background.insert(background.begin(), {RenderNodeType::clear, {}});
            continue;
        case RenderNodeType::clearColor:
            background.insert(background.begin(),
                              {RenderNodeType::clearColor, components(node.as<ClearColorNode>().color)});
            continue;
        case RenderNodeType::grid:
            background.insert(background.begin(), {RenderNodeType::grid, components(node.as<GridNode>().backgroundColor)});
            continue;
        case RenderNodeType::setRenderTarget: {
            if (switched) continue;  // an earlier switch: the later one is in force
            const auto& set = node.as<SetRenderTargetNode>();
            texture = set.target->texture ? set.target->texture->resolvedHandle() : std::nullopt;
            if (!texture || set.target->resolveTexture) return std::nullopt;
            scissor = set.scissorRect();
            switched = true;
            continue;
        }
        // The segment's own target counts only if no later switch replaced it.
        case RenderNodeType::beginDisplaySegment: {
            if (!switched) {
                const auto& begin = node.as<BeginDisplaySegmentNode>();
                const auto* target = dynamic_cast<const RenderTarget*>(begin.target.get());
                if (!target || !target->texture || target->resolveTexture) return std::nullopt;
                texture = target->texture->handle();
                scissor = target->scissorRect;
            }
            const IntRect whole(Int2::zero, texture->size());
            // A scissor reaching past the texture is cut to it: x 900 with width 200 on a texture
            // 1000 wide leaves width 100.
            const IntRect region = scissor ? scissor->intersect(whole) : whole;
            return Target{texture->id(), texture->size(), texture->pixelFormat(), region, std::move(background)};
        }
        // Any other node may have drawn something the background list cannot express, so the
        // target could not be named by it.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<bool> LayersBelowCache::restorable(const Key& key, const IntRect& region, uint64_t lastChange) {
    if (!mKey) return std::nullopt;
    // A change counted at or before the drawing is already in the pixels: with mDrawnAt 7, a
    // lastChange of 7 passes and 8 forgets them.
    if (!(*mKey == key) || lastChange > mDrawnAt) {
        mKey.reset();
        return std::nullopt;
    }
    if (!holds(mValid, region)) return std::nullopt;  // the pixels kept stay good where they are
    return mNeedsScreenSpaceAA;
}

void LayersBelowCache::restore(RenderQueue& queue) {
    precondition(mKey.has_value(), "LayersBelowCache::restore: no pixels kept");
    queue.push(copyTargetPixelsNode(mTexture, TargetPixelsCopy::fromKept));
    ++mRestored;
}

void LayersBelowCache::keep(Key key, const IntRect& region, uint64_t drawnAt, bool needsScreenSpaceAA,
                            RenderQueue& queue, ResourceManager& manager) {
    // The kept texture must match the target's size and format; a mismatch gives it back, and a
    // new one is made below.
    if (mTexture && (mTexture->descriptor().size != key.size || mTexture->descriptor().pixelFormat != key.pixelFormat))
        release(manager);
    if (!mTexture) {
        mTexture = getAndCaptureTexture(manager, TextureDescriptor::create(key.size, key.pixelFormat));
        mTexture->setReleasePolicy(ResourceReleasePolicy::unload);
        mKey.reset();
    }
    // The same pixels drawn again elsewhere (restore kept the key only while they are good): the
    // kept ones stay where the new region does not reach them, as far as one rectangle holds both.
    const bool same = mKey && *mKey == key;
    // With the same key, a kept rectangle spanning x 0 to 100 stays when the new region spans 20
    // to 60, but is replaced by one spanning 80 to 150, since the union may not be one rectangle.
    // The comparison has to come before the key is moved in.
    if (!same || !holds(mValid, region)) mValid = region;
    mKey = std::move(key);
    mDrawnAt = drawnAt;
    mNeedsScreenSpaceAA = needsScreenSpaceAA;
    // The copy takes what the nodes queued before it drew, so the layers below must already be in
    // the queue and those above must not.
    queue.push(copyTargetPixelsNode(mTexture, TargetPixelsCopy::intoKept));
}

void LayersBelowCache::drop() { mKey.reset(); }

// The key goes together with the texture: restore checks only the key and relies on a texture
// being there whenever one is set.
void LayersBelowCache::release(ResourceManager& manager) {
    mKey.reset();
    if (!mTexture) return;
    manager.release(*mTexture);
    mTexture.reset();
}

}  // namespace pemlark
