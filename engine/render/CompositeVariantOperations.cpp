/*
 * Draws the simpler composite kinds, each render() encoding at most one draw on the context's
 * current encoder. Control runs much the same way in each: resolve the textures, make the pipeline
 * if the operation's field or cache lacks it, bind buffers and uniforms, then draw. The composite
 * that recycles its texture borrows its pipelines from the full composite operation. It is also
 * the one that changes the scissor, and must set it again afterwards because encoder state
 * outlasts the draw.
 */
#include "engine/render/CompositeVariantOperations.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsBuffer.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/CompositeOperation+Private.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {

using namespace gpu::shader;

namespace {

const BlendEquation REPLACE_EQUATION{};
// Premultiplied colour over the target.
const BlendEquation SOURCE_OVER{gpu::BlendFactor::one, gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendFactor::one,
                                gpu::BlendFactor::oneMinusSourceAlpha};

// The reference holds only while the context keeps this render target, so callers use it within
// one render().
const Texture& targetTexture(const RenderContext& context) {
    precondition(context.renderTarget.texture != nullptr, "composite: a render target without a texture");
    return *context.renderTarget.texture;
}

// Whatever is not a strip is drawn as a triangle list.
gpu::PrimitiveType primitiveType(GraphicsPrimitive p) {
    return p == GraphicsPrimitive::triangleStrip ? gpu::PrimitiveType::triangleStrip : gpu::PrimitiveType::triangle;
}

}  // namespace

// ---- composite blit -----------------------------------------------------------------------

float3x3 CompositeBlitOperation::blitMatrix(const IntRect& rect, Int2 targetSize) {
    // Clip space runs from -1 to 1 with y upwards, hence the factor 2 and the negated y. For a 200
    // × 100 target and a rect at (50, 25) of size 100 × 50, the scale is (1, -1) and the offset
    // (-0.5, 0.5): quad corner (0, 0) lands on (-0.5, 0.5) and corner (1, 1) on (0.5, -0.5).
    const float W = float(targetSize.x), H = float(targetSize.y);
    const float x = float(rect.origin.x), y = float(rect.origin.y), w = float(rect.size.x), h = float(rect.size.y);
    return float3x3{{{2 * w / W, 0, 0}, {0, -2 * h / H, 0}, {2 * x / W - 1, 1 - 2 * y / H, 1}}};
}

void CompositeBlitOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const auto& node = any.as<CompositeBlitNode>();
    const std::shared_ptr<Texture> source = getCompositeTexture(context, node.texture, "blit source");
    const Texture& target = targetTexture(context);
    // Made once, for the first target's pixel format and a single sample, then kept for the life
    // of the operation. Later targets must match both.
    if (!mPso) {
        GraphicsDevice& device = GraphicsDevice::shared();
        auto shader = std::make_shared<Shader>(device.makeFunction("composite_blit_vertex"),
                                               device.makeFunction("composite_blit_fragment"));
        RenderPipelineState::getOrCreate(mPso, "composite blit", shader, std::nullopt,
                                         target.mtlTexture()->pixelFormat(), 1);
    }
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    const CompositeBlitUniforms uniforms{blitMatrix(node.rect, target.size())};
    const auto& quad = GeometryLib::quad();
    encoder.setRenderPipelineState(mPso->state());
    encoder.setVertexBuffer(quad.buffer(), 0, 0);
    encoder.setVertexBytes(&uniforms, sizeof uniforms, 1);
    encoder.setFragmentTexture(source->mtlTexture(), 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
}

// ---- composite and make reusable ----------------------------------------------------------

