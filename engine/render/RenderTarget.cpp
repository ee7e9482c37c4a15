/*
 * Holds the two forms of a render target: one with a real texture, and a future one whose texture
 * handle exists before its texture is known. Initializing the future form fills it from a real
 * target, and invalidating it empties it again.
 */
#include "engine/render/RenderTarget.hpp"

#include "engine/gpu/Texture.hpp"

namespace pemlark {

RenderTarget::RenderTarget(std::shared_ptr<Texture> texture_, gpu::LoadAction loadAction,
                           std::optional<IntRect> scissorRect, std::shared_ptr<Texture> resolve)
    : texture(std::move(texture_)), load(loadAction), scissor(scissorRect), resolveTexture(std::move(resolve)) {
    // Tests the member, since the parameter has been moved from by now.
    precondition(texture != nullptr, "RenderTarget: no texture");
}

AnyTextureHandle RenderTarget::textureHandle() const { return texture->handle(); }

gpu::PixelFormat RenderTarget::pixelFormat() const { return texture->pixelFormat(); }

FutureRenderTarget::FutureRenderTarget() : texture(std::make_shared<UnsizedFutureTextureHandle>()) {}

FutureRenderTarget::FutureRenderTarget(std::shared_ptr<UnsizedFutureTextureHandle> texture_,
                                       gpu::LoadAction loadAction, std::optional<IntRect> scissorRect,
                                       std::shared_ptr<UnsizedFutureTextureHandle> resolve)
    : texture(std::move(texture_)), load(loadAction), scissor(scissorRect), resolveTexture(std::move(resolve)) {
    precondition(texture != nullptr, "FutureRenderTarget: no texture handle");
}

void FutureRenderTarget::initialize(const RenderTarget& target) {
    // Fills the existing handle rather than replacing it, so whoever shares the handle sees the
    // texture too.
    texture->initialize(*target.texture);
    load = target.load;
    scissor = target.scissor;
}

// The load action keeps its last value.
void FutureRenderTarget::invalidate() {
    texture->invalidate();
    scissor.reset();
}

}  // namespace pemlark
