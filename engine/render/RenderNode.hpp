#pragma once
// Render nodes: small values that describe GPU work, recorded into a RenderQueue and executed
// later by the Renderer. Each kind is a struct deriving from RenderNodeOf<Self, Kind>; a list
// holds them as AnyRenderNode values.
//
// An AnyRenderNode shares its node until it is changed (copy on write), so copying a queue into
// a graph copies pointers, not nodes. Objects the nodes point to (future targets and future
// texture handles) are shared on purpose: an earlier node's operation fills one while the
// graph executes, a later node's operation reads it.
#include "engine/render/RenderNodeType.hpp"
#include "platform/foundation/Fatal.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pemlark {

struct IntRect;

class RenderNode {
public:
    explicit RenderNode(RenderNodeType t) : type(t) {}
    virtual ~RenderNode() = default;

    RenderNodeType type;

    // The rectangle of the target the node can change, or none when it cannot tell.
    [[nodiscard]] virtual std::optional<IntRect> getSafeAABB(const IntRect& screenSize) const;
    [[nodiscard]] virtual std::shared_ptr<RenderNode> clone() const = 0;

protected:
    RenderNode(const RenderNode&) = default;
    RenderNode& operator=(const RenderNode&) = default;
};

// The base of every node struct: fixes the kind and copies the struct. Base is RenderNode or a
// common view of several kinds that derives from it.
template <class Self, RenderNodeType KIND, class Base = RenderNode>
class RenderNodeOf : public Base {
public:
    static constexpr RenderNodeType TYPE = KIND;
    RenderNodeOf() : Base(KIND) {}
    [[nodiscard]] std::shared_ptr<RenderNode> clone() const override {
        return std::make_shared<Self>(static_cast<const Self&>(*this));
    }
};

class AnyRenderNode {
public:
    template <class N>
        requires std::is_base_of_v<RenderNode, N>
    AnyRenderNode(N node)  // NOLINT: every node struct converts
        : mNode(std::make_shared<N>(std::move(node))) {}

    [[nodiscard]] RenderNodeType type() const { return mNode->type; }
    [[nodiscard]] const RenderNode& node() const { return *mNode; }
    // The shared node itself, for lists that keep it without copying.
    [[nodiscard]] const std::shared_ptr<const RenderNode>& shared() const { return mNode; }

    // The node as its struct; a node of another kind is a broken invariant of the caller.
    template <class N>
    [[nodiscard]] const N& as() const {
        if (mNode->type != N::TYPE) failCast(N::TYPE);
        return static_cast<const N&>(*mNode);
    }
    template <class N>
    [[nodiscard]] const N* tryAs() const {
        return mNode->type == N::TYPE ? &static_cast<const N&>(*mNode) : nullptr;
    }
    // The node as its struct for changing: a node shared with another list is copied first.
    template <class N>
    [[nodiscard]] N& mutableAs() {
        if (mNode->type != N::TYPE) failCast(N::TYPE);
        if (mNode.use_count() > 1) mNode = std::const_pointer_cast<const RenderNode>(mNode->clone());
        return const_cast<N&>(static_cast<const N&>(*mNode));
    }

private:
    [[noreturn]] void failCast(RenderNodeType expected) const;
    std::shared_ptr<const RenderNode> mNode;
};

// Rendering for an export, or interactively; operations that differ between the two read it.
enum class RenderMode : uint8_t { export_ = 0, editing = 1 };

}  // namespace pemlark
