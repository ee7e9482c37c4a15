#pragma once
// A queue producer's own code at its node's place in the render: a callback receives the render
// context (and may encode work into it), a debug marker's block runs without it. Both run on the
// rendering queue before the command buffer is committed; copies of a node share its closure.
#include "engine/render/RenderNode.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class RenderContext;

struct CallbackNode final : RenderNodeOf<CallbackNode, RenderNodeType::callback> {
    std::shared_ptr<const std::function<void(RenderContext&)>> callback;
    explicit CallbackNode(std::function<void(RenderContext&)> c)
        : callback(std::make_shared<const std::function<void(RenderContext&)>>(std::move(c))) {}
};

struct DebugMarkerNode final : RenderNodeOf<DebugMarkerNode, RenderNodeType::debugMarker> {
    std::shared_ptr<const std::function<void()>> block;
    explicit DebugMarkerNode(std::function<void()> b) : block(std::make_shared<const std::function<void()>>(std::move(b))) {}
};

}  // namespace pemlark
