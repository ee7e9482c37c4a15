/*
 * Turns brush nodes into draws on the context's render encoder. BrushOperation checks the node,
 * writes its stamp into context-owned buffers, picks a pipeline by the node's function constants,
 * binds what the node carries and issues one triangle draw. BrushAtlasCompositeOperation does the
 * same in small, with one pipeline and coordinates computed from the atlas. Buffers and textures
 * are captured by the context because the local pointers die when render returns, while the
 * encoded commands still refer to them. registerBrushOperations puts one instance of each into the
 * table, so the pipelines live as long as those instances.
 */
#include "engine/render/BrushOperation.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsBuffer.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

namespace pemlark {

namespace {

using namespace gpu::shader;

// The fragment stage composites the stamp onto the target itself: the blend passes it through.
constexpr BlendEquation BRUSH_PASS_THROUGH{gpu::BlendFactor::one, gpu::BlendFactor::zero, gpu::BlendFactor::one,
                                           gpu::BlendFactor::zero, gpu::BlendOperation::add};

// Translates the pipeline key into the constants that both brush functions are specialised with. A
// key field that changes the shader has to be set here as well, or two keys differing in it would
// get pipelines that behave the same. Enumerations travel as 32-bit integers, the blend mode
// through uint8_t first, so its value stays within 0 to 255.
gpu::FunctionConstantValues constantValues(const BrushFunctionConstants& k) {
    gpu::FunctionConstantValues v;
    v.setBool(BRUSH_MASKED, k.masked);
    v.setBool(BRUSH_WET_MIX, k.wetMix);
    v.setInt(BRUSH_GRAIN_RENDERING_MODE, int32_t(k.grainRenderingMode));
    v.setInt(BRUSH_GRAIN_BLEND_MODE, int32_t(static_cast<uint8_t>(k.grainBlendMode)));
    v.setBool(BRUSH_ALPHA_LOCK, k.alphaLock);
    v.setBool(BRUSH_OPTIONAL_DATA, k.optionalData);
    return v;
}

// A buffer the stamp is written into, placed in one of the context's pooled heaps (whose pages
// earlier renders touched already) and held by the context until its command buffer is done.
class BrushStampBuffer final : public GPUBufferWrapper {
public:
    // The length is in bytes, so callers multiply the element count by the element size.
    BrushStampBuffer(RenderContext& context, size_t length) : mBuffer(context.makeHeapBuffer(length)) {}
    [[nodiscard]] const std::shared_ptr<gpu::Buffer>& buffer() const override { return mBuffer; }
    [[nodiscard]] void* contents() const { return mBuffer->contents(); }

private:
    std::shared_ptr<gpu::Buffer> mBuffer;
};

// The encoder takes a 32-bit vertex count, so a larger one ends the program instead of being cut
// by the cast. At six vertices a mark the limit is 715,827,882 marks.
void drawTriangles(gpu::RenderCommandEncoder& encoder, size_t vertices) {
    if (vertices > std::numeric_limits<uint32_t>::max()) fatalError("brush: more vertices than one draw takes");
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, uint32_t(vertices));
}

}  // namespace

// The returned reference stays valid after later insertions, since the map's shared pointer keeps
// the pipeline and entries are not erased here.
const RenderPipelineState& BrushOperation::pipeline(const BrushFunctionConstants& key, const RenderContext& context) {
    // For a new key operator[] inserts a null pointer, which the test below takes as "not made
    // yet". The slot is a reference, so getOrCreate fills the map entry itself.
    std::shared_ptr<RenderPipelineState>& slot = mPipelineStates[key];
    if (!slot) {
        const gpu::FunctionConstantValues constants = constantValues(key);
        GraphicsDevice& device = context.renderer->device();
        const auto shader = std::make_shared<Shader>(device.makeFunction("brush_vertex", constants),
                                                     device.makeFunction("brush_fragment", constants));
        // Reached only while the slot is empty, so the pipeline keeps the pixel format of the
        // target that was current at the key's first use.
        RenderPipelineState::getOrCreate(slot, "brush", shader, BRUSH_PASS_THROUGH, context.renderTarget.pixelFormat(), 1);
    }
    return *slot;
}

void BrushOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const BrushNode& node = any.as<BrushNode>();
    // Comes before the renderer check and before the encoder is requested, so a node without marks
    // passes even in a context without a renderer.
    if (node.marks.empty()) return;
    if (!context.renderer) fatalError("BrushOperation: the render context has no renderer");
    // Made before any buffer length is computed, so the multiplications below work on a mark count
    // that has been checked.
    const BrushStrokeUniforms uniforms = brushStrokeUniforms(node);  // checks the mark count
    // Records are matched to marks by count: too few would let the draw read past the buffer. More
    // than enough is accepted, and the whole array is copied.
    if (node.markOptionalData && node.markOptionalData->size() < node.marks.size())
        fatalError("BrushOperation: optional data for fewer marks than the node draws");
    // The stamp is written straight into the buffers the draw reads.
    GraphicsDevice& device = context.renderer->device();
    // Two triangles a mark without shared vertices: 100 marks give 600 texture coordinates but 100
    // mark records. The same number sizes the coordinate buffer and the final draw, so the two
    // must not drift apart.
    const size_t vertices = node.marks.size() * 6;
    const auto uvs = std::make_shared<BrushStampBuffer>(context, vertices * sizeof(Float2));
    const auto marks = std::make_shared<BrushStampBuffer>(context, node.marks.size() * sizeof(pemlark::BrushMark));
    // Fills both buffers through their mapped contents, so each must already have its full length:
    // one record per mark and six coordinates per mark.
    writeBrushStamp(node, static_cast<pemlark::BrushMark*>(marks->contents()), static_cast<Float2*>(uvs->contents()));
    context.captureBuffer(uvs);
    context.captureBuffer(marks);
    std::shared_ptr<BrushStampBuffer> optional;
    if (node.markOptionalData) {
        const auto& data = *node.markOptionalData;
        optional = std::make_shared<BrushStampBuffer>(context, data.size() * sizeof(pemlark::BrushMarkOptionalData));
        if (!data.empty()) std::memcpy(optional->contents(), data.data(), data.size() * sizeof(pemlark::BrushMarkOptionalData));
        context.captureBuffer(optional);
    }
    const std::shared_ptr<Texture> shape = context.getAndCaptureTexture(node.shapeTexture, false);

    // The key comes from the same node as the bindings below. A change to when a texture or buffer
    // is bound has to agree with the constants, because the specialised functions decide what is
    // read.
    const BrushFunctionConstants key = BrushFunctionConstants::of(node);
    const RenderPipelineState& pso = pipeline(key, context);
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    encoder.setRenderPipelineState(pso.state());
    encoder.setFragmentSamplerState(node.antialiased ? device.linearSamplerState() : device.nearestSamplerState(), 0);
    encoder.setVertexBuffer(GeometryLib::centeredQuad().buffer(), 0, BRUSH_VERTEX_QUAD);
    encoder.setVertexBuffer(uvs->buffer(), 0, BRUSH_VERTEX_UVS);
    encoder.setVertexBuffer(marks->buffer(), 0, BRUSH_VERTEX_MARKS);
    // Both stages read the one mark buffer, so the records are not copied a second time.
    encoder.setFragmentBuffer(marks->buffer(), 0, BRUSH_FRAGMENT_MARKS);
    setVertexBytes(encoder, uniforms, BRUSH_VERTEX_UNIFORMS);
    setFragmentBytes(encoder, uniforms, BRUSH_FRAGMENT_UNIFORMS);
    encoder.setFragmentTexture(shape->mtlTexture(), BRUSH_TEXTURE_SHAPE);
    if (optional) {
        encoder.setVertexBuffer(optional->buffer(), 0, BRUSH_VERTEX_OPTIONAL);
        encoder.setFragmentBuffer(optional->buffer(), 0, BRUSH_FRAGMENT_OPTIONAL);
    }
    // In the other grain modes the node's grain texture is neither resolved nor bound by this
    // draw.
    if (node.grainRenderinMode == GrainRenderingMode::perStamp) {
        const std::shared_ptr<Texture> grain = context.getAndCaptureTexture(node.grainTexture, false);
        encoder.setFragmentTexture(grain->mtlTexture(), BRUSH_TEXTURE_GRAIN);
    }
    // The mask handle goes through resolvedSource before it is captured, unlike the shape, grain
    // and colour handles. Its uniforms are sent only together with the texture.
    if (node.maskTexture) {
        const std::shared_ptr<Texture> mask = context.getAndCaptureTexture(resolvedSource(*node.maskTexture), false);
        encoder.setFragmentTexture(mask->mtlTexture(), BRUSH_TEXTURE_MASK);
        setFragmentBytes(encoder, brushMaskUniforms(node), BRUSH_FRAGMENT_MASK);
    }
    // The two colour textures are tested separately, so a node may carry either one alone.
    if (node.colorTexture)
        encoder.setFragmentTexture(context.getAndCaptureTexture(*node.colorTexture, false)->mtlTexture(),
                                   BRUSH_TEXTURE_COLOR);
    if (node.nextColorTexture)
        encoder.setFragmentTexture(context.getAndCaptureTexture(*node.nextColorTexture, false)->mtlTexture(),
                                   BRUSH_TEXTURE_NEXT_COLOR);
    drawTriangles(encoder, vertices);
}

void BrushAtlasCompositeOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const BrushAtlasCompositeNode& node = any.as<BrushAtlasCompositeNode>();
    // Checked before the empty test, the reverse of BrushOperation: without a renderer even an
    // atlas without segments ends the program.
    if (!context.renderer) fatalError("BrushAtlasCompositeOperation: the render context has no renderer");
    if (node.atlas.uvs.empty()) return;
    // The buffer's element count is also the vertex count of the draw below, so the coordinates
    // alone decide how many triangles are drawn.
    const auto coordinates = std::make_shared<GraphicsBuffer<Float2>>(brushAtlasCompositeCoordinates(node.atlas));
    context.captureBuffer(coordinates);
    const std::shared_ptr<Texture> texture = context.getAndCaptureTexture(node.brushTexture, false);
    // Passes no blend equation, where the brush pipeline passes an explicit one. The result is
    // kept in mPso for later renders.
    RenderPipelineState::getOrCreate(mPso, "brush atlas composite", ShaderLib::brushAtlas(), std::nullopt,
                                     context.renderTarget.pixelFormat(), 1);
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    GraphicsDevice& device = context.renderer->device();
    encoder.setRenderPipelineState(mPso->state());
    encoder.setFragmentSamplerState(node.linearSampling ? device.linearSamplerState() : device.nearestSamplerState(), 0);
    encoder.setVertexBuffer(GeometryLib::centeredQuad().buffer(), 0, 0);
    encoder.setVertexBuffer(coordinates->buffer(), 0, 1);
    // The uniforms depend on the size of the resolved texture, so the texture has to be fetched
    // before this point.
    setVertexBytes(encoder, brushAtlasCompositeUniforms(node, texture->descriptor().size), 2);
    encoder.setFragmentTexture(texture->mtlTexture(), 0);
    drawTriangles(encoder, coordinates->data().size());
}

// The table is indexed by the numeric node type. Registering again replaces both instances and
// drops the table's hold on the pipelines they had made.
void registerBrushOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::brush)] = std::make_shared<BrushOperation>();
    table[size_t(RenderNodeType::brushAtlasComposite)] = std::make_shared<BrushAtlasCompositeOperation>();
}

}  // namespace pemlark
