// The render passes recorded by the pixelate and adjustments effects.
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {

std::shared_ptr<SizedFutureTextureHandle> PixelateEffect::render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                 RenderQueue& queue,
                                                                 const EffectRenderContext& context) const {
    const int64_t cell = context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d.cellSize; });
    if (cell < 2) return input;
    const Int2 size = input->size();
    auto output = std::make_shared<SizedFutureTextureHandle>(size, context.pixelFormat);
    auto target = std::make_shared<FutureRenderTarget>(output, gpu::LoadAction::clear);
    BeginDisplaySegmentNode begin(target, size, context.pixelFormat, output);
    begin.futureTargetNeedsInitialization = true;
    queue.push(std::move(begin));
    const float scale = context.rasterizationScale;
    queue.push(PixelateNode(static_cast<float>(cell), pivot, static_cast<float>(size.x) / scale,
                            static_cast<float>(size.y) / scale, AnyTextureHandle(input)));
    queue.push(EndDisplaySegmentNode());
    return output;
}

std::shared_ptr<SizedFutureTextureHandle> AdjustmentsEffect::render(
    const std::shared_ptr<SizedFutureTextureHandle>& input, RenderQueue& queue, const EffectRenderContext& context) const {
    const RenderData d = context.renderData->withRenderData<RenderData>(id(), [](RenderData& e) { return e; });
    queue.pushAndRestoreRenderTarget({
        SetRenderTargetNode(std::shared_ptr<UnsizedFutureTextureHandle>(input), gpu::LoadAction::load, std::nullopt),
        AdjustmentsNode(d.hue, d.saturation, d.brightness, d.contrast),
    });
    return input;
}

}  // namespace pemlark
