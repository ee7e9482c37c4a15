// The GPU vector operation's pipelines and passes.
#include "engine/render/GPUVectorOperation.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/RenderContext.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/GPUVectorShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace pemlark {

using namespace gpu::shader;

namespace {

// Stops past this count are dropped. The limit also keeps the count within the uint8_t colorCount.
constexpr size_t MAX_GRADIENT_STOPS = 128;
constexpr int32_t CENTER = int32_t(StrokeAlignment::center);

// Maps 0...1 onto the full 16-bit range: 0.5 gives 32767.5, which rounds to 32768. Values outside
// the range are clamped, and NaN fails the first test and becomes 0.
uint16_t unitToUInt16(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 65535;
    return uint16_t(std::lround(v * 65535));
}

// The colour is not multiplied by alpha.
float4 straight(RGBColor rgb, float alpha) { return {rgb.rgb.x, rgb.rgb.y, rgb.rgb.z, alpha}; }

// The gradient's stops and mapping, ready to bind; none when it cannot be drawn (no stops, start
// and end equal or not finite, a model-view that is not finite).
struct GradientData {
    std::vector<GPUGradientColor> colors;
    GradientUniforms uniforms;
};

// The opacity is multiplied into each stop's alpha here, so callers must not apply it again
// through the part's colour. Under a composite group the caller passes 1.
std::optional<GradientData> makeGradientData(const GradientFill& gradient, float opacity, const AffineTransform& mv) {
    const auto& stops = gradient.gradient.colors;
    if (stops.empty()) return std::nullopt;
    const Float2 delta = gradient.end - gradient.start;
    const float distance = length(delta);
    // The negated test rejects both a zero length and NaN. An end point that is not finite shows
    // up in the distance, so only the start needs its own test.
    if (!(distance > 0) || !std::isfinite(distance) || !std::isfinite(gradient.start.x) ||
        !std::isfinite(gradient.start.y))
        return std::nullopt;
    GradientData data;
    for (size_t i = 0; i < std::min(stops.size(), MAX_GRADIENT_STOPS); ++i) {
        const GradientColor& s = stops[i];
        data.colors.push_back({unitToUInt16(s.color.rgb.rgb.x), unitToUInt16(s.color.rgb.rgb.y),
                               unitToUInt16(s.color.rgb.rgb.z), unitToUInt16(s.color.a * opacity), s.location});
    }
    // A lone stop is doubled, so the shader is handed at least two colours, both the same.
    if (data.colors.size() == 1) data.colors.push_back(data.colors[0]);
    // Builds the map from target pixels to gradient space, applied right to left: undo the
    // model-view, move the start to the origin, then turn by the negated angle of the axis.
    // Example: a start of (10, 20) and an end of (10, 70) give an angle of 90 degrees and a
    // distance of 50; the start lands on the origin and the end 50 units from it.
    const float angle = std::atan2(delta.y, delta.x);
    const float c = std::cos(-angle), s = std::sin(-angle);
    const AffineTransform rotation(c, -s, s, c, 0, 0);
    const AffineTransform translation(1, 0, 0, 1, -gradient.start.x, -gradient.start.y);
    const AffineTransform screenToGradient = rotation * translation * mv.inverted();
    // A model-view without a usable inverse shows up as a coefficient that is not finite, and the
    // gradient is then given up.
    for (float v : {screenToGradient.a, screenToGradient.b, screenToGradient.c, screenToGradient.d, screenToGradient.tx,
                    screenToGradient.ty})
        if (!std::isfinite(v)) return std::nullopt;
    data.uniforms.colorCount = uint8_t(data.colors.size());
    data.uniforms.radial = gradient.type == GradientType::radial;
    data.uniforms.startEndDistance = distance;
    data.uniforms.screenToGradient = shaderMatrix(screenToGradient);
    return data;
}

// Takes two neighbouring fragment slots, the stops at index and the uniforms at index + 1, so the
// slot after each gradient colour index must stay free.
void bindGradient(gpu::RenderCommandEncoder& encoder, const GradientData& g, int index) {
    encoder.setFragmentBytes(g.colors.data(), g.colors.size() * sizeof(GPUGradientColor), index);
    encoder.setFragmentBytes(&g.uniforms, sizeof g.uniforms, index + 1);
}

// What one part (fill or stroke) is drawn with.
struct PartColor {
    float4 color;
    bool gradientFlag = false;               // function constant 3
    const GradientFill* gradient = nullptr;  // bound also under a tint (the constant is off then)
};

// Picks the source of the fill's colour; a tint wins over everything. o is the opacity to apply
// now, which is 1 inside a composite group.
PartColor fillColor(const GPUVectorNode& node, float o) {
    const auto& fill = node.shape.fill;
    // The flag stays false, so a tinted fill is still drawn when its gradient cannot be made.
    if (node.tint) return {straight(*node.tint, node.selectionIdRendering ? 1 : o), false, fill ? fill->asGradient() : nullptr};
    // Reached when the fill triangles are drawn only for the winding that cuts a stroke; no
    // composite uses this colour.
    if (!fill) return {};
    if (const RGBAColor* c = fill->asColor()) return {straight(c->rgb, c->a * o)};
    // The opacity is missing here because makeGradientData() puts it into the stops.
    return {{0, 0, 0, 1}, true, fill->asGradient()};
}

// The shape must have a stroke, which render() checks first. When both a colour and a gradient are
// set, the colour wins.
PartColor strokeColor(const GPUVectorNode& node, float o) {
    const PathStroke& stroke = *node.shape.stroke;
    if (node.tint) return {straight(*node.tint, node.selectionIdRendering ? 1 : o), false, nullptr};
    if (stroke.color) return {straight(stroke.color->rgb, stroke.color->a * o)};
    if (stroke.gradient) return {{0, 0, 0, 1}, true, &*stroke.gradient};
    return {};
}

// The Float whose bit pattern is that of 1.0 less the index: strictly decreasing just below 1.
float strokeDepth(int64_t index) {
    // For positive floats the order of the bit patterns is the order of the values, so taking one
    // off the bits gives the next smaller float. Index 0 gives 1.0 and index 1 gives about
    // 0.99999994.
    const int64_t bits = int64_t(std::bit_cast<uint32_t>(1.0f)) - index;
    // The clamp stops a huge index from wrapping round to a large bit pattern; depth bottoms out
    // at 0.
    return std::bit_cast<float>(uint32_t(std::max<int64_t>(bits, 0)));
}

// Everything the group drew: miter tips reach up to 10 half widths beyond the outline (the miter
// limit), square-cap corners √2 half widths; the rest stays within the total bounds. Whatever
// the resolve does not cover would stay in the group attachment for the next group of the pass.
Rect groupResolveBounds(const VectorShape& shape, const VectorShapeGPUData& data) {
    const Rect& fill = data.fillBoundsInModelSpace;
    // The outset of the total bounds from the fill bounds at the left edge stands for the stroke's
    // half width. Example: a fill at x = 10 and a total at x = 8 give h = 2; a miter join then
    // reaches 20, so the box starts at x = -10 and is 40 wider than the fill.
    const float h = fill.x() - data.totalBoundsInModelSpace.x();
    if (!shape.stroke || !(h > 0)) return data.totalBoundsInModelSpace;
    float reach = h;
    // The miter reach is tested first because 10 half widths also cover the square-cap corners.
    if (shape.stroke->lineJoin == LineJoinStyle::miter) reach = 10 * h;
    else if (shape.stroke->lineCap == LineCapStyle::square) reach = std::numbers::sqrt2_v<float> * h;
    return {fill.origin - Float2(reach, reach), fill.size + Float2(2 * reach, 2 * reach)};
}

// The least factor by which the transform scales a length: |det| over the Frobenius norm bounds
// the smaller singular value from below.
float leastScale(const AffineTransform& m) {
    // Example: a uniform scale by 2 has determinant 4 and norm 2.83, giving 1.41, which is below
    // the true 2. The estimate can only err low, which sends a fill to the slower winding path and
    // not to a wrong one-pass draw. An all-zero matrix gives 0.
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    const double norm = std::sqrt(a * a + b * b + c * c + d * d);
    return norm > 0 ? float(std::fabs(a * d - b * c) / norm) : 0.0f;
}

// The least altitude on the target of a triangle drawn in one pass: 16 steps of the rasteriser's
// 1/256-pixel grid, several times what snapping the corners to it can take from an altitude.
constexpr float ONE_PASS_MIN_ALTITUDE = 1.0f / 16;

// Whether the fill's triangles give the composite's pixels when each blends the colour where it
// covers: no point lies in two of them, or an opaque source-over colour lays the same over itself;
// and no triangle is so thin on the target that snapping its corners turns it over.
bool fillsInOnePass(const GPUVectorNode& node, const FillCoverage& coverage, const PartColor& fill,
                    const std::optional<GradientData>& gradient) {
    // Example: a model altitude of 0.05 under a uniform scale of 2 gives about 0.071 and passes
    // the limit of 0.0625; unscaled it gives 0.035 and fails. Written negated so that NaN fails
    // too.
    if (!(coverage.minAltitude * leastScale(node.mv) >= ONE_PASS_MIN_ALTITUDE)) return false;
    // With no overlap each pixel blends once, so any colour, alpha and blend mode will do.
    if (coverage.coveredOnce) return true;
    if (!coverage.oneSided || node.blendMode != BlendMode::normal) return false;
    // An alpha below 1 would darken where triangles overlap, since the colour would be blended
    // twice there.
    if (!fill.gradientFlag) return fill.color.w >= 1;
    // The stops are tested after the opacity went into them, so a translucent node fails even if
    // its gradient is opaque.
    return gradient && std::all_of(gradient->colors.begin(), gradient->colors.end(),
                                   [](const GPUGradientColor& c) { return c.a == 65535; });
}

}  // namespace

void registerGPUVectorOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::gpuVector)] = std::make_shared<GPUVectorOperation>();
}

GPUVectorOperation::GPUVectorOperation()
    : mTempBufferPool(SPool<TempBuffers>(TEMP_BUFFER_POOL_CAPACITY, [] { return TempBuffers{}; })) {}

GPUVectorOperation::~GPUVectorOperation() = default;

// Example: blend index 3, grouped, alignment 2 and gradient give 48 + 8 + 4 + 1 = 61. Alignment
// has two bits, so it must stay within 0...3 or keys collide. Blend index 255 with all else at its
// largest gives 4095, the last slot of the tables.
size_t GPUVectorOperation::pipelineKey(int32_t blendIndex, bool group, int32_t alignment, bool gradient) {
    return size_t(16 * blendIndex + 8 * (group ? 1 : 0) + 2 * alignment + (gradient ? 1 : 0));
}

namespace {

// These are the same four values pipelineKey() packs. A constant added here must also enter the
// key, or different pipelines would share a slot.
gpu::FunctionConstantValues constantValues(int32_t blendIndex, bool group, int32_t alignment, bool gradient) {
    gpu::FunctionConstantValues v;
    v.setInt(GPU_VECTOR_BLEND_INDEX, blendIndex);
    v.setBool(GPU_VECTOR_COMPOSITE_GROUP, group);
    v.setInt(GPU_VECTOR_STROKE_ALIGNMENT, alignment);
    v.setBool(GPU_VECTOR_GRADIENT, gradient);
    return v;
}

// A null c picks functions without constants; otherwise both stages are specialised with the same
// values.
std::shared_ptr<Shader> makeShader(const char* vertex, const char* fragment, const gpu::FunctionConstantValues* c) {
    GraphicsDevice& device = GraphicsDevice::shared();
    if (!c) return std::make_shared<Shader>(device.makeFunction(vertex), device.makeFunction(fragment));
    return std::make_shared<Shader>(device.makeFunction(vertex, *c), device.makeFunction(fragment, *c));
}

// Source one, destination zero: the shaders blend from the attachments themselves.
const BlendEquation REPLACE{};

}  // namespace

