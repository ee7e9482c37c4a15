/*
 * Gives the node base its default bounds answer, none, and the fatal error naming both kinds on a
 * wrong cast.
 */
#include "engine/render/RenderNode.hpp"

#include "engine/foundation/IntRect.hpp"

namespace pemlark {

std::optional<IntRect> RenderNode::getSafeAABB(const IntRect&) const { return std::nullopt; }

void AnyRenderNode::failCast(RenderNodeType expected) const {
    fatalError("render node of kind " + std::string(toString(mNode->type)) + " read as " +
               std::string(toString(expected)));
}

}  // namespace pemlark
