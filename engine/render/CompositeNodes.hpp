#pragma once
// The composite family of render nodes: a layer texture drawn into the current target through a
// geometry with a blend mode and optional extras, and its variants (blit into a rectangle,
// composite of a temporary texture that is then given back, instanced composites, groups drawn
// as one layer, flat colour fills, premultiplying the target in place).
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/WarpTransformOffsets.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

enum class AAMode : uint8_t { none = 0, quadEdgeAA = 1 };
enum class TextureFilteringMode : uint8_t { nearest = 0, linear = 1, linearMinNearestMag = 2 };

using CompositeGrainUniforms = gpu::shader::CompositeGrainUniforms;

struct CompositePixelateProps {
    float cellSize = 0;
    Float2 pivot;
};
struct CompositeAdjustmentProps {
    float hue = 0, saturation = 0, brightness = 0, contrast = 0;
};
struct CompositeSharpnessProps {
    float sharpness = 0;
};
struct CompositeHalfToneProps {
    float cellSize = 0, rotation = 0, bleed = 0;
};
// Inline colour effects of a composite: each present member switches its effect on.
struct CompositeEffectProps {
    std::optional<CompositePixelateProps> pixelate;
    std::optional<CompositeAdjustmentProps> adjustments;
    std::optional<CompositeSharpnessProps> sharpness;
    std::optional<CompositeHalfToneProps> halftone;
};

// The deformation mesh of a mesh effect: drawn instead of a composite's geometry.
struct MeshData {
    std::vector<CompositeVertex> vertices;
    std::vector<uint16_t> indices;  // a triangle list
    Rect contentBounds;
};

struct CompositeNode final : RenderNodeOf<CompositeNode, RenderNodeType::composite> {
    std::shared_ptr<const Geometry<CompositeVertex>> geometry;
    AffineTransform mvp;  // geometry positions to the target's normalised device coordinates
    AnyTextureHandle texture;
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    bool linearBlend = false;
    bool alphaLock = false;
    TextureFilteringMode textureFiltering = TextureFilteringMode::linear;
    bool clampOutsideSamplesToZero = false;
    bool highQualityDownscaling = false;  // carried; the composite does not read it
    bool dualBrushComposite = false;
    std::optional<RGBColor> tint;
    bool selectionIdRendering = false;
    std::optional<Rect> clipArea;
    std::optional<AffineTransform> targetToClipAreaParent;  // none: identity
    AAMode aaMode = AAMode::none;
    std::optional<AnyTextureHandle> maskTexture;
    bool invertMask = false;
    std::optional<TextureHandle> grainTexture;
    std::optional<CompositeGrainUniforms> grainUniforms;
    BlendMode grainBlendMode = BlendMode::normal;
    std::optional<PerspectiveTransformOffsets> distortOffsets;
    std::optional<WarpTransformOffsets> warpOffsets;
    bool renderWarpGrid = false;
    std::optional<AffineTransform> uvRemapping;
    std::optional<CompositeEffectProps> effects;
    std::shared_ptr<const MeshData> mesh;
    bool releaseTextureAfterEncode = false;
    // The same texture drawn the same way by every anti-aliasing step of the frame.
    bool sameInEveryAAStep = false;

    CompositeNode(std::shared_ptr<const Geometry<CompositeVertex>> geometry, AffineTransform mvp, AnyTextureHandle texture)
        : geometry(std::move(geometry)), mvp(mvp), texture(std::move(texture)) {}
};

// Copies a texture into a rectangle of target pixels, replacing what is there.
struct CompositeBlitNode final : RenderNodeOf<CompositeBlitNode, RenderNodeType::compositeBlit> {
    AnyTextureHandle texture;
    IntRect rect;
    CompositeBlitNode(AnyTextureHandle t, IntRect r) : texture(std::move(t)), rect(r) {}
};

// Composites a whole temporary texture over the whole target, then hands it back for reuse.
struct CompositeAndMakeReusableNode final
    : RenderNodeOf<CompositeAndMakeReusableNode, RenderNodeType::compositeAndMakeReusable> {
    AnyTextureHandle texture;
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    bool linearBlend = false;
    bool alphaLock = false;
    bool dualBrushComposite = false;
    std::optional<RGBColor> tint;
    bool selectionIdRendering = false;
    std::optional<TextureHandle> grainTexture;
    std::optional<CompositeGrainUniforms> grainUniforms;
    BlendMode grainBlendMode = BlendMode::normal;
    std::optional<IntRect> scissorRect;

    explicit CompositeAndMakeReusableNode(AnyTextureHandle t) : texture(std::move(t)) {}
};

// One geometry and texture drawn once per transform, in one instanced draw.
struct BatchedCompositeNode final : RenderNodeOf<BatchedCompositeNode, RenderNodeType::batchedComposite> {
    std::shared_ptr<const Geometry<CompositeVertex>> geometry;
    std::vector<AffineTransform> mvp;
    TextureHandle texture;
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;

    BatchedCompositeNode(std::shared_ptr<const Geometry<CompositeVertex>> g, std::vector<AffineTransform> transforms,
                         TextureHandle t)
        : geometry(std::move(g)), mvp(std::move(transforms)), texture(std::move(t)) {}
};

// Child nodes composited together as one layer; display-segment optimisation draws them
// directly or through a temporary target. Equal when the ids are.
struct CompositeGroupNode final : RenderNodeOf<CompositeGroupNode, RenderNodeType::compositeGroup> {
    uint64_t id;  // the next value of a process-wide counter, the first group 1
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    bool linearBlend = false;
    bool alphaLock = false;
    bool dualBrushComposite = false;
    std::optional<RGBColor> tint;
    bool selectionIdRendering = false;
    bool optimizable = true;
    std::optional<TextureHandle> grainTexture;
    std::optional<CompositeGrainUniforms> grainUniforms;
    BlendMode grainBlendMode = BlendMode::normal;
    std::vector<AnyRenderNode> children;
    // Where the producer knows it: the part of the target, in clip space, outside which the
    // group as a whole changes nothing (its children leave transparent black there).
    std::optional<Rect> clipBounds;

    CompositeGroupNode();
    explicit CompositeGroupNode(std::vector<AnyRenderNode> children);

    // The part of the screen the children can touch, within the screen: the pixels of the clip
    // bounds where given, else the union of what the children report, a child that cannot tell
    // counting as the whole screen.
    [[nodiscard]] std::optional<IntRect> getSafeAABB(const IntRect& screenSize) const override;
    bool operator==(const CompositeGroupNode& other) const { return id == other.id; }
};

// A flat colour laid over the target by source-over of premultiplied colour.
struct ClearCompositeNode final : RenderNodeOf<ClearCompositeNode, RenderNodeType::clearComposite> {
    std::shared_ptr<const Geometry<CompositeVertex>> geometry;  // none: the unit quad
    AffineTransform mvp;
    RGBColor color;
    float alpha = 1;
    bool antialias = false;
};

struct PremultiplyNode final : RenderNodeOf<PremultiplyNode, RenderNodeType::premultiply> {};
struct UnpremultiplyNode final : RenderNodeOf<UnpremultiplyNode, RenderNodeType::unpremultiply> {};

}  // namespace pemlark
