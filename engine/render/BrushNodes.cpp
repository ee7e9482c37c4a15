/*
 * Turns brush nodes into the plain records their draws upload, without touching the GPU. A brush
 * node yields a pipeline key, its resized marks with six atlas coordinates each, and its stroke
 * and mask uniforms; an atlas composite node yields coordinates and uniforms. The functions only
 * read the node and keep no state, so they may be called in any order.
 */
#include "engine/render/BrushNodes.hpp"

#include "engine/render/CompositeOperation.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cstdint>
#include <limits>

namespace pemlark {

// Each field has its own bits, with the blend mode from bit 8 up, so different keys hash
// differently. Masked with alpha lock and multiply (3) gives 1 + 8 + 768 = 777.
size_t BrushFunctionConstants::hash() const {
    return size_t(masked) | size_t(wetMix) << 1 | size_t(grainRenderingMode) << 2 | size_t(alphaLock) << 3 |
           size_t(optionalData) << 4 | size_t(static_cast<uint8_t>(grainBlendMode)) << 8;
}

BrushFunctionConstants BrushFunctionConstants::of(const BrushNode& node) {
    BrushFunctionConstants k;
    k.masked = node.maskTexture.has_value();
    k.wetMix = node.wetMix;
    k.grainRenderingMode = node.grainRenderinMode;
    k.grainBlendMode = node.grainBlendMode;
    k.alphaLock = node.alphaLock;
    k.optionalData = node.markOptionalData.has_value();
    return k;
}

BrushStamp brushStamp(const BrushNode& node) {
    BrushStamp stamp;
    stamp.marks.resize(node.marks.size());
    stamp.uvs.resize(node.marks.size() * 6);
    writeBrushStamp(node, stamp.marks.data(), stamp.uvs.data());
    return stamp;
}

void writeBrushStamp(const BrushNode& node, BrushMark* marks, Float2* uvs) {
    for (size_t i = 0; i < node.marks.size(); ++i) {
        BrushMark mark = node.marks[i];
        // Uses the mark's original size, which the next line replaces in the copy; the node's own
        // marks stay unchanged, so the stamp can be written again.
        const BrushMarkGeometry g = getMarkUVsAndGeometrySize(mark, node.atlas);
        mark.size = {g.size.x, g.size.y};
        marks[i] = mark;
        g.uvs.write(uvs + i * 6);
    }
}

gpu::shader::BrushStrokeUniforms brushStrokeUniforms(const BrushNode& node) {
    // Checked before the count is narrowed below, where a larger one would wrap silently.
    if (node.marks.size() > std::numeric_limits<uint32_t>::max())
        fatalError("BrushNode: more marks than an unsigned 32-bit count holds");
    gpu::shader::BrushStrokeUniforms u;
    u.projection = shaderMatrix(node.projection);
    u.invertShape = node.invertShape ? 1.0f : 0.0f;
    u.numberOfMarks = uint32_t(node.marks.size());
    u.strength = node.strength;
    u.grainUniforms = node.grainUniforms;
    return u;
}

gpu::shader::BrushMaskUniforms brushMaskUniforms(const BrushNode& node) {
    return {shaderMatrix(node.maskTransform.value_or(AffineTransform::identity))};
}

std::vector<Float2> brushAtlasCompositeCoordinates(const BrushTextureAtlas& atlas) {
    std::vector<Float2> coordinates;
    coordinates.reserve(atlas.uvs.size() * 6);
    for (const BrushTextureUVs& uvs : atlas.uvs) uvs.add(coordinates);
    return coordinates;
}

gpu::shader::BrushAtlasCompositeUniforms brushAtlasCompositeUniforms(const BrushAtlasCompositeNode& node,
                                                                     Int2 brushTextureSize) {
    gpu::shader::BrushAtlasCompositeUniforms u;
    // Width over height, so 512 by 256 gives 2; a height of zero gives 1 instead of a division by
    // zero.
    u.textureAspectRatio = brushTextureSize.y > 0 ? float(brushTextureSize.x) / float(brushTextureSize.y) : 1.0f;
    u.flipX = node.flipX;
    u.flipY = node.flipY;
    return u;
}

}  // namespace pemlark
