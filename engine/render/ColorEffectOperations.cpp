// The colour effect operations: one quad over the current target per node, in the context's
// encoder. Each keeps the pipeline of its first draw (the software GPU converts at the
// attachment, so it serves targets of every colour format).
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/EffectOperations.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <cmath>

namespace pemlark {

using namespace gpu::shader;

ChromaKeyUniforms chromaKeyUniforms(const ChromaKeyNode& node) {
    const float r = node.keyColor.r(), g = node.keyColor.g(), b = node.keyColor.b();
    ChromaKeyUniforms u;
    u.keyColor = {r, g, b};
    // The weights of each formula sum to zero, so a grey key gives exactly 128 in principle,
    // whatever its brightness. Components run from 0 to 1, which keeps both results within 0.5 of
    // 128: pure green gives about 127.669 for Cb and 127.581 for Cr.
    u.keyColorCb = 128 - 0.168736f * r - 0.331264f * g + 0.5f * b;
    u.keyColorCr = 128 + 0.5f * r - 0.418688f * g - 0.081312f * b;
    u.toleranceLowerBound = node.tolerance.lowerBound;
    u.toleranceUpperBound = node.tolerance.upperBound;
    return u;
}

PixelateUniforms pixelateUniforms(const PixelateNode& node) {
    // Filled by position, so the order must follow the fields of the shader record; swapping two
    // floats would still compile. The same holds for the sharpness, adjustments and halftone
    // records below.
    return {node.cellSize, {node.pivot.x, node.pivot.y}, node.width, node.height};
}

SharpnessUniforms sharpnessUniforms(const SharpnessNode& node) {
    return {node.sharpness, {node.invTextureSize.x, node.invTextureSize.y}};
}

AdjustmentsUniforms adjustmentsUniforms(const AdjustmentsNode& node) {
    return {node.hue, node.saturation, node.brightness, node.contrast};
}

HalftoneUniforms halftoneUniforms(const HalftoneNode& node) {
    // The comparison is false for NaN, so NaN and negative values give 0. A bleed of 0.3 stays as
    // it is and 1.5 becomes 1.
    const float bleed = node.bleed > 0 ? std::fmin(node.bleed, 1.0f) : 0.0f;
    return {node.cellSize, node.rotation, bleed, node.width, node.height};
}

CameraDarkenUniforms cameraDarkenUniforms(const CameraDarkenNode& node) {
    const AffineTransform& t = node.screenToCamera;
    CameraDarkenUniforms u;
    u.screenToCamera.columns[0] = {t.a, t.c, 0};
    u.screenToCamera.columns[1] = {t.b, t.d, 0};
    u.screenToCamera.columns[2] = {t.tx, t.ty, 1};
    u.cameraWidth = node.cameraWidth;
    u.cameraHeight = node.cameraHeight;
    // Red, green and blue are passed on without being multiplied by alpha here.
    u.color = {node.color.rgb.r(), node.color.rgb.g(), node.color.rgb.b(), node.color.a};
    return u;
}

namespace {

// The shader's output overwrites the target, alpha included, so anything of the old pixel that
// should survive has to be in that output.
constexpr BlendEquation REPLACE_BLEND{gpu::BlendFactor::one, gpu::BlendFactor::zero, gpu::BlendFactor::one,
                                gpu::BlendFactor::zero, gpu::BlendOperation::add};
// Computes source + target * (1 - source alpha), which treats the source colour as already
// multiplied by its alpha. A source of 0.25 with alpha 0.5 over 0.6 gives 0.25 + 0.3 = 0.55.
constexpr BlendEquation OVER{gpu::BlendFactor::one, gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendFactor::one,
                             gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendOperation::add};

// Node is the pass's node struct; uniforms() makes its record; sourced passes bind the node's
// texture at fragment texture 0.
template <class Node, auto UNIFORMS, bool SOURCED>
class ColorEffectOperation final : public RenderOperation {
public:
    using ShaderGetter = const std::shared_ptr<Shader>& (*)();
    ColorEffectOperation(ShaderGetter shader, const char* name, BlendEquation blend, bool vertexUniforms = false)
        : mShader(shader), mName(name), mBlend(blend), mVertexUniforms(vertexUniforms) {}