// There is one slot and no key: the first call builds the pipeline, and later calls get it back
// whatever constants they pass.
const GPUVectorOperation::PSO& GPUVectorOperation::windingPSO(const FunctionConstants& c, gpu::PixelFormat format) {
    if (!mStencilWindingOrderPSO) {
        const auto values = constantValues(c.blendIndex, c.group, c.alignment, c.gradient);
        RenderPipelineState::getOrCreate(mStencilWindingOrderPSO, "gpu vector winding",
                                         makeShader("gpu_vector_vertex", "gpu_vector_fake_stencil_fragment", &values),
                                         REPLACE, format, 1);
    }
    return mStencilWindingOrderPSO;
}

// Shared by the fill composite, stroke strip and stroke circle tables. Each table must always be
// used with the same pair of shader names, because the key does not include them.
const GPUVectorOperation::PSO& GPUVectorOperation::keyedPSO(std::array<PSO, PIPELINE_KEY_COUNT>& slots,
                                                            const char* vertex, const char* fragment,
                                                            const FunctionConstants& c, gpu::PixelFormat format) {
    const size_t key = pipelineKey(c.blendIndex, c.group, c.alignment, c.gradient);
    // A negative blend index turns into a huge size_t and is caught here as well.
    precondition(key < PIPELINE_KEY_COUNT, "GPUVectorOperation: pipeline key beyond its table");
    PSO& slot = slots[key];
    if (!slot) {
        const auto values = constantValues(c.blendIndex, c.group, c.alignment, c.gradient);
        RenderPipelineState::getOrCreate(slot, fragment, makeShader(vertex, fragment, &values), REPLACE, format, 1);
    }
    return slot;
}

