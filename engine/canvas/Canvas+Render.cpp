// Canvas frames: dirty regions, the anti-aliasing passes, the blit into the drawable with the
// overlays and gizmos, the audio of playback, submission and its completion, and flushing.
#include "engine/canvas/Canvas.hpp"

#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/foundation/Logger.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/ui/core/Drawable.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemlark {

namespace {

// A window resize settles for this long; frames in it are skipped.
constexpr double WINDOW_RESIZE_SETTLE = 0.2;  // seconds

// The pixel formats renderFrame() will blit into; a drawable of another format is treated like a
// missing one.
bool usableDrawableFormat(gpu::PixelFormat f) {
    return f == gpu::PixelFormat::r16Float || f == gpu::PixelFormat::rg16Float || f == gpu::PixelFormat::bgra8Unorm ||
           f == gpu::PixelFormat::rgba16Unorm || f == gpu::PixelFormat::rgba16Float;
}

}  // namespace

// The highest step index rather than a count, since currentAAStep starts at 0: a quality of 16
// steps gives 15, and steps 0 to 15 make 16 passes.
int64_t Canvas::maxSteps(TSSAContext::AAQuality quality) { return TSSAContext::maxSteps(quality) - 1; }

// Two regions are kept: mNeedsRefreshRect is what the next frame redraws, mContentRefreshRect the
// part whose content changed, as opposed to being refined. Both grow by union until a frame is
// submitted and are clipped to the canvas; no rectangle means all of it. resetAA restarts the
// averaging, because passes made of the old content must not be mixed with the new.
void Canvas::setNeedsRender(std::optional<IntRect> rect, bool onNextDisplayUpdate, bool resetAA) {
    const IntRect whole = renderSize();
    mNeedsRefreshRect = rect ? rect->unionWith(mNeedsRefreshRect).intersect(whole) : whole;
    mContentRefreshRect = rect ? rect->unionWith(mContentRefreshRect).intersect(whole) : whole;
    if (onNextDisplayUpdate) mRenderTimer->setForceRender(true);
    mUpdateTimer->setForceRender(mRenderTimer->forceRender());
    if (resetAA) mTSSAContext.currentAAStep = 0;
}

void Canvas::setNeedsRender(const Rect& worldRect, bool onNextDisplayUpdate) {
    const Rect bounds = worldRect.aabbAfterTransform(worldToCanvas());
    const bool finite = std::isfinite(bounds.origin.x) && std::isfinite(bounds.origin.y) &&
                        std::isfinite(bounds.size.x) && std::isfinite(bounds.size.y);
    // A rectangle without finite canvas bounds has no pixels to name: everything is redrawn.
    setNeedsRender(finite ? std::optional(IntRect::containing(bounds)) : std::nullopt, onNextDisplayUpdate, true);
}

// Keeps the anti-aliasing step, as the content is the same and just has to be shown or drawn
// again.
void Canvas::markDirtyAgain(const IntRect& region) { setNeedsRender(region, true, false); }

// Puts a skipped frame's work back. The refinement region is copied first and returned through
// markForRefinement(), so it does not turn into changed content, which renderFrame() would draw
// during an open edit.
void Canvas::markAllAgain() {
    const IntRect refinement = mNeedsRefreshRect;
    setNeedsRender(mContentRefreshRect, true, false);
    markForRefinement(refinement);
}

void Canvas::resumeRefinement() {
    if (mNeedsRefreshRect.width() > 0 && mNeedsRefreshRect.height() > 0) markForRefinement(mNeedsRefreshRect);
}

// Leaves mContentRefreshRect alone; the difference between the two regions is how renderFrame()
// tells refinement from changed content.
void Canvas::markForRefinement(const IntRect& region) {
    mNeedsRefreshRect = region.unionWith(mNeedsRefreshRect).intersect(renderSize());
    mRenderTimer->setForceRender(true);
    mUpdateTimer->setForceRender(mRenderTimer->forceRender());
}

