#pragma once
// One colour painted over the part of a quad that a threshold map selects: the map's pixels
// whose difference from the fill's seed (red channel, 0-1) is at most the threshold.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/RenderNode.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"

#include <cstdint>

namespace pemlark {

struct FillNode final : RenderNodeOf<FillNode, RenderNodeType::fill> {
    AffineTransform mvp;  // the unit quad into the target's clip space
    TextureHandle thresholdMap;
    uint8_t threshold = 0;  // 0 … 255
    RGBColor color;
    FillNode(AffineTransform m, TextureHandle map, uint8_t t, RGBColor c)
        : mvp(m), thresholdMap(std::move(map)), threshold(t), color(c) {}
};

// The fill's colour and its threshold ÷ 255.
[[nodiscard]] gpu::shader::FillUniforms fillUniforms(const FillNode& node);

}  // namespace pemlark
