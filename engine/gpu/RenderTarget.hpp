#pragma once
// Render targets: the texture a render pass draws into, its load action, an optional scissor
// rectangle and an optional multisample resolve texture. A RenderTarget names a texture that
// exists when nodes are recorded; a FutureRenderTarget names a future texture handle bound only
// while the graph executes. IRenderTarget is the view both give; its accessors carry the
// `target` prefix because the two types store fields of the plain names.
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "platform/gpu/Types.hpp"

#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Texture;

class IRenderTarget {
public:
    virtual ~IRenderTarget() = default;
    [[nodiscard]] virtual AnyTextureHandle textureHandle() const = 0;
    [[nodiscard]] virtual gpu::LoadAction targetLoadAction() const = 0;
    [[nodiscard]] virtual std::optional<IntRect> targetScissorRect() const = 0;
};

struct RenderTarget final : IRenderTarget {
    std::shared_ptr<Texture> texture;
    gpu::LoadAction loadAction = gpu::LoadAction::dontCare;
    std::optional<IntRect> scissorRect;
    std::optional<std::string> label;
    std::shared_ptr<Texture> resolveTexture;

    RenderTarget(std::shared_ptr<Texture> texture, gpu::LoadAction loadAction,
                 std::optional<IntRect> scissorRect = std::nullopt, std::shared_ptr<Texture> resolveTexture = nullptr);

    // The texture's handle: its id, and the size and pixel format of its descriptor.
    [[nodiscard]] AnyTextureHandle textureHandle() const override;
    [[nodiscard]] gpu::LoadAction targetLoadAction() const override { return loadAction; }
    [[nodiscard]] std::optional<IntRect> targetScissorRect() const override { return scissorRect; }
    [[nodiscard]] gpu::PixelFormat pixelFormat() const;
};

// Shared by reference between the nodes that fill and read it.
class FutureRenderTarget final : public IRenderTarget {
public:
    // A new empty future handle, `dontCare`, no scissor rectangle, no resolve texture.
    FutureRenderTarget();
    // Keeps the given handle objects themselves.
    FutureRenderTarget(std::shared_ptr<UnsizedFutureTextureHandle> texture, gpu::LoadAction loadAction,
                       std::optional<IntRect> scissorRect = std::nullopt,
                       std::shared_ptr<UnsizedFutureTextureHandle> resolveTexture = nullptr);
    FutureRenderTarget(const FutureRenderTarget&) = delete;
    FutureRenderTarget& operator=(const FutureRenderTarget&) = delete;

    std::shared_ptr<UnsizedFutureTextureHandle> texture;
    gpu::LoadAction loadAction = gpu::LoadAction::dontCare;
    std::optional<IntRect> scissorRect;
    std::shared_ptr<UnsizedFutureTextureHandle> resolveTexture;  // none: no resolve

    [[nodiscard]] AnyTextureHandle textureHandle() const override { return texture; }
    [[nodiscard]] gpu::LoadAction targetLoadAction() const override { return loadAction; }
    [[nodiscard]] std::optional<IntRect> targetScissorRect() const override { return scissorRect; }

    // Binds the texture handle to the target's texture and takes its load action and scissor
    // rectangle; the resolve texture is not taken.
    void initialize(const RenderTarget& target);
    // Unbinds the texture handle and drops the scissor rectangle.
    void invalidate();
};

}  // namespace pemlark
