// The full-target passes: one quad over the current target per node, sampled by the fragment
// function of the pass. Each operation keeps the pipeline of its first draw: the software GPU
// converts at the attachment, so it serves targets of every colour format.
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeVariantOperations.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderOperation.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

namespace pemlark {

// A texture handle is returned as it is; any other source must hold a future handle. Its binding
// is read at the moment of the call, so the node that creates the texture has to run before the
// pass that samples it.
TextureHandle resolvedSource(const AnyTextureHandle& source) {
    if (const TextureHandle* handle = source.textureHandle()) return *handle;
    const std::optional<TextureHandle> bound = (*source.unsizedFutureTextureHandle())->resolvedHandle();
    if (!bound) fatalError("Blit: the source's future texture was never created in this graph");
    return *bound;
}

namespace {

// Base of the passes: a subclass fetches its textures, calls begin(), binds the textures and any
// blend colour, then calls draw(). The shader is kept as a function and asked for in begin(), so
// registering an operation needs no shader yet.
class FullTargetPass : public RenderOperation {
protected:
    FullTargetPass(std::shared_ptr<Shader> (*shader)(), const char* name, std::optional<BlendEquation> blend)
        : mShader(shader), mName(name), mBlend(blend) {}

    // Binds the pipeline and the quad; the caller binds its textures and draws.
    gpu::RenderCommandEncoder& begin(RenderContext& context) {
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        RenderPipelineState::getOrCreate(mPso, mName, mShader(), mBlend, context.renderTarget.pixelFormat(), 1);
        encoder.setRenderPipelineState(mPso->state());
        encoder.setVertexBuffer(GeometryLib::fullscreenQuad().buffer(), 0, 0);
        return encoder;
    }
    // Draws the same quad whose buffer begin() bound at index 0, with the vertex count taken from
    // it; without begin() on this encoder first, neither the pipeline nor the vertices would be
    // set.
    static void draw(gpu::RenderCommandEncoder& encoder) {
        const auto& quad = GeometryLib::fullscreenQuad();
        encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
    }

private:
    std::shared_ptr<Shader> (*mShader)();
    const char* mName;
    std::optional<BlendEquation> mBlend;
    std::shared_ptr<RenderPipelineState> mPso;
};

// These give the library's shaders the plain function pointer type that FullTargetPass stores.
std::shared_ptr<Shader> blitShader() { return ShaderLib::blit(); }
std::shared_ptr<Shader> fxaaShader() { return ShaderLib::fxaa(); }
std::shared_ptr<Shader> ssaa8Shader() { return ShaderLib::ssaa8(); }

// One body serves three node types; the weight and the scissor are compiled in according to what
// Node is or has.
template <class Node>
class SingleSourcePass final : public FullTargetPass {
public:
    SingleSourcePass(std::shared_ptr<Shader> (*shader)(), const char* name, std::optional<BlendEquation> blend)
        : FullTargetPass(shader, name, blend) {}

    void render(const AnyRenderNode& any, RenderContext& context) override {
        const Node& node = any.as<Node>();
        // Resolving the source before begin() means that an unbound future ends the program before
        // this node has encoded anything.
        const std::shared_ptr<Texture> source = context.getAndCaptureTexture(resolvedSource(node.source), false);
        gpu::RenderCommandEncoder& encoder = begin(context);
        encoder.setFragmentTexture(source->mtlTexture(), 0);
        if constexpr (std::is_same_v<Node, MixBlitNode>) {
            // The weight is encoder state and not part of the pipeline, so one pipeline serves
            // every weight. At 0.25 a source channel of 0.8 over 0.4 leaves 0.2 + 0.3 = 0.5.
            // Successive passes weighted 1, 1/2 and 1/3 leave the equal mean of three sources.
            const float w = node.sourceWeight;
            encoder.setBlendColor(w, w, w, w);
        }
        if constexpr (requires { node.scissorRect; }) {
            if (node.scissorRect) {
                const Int2 size = context.renderTarget.texture->descriptor().size;
                using Clip = CompositeAndMakeReusableOperation;
                // Only the texture's size limits the rectangle here. It replaces the target's own
                // scissor instead of being intersected with it, so the node has to give one that
                // lies inside.
                encoder.setScissorRect(Clip::clippedScissor(*node.scissorRect, size));
                draw(encoder);
                const std::optional<IntRect> own = context.renderTarget.scissorRect;
                // A scissor stays set on an encoder, so without this later draws on it would still
                // be cut to the node's rectangle. A target of 100 by 50 with no scissor of its own
                // goes back to 0, 0, 100, 50.
                encoder.setScissorRect(own ? Clip::clippedScissor(*own, size)
                                           : gpu::ScissorRect{0, 0, uint32_t(size.x), uint32_t(size.y)});
                return;
            }
        }
        draw(encoder);
    }
};

class SSAA8BlitOperation final : public FullTargetPass {
public:
    SSAA8BlitOperation() : FullTargetPass(&ssaa8Shader, "ssaa8 blit", std::nullopt) {}

    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<SSAA8BlitNode>();
        std::array<std::shared_ptr<Texture>, 8> sources;
        // The order of sources() is the order of the texture slots: source0 goes to slot 0 and
        // source7 to slot 7.
        for (size_t i = 0; i < 8; ++i)
            sources[i] = context.getAndCaptureTexture(resolvedSource(*node.sources()[i]), false);
        gpu::RenderCommandEncoder& encoder = begin(context);
        for (size_t i = 0; i < 8; ++i) encoder.setFragmentTexture(sources[i]->mtlTexture(), int(i));
        draw(encoder);
    }
};

// source × blend colour + target × (1 − blend colour) on every channel.
constexpr BlendEquation MIX_BLEND{gpu::BlendFactor::blendColor, gpu::BlendFactor::oneMinusBlendColor,
                                  gpu::BlendFactor::blendColor, gpu::BlendFactor::oneMinusBlendColor,
                                  gpu::BlendOperation::add};

}  // namespace

// Each node type gets one shared operation, which keeps its pipeline from node to node. The plain
// and the mixing blit use the same shader but need separate operations, since the blend equation
// is part of the pipeline.
void registerBlitOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::blit)] = std::make_shared<SingleSourcePass<BlitNode>>(&blitShader, "blit", std::nullopt);
    table[size_t(RenderNodeType::mixBlit)] =
        std::make_shared<SingleSourcePass<MixBlitNode>>(&blitShader, "mix blit", MIX_BLEND);
    table[size_t(RenderNodeType::fxaaBlit)] =
        std::make_shared<SingleSourcePass<FXAABlitNode>>(&fxaaShader, "fxaa blit", std::nullopt);
    table[size_t(RenderNodeType::ssaa8Blit)] = std::make_shared<SSAA8BlitOperation>();
}

}  // namespace pemlark
