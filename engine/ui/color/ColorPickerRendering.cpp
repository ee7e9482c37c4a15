/*
 * Paints the saturation and brightness square and the hue triangle from a single hue colour. Each
 * encode function opens one render pass on the caller's command buffer, sets viewport, pipeline
 * and vertices, and ends its encoder; committing the buffer is left to the caller. The draw
 * functions build the same pictures from shaded fills in a bitmap context. The two pipelines sit
 * in function-local statics shared by all calls, while the multisample texture belongs to the
 * caller. If no encoder can be made, an encode function returns without drawing.
 */
#include "engine/ui/color/ColorPickerRendering.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/gpu/ColorPickerShaderTypes.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/RenderPass.hpp"
#include "platform/gpu/Texture.hpp"

namespace pemlark::colorpicker {
namespace {

// One colour attachment, no blending, no depth: what both pickers draw with.
void singleAttachment(gpu::RenderPipelineDescriptor& d) {
    // Slot 0 is left alone here, as its format is an argument of getOrCreate. The passes below
    // bind nothing but colour attachment 0, and the pipeline has to agree with them.
    d.colorAttachments[1].pixelFormat = gpu::PixelFormat::invalid;
    d.colorAttachments[2].pixelFormat = gpu::PixelFormat::invalid;
    d.depthAttachmentPixelFormat = gpu::PixelFormat::invalid;
}

// Built on first use and kept for the process (main thread).
std::shared_ptr<RenderPipelineState> squarePipeline() {
    static std::shared_ptr<RenderPipelineState> pso;
    return RenderPipelineState::getOrCreate(pso, "color picker", ShaderLib::colorPicker(), std::nullopt,
                                            gpu::PixelFormat::bgra8Unorm, 1, singleAttachment);
}

std::shared_ptr<RenderPipelineState> trianglePipeline() {
    static std::shared_ptr<RenderPipelineState> pso;
    // The sample count must equal that of the texture encodeTriangle renders into, hence the
    // shared constant.
    return RenderPipelineState::getOrCreate(pso, "color picker triangle", ShaderLib::colorPickerTriangle(),
                                            std::nullopt, gpu::PixelFormat::bgra8Unorm, MSAA_SAMPLES,
                                            singleAttachment);
}

gpu::Viewport viewportOf(const gpu::Texture& target) {
    return {0, 0, double(target.width()), double(target.height()), -1, 1};
}

}  // namespace

void encodeSquare(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target, RGBColor hue) {
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // The old contents need not be loaded because the quad covers the whole target. Geometry that
    // left gaps would need a clear here.
    pass.colorAttachments[0].loadAction = gpu::LoadAction::dontCare;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    const auto encoder = GraphicsDevice::shared().makeRenderEncoder(commandBuffer, pass);
    if (!encoder) return;
    encoder->setViewport(viewportOf(*target));
    encoder->setRenderPipelineState(squarePipeline()->state());
    const auto& quad = GeometryLib::fullscreenQuad();
    encoder->setVertexBuffer(quad.buffer(), 0, 0);
    // The quad itself carries no colour; the hue reaches the fragment stage through these
    // uniforms.
    gpu::shader::ColorPickerUniforms uniforms{{hue.r(), hue.g(), hue.b()}, 0};
    encoder->setFragmentBytes(&uniforms, sizeof(uniforms), 0);
    encoder->drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
    encoder->endEncoding();
}

void encodeTriangle(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target, RGBColor hue,
                    std::shared_ptr<gpu::Texture>& msaa) {
    // Since msaa is a reference, a new texture goes back to the caller and serves later calls
    // until the target's width or height differs.
    if (!msaa || msaa->width() != target->width() || msaa->height() != target->height()) {
        gpu::TextureDescriptor d;
        d.textureType = gpu::TextureType::type2DMultisample;
        d.pixelFormat = gpu::PixelFormat::bgra8Unorm;
        d.width = target->width();
        d.height = target->height();
        d.sampleCount = uint32_t(MSAA_SAMPLES);
        d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET;
        d.storageMode = gpu::StorageMode::privateStorage;
        msaa = GraphicsDevice::shared().makeTexture(d);
    }
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    // The triangle leaves part of the target uncovered, so the clear is what makes the outside
    // transparent.
    pass.colorAttachments[0].loadAction = gpu::LoadAction::clear;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 0};
    pass.colorAttachments[0].storeAction = gpu::StoreAction::multisampleResolve;
    pass.colorAttachments[0].resolveTexture = target;
    const auto encoder = GraphicsDevice::shared().makeRenderEncoder(commandBuffer, pass);
    if (!encoder) return;
    encoder->setViewport(viewportOf(*target));
    encoder->setRenderPipelineState(trianglePipeline()->state());
    using gpu::shader::ColorPickerVertex;
    // Clip space has y pointing up: on a 200 by 100 target these corners land at (0, 0), (200, 50)
    // and (0, 100), the same points drawTriangle computes.
    const ColorPickerVertex vertices[3] = {
        {{-1, 1}, {0, 0}, {1, 1, 1}, 0},
        {{1, 0}, {0, 0}, {hue.r(), hue.g(), hue.b()}, 0},
        {{-1, -1}, {0, 0}, {0, 0, 0}, 0},
    };
    encoder->setVertexBytes(vertices, sizeof(vertices), 0);
    encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
}

void drawSquare(graphics::BitmapContext& context, RGBColor hue) {
    const double w = double(context.width()), h = double(context.height());
    context.saveGState();
    graphics::Gradient across;
    // Saturation runs along x, from white to the hue. Halfway across with pure red this gives (1,
    // 0.5, 0.5).
    across.stops = {{0, {1, 1, 1, 1}}, {1, {hue.r(), hue.g(), hue.b(), 1}}};
    across.start = {0, 0};
    across.end = {w, 0};
    context.drawGradient(across);
    graphics::Gradient down;
    // Brightness is black laid over the first gradient with rising alpha, so it has to come
    // second. Halfway down, (1, 0.5, 0.5) becomes (0.5, 0.25, 0.25), which is saturation 0.5 at
    // brightness 0.5.
    down.stops = {{0, {0, 0, 0, 0}}, {1, {0, 0, 0, 1}}};
    down.start = {0, 0};
    down.end = {0, h};
    context.drawGradient(down);
    context.restoreGState();
}

void drawTriangle(graphics::BitmapContext& context, RGBColor hue) {
    const double w = double(context.width()), h = double(context.height());
    context.fillShadedTriangle({{0, 0}, {w, h / 2}, {0, h}},
                               {{1, 1, 1, 1}, {hue.r(), hue.g(), hue.b(), 1}, {0, 0, 0, 1}});
}

}  // namespace pemlark::colorpicker
