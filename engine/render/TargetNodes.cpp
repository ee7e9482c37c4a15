/*
 * Builds target-setting nodes and display-segment openers from the different forms in which a
 * caller may hold a texture. Target-setting constructors end with a FutureRenderTarget: concrete
 * handles are wrapped in futures bound at once, while future handles are shared, so a binding made
 * later, when the graph runs, is seen by the node. Segment openers also copy the size and pixel
 * format, which are thus known before the segment runs.
 */
#include "engine/render/TargetNodes.hpp"

#include "engine/gpu/Texture.hpp"

namespace pemlark {

namespace {
std::shared_ptr<UnsizedFutureTextureHandle> boundFutureHandle(const TextureHandle& handle) {
    auto future = std::make_shared<UnsizedFutureTextureHandle>();
    future->initialize(handle);
    return future;
}
}  // namespace

// The target object is shared, not copied: a GetRenderTargetNode can fill it in while the graph
// runs, before this node reads it.
SetRenderTargetNode::SetRenderTargetNode(std::shared_ptr<FutureRenderTarget> t, gpu::LoadAction load)
    : loadAction(load), target(std::move(t)) {
    precondition(target != nullptr, "SetRenderTargetNode: no target");
}

SetRenderTargetNode::SetRenderTargetNode(std::shared_ptr<UnsizedFutureTextureHandle> t, gpu::LoadAction load,
                                         std::optional<IntRect> scissorRect)
    : loadAction(load), target(std::make_shared<FutureRenderTarget>(std::move(t), load, scissorRect)) {}

SetRenderTargetNode::SetRenderTargetNode(const TextureHandle& t, gpu::LoadAction load,
                                         std::optional<IntRect> scissorRect,
                                         const std::optional<TextureHandle>& resolveTexture)
    : loadAction(load),
      target(std::make_shared<FutureRenderTarget>(boundFutureHandle(t), load, scissorRect,
                                                  resolveTexture ? boundFutureHandle(*resolveTexture) : nullptr)) {}

SetRenderTargetNode::SetRenderTargetNode(const AnyTextureHandle& t, gpu::LoadAction load,
                                         std::optional<IntRect> scissorRect)
    : loadAction(load) {
    // A future handle is passed on unresolved, as it may still be unbound here. Otherwise the
    // value must hold a texture handle, which is dereferenced unchecked.
    if (const auto* future = t.unsizedFutureTextureHandle()) {
        target = std::make_shared<FutureRenderTarget>(*future, load, scissorRect);
    } else {
        target = std::make_shared<FutureRenderTarget>(boundFutureHandle(*t.textureHandle()), load, scissorRect);
    }
}

BeginDisplaySegmentNode::BeginDisplaySegmentNode(std::shared_ptr<const RenderTarget> t)
    : targetSize(t->texture->descriptor().size), pixelFormat(t->texture->descriptor().pixelFormat) {
    // Assigned in the body because target is declared before the size and format: moving t in the
    // initializer list would empty it before they are read from it.
    target = std::move(t);
}

// The flag marks that the future texture has still to be made by the segment; the constructor for
// an existing texture leaves it false.
BeginDisplaySegmentNode::BeginDisplaySegmentNode(std::shared_ptr<const IRenderTarget> t, Int2 size,
                                                 TexturePixelFormat format,
                                                 std::shared_ptr<SizedFutureTextureHandle> future)
    : target(std::move(t)), targetSize(size), pixelFormat(format), futureTargetTexture(std::move(future)),
      futureTargetNeedsInitialization(true) {}

// Moving from existing is fine here, since futureTargetTexture is declared, and so initialized,
// after the size and format that read it.
BeginDisplaySegmentNode::BeginDisplaySegmentNode(std::shared_ptr<SizedFutureTextureHandle> existing,
                                                 std::shared_ptr<const IRenderTarget> t)
    : target(std::move(t)), targetSize(existing->size()), pixelFormat(existing->pixelFormat()),
      futureTargetTexture(std::move(existing)) {}

}  // namespace pemlark
