#pragma once
// Full-target passes over the current target: a copy of a source, a weighted mix of a source into
// what the target holds (the accumulation step of temporal supersampling), an FXAA-filtered copy,
// and the resolve of eight sources. A source may be a future handle that an earlier node of the
// same graph binds.
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/render/RenderNode.hpp"

#include <array>
#include <optional>

namespace pemlark {

// Copies and FXAA-filtered copies may be cut to a rectangle of the target inside its own
// scissor (none: the target's scissor), so that one pass blits several regions apart.
struct BlitNode final : RenderNodeOf<BlitNode, RenderNodeType::blit> {
    AnyTextureHandle source;
    std::optional<IntRect> scissorRect;
    explicit BlitNode(AnyTextureHandle s, std::optional<IntRect> scissor = std::nullopt)
        : source(std::move(s)), scissorRect(scissor) {}
};

// Leaves source × sourceWeight + target × (1 − sourceWeight) on all four channels.
struct MixBlitNode final : RenderNodeOf<MixBlitNode, RenderNodeType::mixBlit> {
    AnyTextureHandle source;
    float sourceWeight = 1;  // 0 to 1
    MixBlitNode(AnyTextureHandle s, float weight) : source(std::move(s)), sourceWeight(weight) {}
};

struct FXAABlitNode final : RenderNodeOf<FXAABlitNode, RenderNodeType::fxaaBlit> {
    AnyTextureHandle source;
    std::optional<IntRect> scissorRect;
    explicit FXAABlitNode(AnyTextureHandle s, std::optional<IntRect> scissor = std::nullopt)
        : source(std::move(s)), scissorRect(scissor) {}
};

struct SSAA8BlitNode final : RenderNodeOf<SSAA8BlitNode, RenderNodeType::ssaa8Blit> {
    AnyTextureHandle source0, source1, source2, source3, source4, source5, source6, source7;
    explicit SSAA8BlitNode(const std::array<AnyTextureHandle, 8>& s)
        : source0(s[0]), source1(s[1]), source2(s[2]), source3(s[3]), source4(s[4]), source5(s[5]), source6(s[6]),
          source7(s[7]) {}
    [[nodiscard]] std::array<const AnyTextureHandle*, 8> sources() const {
        return {&source0, &source1, &source2, &source3, &source4, &source5, &source6, &source7};
    }
};

// The handle bound to the source: a texture handle itself, or the future handle's binding; an
// unbound future handle ends the program.
[[nodiscard]] TextureHandle resolvedSource(const AnyTextureHandle& source);

}  // namespace pemlark
