#pragma once
// What the composite family's operations share: resolving a node's texture handle and getting
// its texture through the render context.
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class RenderContext;
class Texture;

// The texture handle of either kind of handle; none for a future texture not created yet.
[[nodiscard]] inline std::optional<TextureHandle> resolvedHandle(const AnyTextureHandle& handle) {
    if (const TextureHandle* texture = handle.textureHandle()) return *texture;
    const std::shared_ptr<UnsizedFutureTextureHandle>& future = *handle.unsizedFutureTextureHandle();
    return future ? future->resolvedHandle() : std::nullopt;
}

// The resolved texture, got and captured by the context (not asynchronously); a handle that does
// not resolve is a broken invariant of the render graph, named by `what` in the message.
[[nodiscard]] std::shared_ptr<Texture> getCompositeTexture(RenderContext& context, const AnyTextureHandle& handle,
                                                           const char* what);

}  // namespace pemlark