// Group and alignment have no place in this key because render() takes the one-pass route only
// without a group and with centred alignment. Example: blend index 3 with gradient and curves is
// slot 12 + 2 + 1 = 15.
const GPUVectorOperation::PSO& GPUVectorOperation::fillPSO(int32_t blendIndex, bool gradient, bool curves,
                                                           gpu::PixelFormat format) {
    precondition(blendIndex >= 0 && size_t(blendIndex) < BLEND_INDEX_COUNT, "GPUVectorOperation: blend index out of range");
    PSO& slot = mFillPSO[4 * size_t(blendIndex) + (gradient ? 2 : 0) + (curves ? 1 : 0)];
    if (!slot) {
        gpu::FunctionConstantValues values;
        values.setInt(GPU_VECTOR_BLEND_INDEX, blendIndex);
        values.setBool(GPU_VECTOR_GRADIENT, gradient);
        values.setBool(GPU_VECTOR_FILL_CURVES, curves);
        RenderPipelineState::getOrCreate(slot, "gpu vector fill",
                                         makeShader("gpu_vector_vertex", "gpu_vector_fill_fragment", &values), REPLACE,
                                         format, 1);
    }
    return slot;
}

const GPUVectorOperation::PSO& GPUVectorOperation::windingClearPSO(gpu::PixelFormat format) {
    if (!mWindingOrderClearPSO)
        RenderPipelineState::getOrCreate(
            mWindingOrderClearPSO, "gpu vector winding clear",
            makeShader("composite_blit_vertex", "gpu_vector_fake_stencil_clear_winding_order_buffer", nullptr), REPLACE,
            format, 1);
    return mWindingOrderClearPSO;
}

// Only the blend index varies: the opacity comes in as a uniform, and stroke alignment and
// gradients were settled when the parts were drawn into the group.
const GPUVectorOperation::PSO& GPUVectorOperation::groupResolvePSO(int32_t blendIndex, gpu::PixelFormat format) {
    precondition(blendIndex >= 0 && size_t(blendIndex) < BLEND_INDEX_COUNT, "GPUVectorOperation: blend index out of range");
    PSO& slot = mCompositeGroupResolvePSO[size_t(blendIndex)];
    if (!slot) {
        gpu::FunctionConstantValues values;
        values.setInt(GPU_VECTOR_BLEND_INDEX, blendIndex);
        RenderPipelineState::getOrCreate(
            slot, "gpu vector group resolve",
            makeShader("composite_blit_vertex", "gpu_vector_fake_stencil_composite_group_resolve", &values), REPLACE,
            format, 1);
    }
    return slot;
}

