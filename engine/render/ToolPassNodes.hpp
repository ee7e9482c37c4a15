#pragma once
// Passes that serve tools rather than layers: the brush's wet mix (the colour it carries mixed
// with the surface under it), the fill tool's composite of a flood-fill coverage texture into a
// layer's content, and the seamless-repeat redraw of a layer texture.
#include "engine/core/EditorState.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/RenderNode.hpp"
#include "platform/gpu/ToolPassShaderTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace pemlark {

struct WetMixNode final : RenderNodeOf<WetMixNode, RenderNodeType::wetMix> {
    AnyTextureHandle surface;             // the surface being painted
    TextureHandle prevColorTexture;       // the colour of the previous mixing step
    AffineTransform mvp;                  // the unit square into the target's clip space
    float wetness = 0, attack = 0, smearing = 0;
    RGBColor reservoirColor;              // the colour the brush carries
    WetMixNode(AnyTextureHandle s, TextureHandle prev, AffineTransform m, float w, float a, float sm, RGBColor reservoir)
        : surface(std::move(s)), prevColorTexture(std::move(prev)), mvp(m), wetness(w), attack(a), smearing(sm),
          reservoirColor(reservoir) {}
};

struct FillToolCompositeNode final : RenderNodeOf<FillToolCompositeNode, RenderNodeType::fillToolComposite> {
    TextureHandle texture;         // the fill's coverage, in the fill's pixel space
    IntRect fillRegion;            // bounds of the filled pixels in that space
    IntRect newLayerContentArea;   // the part of that space the current target covers
    RGBColor fillColor;
    RGBAColor referenceColor;      // the colour the fill was measured against
    bool smartRecolor = false;
    float threshold = 0;
    FillToolState::BlendMode blendMode = FillToolState::BlendMode::automatic;
    int64_t expandRadius = 0;      // pixels the fill grows by
    int64_t blurRadius = 0;        // pixels of edge blur
    bool antialias = false;
    bool alphaLock = false;
    FillToolCompositeNode(TextureHandle t, IntRect region, IntRect contentArea, RGBColor color, RGBAColor reference)
        : texture(std::move(t)), fillRegion(region), newLayerContentArea(contentArea), fillColor(color),
          referenceColor(reference) {}
};

struct SeamlessTextureNode final : RenderNodeOf<SeamlessTextureNode, RenderNodeType::seamlessTexture> {
    TextureHandle source;  // the layer texture's previous content
    explicit SeamlessTextureNode(TextureHandle s) : source(std::move(s)) {}
};

[[nodiscard]] gpu::shader::WetMixUniforms wetMixUniforms(const WetMixNode& node);

// The passes one fill-tool composite draws, worked out from its node and the sizes involved.
struct FillToolCompositePlan {
    // The specialisation of both shader functions.
    struct FunctionConstants {
        int64_t blendMode = 1;
        int64_t thresholdMode = 0;
        bool expandEdge = false, antialias = false, blurEdge = false, onlyExpandEdge = false, alphaLock = false;
        bool operator==(const FunctionConstants&) const = default;
        [[nodiscard]] size_t hash() const;
    };

    IntRect region;          // R: the drawn region of the coverage texture
    Int2 regionInTarget;     // R's origin in the current target's pixels
    bool prePass = false;    // grows the coverage into an intermediate first
    FunctionConstants prePassConstants, finalConstants;
    gpu::shader::FillToolCompositeUniforms prePassUniforms, finalUniforms;

    // A region of no area: nothing to draw.
    [[nodiscard]] bool drawsNothing() const { return region.size.x <= 0 || region.size.y <= 0; }

    // coverageSize is the coverage texture's size, targetSize the current target's.
    static FillToolCompositePlan make(const FillToolCompositeNode& node, Int2 coverageSize, Int2 targetSize);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::FillToolCompositePlan::FunctionConstants> {
    size_t operator()(const pemlark::FillToolCompositePlan::FunctionConstants& k) const { return k.hash(); }
};
