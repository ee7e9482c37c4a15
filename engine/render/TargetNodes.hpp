#pragma once
// The nodes that manage targets and resources inside a graph: switch the current target (set),
// record it (get), create and release temporary targets, release a resource, open and close
// display segments, clear the current target, and present a drawable.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/RenderNode.hpp"
#include "platform/ui/core/Drawable.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class ResourceHandle;
class Texture;

struct SetRenderTargetNode final : RenderNodeOf<SetRenderTargetNode, RenderNodeType::setRenderTarget> {
    gpu::LoadAction loadAction = gpu::LoadAction::load;
    std::optional<uint64_t> compositeGroupId;  // set only by display-segment optimisation
    std::shared_ptr<FutureRenderTarget> target;

    // That future target itself, with this node's load action.
    SetRenderTargetNode(std::shared_ptr<FutureRenderTarget> target, gpu::LoadAction loadAction);
    // A new future target holding the handle itself.
    SetRenderTargetNode(std::shared_ptr<UnsizedFutureTextureHandle> target, gpu::LoadAction loadAction,
                        std::optional<IntRect> scissorRect);
    // A new future target on new future handles already bound to the handles.
    SetRenderTargetNode(const TextureHandle& target, gpu::LoadAction loadAction, std::optional<IntRect> scissorRect,
                        const std::optional<TextureHandle>& resolveTexture = std::nullopt);
    SetRenderTargetNode(const AnyTextureHandle& target, gpu::LoadAction loadAction,
                        std::optional<IntRect> scissorRect);

    [[nodiscard]] AnyTextureHandle texture() const { return target->texture; }
    [[nodiscard]] std::optional<IntRect> scissorRect() const { return target->scissorRect; }
};

struct GetRenderTargetNode final : RenderNodeOf<GetRenderTargetNode, RenderNodeType::getRenderTarget> {
    std::shared_ptr<FutureRenderTarget> handle;
    explicit GetRenderTargetNode(std::shared_ptr<FutureRenderTarget> h) : handle(std::move(h)) {}
};

struct CreateTempTargetNode final : RenderNodeOf<CreateTempTargetNode, RenderNodeType::createTempTarget> {
    std::shared_ptr<SizedFutureTextureHandle> textureHandle;
    explicit CreateTempTargetNode(std::shared_ptr<SizedFutureTextureHandle> h) : textureHandle(std::move(h)) {}
};

struct ReleaseTempTargetNode final : RenderNodeOf<ReleaseTempTargetNode, RenderNodeType::releaseTempTarget> {
    std::shared_ptr<UnsizedFutureTextureHandle> textureHandle;
    explicit ReleaseTempTargetNode(std::shared_ptr<UnsizedFutureTextureHandle> h) : textureHandle(std::move(h)) {}
};

struct ReleaseResourceNode final : RenderNodeOf<ReleaseResourceNode, RenderNodeType::releaseResource> {
    std::shared_ptr<const ResourceHandle> resource;
    explicit ReleaseResourceNode(std::shared_ptr<const ResourceHandle> r) : resource(std::move(r)) {}
};

struct BeginDisplaySegmentNode final : RenderNodeOf<BeginDisplaySegmentNode, RenderNodeType::beginDisplaySegment> {
    std::shared_ptr<const IRenderTarget> target;
    Int2 targetSize;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
    std::shared_ptr<SizedFutureTextureHandle> futureTargetTexture;
    bool futureTargetNeedsInitialization = false;
    int64_t indexOfEndSegmentNode = -1;

    // Size and format of the target's texture, no future texture.
    explicit BeginDisplaySegmentNode(std::shared_ptr<const RenderTarget> target);
    // A segment whose target texture is made when the segment runs.
    BeginDisplaySegmentNode(std::shared_ptr<const IRenderTarget> target, Int2 targetSize,
                            TexturePixelFormat pixelFormat, std::shared_ptr<SizedFutureTextureHandle> futureTargetTexture);
    // A segment on a future texture that exists by the time the segment runs.
    BeginDisplaySegmentNode(std::shared_ptr<SizedFutureTextureHandle> existingFutureTarget,
                            std::shared_ptr<const IRenderTarget> target);
};

struct EndDisplaySegmentNode final : RenderNodeOf<EndDisplaySegmentNode, RenderNodeType::endDisplaySegment> {};

struct ClearNode final : RenderNodeOf<ClearNode, RenderNodeType::clear> {};

struct ClearColorNode final : RenderNodeOf<ClearColorNode, RenderNodeType::clearColor> {
    RGBAColor color;
    explicit ClearColorNode(RGBAColor c) : color(c) {}
};

// Ends the open render pass and has the command buffer present the drawable once it has executed.
struct PresentDrawableNode final : RenderNodeOf<PresentDrawableNode, RenderNodeType::presentDrawable> {
    std::shared_ptr<ui::Drawable> drawable;
    explicit PresentDrawableNode(std::shared_ptr<ui::Drawable> d) : drawable(std::move(d)) {}
};

// Ends the open render pass on the current target (a target that does not load its contents is
// cleared first); what follows draws in a new pass that loads them. A pass keeps what its draws
// blend in finer steps than the target's until it ends, so a frame's bits depend on where its
// passes end. A node of the callback kind.
[[nodiscard]] AnyRenderNode endRenderPassNode();
// The same, then the current target's pixels within its scissor rectangle (all of them without
// one) copied into `kept` at the same place, or back from it: what a frame drew so far, put back
// by a later frame instead of being drawn again, bit for bit the frame that ends its pass there.
// `kept` has the target's size and pixel format and is held until the render completes.
enum class TargetPixelsCopy : uint8_t { intoKept, fromKept };
[[nodiscard]] AnyRenderNode copyTargetPixelsNode(std::shared_ptr<Texture> kept, TargetPixelsCopy direction);

}  // namespace pemlark