gpu::ScissorRect CompositeAndMakeReusableOperation::clippedScissor(const IntRect& rect, Int2 targetSize) {
    // Both edges are clamped, not the size, so cutting the origin also shortens the rectangle. On
    // a 100 × 100 target, origin (-10, 90) with size 30 × 20 gives x 0 to 20 and y 90 to 100, that
    // is {0, 90, 20, 10}. A rect wholly outside ends up with zero width or height.
    const int64_t x0 = std::clamp<int64_t>(rect.origin.x, 0, targetSize.x);
    const int64_t y0 = std::clamp<int64_t>(rect.origin.y, 0, targetSize.y);
    // The sum is made in 64 bits, so a large origin plus size cannot overflow. A negative size
    // counts as zero, and x0 as the lower bound keeps the width from going negative before the
    // unsigned cast.
    const int64_t x1 = std::clamp<int64_t>(rect.origin.x + std::max<int64_t>(rect.size.x, 0), x0, targetSize.x);
    const int64_t y1 = std::clamp<int64_t>(rect.origin.y + std::max<int64_t>(rect.size.y, 0), y0, targetSize.y);
    return {uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

void CompositeAndMakeReusableOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const auto& node = any.as<CompositeAndMakeReusableNode>();
    // Resolved before the encoder is asked for, so a node without a texture leaves the encoder
    // state as it was.
    const std::optional<TextureHandle> handle = resolvedHandle(node.texture);
    if (!handle) return;  // the temporary was never created
    const std::shared_ptr<Texture> texture = context.getAndCaptureTexture(*handle, false);
    const Texture& target = targetTexture(context);
    const std::shared_ptr<gpu::Texture>& targetMtl = target.mtlTexture();

    // Features not set here, such as clipping, masking and distortion, keep their defaults. The
    // key can therefore equal that of an ordinary composite and find its pipeline in the shared
    // cache.
    CompositeOperation::CompositeFunctionConstants key;
    key.blendMode = node.blendMode;
    key.tinted = node.tint.has_value();
    key.linearBlend = node.linearBlend;
    key.grainBlend = node.grainTexture.has_value();
    key.grainBlendMode = node.grainBlendMode;
    key.selectionIdRendering = node.selectionIdRendering;
    key.alphaLock = node.alphaLock;
    key.dualBrushComposite = node.dualBrushComposite;
    key.aaMode = static_cast<int32_t>(AAMode::quadEdgeAA);
    key.samples = int64_t(targetMtl->sampleCount());

    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    const auto& quad = GeometryLib::fullscreenQuad();
    encoder.setVertexBuffer(quad.buffer(), 0, 0);
    const CompositeUniforms uniforms{float3x3{}, {0, 0}, node.opacity};
    encoder.setVertexBytes(&uniforms, sizeof uniforms, 1);
    encoder.setFragmentBytes(&uniforms, sizeof uniforms, 0);
    encoder.setFragmentTexture(texture->mtlTexture(), 0);
    encoder.setFragmentSamplerState(context.renderer->device().nearestSamplerState(), 0);
    encoder.setRenderPipelineState(mComposite->pipelineState(key, targetMtl->pixelFormat())->state());
    // Bound under the same condition that set key.tinted, so the pipeline specialised for a tint
    // has its uniforms.
    if (node.tint) {
        const TintUniforms tint{{node.tint->rgb.x, node.tint->rgb.y, node.tint->rgb.z}};
        encoder.setFragmentBytes(&tint, sizeof tint, 3);
    }
    if (node.grainTexture && node.grainUniforms) {
        encoder.setFragmentTexture(context.getAndCaptureTexture(*node.grainTexture, false)->mtlTexture(), 2);
        encoder.setFragmentBytes(&*node.grainUniforms, sizeof *node.grainUniforms, 4);
    }
    // For a composited group this is the area the optimiser had cleared and drawn. The temporary
    // texture is opened with load action dontCare, so its pixels outside that area are undefined
    // and must not be read.
    if (node.scissorRect) encoder.setScissorRect(clippedScissor(*node.scissorRect, target.size()));
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));

    // The texture goes back only once its draw is encoded. The future handle is then invalidated,
    // so a later node cannot resolve it to a texture that may already hold another image.
    context.returnReusableTexture(texture);
    if (const auto* future = node.texture.unsizedFutureTextureHandle(); future && *future) (*future)->invalidate();

    // The scissor stays set on the encoder, so the next node would be cut to this node's
    // rectangle. It goes back to the render target's own scissor, or to the full target if it has
    // none.
    const std::optional<IntRect> own = context.renderTarget.scissorRect;
    encoder.setScissorRect(own ? clippedScissor(*own, target.size())
                               : gpu::ScissorRect{0, 0, uint32_t(target.size().x), uint32_t(target.size().y)});
}

// ---- batched composite --------------------------------------------------------------------

void BatchedCompositeOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const auto& node = any.as<BatchedCompositeNode>();
    if (node.mvp.empty()) return;
    precondition(node.geometry != nullptr, "BatchedCompositeOperation: a batched composite without geometry");
    const std::shared_ptr<Texture> texture = context.getAndCaptureTexture(node.texture, false);
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    const std::shared_ptr<gpu::Texture>& targetMtl = targetTexture(context).mtlTexture();

    // One matrix per instance, in the order of node.mvp, which is also the drawing order of the
    // instances.
    std::vector<float3x3> matrices;
    matrices.reserve(node.mvp.size());
    for (const AffineTransform& t : node.mvp) matrices.push_back(shaderMatrix(t));
    auto matrixBuffer = std::make_shared<UniformBuffer<float3x3>>(std::move(matrices));
    // The local pointer ends with this method while the GPU reads the matrices later, so the
    // buffer is handed to the context.
    context.captureBuffer(matrixBuffer);

    // The pixel format is not part of the key. The pipeline made for the first target met with
    // this blend mode and sample count serves the later ones, which must share its format.
    const BatchedCompositeFunctionConstants key{node.blendMode, int64_t(targetMtl->sampleCount())};
    // The lookup inserts an empty pointer for a new key, and getOrCreate fills it through this
    // reference.
    std::shared_ptr<RenderPipelineState>& slot = mPipelineStates[key];
    if (!slot) {
        GraphicsDevice& device = GraphicsDevice::shared();
        gpu::FunctionConstantValues values;
        values.setInt(0, static_cast<int32_t>(node.blendMode));
        auto shader = std::make_shared<Shader>(device.makeFunction("batched_composite_vertex", values),
                                               device.makeFunction("batched_composite_fragment", values));
        RenderPipelineState::getOrCreate(slot, "batched composite", shader, REPLACE_EQUATION, targetMtl->pixelFormat(),
                                         key.samples);
    }

    encoder.setVertexBuffer(node.geometry->buffer(), 0, 0);
    encoder.setVertexBuffer(matrixBuffer->buffer(), 0, 1);
    const BatchedCompositeUniforms uniforms{node.opacity};
    encoder.setFragmentBytes(&uniforms, sizeof uniforms, 0);
    encoder.setFragmentTexture(texture->mtlTexture(), 0);
    encoder.setFragmentSamplerState(context.renderer->device().linearMinNearestMagSamplerState(), 0);
    encoder.setRenderPipelineState(slot->state());
    node.geometry->draw(encoder, uint32_t(node.mvp.size()));
}

// ---- clear composite ----------------------------------------------------------------------

void ClearCompositeOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const auto& node = any.as<ClearCompositeNode>();
    const Texture& target = targetTexture(context);
    // With no forced weight the feather follows the rotation in the mvp, so an axis-aligned
    // rectangle keeps hard edges even when antialias is set.
    const Float2 feather =
        node.antialias ? CompositeOperation::calculateAAFeatherWidth(node.mvp, target.size(), std::nullopt) : Float2{0, 0};
    // Unlike the batched composite, blending is left to the fixed blend stage, so the fragment
    // output must be premultiplied. Half-opaque red (0.5, 0, 0, 0.5) over opaque white gives (1,
    // 0.5, 0.5, 1).
    if (!mPso) {
        GraphicsDevice& device = GraphicsDevice::shared();
        auto shader = std::make_shared<Shader>(device.makeFunction("clear_composite_vertex"),
                                               device.makeFunction("clear_composite_fragment"));
        RenderPipelineState::getOrCreate(mPso, "clear composite", shader, SOURCE_OVER,
                                         target.mtlTexture()->pixelFormat(), 1);
    }
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    // A node without geometry of its own covers the unit quad, placed by its mvp.
    const Geometry<CompositeVertex>& geometry = node.geometry ? *node.geometry : GeometryLib::quad();
    const ClearCompositeUniforms uniforms{shaderMatrix(node.mvp),
                                          {node.color.rgb.x, node.color.rgb.y, node.color.rgb.z, node.alpha},
                                          {feather.x, feather.y}};
    encoder.setRenderPipelineState(mPso->state());
    encoder.setVertexBytes(&uniforms, sizeof uniforms, 1);
    encoder.setFragmentBytes(&uniforms, sizeof uniforms, 0);
    encoder.setVertexBuffer(geometry.buffer(), 0, 0);
    // The indices are not used: the raw vertex list is drawn.
    encoder.drawPrimitives(primitiveType(geometry.primitive()), 0, uint32_t(geometry.vertexCount()));
}

}  // namespace pemlark