void GPUVectorOperation::render(const GPUVectorNode& node, const VectorShapeGPUData& data, bool hasVisibleFill,
                                RenderContext& context) {
    if (!data.vertexBuffer) return;
    const Texture& target = *context.renderTarget.texture;
    const float W = float(target.size().x), H = float(target.size().y);
    // The total bounds are used because a stroke can be on the target while the fill is wholly
    // outside.
    const Rect onTarget = data.totalBoundsInModelSpace.aabbAfterTransform(node.mv);
    const float visibleWidth = std::min(onTarget.maxX(), W) - std::max(onTarget.minX(), 0.0f);
    const float visibleHeight = std::min(onTarget.maxY(), H) - std::max(onTarget.minY(), 0.0f);
    // A negative overlap means the shape is outside, and the negated test also drops NaN bounds.
    // One zero extent is let through, so a flat shape such as a horizontal line is still encoded;
    // two zero extents are not.
    if (!(visibleWidth >= 0 && visibleHeight >= 0) || (visibleWidth == 0 && visibleHeight == 0)) return;

    // Target pixels to clip space with y flipped: (0, 0) goes to (-1, 1) and (W, H) to (1, -1).
    const AffineTransform projection(2 / W, 0, 0, -2 / H, -1, 1);
    const AffineTransform m = projection * node.mv;
    // Stretches the 0...1 square over a model-space rectangle and projects it, so the quad follows
    // any rotation or skew of the model-view.
    const auto onBounds = [&](const Rect& r) {
        return shaderMatrix(m * AffineTransform(r.width(), 0, 0, r.height(), r.x(), r.y()));
    };
    const int64_t F = data.fillVertexCount, S = data.strokeVertexCount;
    const int32_t blendIndex = int32_t(node.blendMode);
    // Drawn separately at opacity 0.5, the fill would show through the stroke where they overlap.
    // The group collects both parts first and blends them once. A single part has nothing to
    // overlap with and skips this.
    const bool group = F >= 1 && S >= 1 && (node.opacity < 1 || node.blendMode != BlendMode::normal) &&
                       !node.selectionIdRendering;
    // Any value other than CENTER implies S >= 1 and a stroke, so the stroke block below is sure
    // to run and clear the winding.
    const int32_t alignment = S >= 1 && node.shape.stroke ? int32_t(node.shape.stroke->alignment) : CENTER;
    // In a group the resolve applies the node's opacity; applying it here too would turn 0.5 into
    // 0.25.
    const float o = group ? 1 : node.opacity;
    const gpu::PixelFormat format = target.mtlTexture()->pixelFormat();
    const auto& quad = GeometryLib::quad();

    // Counts nothing reads would stay behind for the next shape: the winding pass runs only for a
    // composite, or for a stroke cut by the fill (whose winding clear follows).
    const bool windingRead = hasVisibleFill || alignment != CENTER;
    gpu::RenderCommandEncoder* encoder = nullptr;
    // The encoder is fetched at the first pass that needs it and then reused, so a node without
    // any pass never asks for one.
    const auto enc = [&]() -> gpu::RenderCommandEncoder& {
        if (!encoder) encoder = &context.renderEncoder();
        return *encoder;
    };

    if (F >= 1 && windingRead) {
        const PartColor fill = fillColor(node, o);
        const GPUVectorUniforms uniforms{shaderMatrix(m), fill.color, 1.0f};
        std::optional<GradientData> gradient;
        if (fill.gradient) gradient = makeGradientData(*fill.gradient, o, node.mv);
        // A gradient that cannot be made draws nothing.
        const bool composite = hasVisibleFill && (!fill.gradientFlag || gradient);
        gpu::RenderCommandEncoder& e = enc();
        // The one-pass pipeline writes no winding and knows no group, so both cases must go
        // through the winding route.
        if (composite && !group && alignment == CENTER && fillsInOnePass(node, data.fillCoverage, fill, gradient)) {
            // Nothing reads the winding after a centred fill: its triangles colour it directly.
            e.setRenderPipelineState(fillPSO(blendIndex, fill.gradientFlag, data.fillCoverage.curves, format)->state());
            e.setVertexBuffer(data.vertexBuffer, size_t(data.bufferBaseOffset), 0);
            e.setVertexBytes(&uniforms, sizeof uniforms, 1);
            e.setFragmentBytes(&uniforms, sizeof uniforms, GPU_VECTOR_FILL_UNIFORMS);
            if (gradient) bindGradient(e, *gradient, GPU_VECTOR_FILL_GRADIENT_COLORS);
            e.setCullMode(gpu::CullMode::none);
            e.drawPrimitives(gpu::PrimitiveType::triangle, 0, uint32_t(F));
        } else {
            // First of two steps: the triangles only add up winding. The pass that colours or
            // clears must come after it.
            e.setRenderPipelineState(windingPSO({blendIndex, group, alignment, fill.gradientFlag}, format)->state());
            e.setVertexBuffer(data.vertexBuffer, size_t(data.bufferBaseOffset), 0);
            e.setVertexBytes(&uniforms, sizeof uniforms, 1);
            // Triangles facing either way count towards the winding, so none may be culled.
            e.setCullMode(gpu::CullMode::none);
            e.drawPrimitives(gpu::PrimitiveType::triangle, 0, uint32_t(F));
            if (composite) {
                // The same four constants go into the composite as into the winding pass. A cut
                // stroke drawn later still relies on the winding, which is why alignment is among
                // them.
                const FunctionConstants c{blendIndex, group, alignment, fill.gradientFlag};
                e.setRenderPipelineState(keyedPSO(mStencilCompositePSO, "composite_blit_vertex",
                                                  "gpu_vector_fake_stencil_composite_fragment", c, format)
                                             ->state());
                // The fill triangles lie within the fill bounds, so this quad reaches all the
                // winding they wrote.
                const CompositeBlitUniforms blit{onBounds(data.fillBoundsInModelSpace)};
                e.setVertexBuffer(quad.buffer(), 0, 0);
                e.setVertexBytes(&blit, sizeof blit, 1);
                e.setFragmentBytes(&uniforms, sizeof uniforms, GPU_VECTOR_FILL_UNIFORMS);
                if (gradient) bindGradient(e, *gradient, GPU_VECTOR_FILL_GRADIENT_COLORS);
                e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
            } else if (alignment == CENTER) {
                // The winding was written but no composite followed, for instance because the
                // gradient's start equals its end. Without this clear the counts would leak into
                // the next shape. For a cut stroke the clear waits until the stroke is drawn.
                e.setRenderPipelineState(windingClearPSO(format)->state());
                const CompositeBlitUniforms blit{onBounds(data.fillBoundsInModelSpace)};
                e.setVertexBuffer(quad.buffer(), 0, 0);
                e.setVertexBytes(&blit, sizeof blit, 1);
                e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
            }
        }
    }

    if (S >= 1 && node.shape.stroke) {
        const PartColor stroke = strokeColor(node, o);
        std::optional<GradientData> gradient;
        if (stroke.gradientFlag) gradient = makeGradientData(*stroke.gradient, o, node.mv);
        gpu::RenderCommandEncoder& e = enc();
        if (!stroke.gradientFlag || gradient) {
            // Created once, on the first stroke. With less and depth writes, the first fragment of
            // a stroke at a pixel passes and later ones at the same depth fail, so a translucent
            // stroke does not darken where it overlaps itself.
            if (!mStrokeDepthState) {
                gpu::DepthStencilDescriptor d;
                d.depthCompareFunction = gpu::CompareFunction::less;
                d.depthWriteEnabled = true;
                d.label = "gpu vector stroke depth";
                mStrokeDepthState = GraphicsDevice::shared().device().update(
                    [&](std::shared_ptr<gpu::Device>& device) { return device->makeDepthStencilState(d); });
            }
            // Each drawn stroke takes its own index and so a smaller depth than the one before,
            // which lets it pass over earlier strokes. Reusing an index would make the second
            // stroke vanish where the two cross.
            const float depth = strokeDepth(context.nextDepthIndex);
            ++context.nextDepthIndex;
            const GPUVectorUniforms uniforms{shaderMatrix(m), stroke.color, depth};
            const FunctionConstants c{blendIndex, group, alignment, stroke.gradientFlag};
            e.setDepthStencilState(mStrokeDepthState);
            e.setRenderPipelineState(
                keyedPSO(mStrokePSO, "gpu_vector_stroke_vertex", "gpu_vector_stroke_fragment", c, format)->state());
            e.setVertexBytes(&uniforms, sizeof uniforms, 1);
            e.setFragmentBytes(&uniforms, sizeof uniforms, GPU_VECTOR_STROKE_UNIFORMS);
            if (gradient) bindGradient(e, *gradient, GPU_VECTOR_STROKE_GRADIENT_COLORS);
            e.setCullMode(gpu::CullMode::none);
            // Subpath offsets are counted from the start of the stroke data, not from the start of
            // the buffer.
            const size_t strokeBase = size_t(data.bufferBaseOffset + data.strokeVertexStartByteOffset);
            // Without a subpath list the whole stroke is one strip.
            if (data.strokeSubpaths.empty()) {
                e.setVertexBuffer(data.vertexBuffer, strokeBase, 0);
                e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(S));
            } else {
                const auto& subpaths = data.strokeSubpaths;
                for (size_t i = 0; i < subpaths.size(); ++i) {
                    // Counts come from differences of running totals, with S closing the last one.
                    // Example: totals 0, 40 and 100 with S = 130 give strips of 40, 60 and 30
                    // vertices. Drawing them as one strip would join the end of a subpath to the
                    // start of the next with stray triangles.
                    const int64_t next =
                        i + 1 < subpaths.size() ? subpaths[i + 1].totalStrokeVertexCountOfPreviousSubpaths : S;
                    const int64_t n = next - subpaths[i].totalStrokeVertexCountOfPreviousSubpaths;
                    // An empty subpath has no vertices to draw.
                    if (n < 1) continue;
                    // The buffer is rebound at each subpath and the draw starts at vertex 0, so
                    // vertex numbering restarts with each strip.
                    e.setVertexBuffer(data.vertexBuffer, strokeBase + size_t(subpaths[i].startByteOffset), 0);
                    e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(n));
                }
            }
            // The circles keep the uniforms, gradient and depth state bound for the strips. Having
            // the same depth, they add nothing where a strip already drew, so joins and caps blend
            // once with the rest of the stroke.
            if (data.strokeCircleVertexCount >= 1) {
                e.setRenderPipelineState(keyedPSO(mStrokeCirclePSO, "gpu_vector_stroke_circle_vertex",
                                                  "gpu_vector_stroke_circle_fragment", c, format)
                                             ->state());
                e.setVertexBuffer(data.vertexBuffer,
                                  size_t(data.bufferBaseOffset + data.strokeCirclesVertexStartByteOffset), 0);
                e.drawPrimitives(gpu::PrimitiveType::triangle, 0, uint32_t(data.strokeCircleVertexCount));
            }
            // The encoder is shared with later draws, which must not inherit the stroke's depth
            // test.
            e.setDepthStencilState(context.renderer->defaultDepthState());
        }
        // Stands outside the gradient check on purpose of order: the fill left its winding for the
        // cut, and it must go even when the stroke itself could not be drawn. It must not move
        // ahead of the strips and circles, which still need the winding.
        if (alignment != CENTER) {
            e.setRenderPipelineState(windingClearPSO(format)->state());
            const CompositeBlitUniforms blit{onBounds(data.fillBoundsInModelSpace)};
            e.setVertexBuffer(quad.buffer(), 0, 0);
            e.setVertexBytes(&blit, sizeof blit, 1);
            e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
        }
    }

    // Comes last, when both parts are in the group attachment, and applies the node's opacity and
    // blend mode to them as one.
    if (group) {
        gpu::RenderCommandEncoder& e = enc();
        e.setRenderPipelineState(groupResolvePSO(blendIndex, format)->state());
        // The wider box is used because miter tips and square caps can lie outside the total
        // bounds.
        const CompositeBlitUniforms blit{onBounds(groupResolveBounds(node.shape, data))};
        const GPUVectorCompositeGroupUniforms opacity{node.opacity};
        e.setVertexBuffer(quad.buffer(), 0, 0);
        e.setVertexBytes(&blit, sizeof blit, 1);
        e.setFragmentBytes(&opacity, sizeof opacity, GPU_VECTOR_GROUP_UNIFORMS);
        e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
    }
}

}  // namespace pemlark
