#pragma once
// Composites: one CompositeNode as one draw call on the context's render encoder. The fragment
// function blends (colour attachment 0 replaces), and the blend mode and every optional feature
// are function constants, so each combination is its own specialised pipeline, made on first use
// and cached by its key. Perspective and warp distortion draw a shared fine grid that the vertex
// function moves; a warp with depth offsets draws the grid back to front in an order cached in
// pooled index buffers. The premultiply passes convert the whole current target in place.
// Rendering queue only.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/RenderOperation.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/PixelFormat.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

namespace pemlark {

struct CompositeNode;
struct Int2;
struct RenderTarget;
struct WarpTransformOffsets;
class RenderPipelineState;

class CompositeOperation final : public RenderOperation {
public:
    // The pipeline key: every field but samples is a function constant (index in declaration
    // order) of "composite_vertex" and "composite_fragment".
    struct CompositeFunctionConstants {
        BlendMode blendMode = BlendMode::normal;
        bool clipped = false;
        int32_t aaMode = 0;  // AAMode raw value
        bool masked = false;
        bool tinted = false;
        bool linearBlend = false;
        bool grainBlend = false;
        BlendMode grainBlendMode = BlendMode::normal;
        bool selectionIdRendering = false;
        bool alphaLock = false;
        bool distort = false;
        bool renderWarpGrid = false;
        bool uvRemapping = false;
        bool effects = false;
        bool hqDownscaling = false;  // always false
        bool dualBrushComposite = false;
        int64_t samples = 1;  // the pipeline's sample count

        bool operator==(const CompositeFunctionConstants&) const = default;
        [[nodiscard]] size_t hash() const;
        [[nodiscard]] gpu::FunctionConstantValues values() const;
    };
    struct KeyHash {
        size_t operator()(const CompositeFunctionConstants& k) const { return k.hash(); }
    };

    // Index count of a depth-ordered warp draw, and the 20 × 20 cells of 5 × 5 quads it orders.
    static constexpr size_t WARP_INDEX_COUNT = 60'000;
    static constexpr int WARP_DEPTH_CELLS = 20;

    void render(const AnyRenderNode& node, RenderContext& context) override;

    // The key of a node drawn into a target of `samples` samples. A warp that is not a complete
    // 4 × 4 patch counts as no warp.
    [[nodiscard]] static CompositeFunctionConstants functionConstants(const CompositeNode& node, int64_t samples);
    // The pipeline of the key, from the cache or made for pixelFormat (the format of the first
    // target met with the key).
    [[nodiscard]] std::shared_ptr<RenderPipelineState> pipelineState(const CompositeFunctionConstants& key,
                                                                     gpu::PixelFormat pixelFormat);
    [[nodiscard]] size_t pipelineCount() const { return mPipelineStates.size(); }

    // The edge feather in geometry units: none for an axis-aligned or degenerate mvp, up to two
    // target pixels for a rotated one (forcedAAWeights replaces |sin 2θ|).
    [[nodiscard]] static Float2 calculateAAFeatherWidth(const AffineTransform& mvp, const RenderTarget& renderTarget,
                                                        std::optional<float> forcedAAWeights);
    [[nodiscard]] static Float2 calculateAAFeatherWidth(const AffineTransform& mvp, Int2 targetSize,
                                                        std::optional<float> forcedAAWeights);

    // The distortion uniforms of a node: the homography of its perspective offsets (identity
    // without), and the warp grid's x, y and z offsets in the 4 × 4 matrices (zero without a
    // usable warp).
    [[nodiscard]] static gpu::shader::DistortWarpUniforms distortWarpUniforms(const CompositeNode& node);
    // The node's warp when it is a complete 4 × 4 patch; none for a warp of another grid (a
    // damaged document), which render() logs once and composites as no warp.
    [[nodiscard]] static const WarpTransformOffsets* usableWarp(const CompositeNode& node);
    // Whether the node's grid is drawn back to front: a usable warp with a non-zero depth offset,
    // and the warp grid not shown.
    [[nodiscard]] static bool isDepthOrdered(const CompositeNode& node);
    // The back-to-front triangle list over the 101 × 101 warp grid: the 400 cells sorted by the
    // warped depth at their corner sample, deepest first, six indices per quad.
    static void writeDepthOrderedIndices(const WarpTransformOffsets& warp, std::span<uint16_t> out);

private:
    void drawDepthOrdered(const WarpTransformOffsets& warp, RenderContext& context, gpu::RenderCommandEncoder& encoder);

    std::unordered_map<CompositeFunctionConstants, std::shared_ptr<RenderPipelineState>, KeyHash> mPipelineStates;
};

// Premultiplies (or un-premultiplies) the current target's colour in place with one full-target
// draw. The pipeline is made for the first target's format and kept.
class PremultiplyOperation final : public RenderOperation {
public:
    explicit PremultiplyOperation(bool unpremultiply = false) : mUnpremultiply(unpremultiply) {}
    void render(const AnyRenderNode& node, RenderContext& context) override;

private:
    bool mUnpremultiply;
    std::shared_ptr<RenderPipelineState> mPso;
};

class UnpremultiplyOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& node, RenderContext& context) override { mPass.render(node, context); }

private:
    PremultiplyOperation mPass{true};
};

// The GPU form of a 2-D affine transform: columns (a, c, 0), (b, d, 0), (tx, ty, 1).
[[nodiscard]] gpu::shader::float3x3 shaderMatrix(const AffineTransform& t);

}  // namespace pemlark
