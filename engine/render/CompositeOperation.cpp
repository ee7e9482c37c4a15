/*
 * Turns composite nodes into GPU draws, and premultiplies or unpremultiplies the current target. A
 * composite draw resolves its source texture, picks a pipeline specialised by the node's options,
 * binds the uniforms and textures those options need, and then draws the node's geometry, a
 * deformation mesh or the warp grid. The same node properties decide both the function constants
 * and the bindings, so the two must stay in step when an option is added. Blending happens in the
 * fragment function, so pipelines here replace the attachment's colour. Pipelines are cached in
 * the operation objects, while depth-sorted warp indices are shared through the render context.
 */
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/CompositeOperation+Private.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/Float3x3.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/WarpTransformOffsets.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

namespace pemlark {

using namespace gpu::shader;

namespace {

// Vertex buffer indices of the composite (its fragment bindings are in ShaderTypes.hpp).
enum : int { VERTEX_GEOMETRY = 0, VERTEX_UNIFORMS = 1, VERTEX_DISTORT = 2, VERTEX_UV_REMAPPING = 3 };

// 101 vertices a side make 100 quads a side. The last index, 101 * 101 - 1 = 10200, fits the
// uint16_t indices written below. The value must agree with the layout of
// GeometryLib::meshGridVertices(), which those indices address.
constexpr int64_t GRID_SIDE = 101;  // vertices a side of the warp grid
// Counted along one side: a depth cell is 5 x 5 quads, which are sorted and drawn as a unit.
constexpr int64_t QUADS_PER_CELL = 5;

float3 lanes(Float3 v) { return {v.x, v.y, v.z}; }

// Copies column by column through lanes, because the engine's and the shader's vectors are
// distinct types; both matrices are indexed by column.
float3x3 shaderMatrix(const Float3x3& m) {
    float3x3 out;
    for (int i = 0; i < 3; ++i) out.columns[i] = lanes(m.columns[i]);
    return out;
}

// Callers pass j from 0 to 3; any value other than 0, 1 or 2 lands in w.
void setComponent(float4& v, int j, float value) {
    (j == 0 ? v.x : j == 1 ? v.y : j == 2 ? v.z : v.w) = value;
}

std::shared_ptr<gpu::SamplerState> samplerFor(GraphicsDevice& device, TextureFilteringMode filtering, bool clampToZero) {
    switch (filtering) {
        case TextureFilteringMode::nearest:
            return clampToZero ? device.nearestClampSamplerState() : device.nearestSamplerState();
        case TextureFilteringMode::linear:
            return clampToZero ? device.linearClampSamplerState() : device.linearSamplerState();
        case TextureFilteringMode::linearMinNearestMag:
            return clampToZero ? device.linearMinNearestMagClampSamplerState() : device.linearMinNearestMagSamplerState();
    }
    // Reached only by a value outside the enumerators, such as one cast from a bad integer, since
    // each case above returns.
    fatalError("CompositeOperation: unknown texture filtering mode");
}

// Effects that are absent keep the default values of their uniforms and their enabled flag is not
// set. The block is bound whole, so the shader has to go by the flags. sourceSize is the size of
// the source texture, not of the target.
CompositeEffectsUniforms effectsUniforms(const CompositeEffectProps& props, Int2 sourceSize) {
    const float width = float(sourceSize.x), height = float(sourceSize.y);
    CompositeEffectsUniforms u;
    if (props.pixelate) {
        u.pixelateEnabled = true;
        u.pixelate = {props.pixelate->cellSize, {props.pixelate->pivot.x, props.pixelate->pivot.y}, width, height};
    }
    if (props.adjustments) {
        u.adjustmentsEnabled = true;
        const auto& a = *props.adjustments;
        u.adjustments = {a.hue, a.saturation, a.brightness, a.contrast};
    }
    if (props.sharpness) {
        u.sharpnessEnabled = true;
        // The second part is the size of one source texel in texture coordinates: a 200 x 100
        // source gives 0.005 and 0.01.
        u.sharpness = {props.sharpness->sharpness, {1 / width, 1 / height}};
    }
    if (props.halftone) {
        u.halftoneEnabled = true;
        const auto& h = *props.halftone;
        u.halftone = {h.cellSize, h.rotation, h.bleed, width, height};
    }
    return u;
}

// The enumerator's number goes to the shader as a function constant and into the key's hash, so
// renumbering BlendMode changes what the shader receives.
int32_t raw(BlendMode mode) { return static_cast<int32_t>(mode); }

// Colour attachment 0 replaces: the fragment function has blended already.
const BlendEquation REPLACE{};

}  // namespace

// Has external linkage, unlike the overload above. The explicit conversion to Float3x3 selects
// that overload; passing t itself would make this function call itself.
float3x3 shaderMatrix(const AffineTransform& t) { return shaderMatrix(Float3x3(t)); }

std::shared_ptr<Texture> getCompositeTexture(RenderContext& context, const AnyTextureHandle& handle, const char* what) {
    const std::optional<TextureHandle> resolved = resolvedHandle(handle);
    // Stops here rather than drawing without a source: the graph must have created the texture
    // before a composite that reads it is encoded.
    if (!resolved) fatalError(std::string("composite: the ") + what + " texture was never created");
    return context.getAndCaptureTexture(*resolved, false);
}

// ---- key ----------------------------------------------------------------------------------

size_t CompositeOperation::CompositeFunctionConstants::hash() const {
    // Packs the key into one word: blend mode from bit 0, grain blend mode from bit 8,
    // anti-aliasing mode from bit 16, and the flags one bit each from bit 24 up. The 13 flags end
    // at bit 36, which is why each operand is widened to 64 bits before it is shifted.
    uint64_t bits = uint64_t(raw(blendMode)) | uint64_t(raw(grainBlendMode)) << 8 | uint64_t(uint32_t(aaMode)) << 16;
    const bool flags[] = {clipped,   masked,   tinted,         linearBlend, grainBlend, selectionIdRendering,
                          alphaLock, distort,  renderWarpGrid, uvRemapping, effects,    hqDownscaling,
                          dualBrushComposite};
    for (size_t i = 0; i < std::size(flags); ++i) bits |= uint64_t(flags[i]) << (24 + i);
    // The sample count is hashed apart and spread by the multiplication, so that small counts do
    // not merely flip the low bits, where the blend mode sits.
    return std::hash<uint64_t>{}(bits) ^ (std::hash<int64_t>{}(samples) * 0x9E3779B97F4A7C15ull);
}

// Each constant is set with the type the shader declares for it, int or bool. The sample count is
// left out because it belongs to the pipeline, not to the functions; pipelineState passes it on
// separately.
gpu::FunctionConstantValues CompositeOperation::CompositeFunctionConstants::values() const {
    gpu::FunctionConstantValues v;
    v.setInt(COMPOSITE_BLEND_MODE, raw(blendMode));
    v.setBool(COMPOSITE_CLIPPED, clipped);
    v.setInt(COMPOSITE_AA_MODE, aaMode);
    v.setBool(COMPOSITE_MASKED, masked);
    v.setBool(COMPOSITE_TINTED, tinted);
    v.setBool(COMPOSITE_LINEAR_BLEND, linearBlend);
    v.setBool(COMPOSITE_GRAIN_BLEND, grainBlend);
    v.setInt(COMPOSITE_GRAIN_BLEND_MODE, raw(grainBlendMode));
    v.setBool(COMPOSITE_SELECTION_ID_RENDERING, selectionIdRendering);
    v.setBool(COMPOSITE_ALPHA_LOCK, alphaLock);
    v.setBool(COMPOSITE_DISTORT, distort);
    v.setBool(COMPOSITE_RENDER_WARP_GRID, renderWarpGrid);
    v.setBool(COMPOSITE_UV_REMAPPING, uvRemapping);
    v.setBool(COMPOSITE_EFFECTS, effects);
    v.setBool(COMPOSITE_HQ_DOWNSCALING, hqDownscaling);
    v.setBool(COMPOSITE_DUAL_BRUSH, dualBrushComposite);
    return v;
}

// Reduces a node to the choices that need a different shader variant. Values such as opacity, tint
// colour or clip rectangle stay out and travel as uniforms, so nodes that differ only in those
// share a pipeline.
CompositeOperation::CompositeFunctionConstants CompositeOperation::functionConstants(const CompositeNode& node,
                                                                                    int64_t samples) {
    CompositeFunctionConstants k;
    k.blendMode = node.blendMode;
    k.clipped = node.clipArea.has_value();
    k.aaMode = static_cast<int32_t>(node.aaMode);
    k.masked = node.maskTexture.has_value();
    k.tinted = node.tint.has_value();
    k.linearBlend = node.linearBlend;
    k.grainBlend = node.grainTexture.has_value();
    k.grainBlendMode = node.grainBlendMode;
    k.selectionIdRendering = node.selectionIdRendering;
    k.alphaLock = node.alphaLock;
    // Asks usableWarp rather than testing warpOffsets, the same condition under which render binds
    // the distort uniforms. With a plain has_value() a malformed warp would select the distorting
    // shader with no uniforms bound for it.
    k.distort = node.distortOffsets.has_value() || usableWarp(node) != nullptr;
    k.renderWarpGrid = node.renderWarpGrid;
    k.uvRemapping = node.uvRemapping.has_value();
    k.effects = node.effects.has_value();
    k.hqDownscaling = false;
    k.dualBrushComposite = node.dualBrushComposite;
    k.samples = samples;
    return k;
}

std::shared_ptr<RenderPipelineState> CompositeOperation::pipelineState(const CompositeFunctionConstants& key,
                                                                       gpu::PixelFormat pixelFormat) {
    // Looking up a new key inserts an empty pointer. The slot is a reference into the map, so what
    // getOrCreate stores in it is found by the next lookup, and the two functions are specialised
    // only on a miss.
    std::shared_ptr<RenderPipelineState>& slot = mPipelineStates[key];
    if (slot) return slot;
    GraphicsDevice& device = GraphicsDevice::shared();
    const gpu::FunctionConstantValues values = key.values();
    auto shader = std::make_shared<Shader>(device.makeFunction("composite_vertex", values),
                                           device.makeFunction("composite_fragment", values));
    return RenderPipelineState::getOrCreate(slot, "composite", shader, REPLACE, pixelFormat, key.samples);
}

// ---- feather ------------------------------------------------------------------------------

Float2 CompositeOperation::calculateAAFeatherWidth(const AffineTransform& mvp, const RenderTarget& renderTarget,
                                                   std::optional<float> forcedAAWeights) {
    precondition(renderTarget.texture != nullptr, "CompositeOperation: a render target without a texture");
    return calculateAAFeatherWidth(mvp, renderTarget.texture->size(), forcedAAWeights);
}

// Gives the width of the soft edge in the geometry's own units, separately for x and y. Example:
// scale 1 by 1, rotated 45 degrees, on a 1000 x 500 target gives weight 1, e = 2, and so 2 / 500 =
// 0.004 and 2 / 250 = 0.008.
Float2 CompositeOperation::calculateAAFeatherWidth(const AffineTransform& mvp, Int2 targetSize,
                                                   std::optional<float> forcedAAWeights) {
    const Transform t = mvp.decompose();
    const float sx = std::abs(t.scale.x), sy = std::abs(t.scale.y);
    // A layer collapsed along an axis has no width to feather, and the divisions below would be by
    // zero.
    if (sx == 0 || sy == 0) return {0, 0};
    // Zero when the edges run along the pixel grid (0, 90, 180 degrees) and 1 at 45 degrees, so
    // upright layers keep hard edges. Rounding leaves tiny values at right angles, which give a
    // negligible feather.
    const float weight = forcedAAWeights ? *forcedAAWeights : std::abs(std::sin(2 * t.rotation));
    // The feather in pixels, capped at 2. The cap is reached at a weight of 0.025, a rotation of
    // about 0.7 degrees, so the feather grows in quickly instead of popping on.
    const float e = std::min(80 * weight, 2.0f);
    // Normalised device coordinates span 2 units across the target, so half the target's size
    // times the scale is the number of pixels per geometry unit. Dividing by it turns pixels into
    // geometry units.
    const float fx = e / (0.5f * sx * float(targetSize.x));
    const float fy = e / (0.5f * sy * float(targetSize.y));
    // Catches a NaN in the matrix, which passes the comparison with zero above, and 0 / 0 for an
    // unrotated layer on a target of zero size.
    if (std::isnan(fx) || std::isnan(fy)) return {0, 0};
    return {fx, fy};
}

// ---- distortion ---------------------------------------------------------------------------

const WarpTransformOffsets* CompositeOperation::usableWarp(const CompositeNode& node) {
    // The pointer returned refers into the node and is valid only as long as the node is. Null
    // covers both no warp and a warp that is not a proper patch, so callers treat the two alike.
    if (!node.warpOffsets) return nullptr;
    const WarpTransformOffsets& warp = *node.warpOffsets;
    return warp.isPatch() ? &warp : nullptr;
}

// Sorting matters only where the warp can fold over itself in depth, so a warp whose z offsets are
// all zero takes the cheaper plain grid draw. So does the rendering of the warp grid. True implies
// that usableWarp is not null, which render relies on.
bool CompositeOperation::isDepthOrdered(const CompositeNode& node) {
    const WarpTransformOffsets* warp = usableWarp(node);
    if (!warp || node.renderWarpGrid) return false;
    return std::any_of(warp->zOffsets.begin(), warp->zOffsets.end(), [](float z) { return z != 0; });
}

DistortWarpUniforms CompositeOperation::distortWarpUniforms(const CompositeNode& node) {
    DistortWarpUniforms u;
    // A warp without a distort still needs a valid matrix here, hence the identity; a distort
    // without a warp leaves the warp offsets at their defaults.
    u.distortMat = shaderMatrix(node.distortOffsets ? node.distortOffsets->homography() : Float3x3::identity);
    if (const WarpTransformOffsets* warp = usableWarp(node)) {
        for (int64_t j = 0; j < warp->height; ++j) {
            for (int64_t k = 0; k < warp->width; ++k) {
                // Offsets are stored row by row, while the uniform matrices are indexed by column
                // first. In a patch 4 wide, row 1, column 2 is offset 6 and goes to component y of
                // columns[2].
                const size_t n = size_t(j * warp->width + k);
                const Float2 o = warp->offsets[n];
                // zOffsets may be shorter than offsets, or empty for a flat warp; the points it
                // lacks lie at depth 0.
                const float z = n < warp->zOffsets.size() ? warp->zOffsets[n] : 0.0f;
                setComponent(u.warpXOffsets.columns[k], int(j), o.x);
                setComponent(u.warpYOffsets.columns[k], int(j), o.y);
                setComponent(u.warpZOffsets.columns[k], int(j), z);
            }
        }
    }
    return u;
}

// Writes the triangle list of the whole warp grid with its cells ordered back to front, so that
// where the surface overlaps itself the nearer part is blended last. Order within a cell is fixed,
// so overlaps smaller than a cell are not resolved.
void CompositeOperation::writeDepthOrderedIndices(const WarpTransformOffsets& warp, std::span<uint16_t> out) {
    // 60,000 is 100 x 100 quads of 6 indices. The copies below do not check the span's end, so the
    // size has to be established first.
    precondition(out.size() >= WARP_INDEX_COUNT, "CompositeOperation: a warp index buffer below 60,000 indices");
    constexpr int CELLS = WARP_DEPTH_CELLS;
    std::array<float, CELLS * CELLS> depth{};
    // One depth sample stands for a whole cell. Dividing by CELLS - 1 spreads the samples from 0
    // to 1 inclusive, so the outermost cells are sampled on the patch's edges.
    for (int k = 0; k < CELLS; ++k)
        for (int l = 0; l < CELLS; ++l)
            depth[size_t(k * CELLS + l)] = warp.warp({float(l) / float(CELLS - 1), float(k) / float(CELLS - 1)}).z;
    std::array<int, CELLS * CELLS> cells{};
    std::iota(cells.begin(), cells.end(), 0);
    // Deepest first; equal depths keep grid order.
    std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return depth[size_t(a)] > depth[size_t(b)]; });
    size_t i = 0;
    for (const int v : cells) {
        const int64_t r = v / CELLS, c = v % CELLS;
        for (int64_t y = QUADS_PER_CELL * r; y < QUADS_PER_CELL * r + QUADS_PER_CELL; ++y) {
            for (int64_t x = QUADS_PER_CELL * c; x < QUADS_PER_CELL * c + QUADS_PER_CELL; ++x) {
                // Index of the quad's first corner, counting vertices row by row. The cell in row
                // 1, column 1 starts at y = 5, x = 5, so o = 101 * 5 + 5 = 510 and its first quad
                // is 510, 511, 611 and 611, 511, 612.
                const auto o = uint16_t(GRID_SIDE * y + x);
                const uint16_t quad[6] = {o, uint16_t(o + 1), uint16_t(o + GRID_SIDE), uint16_t(o + GRID_SIDE),
                                          uint16_t(o + 1), uint16_t(o + GRID_SIDE + 1)};
                std::copy(std::begin(quad), std::end(quad), out.begin() + std::ptrdiff_t(i));
                i += 6;
            }
        }
    }
}

