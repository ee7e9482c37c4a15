/*
 * Records the pair of nodes that saves and restores the current render target, and formats node
 * lists as text. The get node pushed first and the set node pushed last share one future target,
 * so the queue needs no knowledge of which target will be current when the graph executes.
 */
#include "engine/render/RenderQueue.hpp"

#include "engine/foundation/PrintLine.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {

// The returned target must go to endRestoringRenderTarget, or nothing sets the saved target again.
std::shared_ptr<FutureRenderTarget> RenderQueue::beginRestoringRenderTarget() {
    auto target = std::make_shared<FutureRenderTarget>();
    push(GetRenderTargetNode(target));
    return target;
}

void RenderQueue::endRestoringRenderTarget(std::shared_ptr<FutureRenderTarget> target) {
    push(SetRenderTargetNode(std::move(target), gpu::LoadAction::load));
}

// The list must not be a view of this queue's own nodes: the get node is pushed first and may
// reallocate that vector, leaving the span dangling.
void RenderQueue::pushAndRestoreRenderTarget(std::span<const AnyRenderNode> list) {
    auto target = beginRestoringRenderTarget();
    push(list);
    endRestoringRenderTarget(std::move(target));
}

namespace {
std::string safeIdOf(const UnsizedFutureTextureHandle& handle) { return handle.id().text(); }
}  // namespace

std::string describeNodeTypes(std::span<const AnyRenderNode> nodes, int indent) {
    std::string text;
    // A negative indent counts as 0, as the cast to size_t would otherwise ask for a huge string.
    // An indent of 2 gives 4 spaces.
    const std::string pad(static_cast<size_t>(std::max(indent, 0)) * 2, ' ');
    for (const AnyRenderNode& node : nodes) {
        text += pad;
        switch (node.type()) {
        case RenderNodeType::setRenderTarget: {
            const auto& texture = *node.as<SetRenderTargetNode>().target->texture;
            // A future texture that has been resolved is named by the real handle's id, an
            // unresolved one by its own.
            if (auto resolved = texture.resolvedHandle()) {
                text += "setRenderTarget: " + resolved->id().text();
            } else {
                text += "setRenderTarget  (safeId. " + safeIdOf(texture) + ")";
            }
            break;
        }
        case RenderNodeType::getRenderTarget:
            text += "getRenderTarget: (safeId: " + safeIdOf(*node.as<GetRenderTargetNode>().handle->texture);
            break;
        case RenderNodeType::createTempTarget:
            text += "createTempTarget: (safeId: " + safeIdOf(*node.as<CreateTempTargetNode>().textureHandle);
            break;
        case RenderNodeType::releaseTempTarget:
            text += "releaseTempTarget: (safeId: " + safeIdOf(*node.as<ReleaseTempTargetNode>().textureHandle);
            break;
        default: text += toString(node.type()); break;
        }
        text += '\n';
    }
    return text;
}

void debug_print_node_types(std::span<const AnyRenderNode> nodes, int indent) {
    std::string text = describeNodeTypes(nodes, indent);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    printLine(text);
}

}  // namespace pemlark