// Several requests before one frame yield the longest duration, not their sum.
void Canvas::setNeedsAudio(double duration) { mNeedsAudioDuration = std::max(mNeedsAudioDuration, duration); }

// The callback replaces one still waiting. If the frame is skipped, it stays in
// mOnRenderCompletion and goes with the next frame that is submitted. The force flag is cleared
// before drawing, so a skipped frame can set it again through markAllAgain().
void Canvas::tryRenderImmediately(RenderCompletion onRenderCompletion) {
    mOnRenderCompletion = std::move(onRenderCompletion);
    mRenderTimer->setForceRender(false);
    mView->draw();
}

void Canvas::setDisableNextRenderTimerFire() { mRenderTimer->setForceRender(false); }

double Canvas::fps() const { return mRenderTimer->fps(); }

void Canvas::setFps(double fps) { mRenderTimer->setFps(fps); }

bool Canvas::renderTimerEnabled() const { return mRenderTimer->enabled(); }

void Canvas::setRenderTimerEnabled(bool enabled) { mRenderTimer->setEnabled(enabled); }

void Canvas::debug_disableTimersForBenchmark() {
    mTimerGroup->invalidate();
    mUpdateTimer->invalidate();
    mRenderTimer->invalidate();
}

void Canvas::draw(ui::MetalView&) { renderFrame(); }

