/*
 * Fills the operation table with the effect families and supplies the steps an effect pass shares:
 * describe a texture the size of the current target, open an encoder that draws into it, then draw
 * one quad over it. The functions keep no state of their own; size, device and command buffer come
 * from the context.
 */
#include "engine/render/EffectOperations.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/RenderPass.hpp"

namespace pemlark {

void registerEffectOperations(RenderOperationTable& table) {
    registerBlurOperations(table);
    registerColorEffectOperations(table);
    registerStrokeOperation(table);
    registerFillAndCallbackOperations(table);
}

TextureDescriptor intermediateTextureDescriptor(const RenderContext& context, TexturePixelFormat pixelFormat) {
    // The current target must have a texture here, since its descriptor is read without a check.
    const Int2 size = context.renderTarget.texture->descriptor().size;
    TextureDescriptor descriptor = TextureDescriptor::create(size, pixelFormat);
    descriptor.storageMode = size == context.mainRenderTargetSize ? TextureStorageMode::shared : TextureStorageMode::aliased;
    return descriptor;
}

std::shared_ptr<gpu::RenderCommandEncoder> makeIntermediatePass(RenderContext& context,
                                                                const std::shared_ptr<gpu::Texture>& texture,
                                                                gpu::LoadAction loadAction) {
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    pass.colorAttachments[0].loadAction = loadAction;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    return context.renderer->device().makeRenderEncoder(*context.commandBuffer, pass);
}

// Vertex buffer index 0 is taken by the quad, so vertex uniforms the caller binds beforehand must
// sit at another index or they are replaced.
void drawFullTargetQuad(gpu::RenderCommandEncoder& encoder, const RenderPipelineState& pipeline) {
    const auto& quad = GeometryLib::fullscreenQuad();
    encoder.setRenderPipelineState(pipeline.state());
    encoder.setVertexBuffer(quad.buffer(), 0, 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
}

}  // namespace pemlark
