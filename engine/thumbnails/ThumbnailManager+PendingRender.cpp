// Rendering a thumbnail again and again until no video frame it shows was still pending.
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

namespace pemlark {

namespace {

using namespace std::chrono_literals;

// A new future target already bound to the texture, cleared as it is set.
SetRenderTargetNode clearingTargetOn(const Texture& texture) {
    auto handle = std::make_shared<UnsizedFutureTextureHandle>();
    handle->initialize(texture.handle());
    return SetRenderTargetNode(std::make_shared<FutureRenderTarget>(std::move(handle), gpu::LoadAction::clear),
                               gpu::LoadAction::clear);
}

// One attempt's nodes at low quality: the texture cleared, the picture, and when the picture asked
// for it an FXAA pass through a temporary target of the texture's size.
void fillLowQuality(RenderQueue& queue, const std::shared_ptr<Texture>& texture,
                    const ThumbnailManager::ThumbnailRenderPass& render) {
    const TextureDescriptor& d = texture->descriptor();
    queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::dontCare)));
    queue.push({clearingTargetOn(*texture), ClearNode()});
    // An index rather than an iterator, because the pushes made by render may reallocate the
    // nodes.
    const size_t k = queue.nodes.size();
    if (render(queue, nullptr)) {
        auto temp = std::make_shared<SizedFutureTextureHandle>(d.size, d.pixelFormat);
        BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(temp, gpu::LoadAction::dontCare), d.size,
                                      d.pixelFormat, temp);
        begin.futureTargetNeedsInitialization = true;
        // Whether FXAA is wanted is known only after the picture is queued, so the temporary
        // segment is slipped in before it afterwards. The clear of the final texture stays in
        // front.
        queue.nodes.insert(queue.nodes.begin() + static_cast<std::ptrdiff_t>(k), AnyRenderNode(std::move(begin)));
        // The order matters: the temporary segment closes, the final texture becomes the target
        // again, the blit reads the temporary one, and only then is that released.
        queue.push({EndDisplaySegmentNode(), clearingTargetOn(*texture), FXAABlitNode(AnyTextureHandle(temp)),
                    ReleaseTempTargetNode(temp)});
    }
    queue.push(EndDisplaySegmentNode());
}

// The attempts of one call (internal linkage: the frame holds lambdas).
dispatch::MainTask renderUntilComplete(std::shared_ptr<ThumbnailManager> self, ThumbnailManager::PendingRender job,
                                       std::shared_ptr<bool> completed) {
    *completed = false;
    // Zero or a negative count renders nothing and leaves completed false, which renderPass
    // reports as incomplete.
    const int64_t limit = std::max<int64_t>(job.maxIterations, 0);
    if (limit == 0) co_return;
    const std::shared_ptr<ThumbnailEngine> engine = self->engine();
    if (!engine) co_return;
    for (int64_t attempt = 0;;) {
        // Edits made while waiting are drawn by this attempt.
        job.renderData->updateIfNecessary(job.services, job.projectId, {}, std::nullopt);

        // A new queue for each attempt, so no nodes of the previous one are drawn again.
        RenderQueue queue;
        // A picture of nothing is not submitted.
        if (!ThumbnailManager::fillThumbnailRenderQueue(job.aaQuality, job.texture, queue, job.render)) {
            *completed = true;
            co_return;
        }

        // Turns the renderer's callback into something to await. It yields true when no pending
        // video frame had to be skipped.
        dispatch::Continuation<bool> rendered;
        engine->renderer()->render(queue.graph(), RenderTarget(job.texture, gpu::LoadAction::clear), RenderMode::editing,
                                   true, [rendered](const Renderer::RenderCompletionInfo& info) {
                                       rendered.resume(!info.skippedPendingVideoFrames);
                                   });
        *completed = co_await rendered;
        // Cancelling the task only ends this wait early.
        if (!*completed) co_await dispatch::suspendFor(16ms);
        // Asked after the wait, so a key dropped meanwhile starts no further attempt.
        if (!job.thumbnailIsStillNeeded()) co_return;
        ++attempt;
        // With a limit of 16, a complete 16th attempt still counts, while 16 incomplete ones leave
        // completed false after up to 256 ms of pauses.
        if (*completed || attempt == limit) co_return;
    }
}

