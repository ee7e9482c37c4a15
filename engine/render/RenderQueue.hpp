#pragma once
// What producers record into: an ordered list of render nodes, handed to the Renderer as a
// RenderGraph (a copy of the list, so the producer may go on recording while it executes). One
// thread records into a queue at a time.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/RenderNode.hpp"

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pemlark {

class AudioBuffer;
class FutureRenderTarget;

struct RenderGraph {
    std::vector<AnyRenderNode> nodes;
};

// A value of the render vocabulary; no node or operation holds one.
struct Mask {
    TextureHandle texture;
    AffineTransform mvp;
    float opacity = 1;
};

class RenderQueue {
public:
    RenderQueue() = default;
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // Producers may read and change the list; a producer that reuses a queue empties it itself,
    // keeping the storage.
    std::vector<AnyRenderNode> nodes;
    // Layers that carry audio add their samples while they record; none collects nothing.
    std::shared_ptr<AudioBuffer> audioBuffer;

    void push(AnyRenderNode node) { nodes.push_back(std::move(node)); }
    void push(std::initializer_list<AnyRenderNode> list) { nodes.insert(nodes.end(), list); }
    void push(std::span<const AnyRenderNode> list) { nodes.insert(nodes.end(), list.begin(), list.end()); }

    // Brackets what the closure pushes between a get and a set node sharing one new future
    // target, so the target current before is current again after it, its content kept.
    template <class F>
        requires std::is_invocable_v<F&>
    void pushAndRestoreRenderTarget(F&& pushNodes) {
        auto target = beginRestoringRenderTarget();
        pushNodes();
        endRestoringRenderTarget(std::move(target));
    }
    void pushAndRestoreRenderTarget(std::span<const AnyRenderNode> list);
    void pushAndRestoreRenderTarget(std::initializer_list<AnyRenderNode> list) {
        pushAndRestoreRenderTarget(std::span<const AnyRenderNode>(list.begin(), list.size()));
    }

    [[nodiscard]] RenderGraph graph() const { return {nodes}; }

private:
    std::shared_ptr<FutureRenderTarget> beginRestoringRenderTarget();
    void endRestoringRenderTarget(std::shared_ptr<FutureRenderTarget> target);
};

// One line per node, two spaces per indent level (a developer aid).
[[nodiscard]] std::string describeNodeTypes(std::span<const AnyRenderNode> nodes, int indent = 0);
// Prints describeNodeTypes.
void debug_print_node_types(std::span<const AnyRenderNode> nodes, int indent = 0);

}  // namespace pemlark