// Sorting costs far more than comparing offsets, so a buffer already used with equal z offsets is
// shared first, and a newly taken one is rewritten only if it was last filled for other offsets.
// The comparison is exact: the slightest change in z sorts again.
void CompositeOperation::drawDepthOrdered(const WarpTransformOffsets& warp, RenderContext& context,
                                          gpu::RenderCommandEncoder& encoder) {
    std::shared_ptr<gpu::Buffer> buffer;
    for (const auto& used : context.usedWarpMeshIndexBuffers) {
        if (used.zOffsets && *used.zOffsets == warp.zOffsets) {
            buffer = used.buffer;
            break;
        }
    }
    if (!buffer) {
        Renderer::WarpMeshIndexBuffer& entry = context.takeWarpMeshIndexBuffer();
        // An entry can come back still holding the indices of an earlier use; with equal z offsets
        // they are kept as they are.
        if (!entry.zOffsets || *entry.zOffsets != warp.zOffsets) {
            if (entry.buffer && entry.buffer->length() >= WARP_INDEX_COUNT * sizeof(uint16_t)) {
                auto* indices = static_cast<uint16_t*>(entry.buffer->contents());
                writeDepthOrderedIndices(warp, {indices, WARP_INDEX_COUNT});
            }
        }
        entry.zOffsets = warp.zOffsets;
        buffer = entry.buffer;
    }
    // The sorted indices address the grid's vertices, so this replaces whatever render bound at
    // the same slot.
    encoder.setVertexBuffer(GeometryLib::meshGridVertices().buffer(), 0, VERTEX_GEOMETRY);
    encoder.drawIndexedPrimitives(gpu::PrimitiveType::triangle, uint32_t(WARP_INDEX_COUNT), buffer, 0);
}

