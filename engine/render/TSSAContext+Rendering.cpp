// The supersampling loop, the per-frame combine step and the FXAA pass: node recording only.
#include "engine/render/TSSAContext+Rendering.hpp"

#include "engine/gpu/Texture.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/RenderQueue.hpp"

namespace pemlark {

namespace {

// A future target already bound to the texture.
std::shared_ptr<FutureRenderTarget> boundTarget(const TextureHandle& texture, gpu::LoadAction load,
                                                const std::optional<IntRect>& scissorRect) {
    // The handle is bound while recording, so a SetRenderTargetNode on this target resolves it
    // when it runs without any earlier node having to fill it in.
    auto handle = std::make_shared<UnsizedFutureTextureHandle>();
    handle->initialize(texture);
    return std::make_shared<FutureRenderTarget>(std::move(handle), load, scissorRect);
}

}  // namespace

void TSSAContext::renderWithAAIfNecessary(AAQuality quality, const std::shared_ptr<Texture>& mainTarget,
                                          RenderQueue& queue, const RenderStep& render) {
    // The bool answer becomes LaterSteps without a rectangle, so when the later steps run they
    // cover the whole target.
    renderWithAAWithin(quality, mainTarget, queue, [&](const RenderIterationData& step) {
        return LaterSteps{render(step), std::nullopt};
    });
}

void TSSAContext::renderWithAAWithin(AAQuality quality, const std::shared_ptr<Texture>& mainTarget, RenderQueue& queue,
                                     const AreaRenderStep& render) {
    const bool jittered = quality != AAQuality::none;
    // Step 0 of a jittered quality replaces the picture, so the pass may start from a clear.
    auto main = std::make_shared<const RenderTarget>(mainTarget, jittered ? gpu::LoadAction::clear : gpu::LoadAction::load);
    const LaterSteps later = render(RenderIterationData{
        main, BeginDisplaySegmentNode(main), aaOffset(quality, 0).value_or(AffineTransform::identity),
        TSSAContext(quality, 0)});
    // The answer of step 0 decides the rest: after this return the queue holds one ordinary
    // picture and no temporary texture.
    if (!jittered || !later.needed) return;

    const TextureDescriptor& d = mainTarget->descriptor();
    std::optional<IntRect> area;
    if (later.differWithin) {
        const IntRect whole(Int2::zero, d.size);
        // The answered rectangle may reach past the target, so it is cut first. On a target 100
        // wide, a rectangle starting at x = 120 leaves nothing: no later step could change a
        // pixel, and step 0 stands as the result.
        const IntRect within = later.differWithin->intersect(whole);
        if (within.width() <= 0 || within.height() <= 0) return;
        // A rectangle covering the whole target is treated like no rectangle, so the steps can
        // start with a clearing load and need no scissor.
        if (within != whole) area = within;
    }
    // One texture serves all later steps. Its node is pushed ahead of the loop because each step's
    // segment expects the handle to be bound by the time it runs.
    auto temp = std::make_shared<SizedFutureTextureHandle>(d.size, d.pixelFormat);
    queue.push(CreateTempTargetNode(temp));
    const TextureHandle mainHandle = mainTarget->handle();
    // Within an area the step's target loads: only the scissored rectangle is cleared, by the
    // picture's own clear.
    const gpu::LoadAction stepLoad = area ? gpu::LoadAction::load : gpu::LoadAction::clear;
    for (int64_t step = 1; step < maxSteps(quality); ++step) {
        // Each step gets a new target object on the same temporary handle, and the segment built
        // from that handle takes its size and format from it.
        auto target = std::make_shared<FutureRenderTarget>(temp, stepLoad, area);
        (void)render(RenderIterationData{target, BeginDisplaySegmentNode(temp, target),
                                         aaOffset(quality, step).value_or(AffineTransform::identity),
                                         TSSAContext(quality, step)});
        auto previous = std::make_shared<FutureRenderTarget>();
        // The order matters: the current target is recorded before the switch to the main texture,
        // or the last node would return to the wrong one. The weights keep a running mean. Step 1
        // mixes at 1/2, giving (a + b) / 2; step 2 mixes at 1/3, giving 2/3 of that plus c / 3,
        // which is (a + b + c) / 3.
        queue.push({GetRenderTargetNode(previous),
                    SetRenderTargetNode(boundTarget(mainHandle, gpu::LoadAction::load, area), gpu::LoadAction::load),
                    MixBlitNode(AnyTextureHandle(temp), 1.0f / float(step + 1)),
                    SetRenderTargetNode(previous, gpu::LoadAction::load)});
    }
    // Released only after the last mix has read it, since the release gives the texture back for
    // reuse and invalidates the handle.
    queue.push(ReleaseTempTargetNode(temp));
}

void TSSAContext::combine(const AnyTextureHandle& tempTarget, const TextureHandle& into, RenderQueue& queue,
                          const std::optional<IntRect>& scissorRect) const {
    auto previous = std::make_shared<FutureRenderTarget>();
    queue.push(GetRenderTargetNode(previous));
    // Step 0 overwrites the accumulation, so old contents can go. Later steps must load it,
    // because the mix blends with the mean so far.
    const gpu::LoadAction load = currentAAStep == 0 ? gpu::LoadAction::clear : gpu::LoadAction::load;
    queue.push(SetRenderTargetNode(boundTarget(into, load, scissorRect), load));
    if (currentAAStep == 0) {
        queue.push(BlitNode(tempTarget));
    } else {
        // At step 4 the new picture counts 1/5 and the four before it keep 4/5. Steps therefore
        // have to be merged once each and in order, or the result is no longer an even mean.
        queue.push(MixBlitNode(tempTarget, 1.0f / float(currentAAStep + 1)));
    }
    // Restored with load, so that pixels already drawn into the previous target survive the
    // return.
    queue.push(SetRenderTargetNode(previous, gpu::LoadAction::load));
}

void renderWithFXAA(const std::shared_ptr<Texture>& mainTarget, RenderQueue& queue, const std::function<void()>& render) {
    const TextureDescriptor& d = mainTarget->descriptor();
    auto temp = std::make_shared<SizedFutureTextureHandle>(d.size, d.pixelFormat);
    // The temporary texture becomes current before the closure runs, so nodes that the closure
    // pushes without setting a target land in it.
    queue.push({CreateTempTargetNode(temp), SetRenderTargetNode(AnyTextureHandle(temp), gpu::LoadAction::clear, std::nullopt),
                ClearNode()});
    render();
    queue.push({SetRenderTargetNode(boundTarget(mainTarget->handle(), gpu::LoadAction::clear, std::nullopt),
                                    gpu::LoadAction::clear),
                FXAABlitNode(AnyTextureHandle(temp)), ReleaseTempTargetNode(temp)});
}

}  // namespace pemlark
