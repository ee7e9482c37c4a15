#include "engine/render/CompositeNodes.hpp"

#include "engine/foundation/AtomicCounter.hpp"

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
