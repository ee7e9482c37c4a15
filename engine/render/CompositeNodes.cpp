#include "engine/render/CompositeNodes.hpp"

#include "engine/foundation/AtomicCounter.hpp"
#include "platform/gpu/Shader.hpp"

#include <algorithm>

namespace pemlark {

namespace {
uint64_t nextGroupId() {
    static AtomicCounter counter;
    return counter.incrementAndGet();
}
}  // namespace

CompositeGroupNode::CompositeGroupNode() : id(nextGroupId()) {}

CompositeGroupNode::CompositeGroupNode(std::vector<AnyRenderNode> c) : id(nextGroupId()), children(std::move(c)) {}

std::optional<IntRect> CompositeGroupNode::getSafeAABB(const IntRect& screenSize) const {
    if (clipBounds) {
        // Clip space to pixels (y down), a pixel more all round for the rounding.
        const Float2 size(float(screenSize.width()), float(screenSize.height()));
        const auto pixel = [&](Float2 clip) {
            return Float2(std::clamp((clip.x + 1) * 0.5f * size.x, -1.0f, size.x + 1),
                          std::clamp((1 - clip.y) * 0.5f * size.y, -1.0f, size.y + 1));
        };
        const Float2 lo = pixel({clipBounds->minX(), clipBounds->maxY()});
        const Float2 hi = pixel({clipBounds->maxX(), clipBounds->minY()});
        if (!(lo.x <= hi.x && lo.y <= hi.y)) return screenSize;  // not a finite rectangle
        const IntRect r = IntRect::containing(Rect::fromMinMax(lo, hi)).inset(-1).intersect(screenSize);
        // The software GPU starts a span of pixels at a tile's left edge or at its primitive's and
        // steps the varyings from there: from a tile edge the bound leaves every span where it
        // was, so what is drawn inside it is the same to the bit.
        const int64_t x0 = r.x() / gpu::TILE_WIDTH * gpu::TILE_WIDTH;
        return IntRect(x0, r.y(), r.maxPoint().x - x0, r.height());
    }
    const auto empty = [](const IntRect& r) { return r.width() == 0 && r.height() == 0; };
    IntRect bounds{0, 0, 0, 0};
    for (const AnyRenderNode& child : children) {
        const IntRect childBounds = child.node().getSafeAABB(screenSize).value_or(screenSize);
        if (empty(bounds)) {
            bounds = childBounds;
        } else if (!empty(childBounds)) {
            bounds = bounds.unionWith(childBounds);
        }
        if (bounds == screenSize) break;
    }
    return bounds.intersect(screenSize);
}

}  // namespace pemlark
