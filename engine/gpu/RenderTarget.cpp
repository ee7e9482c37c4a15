/*
 * Implements both kinds of target: RenderTarget answers from its texture, while FutureRenderTarget
 * wraps a shared handle that initialize binds and invalidate unbinds, so the same object can be
 * bound again.
 */
#include "engine/gpu/RenderTarget.hpp"

#include "engine/gpu/Texture.hpp"

namespace pemlark {

RenderTarget::RenderTarget(std::shared_ptr<Texture> texture_, gpu::LoadAction load, std::optional<IntRect> scissor,
                           std::shared_ptr<Texture> resolve)
    : texture(std::move(texture_)), loadAction(load), scissorRect(scissor), resolveTexture(std::move(resolve)) {
    // Tests the member, since the parameter has been moved from. The accessors below dereference
    // the texture without a check.
    precondition(texture != nullptr, "RenderTarget: no texture");
}

AnyTextureHandle RenderTarget::textureHandle() const { return texture->handle(); }

gpu::PixelFormat RenderTarget::pixelFormat() const { return texture->pixelFormat(); }

// The handle exists from the start, so nodes can hold it before anything is bound.
FutureRenderTarget::FutureRenderTarget() : texture(std::make_shared<UnsizedFutureTextureHandle>()) {}

FutureRenderTarget::FutureRenderTarget(std::shared_ptr<UnsizedFutureTextureHandle> texture_, gpu::LoadAction load,
                                       std::optional<IntRect> scissor,
                                       std::shared_ptr<UnsizedFutureTextureHandle> resolve)
    : texture(std::move(texture_)), loadAction(load), scissorRect(scissor), resolveTexture(std::move(resolve)) {
    precondition(texture != nullptr, "FutureRenderTarget: no texture handle");
}

void FutureRenderTarget::initialize(const RenderTarget& target) {
    texture->initialize(*target.texture);
    loadAction = target.loadAction;
    scissorRect = target.scissorRect;
}

// The handle object itself and loadAction stay as they are; holders of the handle see it unbound.
void FutureRenderTarget::invalidate() {
    texture->invalidate();
    scissorRect.reset();
}

}  // namespace pemlark