    // Runs the same steps for each effect: resolve the source if there is one, ensure the
    // pipeline, send the uniforms, bind, draw. The quad comes last because a draw uses the state
    // bound before it.
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const Node& node = any.as<Node>();
        std::shared_ptr<Texture> source;
        // if constexpr drops this statement for nodes such as ChromaKeyNode that have no texture
        // member; a plain if would not compile for them.
        if constexpr (SOURCED) source = context.getAndCaptureTexture(resolvedSource(node.texture), false);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        RenderPipelineState::getOrCreate(mPso, mName, mShader(), mBlend, context.renderTarget.pixelFormat(), 1);
        const auto uniforms = UNIFORMS(node);
        // The vertex stage gets the same record at index 1 that the fragment stage gets at index
        // 0, and only when the operation was constructed with vertexUniforms.
        if (mVertexUniforms) setVertexBytes(encoder, uniforms, 1);
        setFragmentBytes(encoder, uniforms, 0);
        // Null for the passes without a source, which leave fragment texture 0 untouched here.
        if (source) encoder.setFragmentTexture(source->mtlTexture(), 0);
        drawFullTargetQuad(encoder, *mPso);
    }

private:
    // A getter instead of a shader, so registering the operations does not request any shader; the
    // getter is called in render.
    ShaderGetter mShader;
    // Only the pointer is kept, so the name must outlive the operation. The registrations below
    // pass string literals.
    const char* mName;
    BlendEquation mBlend;
    bool mVertexUniforms;
    std::shared_ptr<RenderPipelineState> mPso;
};

}  // namespace

void registerColorEffectOperations(RenderOperationTable& table) {
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the assignments below would not reach the table.
    const auto slot = [&](RenderNodeType type) -> std::shared_ptr<RenderOperation>& { return table[size_t(type)]; };
    // Each slot gets its own instance and therefore its own pipeline. The last template argument
    // must be true exactly for nodes whose texture the shader samples; here it is false, as the
    // node holds only the key colour and tolerance.
    slot(RenderNodeType::chromaKey) =
        std::make_shared<ColorEffectOperation<ChromaKeyNode, &chromaKeyUniforms, false>>(&ShaderLib::chromaKey,
                                                                                         "chroma key", REPLACE_BLEND);
    slot(RenderNodeType::pixelate) =
        std::make_shared<ColorEffectOperation<PixelateNode, &pixelateUniforms, true>>(&ShaderLib::pixelate, "pixelate",
                                                                                      REPLACE_BLEND);
    slot(RenderNodeType::sharpness) =
        std::make_shared<ColorEffectOperation<SharpnessNode, &sharpnessUniforms, true>>(&ShaderLib::sharpness,
                                                                                        "sharpness", REPLACE_BLEND);
    slot(RenderNodeType::adjustments) =
        std::make_shared<ColorEffectOperation<AdjustmentsNode, &adjustmentsUniforms, false>>(&ShaderLib::adjustments,
                                                                                             "adjustments", REPLACE_BLEND);
    slot(RenderNodeType::halftone) =
        std::make_shared<ColorEffectOperation<HalftoneNode, &halftoneUniforms, true>>(&ShaderLib::halftone, "halftone",
                                                                                      REPLACE_BLEND);
    // The one effect registered with OVER, since the target has to show through, and with vertex
    // uniforms switched on by the final argument.
    slot(RenderNodeType::cameraDarken) = std::make_shared<ColorEffectOperation<CameraDarkenNode, &cameraDarkenUniforms, false>>(
        &ShaderLib::cameraDarken, "camera darken", OVER, true);
}

}  // namespace pemlark
