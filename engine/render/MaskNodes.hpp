#pragma once
// Mask markers, rewritten by display-segment optimisation: BeginDefiningMask, the mask's
// content, BeginMasking, the masked content, EndMasking. AlphaMaskNode multiplies what the
// current target holds by a mask's coverage; given a source, it first replaces the whole target
// by that texture (the masked content's only node, a blit of it over the target).
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/render/RenderNode.hpp"

#include <memory>
#include <optional>

namespace pemlark::gpu {
struct MaskMultiplyBounds;
}

namespace pemlark {

struct BeginDefiningMaskNode final : RenderNodeOf<BeginDefiningMaskNode, RenderNodeType::beginDefiningMask> {
    bool showMask = false;  // draw the mask itself before the masked content
    bool inverted = false;  // mask with the complement of the mask's coverage
    BeginDefiningMaskNode(bool show, bool invert) : showMask(show), inverted(invert) {}
};

struct BeginMaskingNode final : RenderNodeOf<BeginMaskingNode, RenderNodeType::beginMasking> {};
struct EndMaskingNode final : RenderNodeOf<EndMaskingNode, RenderNodeType::endMasking> {
    // Measured by the mask pass where it reads the masked content's texture in place (found
    // stays false otherwise): where the result's alpha is not 0 and where it differs from that
    // texture.
    std::shared_ptr<gpu::MaskMultiplyBounds> bounds;
    EndMaskingNode() = default;
    explicit EndMaskingNode(std::shared_ptr<gpu::MaskMultiplyBounds> b) : bounds(std::move(b)) {}
};

struct AlphaMaskNode final : RenderNodeOf<AlphaMaskNode, RenderNodeType::alphaMask> {
    AnyTextureHandle maskTexture;
    bool inverted = false;
    std::optional<AnyTextureHandle> source;  // blitted onto sourceRect of the target first
    IntRect sourceRect;
    std::shared_ptr<gpu::MaskMultiplyBounds> bounds;  // measured by a pass that reads source itself
    AlphaMaskNode(AnyTextureHandle mask, bool invert) : maskTexture(std::move(mask)), inverted(invert) {}
};

}  // namespace pemlark
