#include "engine/editor/AnimationPlaybackController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/model/AnimationClip.hpp"
#include "engine/model/Project.hpp"
#include "engine/model/ProjectResources.hpp"
#include "engine/model/RenderDataSetManager.hpp"
#include "engine/render/RealtimeThread.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

AnimationPlaybackController::AnimationPlaybackController(std::shared_ptr<Project> project,
                                                         std::shared_ptr<AnimationClip> animation,
                                                         std::shared_ptr<Canvas> canvas,
                                                         std::shared_ptr<EditorEngine> engine, bool startsThread)
    : mProject(std::move(project)), mAnimation(std::move(animation)), mCanvas(std::move(canvas)),
      mEngine(std::move(engine)), mStartsThread(startsThread) {
    if (!mProject || !mAnimation || !mCanvas || !mEngine) fatalError("AnimationPlaybackController: missing its clip");
}

AnimationPlaybackController::~AnimationPlaybackController() {
    if (mPlaybackThread) mPlaybackThread->cancel();
}

void AnimationPlaybackController::startPlayback(int64_t startFrame, int64_t animationLength) {
    mIsPlaying = true;
    mAnimationLength = animationLength;
    mFps = mAnimation->data.fps;
    mCurrentFrame = mNextFrame = startFrame;
    mFrameIncrease = 1;
    if (mStartsThread && mFps > 0 && std::isfinite(mFps)) {
        std::weak_ptr<AnimationPlaybackController> weakSelf = weak_from_this();
        mPlaybackThread = RealtimeThread::start(mFps, [weakSelf] {
            Threads::async(Threads::main(), [weakSelf] {
                if (const auto self = weakSelf.lock()) self->advanceFrame();
            });
        });
    }
    if (const auto d = delegate()) d->playbackControllerDidBeginPlaying();
}

void AnimationPlaybackController::stopPlayback() {
    mIsPlaying = false;
    if (mPlaybackThread) {
        mPlaybackThread->cancel();
        mPlaybackThread.reset();
    }
    if (const auto d = delegate()) d->playbackControllerDidStop();
}

void AnimationPlaybackController::advanceFrame() {
    if (!mIsPlaying) return;
    mCurrentFrame = mNextFrame;
    int64_t frame = mCurrentFrame;
    const auto& perClip = mProject->editState().perClipState;
    const auto state = perClip.find(mAnimation->id());
    if (state != perClip.end() && state->second.loop.enabled) {
        const Loop& loop = state->second.loop;
        int64_t loopStart = loop.start.value_or(1);
        if (loopStart > mAnimationLength) loopStart = 1;
        int64_t loopEnd = loop.end.value_or(mAnimationLength);
        if (loopEnd > mAnimationLength) loopEnd = mAnimationLength;
        if (mCurrentFrame > loopEnd && loop.mode == LoopMode::normal) {
            mFrameIncrease = 1;
            frame = loopStart;
        } else if (mCurrentFrame <= loopEnd && loop.mode == LoopMode::boomerang) {
            if (mFrameIncrease == -1 && loopStart >= mCurrentFrame) {
                mFrameIncrease = 1;
                frame = loopStart;
            } else if (mCurrentFrame == loopEnd && mFrameIncrease == 1) {
                mFrameIncrease = -1;
            }
        }
    } else if (mCurrentFrame > mAnimationLength) {
        mCurrentFrame = mAnimationLength;
        stopPlayback();
        return;
    }
    mCurrentFrame = std::max<int64_t>(frame, 1);
    if (const auto d = delegate()) d->playbackControllerDidChange(mCurrentFrame);
    mCanvas->tryRenderImmediately({});
    mNextFrame = mCurrentFrame + mFrameIncrease;
}

CanvasDelegateRenderResultInfo AnimationPlaybackController::render(RenderQueue& queue) {
    const auto resources = std::dynamic_pointer_cast<ProjectResources>(mProject->resources());
    const RenderDataServices services = editorRenderDataServices(*mEngine, resources);
    const std::shared_ptr<RenderDataSet> set =
        mEngine->renderDataSets()->get(RenderDataSetHandle{mAnimation->id(), mCurrentFrame, true, std::nullopt, true});
    set->updateIfNecessary(services, mProject->id(), {}, std::nullopt);

    const double rate = services.audioOutputSettings.samplingRate;
    AnimationRenderContext animation(double(std::max<int64_t>(1, mCurrentFrame)),
                                     samplesPerFrame(rate, double(float(mFps))) + 3000, RenderMode::editing,
                                     {mAnimation->id()}, mAnimation, rate);
    animation.audioStartFrame = audioStartSample(double(mCurrentFrame), rate, mAnimation->data.fps);
    animation.services = &services;
    const std::shared_ptr<LayerResolver> resolver = mAnimation->getLayerResolver();
    LayerRenderContext context =
        makeClipLayerRenderContext(mCanvas->viewMat(), mCanvas->size(), mCanvas->pixelFormat(), resolver.get(), set.get(),
                                   mProject->id(), &animation, services);
    context.realtimePlayback = true;
    context.aaContext = &mCanvas->tssaContext();
    if (const auto d = delegate()) d->renderSymbolBackgroundContextIfNecessary(context, RenderMode::editing, queue);
    mAnimation->render(queue, context);
    return {context.needsScreenSpaceAA->value()};
}

void AnimationPlaybackController::fitCanvasToVisibleArea(Canvas& canvas) {
    if (const auto d = delegate()) d->fitCanvasToVisibleArea(canvas);
}

}  // namespace pemlark
