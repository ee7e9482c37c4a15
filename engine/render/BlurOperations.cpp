// The blur operations. The render blurs run two passes through an intermediate texture shaped
// like the current target: horizontally into it, vertically back onto the target, which is then
// loaded by the next encoder. The device blur encodes its gaussian kernel twice, target to
// intermediate and back.
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/EffectOperations.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <algorithm>

namespace pemlark {

using gpu::shader::BlurUniforms;
using gpu::shader::GaussianBlurUniforms;

void onlyAttachmentZero(gpu::RenderPipelineDescriptor& d) {
    d.colorAttachments[1].pixelFormat = gpu::PixelFormat::invalid;
    d.colorAttachments[2].pixelFormat = gpu::PixelFormat::invalid;
    d.depthAttachmentPixelFormat = gpu::PixelFormat::invalid;
}

namespace {

// The pass only has colour attachment 0.

class TwoPassBlurOperation : public RenderOperation {
protected:
    TwoPassBlurOperation(const char* name, gpu::LoadAction firstPassLoadAction)
        : mName(name), mFirstPassLoadAction(firstPassLoadAction) {}

    // Blurs the current target through an intermediate of `size` (uniforms per pass).
    template <class Uniforms>
    void encode(RenderContext& context, const std::shared_ptr<Shader>& shader, Int2 size, const Uniforms& first,
                const Uniforms& second) {
        const std::shared_ptr<Texture> target = context.renderTarget.texture;
        const TexturePixelFormat format = target->descriptor().pixelFormat;
        TextureDescriptor descriptor = intermediateTextureDescriptor(context, format);
        descriptor.size = size;
        const std::shared_ptr<Texture> intermediate = context.takeReusableTexture(descriptor);
        context.endEncoding();

        const gpu::PixelFormat pixelFormat = context.renderTarget.pixelFormat();
        RenderPipelineState::getOrCreate(mFirstPassPSO, mName, shader, std::nullopt, pixelFormat, 1, &onlyAttachmentZero);
        {
            const auto e1 = makeIntermediatePass(context, intermediate->mtlTexture(), mFirstPassLoadAction);
            setFragmentBytes(*e1, first, 0);
            e1->setFragmentTexture(target->mtlTexture(), 0);
            drawFullTargetQuad(*e1, *mFirstPassPSO);
            e1->endEncoding();
        }

        RenderPipelineState::getOrCreate(mSecondPassPSO, mName, shader, std::nullopt, pixelFormat, 1);
        context.renderTarget.loadAction = gpu::LoadAction::load;
        gpu::RenderCommandEncoder& e2 = context.renderEncoder();
        setFragmentBytes(e2, second, 0);
        e2.setFragmentTexture(intermediate->mtlTexture(), 0);
        drawFullTargetQuad(e2, *mSecondPassPSO);
        context.returnReusableTexture(intermediate);
    }

    static Int2 targetSize(const RenderContext& context) { return context.renderTarget.texture->descriptor().size; }

private:
    const char* mName;
    gpu::LoadAction mFirstPassLoadAction;
    std::shared_ptr<RenderPipelineState> mFirstPassPSO, mSecondPassPSO;
};

class BoxBlurOperation final : public TwoPassBlurOperation {
public:
    BoxBlurOperation() : TwoPassBlurOperation("box blur", gpu::LoadAction::load) {}
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const float r = any.as<BoxBlurNode>().radius;
        const Int2 size = targetSize(context);
        encode(context, ShaderLib::boxBlur9(), size, BlurUniforms{{r / float(size.x), 0}},
               BlurUniforms{{0, r / float(size.y)}});
    }
};

GaussianBlurUniforms gaussianPass(float radius, float tapCount, bool horizontal, Int2 size) {
    GaussianBlurUniforms u;
    u.radius = radius;
    u.tapCount = tapCount;
    u.direction = horizontal ? gpu::shader::float2{1 / float(size.x), 0} : gpu::shader::float2{0, 1 / float(size.y)};
    return u;
}

class GaussianBlurOperation final : public TwoPassBlurOperation {
public:
    GaussianBlurOperation() : TwoPassBlurOperation("gaussian blur", gpu::LoadAction::dontCare) {}
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<GaussianBlurNode>();
        const float taps = node.taps == 0 ? node.radius : float(node.taps);
        const Int2 size = targetSize(context);
        encode(context, ShaderLib::gaussianBlur(), size, gaussianPass(node.radius, taps, true, size),
               gaussianPass(node.radius, taps, false, size));
    }
};

class DownsampleBlurOperation final : public TwoPassBlurOperation {
public:
    static constexpr int64_t DOWNSAMPLE_FACTOR = 1;
    DownsampleBlurOperation() : TwoPassBlurOperation("downsample blur", gpu::LoadAction::load) {}
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const float r = any.as<DownsampleBlurNode>().radius;
        const Int2 full = targetSize(context);
        const Int2 size{std::max<int64_t>(full.x / DOWNSAMPLE_FACTOR, 1), std::max<int64_t>(full.y / DOWNSAMPLE_FACTOR, 1)};
        encode(context, ShaderLib::gaussianBlur(), size, gaussianPass(r, r, true, size), gaussianPass(r, r, false, size));
    }
};

// The device's gaussian kernel, made for each node under the device's mutex.
class MPSBlurOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const float r = any.as<MPSBlurNode>().radius;
        const std::shared_ptr<Texture> target = context.renderTarget.texture;
        const std::shared_ptr<Texture> intermediate =
            context.takeReusableTexture(intermediateTextureDescriptor(context, target->descriptor().pixelFormat));
        context.endEncoding();
        const float sigma = r * 0.54f * 0.5f;
        context.renderer->device().device().update([&](std::shared_ptr<gpu::Device>&) {
            const gpu::GaussianBlur kernel(sigma);
            kernel.encode(*context.commandBuffer, target->mtlTexture(), intermediate->mtlTexture());
            kernel.encode(*context.commandBuffer, intermediate->mtlTexture(), target->mtlTexture());
        });
        context.renderTarget.loadAction = gpu::LoadAction::load;
        context.returnReusableTexture(intermediate);
    }
};

}  // namespace

void registerBlurOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::gaussianBlur)] = std::make_shared<GaussianBlurOperation>();
    table[size_t(RenderNodeType::boxBlur)] = std::make_shared<BoxBlurOperation>();
    table[size_t(RenderNodeType::downsampleBlur)] = std::make_shared<DownsampleBlurOperation>();
    table[size_t(RenderNodeType::mpsBlur)] = std::make_shared<MPSBlurOperation>();
}

}  // namespace pemlark
