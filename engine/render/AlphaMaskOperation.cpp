/*
 * Multiplies the render target by a mask along one of two routes. Where the target and the mask
 * allow it, the open render pass is ended and MaskMultiply encodes its work straight into the
 * command buffer; otherwise a full-target quad is drawn with a pipeline cached per inversion flag.
 * A source has to be in the target before it is multiplied, so it is blitted first unless
 * MaskMultiply can read it itself.
 */
#include "engine/render/AlphaMaskOperation.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/CompositeOperation+Private.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/MaskMultiply.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

namespace pemlark {

void AlphaMaskOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const auto& node = any.as<AlphaMaskNode>();
    const std::shared_ptr<Texture> mask = getCompositeTexture(context, node.maskTexture, "mask");
    // The blit takes the node's handle, so on the draw route this texture only tells that there is
    // a source.
    const std::shared_ptr<Texture> source = node.source ? getCompositeTexture(context, *node.source, "mask source") : nullptr;
    // A mask of the target's size over a whole 8-bit target: one pass over the bytes between
    // two render passes, the draw's bytes; a source of the target's size and format is read
    // in that pass instead of being copied onto the target first.
    const RenderTarget& target = context.renderTarget;
    // MaskMultiply is handed neither the scissor nor the resolve texture, so a target with either
    // one takes the draw.
    if (target.texture && !target.scissorRect && !target.resolveTexture &&
        gpu::MaskMultiply::supports(*target.texture->mtlTexture(), *mask->mtlTexture())) {
        // The rectangle must match the target exactly: for a 1920 by 1080 target it is that size
        // at (0, 0), and one shifted by a pixel is blitted instead.
        const bool fromSource = source && node.sourceRect == IntRect{Int2{0, 0}, target.texture->size()} &&
                                gpu::MaskMultiply::supportsSource(*target.texture->mtlTexture(), *source->mtlTexture());
        if (source && !fromSource) mBlit.render(CompositeBlitNode(*node.source, node.sourceRect), context);
        // Called for its effect: it begins the render pass, so that a pending clear is carried out
        // before the bytes are multiplied. Without it the clear would be lost when the load action
        // is replaced below.
        if (target.loadAction != gpu::LoadAction::load) (void)context.renderEncoder();
        context.endEncoding();
        // The next render pass has to keep the bytes written here; another clear would wipe them.
        context.renderTarget.loadAction = gpu::LoadAction::load;
        if (fromSource)
            gpu::MaskMultiply::encodeFrom(*context.commandBuffer, context.renderTarget.texture->mtlTexture(),
                                          source->mtlTexture(), mask->mtlTexture(), node.inverted, node.bounds);
        else
            gpu::MaskMultiply::encode(*context.commandBuffer, context.renderTarget.texture->mtlTexture(),
                                      mask->mtlTexture(), node.inverted);
        return;
    }
    if (source) mBlit.render(CompositeBlitNode(*node.source, node.sourceRect), context);
    // A reference, so that getOrCreate fills the member and later renders with the same flag skip
    // the setup.
    std::shared_ptr<RenderPipelineState>& slot = mPipelineStates[node.inverted ? 1 : 0];
    if (!slot) {
        precondition(context.renderTarget.texture != nullptr, "AlphaMaskOperation: a render target without a texture");
        GraphicsDevice& device = GraphicsDevice::shared();
        gpu::FunctionConstantValues values;
        // Inversion is a function constant fixed when the shader functions are made, not a value
        // set per draw, which is why there are two pipelines.
        values.setBool(0, node.inverted);
        auto shader = std::make_shared<Shader>(device.makeFunction("blit_vertex", values),
                                               device.makeFunction("mask_fragment", values));
        RenderPipelineState::getOrCreate(slot, node.inverted ? "inverted alpha mask" : "alpha mask", shader,
                                         BlendEquation{}, context.renderTarget.texture->mtlTexture()->pixelFormat(), 1);
    }
    // Fetched after the blit, so that the draw follows it. Only the mask is bound, as the content
    // to multiply is already in the target.
    gpu::RenderCommandEncoder& encoder = context.renderEncoder();
    const auto& quad = GeometryLib::fullscreenQuad();
    encoder.setRenderPipelineState(slot->state());
    encoder.setVertexBuffer(quad.buffer(), 0, 0);
    encoder.setFragmentTexture(mask->mtlTexture(), 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
}

}  // namespace pemlark
