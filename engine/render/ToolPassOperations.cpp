// The brush and fill-tool passes and the seamless texture: one quad each into the context's
// current target (the fill-tool composite first grows its coverage in a pass of its own when it
// both expands and softens its edge). Pipelines are made on first use and kept: one each for the
// wet mix and the seamless texture, one per specialisation for the fill-tool composite.
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderOperation.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/ToolPassNodes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <unordered_map>

namespace pemlark {

namespace {

using gpu::shader::FillToolCompositeUniforms;
using FunctionConstants = FillToolCompositePlan::FunctionConstants;

// Source times one plus destination times zero, so the shader's result overwrites colour and alpha
// alike.
constexpr BlendEquation TOOL_PASS_REPLACE{gpu::BlendFactor::one, gpu::BlendFactor::zero, gpu::BlendFactor::one,
                                          gpu::BlendFactor::zero, gpu::BlendOperation::add};

// Issues the draw at once, so the caller must have bound its uniforms and textures already. The
// quad takes vertex buffer slot 0, which is why the uniforms go to vertex slot 1.
void toolPassDraw(gpu::RenderCommandEncoder& encoder, const RenderPipelineState& pipeline, const IGeometry& quad) {
    encoder.setRenderPipelineState(pipeline.state());
    encoder.setVertexBuffer(quad.buffer(), 0, 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
}

// Draws the brush's next mixing step from the previous one and the surface. Replacing the target's
// pixels matters here: the shader has already done the mixing, and blending would mix the old
// content in again.
class WetMixOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const WetMixNode& node = any.as<WetMixNode>();
        const std::shared_ptr<Texture> surface = context.getAndCaptureTexture(resolvedSource(node.surface), false);
        const std::shared_ptr<Texture> previous = context.getAndCaptureTexture(node.prevColorTexture, false);
        RenderPipelineState::getOrCreate(mPso, "wet mix", ShaderLib::wetMix(), TOOL_PASS_REPLACE,
                                         context.renderTarget.pixelFormat(), 1);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const auto uniforms = wetMixUniforms(node);
        // Both stages read the same struct, but at different slots: the fragment stage has no quad
        // buffer, so its uniforms sit at 0.
        setVertexBytes(encoder, uniforms, 1);
        setFragmentBytes(encoder, uniforms, 0);
        // The slots must match the shader's: previous colour at 0, surface at 1.
        encoder.setFragmentTexture(previous->mtlTexture(), 0);
        encoder.setFragmentTexture(surface->mtlTexture(), 1);
        toolPassDraw(encoder, *mPso, GeometryLib::quad());
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Redraws a layer texture from its previous content over the whole target. It needs no uniforms,
// as the fullscreen quad carries no placement. The source is sampled while the target is written,
// so the two have to be different textures.
class SeamlessTextureOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const SeamlessTextureNode& node = any.as<SeamlessTextureNode>();
        const std::shared_ptr<Texture> source = context.getAndCaptureTexture(node.source, false);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        RenderPipelineState::getOrCreate(mPso, "seamless texture", ShaderLib::seamlessTexture(), std::nullopt,
                                         context.renderTarget.pixelFormat(), 1);
        encoder.setFragmentTexture(source->mtlTexture(), 0);
        toolPassDraw(encoder, *mPso, GeometryLib::fullscreenQuad());
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Carries out a FillToolCompositePlan in one or two passes. The final pass is the same either way
// and differs only in its source texture: the coverage itself, or an intermediate holding the
// grown coverage.
class FillToolCompositeOperation final : public RenderOperation {
public:
    // A region wholly outside the coverage texture draws nothing.
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const FillToolCompositeNode& node = any.as<FillToolCompositeNode>();
        const std::shared_ptr<Texture> coverage = context.getAndCaptureTexture(node.texture, false);
        const Int2 coverageSize = coverage->descriptor().size;
        const FillToolCompositePlan plan =
            FillToolCompositePlan::make(node, coverageSize, context.renderTarget.texture->descriptor().size);
        // Leaves before an intermediate is taken or an encoder requested, so there is nothing to
        // undo. Past this point the region has an area, as the scissor below needs.
        if (plan.drawsNothing()) return;

        std::shared_ptr<Texture> source = coverage;
        std::shared_ptr<Texture> intermediate;
        if (plan.prePass) {
            // Full-size intermediates are shared storage like every other: the shape storage
            // mode is for textures the CPU draws, never for render targets.
            const TextureDescriptor& target = context.renderTarget.texture->descriptor();
            // The same size as the coverage, so the region and the final pass's texture mapping
            // hold for either source.
            TextureDescriptor descriptor = TextureDescriptor::create(coverageSize, target.pixelFormat);
            descriptor.storageMode =
                target.size == context.mainRenderTargetSize ? TextureStorageMode::shared : TextureStorageMode::aliased;
            intermediate = context.takeReusableTexture(descriptor);
            // The encoder belongs to the target it was opened for, so it is closed before the
            // target is swapped, and again before the target is put back.
            context.endEncoding();
            RenderTarget kept = context.renderTarget;
            // The scissor limits drawing to the region, and a reused texture may hold old pixels.
            // Clearing leaves everything around the region empty for the final pass, whose blur or
            // antialiasing can sample beyond the edge.
            context.renderTarget = RenderTarget(intermediate, gpu::LoadAction::clear);
            gpu::RenderCommandEncoder& pass = context.renderEncoder();
            const RenderPipelineState& pso = pipeline(plan.prePassConstants, context);
            const IntRect& r = plan.region;
            // The casts to unsigned hold because the plan clipped the region to the coverage
            // texture.
            pass.setScissorRect({uint32_t(r.origin.x), uint32_t(r.origin.y), uint32_t(r.size.x), uint32_t(r.size.y)});
            setVertexBytes(pass, plan.prePassUniforms, 1);
            setFragmentBytes(pass, plan.prePassUniforms, 0);
            pass.setFragmentTexture(coverage->mtlTexture(), 0);
            // The quad covers the whole intermediate, so grown pixels land at the same coordinates
            // they have in the coverage.
            toolPassDraw(pass, pso, GeometryLib::fullscreenQuad());
            context.endEncoding();
            // The target may already hold earlier drawing. Reopening it with a clear would wipe
            // that, so it is loaded instead.
            kept.loadAction = gpu::LoadAction::load;
            context.renderTarget = kept;
            source = intermediate;
        }

        // Requested only after any pre-pass, since that pass closes the encoder that was open
        // before it.
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso = pipeline(plan.finalConstants, context);
        setVertexBytes(encoder, plan.finalUniforms, 1);
        setFragmentBytes(encoder, plan.finalUniforms, 0);
        encoder.setFragmentTexture(source->mtlTexture(), 0);
        // Unlike the pre-pass, this draws the unit quad, which the plan's matrix places over the
        // region in the target.
        toolPassDraw(encoder, pso, GeometryLib::quad());
        // Given back once the draw that samples it is encoded. A single-pass composite took none.
        if (intermediate) context.returnReusableTexture(intermediate);
    }

private:
    // Finds or builds the pipeline for one set of constants. The returned reference stays good
    // while other entries are added, because an unordered_map keeps its elements in place when it
    // rehashes and nothing here erases them.
    const RenderPipelineState& pipeline(const FunctionConstants& key, RenderContext& context) {
        std::shared_ptr<RenderPipelineState>& slot = mPipelineStates[key];
        if (!slot) {
            // Each field of the key has to be set here. One left out would give two different keys
            // the same shader behaviour.
            gpu::FunctionConstantValues constants;
            constants.setInt(gpu::shader::FILL_TOOL_BLEND_MODE, int32_t(key.blendMode));
            constants.setInt(gpu::shader::FILL_TOOL_THRESHOLD_MODE, int32_t(key.thresholdMode));
            constants.setBool(gpu::shader::FILL_TOOL_EXPAND_EDGE, key.expandEdge);
            constants.setBool(gpu::shader::FILL_TOOL_ANTIALIAS, key.antialias);
            constants.setBool(gpu::shader::FILL_TOOL_ONLY_EXPAND_EDGE, key.onlyExpandEdge);
            constants.setBool(gpu::shader::FILL_TOOL_BLUR_EDGE, key.blurEdge);
            constants.setBool(gpu::shader::FILL_TOOL_ALPHA_LOCK, key.alphaLock);
            GraphicsDevice& device = context.renderer->device();
            // Both stages are specialised with the same constants, so they agree on which features
            // are on.
            const auto shader = std::make_shared<Shader>(device.makeFunction("fill_tool_composite_vertex", constants),
                                                         device.makeFunction("fill_tool_composite_fragment", constants));
            // No blend equation is passed: the blend mode reaches the shader as a constant
            // instead.
            RenderPipelineState::getOrCreate(slot, "fill tool composite", shader, std::nullopt,
                                             context.renderTarget.pixelFormat(), 1);
        }
        return *slot;
    }

    // A two-pass composite uses two entries, as its keys differ in onlyExpandEdge at least.
    std::unordered_map<FunctionConstants, std::shared_ptr<RenderPipelineState>> mPipelineStates;
};

}  // namespace

// The table is indexed by node type, so it must already have a slot for each of these. One
// instance serves every node of its type, which lets the pipelines it holds be reused from one
// node to the next.
void registerToolPassOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::wetMix)] = std::make_shared<WetMixOperation>();
    table[size_t(RenderNodeType::fillToolComposite)] = std::make_shared<FillToolCompositeOperation>();
    table[size_t(RenderNodeType::seamlessTexture)] = std::make_shared<SeamlessTextureOperation>();
}

}  // namespace pemlark