// The shared render of a picture (internal linkage: the frame holds lambdas).
dispatch::MainTask renderPass(std::shared_ptr<ThumbnailManager> self, ThumbnailManager::ThumbnailPassSetUp setUp,
                              std::shared_ptr<ThumbnailManager::ThumbnailPassResult> result) {
    using Outcome = ThumbnailManager::ThumbnailPassOutcome;
    // Set first, so each early exit reports a dropped render unless it says otherwise.
    result->outcome = Outcome::dropped;
    // An empty mayGoOn counts as yes. The reference to setUp holds across suspensions because both
    // live in the coroutine's frame.
    const auto mayGoOn = [&setUp] { return !setUp.mayGoOn || setUp.mayGoOn(); };
    auto acquiringTexture = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority,
                                                   thumbnailrender::CaptureTexture{setUp.resources, setUp.size});
    const std::shared_ptr<Texture> texture = co_await acquiringTexture;
    if (!mayGoOn()) {
        // Once captured, the texture is released exactly once on each path out of this function,
        // this being the first.
        setUp.resources->release(*texture);
        co_return;
    }
    // Copied rather than moved, because setUp.render is asked again after the attempts.
    ThumbnailManager::PendingRender job = setUp.render;
    job.texture = texture;
    const auto completed = std::make_shared<bool>(false);
    const dispatch::MainTask rendering = self->renderThumbnailWithPotentiallyPendingResources(std::move(job), completed);
    co_await rendering;
    if (!mayGoOn() || !setUp.render.thumbnailIsStillNeeded()) {
        setUp.resources->release(*texture);
        co_return;
    }
    // A picture with video frames missing is not read back; its own outcome sets it apart from one
    // nobody needs.
    if (!*completed) {
        result->outcome = Outcome::incomplete;
        setUp.resources->release(*texture);
        co_return;
    }
    auto reading = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority, thumbnailrender::ReadBackImage{texture});
    ThumbnailImage picture = co_await reading;
    // If the answer turned to no during the read-back, the outcome stays dropped and the picture
    // is thrown away. The texture is released only now because the read-back used it.
    if (mayGoOn()) {
        result->outcome = Outcome::rendered;
        result->picture = std::move(picture);
    }
    setUp.resources->release(*texture);
}

}  // namespace

dispatch::MainTask ThumbnailManager::renderThumbnailPass(ThumbnailPassSetUp setUp,
                                                         std::shared_ptr<ThumbnailPassResult> result) {
    return renderPass(shared_from_this(), std::move(setUp), std::move(result));
}

// Fills the queue for one attempt and tells whether any pass added nodes. The node count decides
// this, since the value returned by render speaks only of antialiasing.
bool ThumbnailManager::fillThumbnailRenderQueue(TSSAContext::AAQuality quality, const std::shared_ptr<Texture>& texture,
                                                RenderQueue& queue, const ThumbnailRenderPass& render) {
    bool drawn = false;
    const ThumbnailRenderPass counted = [&](RenderQueue& q, const TSSAContext::RenderIterationData* pass) {
        const size_t before = q.nodes.size();
        const bool more = render(q, pass);
        // Builds up over the passes: one that draws something is enough. The segment nodes are
        // pushed outside this wrapper and so never count as drawing.
        drawn = drawn || q.nodes.size() > before;
        return more;
    };
    if (quality == TSSAContext::AAQuality::low) {
        fillLowQuality(queue, texture, counted);
        return drawn;
    }
    // At the other qualities each pass is wrapped in its own display segment, and its answer is
    // handed back to renderWithAAIfNecessary.
    TSSAContext::renderWithAAIfNecessary(quality, texture, queue, [&](const TSSAContext::RenderIterationData& pass) {
        queue.push(pass.beginDisplaySegmentNode);
        const bool more = counted(queue, &pass);
        queue.push(EndDisplaySegmentNode());
        return more;
    });
    return drawn;
}

dispatch::MainTask ThumbnailManager::renderThumbnailWithPotentiallyPendingResources(PendingRender job,
                                                                                    std::shared_ptr<bool> completed) {
    // The manager is held by the coroutine, so it outlives the waits between attempts.
    return renderUntilComplete(shared_from_this(), std::move(job), std::move(completed));
}

}  // namespace pemlark