// ---- render -------------------------------------------------------------------------------

void CompositeOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const CompositeNode& node = any.as<CompositeNode>();
    const std::shared_ptr<Texture> source = getCompositeTexture(context, node.texture, "source");
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    const RenderTarget& target = context.renderTarget;
    precondition(target.texture != nullptr, "CompositeOperation: a render target without a texture");
    const std::shared_ptr<gpu::Texture>& targetTexture = target.texture->mtlTexture();
    const int64_t samples = int64_t(targetTexture->sampleCount());

    const WarpTransformOffsets* warp = usableWarp(node);
    // The node is still drawn, only without its warp. The atomic exchange lets a single warning
    // through per process, even with several threads encoding, so a bad layer does not fill the
    // log every frame.
    if (node.warpOffsets && !warp) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            Logger::shared().warning("composite: a warp of " + std::to_string(node.warpOffsets->width) + " x " +
                                     std::to_string(node.warpOffsets->height) + " points with " +
                                     std::to_string(node.warpOffsets->offsets.size()) +
                                     " offsets is not a 4 x 4 patch; the layer is drawn unwarped");
    }
    const bool distorted = node.distortOffsets.has_value() || warp != nullptr;

    Float2 feather = calculateAAFeatherWidth(node.mvp, target, std::nullopt);
    // A distorted layer can have slanted edges whatever its rotation, so the weight is forced: 80
    // * 0.4 = 32 is capped to the full 2 pixels. On a multisampled target the samples smooth the
    // edges and the feather is dropped.
    if (distorted) feather = samples > 1 ? Float2{0, 0} : calculateAAFeatherWidth(node.mvp, target, 0.4f);

    bool depthOrdered = false;
    if (distorted) {
        const DistortWarpUniforms distort = distortWarpUniforms(node);
        encoder.setVertexBytes(&distort, sizeof distort, VERTEX_DISTORT);
        depthOrdered = isDepthOrdered(node);
    }

    std::optional<Renderer::MeshEffectBuffer> mesh;
    if (node.mesh) mesh = context.getOrCreateMeshEffectBuffer(node.mesh->vertices, node.mesh->indices);
    const IGeometry* geometry = nullptr;
    if (mesh) {
        encoder.setVertexBuffer(mesh->vertexBuffer, 0, VERTEX_GEOMETRY);
    } else {
        if (distorted) {
            // A plain quad has too few vertices to bend, so the dense grid takes the place of the
            // node's geometry, which may therefore be null for a distorted node.
            geometry = &GeometryLib::meshGrid();
        } else {
            precondition(node.geometry != nullptr, "CompositeOperation: a composite without geometry");
            geometry = node.geometry.get();
        }
        encoder.setVertexBuffer(geometry->buffer(), 0, VERTEX_GEOMETRY);
    }

    // Sample count and pixel format are read from the target's texture, since a pipeline has to
    // match the attachment it draws into.
    encoder.setRenderPipelineState(pipelineState(functionConstants(node, samples), targetTexture->pixelFormat())->state());

    GraphicsDevice& device = context.renderer->device();
    const CompositeUniforms uniforms{shaderMatrix(node.mvp), {feather.x, feather.y}, node.opacity};
    encoder.setVertexBytes(&uniforms, sizeof uniforms, VERTEX_UNIFORMS);
    // The same block goes to both stages, each with its own binding index.
    encoder.setFragmentBytes(&uniforms, sizeof uniforms, COMPOSITE_FRAGMENT_UNIFORMS);
    encoder.setFragmentTexture(source->mtlTexture(), COMPOSITE_TEXTURE_SOURCE);
    encoder.setFragmentSamplerState(samplerFor(device, node.textureFiltering, node.clampOutsideSamplesToZero), 0);

    if (node.uvRemapping) {
        const UVRemappingUniforms remap{shaderMatrix(*node.uvRemapping)};
        encoder.setVertexBytes(&remap, sizeof remap, VERTEX_UV_REMAPPING);
    }
    if (node.clipArea) {
        const Rect& r = *node.clipArea;
        ClipAreaUniforms clip;
        // Sent as minimum and maximum corners, not as origin and size: origin (10, 20) with size
        // (30, 40) becomes 10, 20, 40, 60.
        clip.clipArea = {r.origin.x, r.origin.y, r.origin.x + r.size.x, r.origin.y + r.size.y};
        clip.screenToClipAreaParent =
            node.targetToClipAreaParent ? shaderMatrix(*node.targetToClipAreaParent) : float3x3{};
        encoder.setFragmentBytes(&clip, sizeof clip, COMPOSITE_FRAGMENT_CLIP);
    }
    if (node.maskTexture) {
        if (const std::optional<TextureHandle> handle = resolvedHandle(*node.maskTexture)) {
            const MaskedCompositeUniforms mask{node.invertMask ? 1.0f : 0.0f};
            encoder.setFragmentBytes(&mask, sizeof mask, COMPOSITE_FRAGMENT_MASK);
            encoder.setFragmentTexture(context.getAndCaptureTexture(*handle, false)->mtlTexture(), COMPOSITE_TEXTURE_MASK);
        }
    }
    if (node.tint) {
        const TintUniforms tint{lanes(node.tint->rgb)};
        encoder.setFragmentBytes(&tint, sizeof tint, COMPOSITE_FRAGMENT_TINT);
    }
    if (node.grainTexture && node.grainUniforms) {
        encoder.setFragmentTexture(context.getAndCaptureTexture(*node.grainTexture, false)->mtlTexture(), COMPOSITE_TEXTURE_GRAIN);
        encoder.setFragmentBytes(&*node.grainUniforms, sizeof *node.grainUniforms, COMPOSITE_FRAGMENT_GRAIN);
    }
    if (node.effects) {
        const CompositeEffectsUniforms effects = effectsUniforms(*node.effects, source->size());
        encoder.setFragmentBytes(&effects, sizeof effects, COMPOSITE_FRAGMENT_EFFECTS);
    }

    // Depth order comes first, even for a node that also has a mesh, since drawDepthOrdered binds
    // its own vertices. geometry is null exactly when mesh is set, so the last branch must stay
    // behind the mesh test.
    if (depthOrdered) {
        drawDepthOrdered(*warp, context, encoder);
    } else if (mesh) {
        encoder.drawIndexedPrimitives(gpu::PrimitiveType::triangle, uint32_t(node.mesh->indices.size()),
                                      mesh->indexBuffer, 0);
    } else {
        geometry->draw(encoder);
    }

    // Comes after the draw is encoded: released earlier, the texture could be handed out again
    // before the draw that reads it is recorded.
    if (node.releaseTextureAfterEncode) context.renderer->resourceManager()->release(*source);
}

// ---- premultiply --------------------------------------------------------------------------

void PremultiplyOperation::render(const AnyRenderNode& any, RenderContext& context) {
    (void)any;
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    precondition(context.renderTarget.texture != nullptr, "PremultiplyOperation: a render target without a texture");
    // Built at the first render and then kept. mUnpremultiply chooses both the fragment function
    // and the label, so one operation object serves one direction only.
    if (!mPso) {
        GraphicsDevice& device = GraphicsDevice::shared();
        auto shader = std::make_shared<Shader>(
            device.makeFunction("premultiply_vertex"),
            device.makeFunction(mUnpremultiply ? "unpremultiply_fragment" : "premultiply_fragment"));
        RenderPipelineState::getOrCreate(mPso, mUnpremultiply ? "unpremultiply" : "premultiply", shader, REPLACE,
                                         context.renderTarget.texture->mtlTexture()->pixelFormat(), 1);
    }
    // No source texture is bound, as the pass works in place on the colour already in the target.
    encoder.setRenderPipelineState(mPso->state());
    const auto& quad = GeometryLib::premultiplyQuad();
    encoder.setVertexBuffer(quad.buffer(), 0, VERTEX_GEOMETRY);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
}

}  // namespace pemlark
