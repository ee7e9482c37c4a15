#pragma once
// The brush's render nodes: BrushNode stamps a run of brush marks into the current target in one
// draw, from the brush's shape atlas, with its grain, mask and wet-mix colours; and
// BrushAtlasCompositeNode renders a shape texture into the segments of its atlas. The records
// each draw sends are made from its node by the functions below.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/BrushMark.hpp"
#include "engine/render/BrushTextureAtlas.hpp"
#include "engine/render/RenderNode.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace pemlark {

struct BrushNode final : RenderNodeOf<BrushNode, RenderNodeType::brush> {
    TextureHandle shapeTexture;  // the rendered shape atlas the marks sample
    TextureHandle grainTexture;  // read per stamp
    BrushTextureAtlas atlas;     // the layout of shapeTexture
    AffineTransform projection;  // mark positions into the target's clip space
    bool antialiased = true;     // linear instead of nearest sampling
    bool wetMix = false;
    bool alphaLock = false;
    float strength = 1;
    bool invertShape = false;
    GrainUniforms grainUniforms;
    GrainRenderingMode grainRenderinMode = GrainRenderingMode::perStamp;
    BlendMode grainBlendMode = BlendMode::multiply;
    std::vector<BrushMark> marks;  // drawn in order
    std::optional<std::vector<BrushMarkOptionalData>> markOptionalData;  // one per mark when present
    std::optional<AnyTextureHandle> maskTexture;
    std::optional<AffineTransform> maskTransform;  // target pixels into mask texels; identity when absent
    std::optional<TextureHandle> colorTexture;      // the wet-mix paint before this run of marks
    std::optional<TextureHandle> nextColorTexture;  // the paint just picked up

    BrushNode(TextureHandle shape, TextureHandle grain, BrushTextureAtlas a, std::vector<BrushMark> m)
        : shapeTexture(std::move(shape)), grainTexture(std::move(grain)), atlas(std::move(a)), marks(std::move(m)) {}
};

struct BrushAtlasCompositeNode final : RenderNodeOf<BrushAtlasCompositeNode, RenderNodeType::brushAtlasComposite> {
    BrushTextureAtlas atlas;
    TextureHandle brushTexture;  // the shape texture
    bool flipX = false, flipY = false;
    bool linearSampling = true;
    BrushAtlasCompositeNode(BrushTextureAtlas a, TextureHandle texture, bool fx, bool fy, bool linear)
        : atlas(std::move(a)), brushTexture(std::move(texture)), flipX(fx), flipY(fy), linearSampling(linear) {}
};

// The specialisation of "brush_vertex" and "brush_fragment" a node draws with, and the key of
// the stamping's pipelines. The target's pixel format is not part of it: the software GPU
// converts at the attachment, so one pipeline serves targets of every colour format.
struct BrushFunctionConstants {
    bool masked = false;
    bool wetMix = false;
    GrainRenderingMode grainRenderingMode = GrainRenderingMode::perStamp;
    BlendMode grainBlendMode = BlendMode::multiply;
    bool alphaLock = false;
    bool optionalData = false;

    bool operator==(const BrushFunctionConstants&) const = default;
    [[nodiscard]] size_t hash() const;

    static BrushFunctionConstants of(const BrushNode& node);
};

// What one node's draw uploads: its marks with the sizes their quads are drawn at, and six atlas
// coordinates per mark in the quad's vertex order. writeBrushStamp writes them into room for
// one mark and six coordinates per node mark.
struct BrushStamp {
    std::vector<BrushMark> marks;
    std::vector<Float2> uvs;
};
[[nodiscard]] BrushStamp brushStamp(const BrushNode& node);
void writeBrushStamp(const BrushNode& node, BrushMark* marks, Float2* uvs);
[[nodiscard]] gpu::shader::BrushStrokeUniforms brushStrokeUniforms(const BrushNode& node);
[[nodiscard]] gpu::shader::BrushMaskUniforms brushMaskUniforms(const BrushNode& node);

// Six coordinates per unpadded segment, in the quad's vertex order.
[[nodiscard]] std::vector<Float2> brushAtlasCompositeCoordinates(const BrushTextureAtlas& atlas);
[[nodiscard]] gpu::shader::BrushAtlasCompositeUniforms brushAtlasCompositeUniforms(const BrushAtlasCompositeNode& node,
                                                                                   Int2 brushTextureSize);

}  // namespace pemlark

template <>
struct std::hash<pemlark::BrushFunctionConstants> {
    size_t operator()(const pemlark::BrushFunctionConstants& k) const { return k.hash(); }
};