void Canvas::renderFrame() {
    const auto engine = mEngine.lock();
    const bool resizing =
        engine && std::abs(Date::now().timeIntervalSince1970 - engine->lastWindowSizeChangeDate().timeIntervalSince1970) <
                      WINDOW_RESIZE_SETTLE;
    // A skipped frame loses nothing: markAllAgain() keeps its regions and asks for another try.
    // While resizing, the resource pools are emptied too, under the lock whose object
    // clearPoolsAssumingLock() takes.
    if (!engine || resizing) {
        markAllAgain();
        if (engine) {
            ResourceManager& manager = *engine->resourceManager();
            const ResourceManager::MapLock lock(manager);
            manager.clearPoolsAssumingLock(lock);
        }
        return;
    }
    if (mSize.x == 0 || mSize.y == 0) return;
    // Two frames may be in flight, or one after a frame that used more than half the memory limit:
    // with a limit of 1000 MB, 600 MB is enough to drop to one.
    const int64_t inFlightLimit = mLastRenderExceededMemoryLimit ? 1 : 2;
    if (mInFlightRendersCount >= inFlightLimit) {
        markAllAgain();
        return;
    }
    if (mNeedsAudioDuration > 0) {
        const auto& audio = AudioManager::shared();
        mRenderQueue.audioBuffer = audio->atomic([&] { return audio->getBuffer(mNeedsAudioDuration); });
    }
    const auto delegate = this->delegate();
    if (delegate) delegate->renderPreDisplay(mRenderQueue);
    // While an edit is open (a stroke) refinement pauses: a frame draws what changed, and the
    // regions marked only for their next refinement step wait for a frame after the edit.
    const bool tssaOff = delegate && !delegate->tssaEnabled();
    IntRect heldBack = IntRect::zero;
    // Equal regions mean there is no refinement to hold back. Otherwise heldBack returns to
    // mNeedsRefreshRect after submission, where resumeRefinement() finds it.
    if (tssaOff && !debug_fully_custom_render && !(mContentRefreshRect == mNeedsRefreshRect)) {
        heldBack = mNeedsRefreshRect;
        mNeedsRefreshRect = mContentRefreshRect;
    }

    const RenderTarget& mainTarget = renderTarget();
    const RenderTarget& tempTarget = tempAARenderTarget();
    const int64_t steps = maxSteps(mTSSAContext.quality);
    bool done = false;
    if (debug_fully_custom_render) {
        // A debug screen draws the whole frame in place of the content, told whether the
        // anti-aliasing was reset since its last frame; it draws at every display update.
        const bool reset = mTSSAContext.currentAAStep == 0;
        mTSSAContext.currentAAStep = 1;
        mNeedsRefreshRect = mContentRefreshRect = renderSize();
        debug_fully_custom_render(reset);
        done = true;
    } else if (mNeedsRefreshRect.width() == 0 && mNeedsRefreshRect.height() == 0) {
        // The target is up to date, but the blit below still runs, so overlays and gizmos can
        // change without the content being redrawn.
        done = true;
    } else {
        // The high-quality setting does up to 8 passes within the first frame: with enough steps,
        // currentAAStep runs from 0 to 7 here and later frames refine from there.
        int64_t passes =
            mTSSAContext.currentAAStep == 0 && ExternalSettings::Quality::highQualityAAInEditor.load() ? 8 : 1;
        bool needsAA = false;
        for (;;) {
            // Step 0 draws straight into the main target. Later steps draw into the temporary one,
            // so the average gathered so far survives until the mix. The copy gives each pass its
            // own scissor.
            auto pass = std::make_shared<RenderTarget>(mTSSAContext.currentAAStep != 0 ? tempTarget : mainTarget);
            pass->scissorRect = mNeedsRefreshRect;
            BeginDisplaySegmentNode begin(pass);
            mRenderQueue.push(std::move(begin));
            mRenderQueue.push(SetRenderTargetNode(pass->texture->handle(), gpu::LoadAction::load, mNeedsRefreshRect));
            bool grid = false;
            if (mOptions.showGridIfRequested && engine->preferences()) grid = engine->preferences()->appearance().backgroundGrid;
            if (grid) {
                mRenderQueue.push(GridNode(mClearColor));
            } else {
                mRenderQueue.push(ClearColorNode(mClearColor));
            }
            // render() has to stay on the left of the ||: with needsAA first, a true value from an
            // earlier pass would skip drawing the content.
            if (delegate) needsAA = delegate->render(mRenderQueue).needsScreenSpaceAA || needsAA;
            mRenderQueue.push(EndDisplaySegmentNode());
            if (mTSSAContext.currentAAStep >= 1) {
                auto captured = std::make_shared<FutureRenderTarget>();
                mRenderQueue.push(GetRenderTargetNode(captured));
                mRenderQueue.push(SetRenderTargetNode(mainTarget.texture->handle(), gpu::LoadAction::load,
                                                      mNeedsRefreshRect));
                // The new pass gets a share of 1 / (step + 1), a half at step 1 and a third at
                // step 2, which makes the main target the plain mean of the passes so far.
                mRenderQueue.push(MixBlitNode(tempTarget.texture->handle(),
                                              1.0f / static_cast<float>(mTSSAContext.currentAAStep + 1)));
                mRenderQueue.push(SetRenderTargetNode(captured, gpu::LoadAction::load));
            }
            // Content that asks for no screen-space anti-aliasing is final after one pass, so no
            // refinement follows either.
            if (!needsAA) {
                done = true;
                break;
            }
            if (mTSSAContext.currentAAStep < steps && passes > 1 && mAAEnabled) {
                ++mTSSAContext.currentAAStep;
                --passes;
                needsAA = true;
                continue;
            }
            --passes;
            if (passes == 0) {
                done = false;
                break;
            }
            needsAA = true;
        }
    }

    // The blit into the drawable, with what is drawn over it: only what changed since the
    // drawable last received the target, where that is known.
    mDrawableDamage.frameRendered(mNeedsRefreshRect);
    std::shared_ptr<Texture> wrapper;
    const std::shared_ptr<ui::Drawable> drawable = mView->currentDrawable();
    const bool usable = drawable && drawable->texture() &&
                        drawable->texture()->pixelFormat() == mView->colorPixelFormat() &&
                        usableDrawableFormat(drawable->texture()->pixelFormat());
    if (!usable) {
        Logger::shared().warning("Could not retrieve current drawable from view. Skipping blit into screen.");
    } else {
        wrapper = mDrawableTexturePool.texture(*drawable, *engine->resourceManager());
        // FXAA covers the first frame of unfinished content, while there is a single pass to show;
        // from step 1 on the averaging smooths the edges.
        const bool fxaa = mTSSAContext.currentAAStep == 0 && !done && mAAEnabled;
        // Pixel for pixel only when the drawable has the target's size; else it is stretched whole.
        const gpu::Texture& shown = *drawable->texture();
        const Int2 size = mainTarget.texture->descriptor().size;
        const std::optional<std::vector<IntRect>> regions =
            int64_t(shown.width()) == size.x && int64_t(shown.height()) == size.y
                ? mDrawableDamage.blitRegions(drawable->texture(), fxaa, IntRect(Int2::zero, size))
                : std::nullopt;
        const auto blit = [&](std::optional<IntRect> cut = std::nullopt) -> AnyRenderNode {
            if (fxaa) return FXAABlitNode(mainTarget.texture->handle(), cut);
            return BlitNode(mainTarget.texture->handle(), cut);
        };
        const size_t targetNode = mRenderQueue.nodes.size();
        if (!regions) {
            mRenderQueue.push(SetRenderTargetNode(wrapper->handle(), gpu::LoadAction::dontCare, std::nullopt));
            mRenderQueue.push(blit());
        } else if (regions->empty()) {
            // Nothing needs copying, yet a target is set all the same, because overlays and gizmos
            // may push nodes that draw into the drawable. The load action keeps its picture.
            mRenderQueue.push(SetRenderTargetNode(wrapper->handle(), gpu::LoadAction::load, IntRect::zero));
        } else {
            // One pass over the regions' bounds, each region blitted apart: what lies between them
            // is right already.
            IntRect bounds = regions->front();
            for (const IntRect& r : *regions) bounds = bounds.unionWith(r);
            mRenderQueue.push(SetRenderTargetNode(wrapper->handle(), gpu::LoadAction::load, bounds));
            // A lone region equals the pass bounds and needs no cut.
            for (const IntRect& r : *regions)
                mRenderQueue.push(blit(regions->size() > 1 ? std::optional(r) : std::nullopt));
        }
        const size_t overlayNodes = mRenderQueue.nodes.size();
        if (delegate) delegate->renderTemporaryOverlays(mRenderQueue);
        // Gizmos refresh before they render. Without a usable drawable this is not reached, and
        // the flag waits for a later frame.
        if (mRefreshGizmosOnNextRender) {
            for (const GizmoEntry& g : mGizmos) g.gizmo->refresh();
            mRefreshGizmosOnNextRender = false;
        }
        for (const GizmoEntry& g : mGizmos) g.gizmo->render(mRenderQueue);
        // Detects overlay drawing by the node count, which relies on the delegate and the gizmos
        // appending to the queue and not removing from it.
        const bool drawnOver = mRenderQueue.nodes.size() != overlayNodes;
        if (drawnOver && regions) {
            // What is drawn over the target may go anywhere: the drawable receives all of it.
            auto& nodes = mRenderQueue.nodes;
            // Swaps the partial blit for a whole one in place, so it still runs before the
            // overlays. With targetNode 10 and overlayNodes 13, nodes 10 to 12 go, the two new
            // ones take 10 and 11, and the overlays follow from 12.
            nodes.erase(nodes.begin() + ptrdiff_t(targetNode), nodes.begin() + ptrdiff_t(overlayNodes));
            nodes.insert(nodes.begin() + ptrdiff_t(targetNode),
                         {SetRenderTargetNode(wrapper->handle(), gpu::LoadAction::dontCare, std::nullopt), blit()});
        }
        // The window composes again only where this picture differs from the one before it.
        const std::optional<IntRect> changed =
            regions ? mDrawableDamage.changeSinceLastBlit(fxaa, drawnOver, IntRect(Int2::zero, size)) : std::nullopt;
        drawable->setChangedRegion(changed ? std::optional(graphics::Rect{{double(changed->origin.x), double(changed->origin.y)},
                                                                          {double(changed->size.x), double(changed->size.y)}})
                                           : std::nullopt);
        // Comes after changeSinceLastBlit(), which compares with the blit before this one and
        // would otherwise find this frame already recorded.
        mDrawableDamage.blitted(drawable->texture(), fxaa, drawnOver);
        mRenderQueue.push(PresentDrawableNode(drawable));
    }

    if (mRenderQueue.audioBuffer) {
        const auto& audio = AudioManager::shared();
        audio->atomic([&] {
            // The cursor moves before the commit, in the same atomic block, so the buffer is
            // committed against the new position. It is used once.
            if (mNextAudioPlayCursor) {
                audio->setPlayCursor(*mNextAudioPlayCursor);
                mNextAudioPlayCursor.reset();
            }
            audio->commit(mRenderQueue.audioBuffer);
        });
    }

    // Submission.
    ++mInFlightRendersCount;
    const bool async = !CanvasEngine::IS_TESTING.load();
    const std::weak_ptr<Canvas> weak = weak_from_this();
    const std::weak_ptr<CanvasEngine> weakEngine = mEngine;
    // Holds the canvas and engine weakly, so a frame in flight keeps neither alive, and holds the
    // wrapper so that it lasts until the frame completes. The caller's callback runs first, on the
    // completing thread and even if the canvas is gone; the canvas's own state is changed on the
    // main thread unless testing.
    auto completion = [onRenderCompletion = mOnRenderCompletion, weak, weakEngine, wrapper,
                       async](const Renderer::RenderCompletionInfo& info) {
        if (onRenderCompletion) onRenderCompletion(info);
        auto onMain = [weak, weakEngine, wrapper, info] {
            const auto self = weak.lock();
            if (!self) return;
            --self->mInFlightRendersCount;
            const auto engine = weakEngine.lock();
            self->mLastRenderExceededMemoryLimit =
                engine && engine->resourceManager()->memoryLimitInBytes() / 2 < info.totalMemoryUsage;
            if (wrapper && engine) self->mDrawableTexturePool.release(wrapper, *engine->resourceManager());
        };
        if (async) {
            Threads::async(Threads::main(), std::move(onMain));
        } else {
            onMain();
        }
    };
    engine->renderer()->render(mRenderQueue.graph(), mainTarget, mRenderMode, async, std::move(completion));

    // Clean-up, keeping the node storage.
    mOnRenderCompletion = nullptr;
    mRenderQueue.nodes.clear();
    mRenderQueue.audioBuffer.reset();
    // Saved because the region is overwritten next, while both branches below still need it.
    const IntRect drawn = mNeedsRefreshRect;
    mNeedsRefreshRect = heldBack;
    mContentRefreshRect = IntRect::zero;
    mNeedsAudioDuration = 0;

    // Refinement over the next display updates.
    if (mTSSAContext.currentAAStep < steps && !done && !tssaOff) {
        ++mTSSAContext.currentAAStep;
        markForRefinement(drawn);
    } else if (!wrapper) {
        markDirtyAgain(drawn);
    }
}

void Canvas::waitForSubmittedFrames() {
    const auto engine = mEngine.lock();
    if (!engine) return;
    Renderer& renderer = *engine->renderer();
    // Encoded and committed first, then completed.
    Threads::sync(renderer.executionQueue(), [] {});
    // On return the main-thread part of a frame's completion can still be queued, so
    // mInFlightRendersCount may not have dropped yet.
    renderer.waitForLastCommandBuffer();
}

// Renders the queued nodes into the main target at once, without a drawable, a completion or a
// place in the in-flight count. After a frame that used too much memory it first waits for the
// last command buffer, so the two do not add up.
void Canvas::flush() {
    const auto engine = mEngine.lock();
    if (!engine) fatalError("Canvas::flush: the engine is gone");
    if (mLastRenderExceededMemoryLimit) engine->renderer()->waitForLastCommandBuffer();
    engine->renderer()->render(mRenderQueue.graph(), renderTarget(), RenderMode::editing, false);
    mRenderQueue.nodes.clear();
    mDrawableDamage.invalidate();  // the nodes may have drawn anywhere in the target
}

}  // namespace pemlark
