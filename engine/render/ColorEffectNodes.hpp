#pragma once
// Full-target colour effects, one quad each: chroma key and adjustments rewrite the current
// target in place; pixelate, sharpness and halftone replace it with their source's effect;
// camera darken blends a colour over the target outside the camera frame. The uniform records
// each pass sends are made from its node by the functions below.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/render/RenderNode.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"

namespace pemlark {

// A closed range of Float: lowerBound … upperBound.
struct FloatClosedRange {
    float lowerBound = 0, upperBound = 0;
    bool operator==(const FloatClosedRange&) const = default;
};

struct ChromaKeyNode final : RenderNodeOf<ChromaKeyNode, RenderNodeType::chromaKey> {
    RGBColor keyColor;
    FloatClosedRange tolerance;
    ChromaKeyNode(RGBColor key, FloatClosedRange t) : keyColor(key), tolerance(t) {}
};

struct PixelateNode final : RenderNodeOf<PixelateNode, RenderNodeType::pixelate> {
    float cellSize = 0;
    Float2 pivot{};
    float width = 0, height = 0;  // the source's size, in the producer's units
    AnyTextureHandle texture;
    PixelateNode(float cell, Float2 p, float w, float h, AnyTextureHandle t)
        : cellSize(cell), pivot(p), width(w), height(h), texture(std::move(t)) {}
};

struct SharpnessNode final : RenderNodeOf<SharpnessNode, RenderNodeType::sharpness> {
    float sharpness = 0;
    Float2 invTextureSize{};
    AnyTextureHandle texture;
    SharpnessNode(float s, Float2 inv, AnyTextureHandle t) : sharpness(s), invTextureSize(inv), texture(std::move(t)) {}
};

struct AdjustmentsNode final : RenderNodeOf<AdjustmentsNode, RenderNodeType::adjustments> {
    float hue = 0, saturation = 0, brightness = 0, contrast = 0;
    AdjustmentsNode(float h, float s, float b, float c) : hue(h), saturation(s), brightness(b), contrast(c) {}
};

struct HalftoneNode final : RenderNodeOf<HalftoneNode, RenderNodeType::halftone> {
    float cellSize = 0, rotation = 0, bleed = 0, width = 0, height = 0;
    AnyTextureHandle texture;
    HalftoneNode(float cell, float r, float b, float w, float h, AnyTextureHandle t)
        : cellSize(cell), rotation(r), bleed(b), width(w), height(h), texture(std::move(t)) {}
};

struct CameraDarkenNode final : RenderNodeOf<CameraDarkenNode, RenderNodeType::cameraDarken> {
    AffineTransform screenToCamera;
    float cameraWidth = 0, cameraHeight = 0;
    RGBAColor color;
    CameraDarkenNode(AffineTransform t, float w, float h, RGBAColor c)
        : screenToCamera(t), cameraWidth(w), cameraHeight(h), color(c) {}
};

// Cb and Cr of the key colour by the JPEG full-range formulas, offset 128 on 0-1 components.
[[nodiscard]] gpu::shader::ChromaKeyUniforms chromaKeyUniforms(const ChromaKeyNode& node);
[[nodiscard]] gpu::shader::PixelateUniforms pixelateUniforms(const PixelateNode& node);
[[nodiscard]] gpu::shader::SharpnessUniforms sharpnessUniforms(const SharpnessNode& node);
[[nodiscard]] gpu::shader::AdjustmentsUniforms adjustmentsUniforms(const AdjustmentsNode& node);
// bleed clamped into 0 … 1 (NaN gives 0).
[[nodiscard]] gpu::shader::HalftoneUniforms halftoneUniforms(const HalftoneNode& node);
// The transform as the columns (a, c, 0), (b, d, 0), (tx, ty, 1).
[[nodiscard]] gpu::shader::CameraDarkenUniforms cameraDarkenUniforms(const CameraDarkenNode& node);

}  // namespace pemlark
