/*
 * Builds a platform pipeline descriptor from a shader, a format and an optional blend equation,
 * lets the caller adjust it, and stores the finished state in the caller's slot. Later calls with
 * that slot return at once.
 */
#include "engine/gpu/RenderPipelineState.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Shader.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Pipeline.hpp"

#include <string>

namespace pemlark {

size_t BlendEquation::hash() const {
    size_t h = 0;
    // Multiplying by 31 makes the order count: factor values 1, 0, 1, 0 give 29822, while 0, 1, 0,
    // 1 give 962. Equations that differ only in alphaBlendOp collide and are told apart by
    // equality.
    for (gpu::BlendFactor f : {src, dst, srcA, dstA})
        h = h * 31 + size_t(f);
    return h;
}

RenderPipelineState::RenderPipelineState(std::shared_ptr<Shader> shader, gpu::PixelFormat targetPixelFormat,
                                         std::shared_ptr<gpu::RenderPipelineState> state)
    : mShader(std::move(shader)), mTargetPixelFormat(targetPixelFormat), mState(std::move(state)) {}

std::shared_ptr<RenderPipelineState> RenderPipelineState::getOrCreate(
    std::shared_ptr<RenderPipelineState>& cached, std::string_view name, const std::shared_ptr<Shader>& shader,
    const std::optional<BlendEquation>& blendEquation, gpu::PixelFormat pixelFormat, int64_t samples,
    const Config& config) {
    // Comes before the checks, so with a filled slot the other arguments are not even validated.
    if (cached)
        return cached;
    precondition(shader != nullptr, "RenderPipelineState::getOrCreate: no shader");
    // Checked before the count is narrowed to 32 bits below.
    precondition(samples >= 1 && samples <= 0xFFFFFFFF, "RenderPipelineState::getOrCreate: sample count out of range");

    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = std::string(name);
    descriptor.vertexFunction = shader->vertexFunction();
    descriptor.fragmentFunction = shader->fragmentFunction();
    descriptor.sampleCount = uint32_t(samples);
    auto& color0 = descriptor.colorAttachments[0];
    color0.pixelFormat = pixelFormat;
    if (blendEquation) {
        color0.blendingEnabled = true;
        color0.sourceRGBBlendFactor = blendEquation->src;
        color0.sourceAlphaBlendFactor = blendEquation->srcA;
        color0.destinationRGBBlendFactor = blendEquation->dst;
        color0.destinationAlphaBlendFactor = blendEquation->dstA;
        color0.alphaBlendOperation = blendEquation->alphaBlendOp;
    }
    // The blend equation does not reach attachments 1 and 2; only config can set blending there.
    descriptor.colorAttachments[1].pixelFormat = gpu::PixelFormat::r32Sint;
    descriptor.colorAttachments[2].pixelFormat = pixelFormat;
    descriptor.depthAttachmentPixelFormat = gpu::PixelFormat::depth32Float;
    // Runs after every default so that it can override them. A format changed here is not seen by
    // targetPixelFormat(), which reports the pixelFormat argument.
    if (config)
        config(descriptor);

    cached = std::make_shared<RenderPipelineState>(shader, pixelFormat,
                                                   GraphicsDevice::shared().makeRenderPipelineState(descriptor));
    return cached;
}

}  // namespace pemlark
