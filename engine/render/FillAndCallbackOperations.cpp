// The flood fill's operation, and those of the callback and debug-marker nodes.
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/EffectOperations.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/FillNode.hpp"
#include "engine/render/RenderContext.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

namespace pemlark {

using namespace gpu::shader;

// The division brings the byte onto the 0-1 scale of the map's red channel: a threshold of 51
// becomes 0.2.
FillUniforms fillUniforms(const FillNode& node) {
    FillUniforms u;
    u.color = {node.color.r(), node.color.g(), node.color.b()};
    u.threshold = float(node.threshold) / 255;
    return u;
}

namespace {

// Source-over for colour already multiplied by its alpha: the source is added whole and the target
// keeps one minus the source's alpha. A source of 0.1 at alpha 0.25 over 0.8 gives 0.1 + 0.6 =
// 0.7.
constexpr BlendEquation FILL_OVER{gpu::BlendFactor::one, gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendFactor::one,
                                  gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendOperation::add};

class FillOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const FillNode& node = any.as<FillNode>();
        const std::shared_ptr<Texture> map = context.getAndCaptureTexture(node.thresholdMap, false);
        RenderPipelineState::getOrCreate(mPso, "fill", ShaderLib::fill(), FILL_OVER, context.renderTarget.pixelFormat(), 1);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const auto& quad = GeometryLib::quad();
        encoder.setVertexBuffer(quad.buffer(), 0, 0);
        CompositeUniforms vertex;
        // The translation goes in the third column, so a corner (x, y, 1) maps to x' = a·x + b·y +
        // tx and y' = c·x + d·y + ty. With a = 2, b = 0 and tx = -1, x from 0 to 1 covers -1 to 1.
        const AffineTransform& t = node.mvp;
        vertex.mvp.columns[0] = {t.a, t.c, 0};
        vertex.mvp.columns[1] = {t.b, t.d, 0};
        vertex.mvp.columns[2] = {t.tx, t.ty, 1};
        // No feather and full opacity: these uniforms serve here only to carry the transform.
        vertex.featherWidth = {0, 0};
        vertex.opacity = 1;
        setVertexBytes(encoder, vertex, 1);
        setFragmentBytes(encoder, fillUniforms(node), 0);
        encoder.setFragmentTexture(map->mtlTexture(), 0);
        encoder.setRenderPipelineState(mPso->state());
        encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
    }

private:
    // Lives as long as the operation, so later fills hand the same pointer back to getOrCreate.
    std::shared_ptr<RenderPipelineState> mPso;
};

class CallbackOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& callback = any.as<CallbackNode>().callback;
        // Either a null pointer or an empty function behind it makes the node do nothing.
        if (callback && *callback) (*callback)(context);
    }
};

class DebugMarkerOperation final : public RenderOperation {
public:
    // Unlike a callback, the block receives no context.
    void render(const AnyRenderNode& any, RenderContext&) override {
        const auto& block = any.as<DebugMarkerNode>().block;
        if (block && *block) (*block)();
    }
};

}  // namespace

// One instance serves all nodes of its type, so anything an operation stores is shared between
// them. Assigning replaces whatever the slot held.
void registerFillAndCallbackOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::fill)] = std::make_shared<FillOperation>();
    table[size_t(RenderNodeType::callback)] = std::make_shared<CallbackOperation>();
    table[size_t(RenderNodeType::debugMarker)] = std::make_shared<DebugMarkerOperation>();
}

}  // namespace pemlark
