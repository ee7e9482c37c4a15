/*
 * Runs clip playback as a chain of ticks and draws on the main thread. startPlayback() resets the
 * frame counters and starts a thread whose ticks are posted to the main queue, where
 * advanceFrame() chooses the frame and makes the canvas draw at once. The canvas then calls back
 * into render(), which brings the frame's render data up to date, builds the view and a context of
 * borrowed pointers, draws the clip and lines up the sound. mCurrentFrame links the two halves:
 * advanceFrame() must set it before the draw. The engine is held weakly, so each entry that needs
 * it locks it first and does without it when it is gone.
 */
#include "engine/editor/AnimationPlaybackController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RealtimeThread.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/render/TSSAContext.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// The thread's tick needs a period of at least a nanosecond.
bool playableRate(double fps) { return fps > 0 && fps <= 1e9; }

}  // namespace

// The resolver is read from mAnimation, not from the parameter, which has been moved from by then.
// The clip must not be null, as it is dereferenced here.
AnimationPlaybackController::AnimationPlaybackController(std::shared_ptr<Project> project,
                                                         std::shared_ptr<AnimationClip> animation,
                                                         std::shared_ptr<Canvas> canvas,
                                                         std::weak_ptr<AnimationPlaybackEngine> engine,
                                                         bool startsThread)
    : mProject(std::move(project)),
      mAnimation(std::move(animation)),
      mCanvas(std::move(canvas)),
      mEngine(std::move(engine)),
      mStartsThread(startsThread),
      mLayerResolver(mAnimation->getLayerResolver()) {}

AnimationPlaybackController::~AnimationPlaybackController() {
    // A thread left running would tick on for the life of the process.
    if (mPlaybackThread) mPlaybackThread->cancel();
}

void AnimationPlaybackController::setVideoFramesDuringPlayback(const AnimationPlaybackEngine& engine, bool playing) const {
    // With no video frame loader registered, or a loader of another class, the cast gives null and
    // the switch is skipped.
    const auto loader = std::dynamic_pointer_cast<VideoFrameLoader>(engine.resourceManager()->getLoader(ResourceType::videoFrame));
    if (loader) loader->duringPlayback().set(playing);
}

// Returns before changing anything when the engine is gone or the rate cannot be played. A second
// start while playing resets the counters and replaces the thread.
void AnimationPlaybackController::startPlayback(int64_t startFrame, int64_t animationLength) {
    const auto engine = mEngine.lock();
    const double fps = static_cast<double>(mAnimation->data.fps);
    if (!engine || !playableRate(fps)) return;
    mIsPlaying = true;
    setVideoFramesDuringPlayback(*engine, true);
    mAnimationLength = animationLength;
    mNeedsAudio = mAnimation->needsAudio(*engine->animationClips(), mProject->id(), {});
    mFps = fps;
    // One frame's time plus half a second of reserve: at 24 frames a second about 0.54 seconds, at
    // 10 exactly 0.6.
    mNeedsAudioDuration = 1 / mFps + 0.5;
    // Both counters take the start frame because advanceFrame() copies mNextFrame before it steps,
    // so the first tick shows startFrame itself and not the one after it.
    mCurrentFrame = mNextFrame = startFrame;
    mFrameIncrease = 1;
    // Makes the first drawn frame that has audio place the play cursor, however near the cursor
    // already is.
    mNeedsAudioPlaybackCursorSync = true;
    // Late ticks are dropped by the thread, not queued: it is given no skipped-tick callback.
    if (mPlaybackThread) mPlaybackThread->cancel();
    mPlaybackThread.reset();
    // The tick holds the controller weakly at both stages, so neither the thread nor a tick
    // waiting in the main queue keeps it alive.
    const std::weak_ptr<AnimationPlaybackController> weak = weak_from_this();
    if (mStartsThread) {
        mPlaybackThread = RealtimeThread::start(mFps, [weak] {
            Threads::async(Threads::main(), [weak] {
                if (const auto self = weak.lock()) self->advanceFrame();
            });
        });
    }
    if (const auto d = delegate()) d->playbackControllerDidBeginPlaying();
}

// The flag drops first, so a tick already waiting in the main queue finds it false and does
// nothing. The delegate hears of the stop after the thread is gone and before the queued sound is
// emptied.
void AnimationPlaybackController::stopPlayback() {
    mIsPlaying = false;
    if (mRenderTimer) {
        mRenderTimer->invalidate();
        mRenderTimer.reset();
    }
    if (mPlaybackThread) {
        mPlaybackThread->cancel();
        mPlaybackThread.reset();
    }
    if (const auto engine = mEngine.lock()) setVideoFramesDuringPlayback(*engine, false);
    if (const auto d = delegate()) d->playbackControllerDidStop();
    const auto& audio = AudioManager::shared();
    audio->atomic([&] { audio->removeAllCommittedBuffers(); });
}

// Takes the frame planned by the last tick, bends it to the loop, shows it and plans the next. A
// boomerang loop over frames 1 to 3 shows 1, 2, 3, 2, 1, 2: the direction turns on the end frame
// itself, so neither end is shown twice in a row.
void AnimationPlaybackController::advanceFrame() {
    if (!mIsPlaying) return;
    // The delegate may let go of the controller while it is told of a stop.
    const std::shared_ptr<AnimationPlaybackController> keep = weak_from_this().lock();
    mCurrentFrame = mNextFrame;
    int64_t frame = mCurrentFrame;
    const auto& perClip = mProject->editState().perClipState;
    const auto state = perClip.find(mAnimation->id());
    if (state != perClip.end() && state->second.loop.enabled) {
        const Loop& loop = state->second.loop;
        int64_t loopStart = loop.start.value_or(1);
        // A loop set on a longer clip is cut to the present length: with 24 frames, a start of 30
        // becomes 1 and an end of 40 becomes 24.
        if (loopStart > mAnimationLength) loopStart = 1;
        int64_t loopEnd = loop.end.value_or(mAnimationLength);
        if (loopEnd > mAnimationLength) loopEnd = mAnimationLength;
        // With a loop from 4 to 10, planned frame 11 is replaced by 4. Playback that starts before
        // frame 4 is not moved: it runs forwards into the loop.
        if (mCurrentFrame > loopEnd) {
            // Both modes start the loop over going forwards once a frame lies beyond its end.
            mFrameIncrease = 1;
            mNeedsAudioPlaybackCursorSync = true;
            frame = loopStart;
        } else if (loop.mode == LoopMode::boomerang) {
            if (mFrameIncrease == -1 && loopStart >= mCurrentFrame) {
                mFrameIncrease = 1;
                mNeedsAudioPlaybackCursorSync = true;
                frame = loopStart;
            } else if (mCurrentFrame == loopEnd && mFrameIncrease == 1) {
                mFrameIncrease = -1;
            }
        }
    } else if (mCurrentFrame > mAnimationLength) {
        // The plan has gone one past the end, say 25 of 24, so the frame is put back to 24 before
        // the delegate is told of the stop.
        mCurrentFrame = mAnimationLength;
        stopPlayback();
        return;
    }
    // Frames count from 1, so a loop start of zero or less is still shown as frame 1.
    mCurrentFrame = std::max<int64_t>(frame, 1);
    if (const auto d = delegate()) d->playbackControllerDidChange(mCurrentFrame);
    // A new frame is drawn whole, its anti-aliasing started over.
    mCanvas->setNeedsRender(std::nullopt, false, true);
    mCanvas->tryRenderImmediately(nullptr);
    // Uses the direction as changed above, so on a boomerang's end frame 3 the plan is already 2.
    mNextFrame = mCurrentFrame + mFrameIncrease;
}

// The raw pointers borrow from managers the engine owns, so the result may be used only while the
// caller keeps the engine locked, as render() does.
RenderDataServices AnimationPlaybackController::services(const AnimationPlaybackEngine& engine) const {
    RenderDataServices s;
    s.animationClips = engine.animationClips().get();
    s.renderDataSets = engine.renderDataSets().get();
    s.audioOutputSettings = AudioManager::shared()->outputSettings();
    s.resources = engine.resourceManager().get();
    s.projectResources = mProject->resources();
    s.gpuVectorBuffers = engine.gpuVectorBuffers();
    return s;
}

// Starts from the canvas's view and replaces it when the camera is followed. The camera's
// transforms are read from the set, so the set must be updated for the frame before this call.
AffineTransform AnimationPlaybackController::viewMatrix(const AnimationPlaybackEngine& engine, const AnimationClip& clip,
                                                        RenderDataSet& set) const {
    AffineTransform view = mCanvas->worldToCanvas();
    const std::shared_ptr<Preferences> preferences = engine.preferences();
    const std::shared_ptr<BaseLayer> layer = clip.data.cameraLayer ? clip.layers[*clip.data.cameraLayer] : nullptr;
    const auto camera = layerAs<CameraLayer>(layer);
    // A camera without a picture leaves the canvas's view.
    if (camera && preferences && preferences->followCameraDuringPlayback() && camera->resolution.width > 0 &&
        camera->resolution.height > 0) {
        const Int2 size = mCanvas->size();
        const Rect area = mCanvas->visibleArea().value_or(Rect(0, 0, float(size.x), float(size.y)));
        const Double2 resolution{double(camera->resolution.width), double(camera->resolution.height)};
        const Double2 box{double(area.size.x), double(area.size.y)};
        // The picture is fitted and shrunk to nine tenths, then centred. For a 1920 by 1080 camera
        // whose fitted size is 960 by 540 in an area just as large, it becomes 864 by 486, the
        // scale 0.45 and the margins 48 and 27. One scale serves both axes, which relies on the
        // fit keeping the proportions.
        const Double2 fitted = MathUtils::sizeThatFits(resolution, box) * 0.9;
        const auto s = static_cast<float>(fitted.x / resolution.x);
        const Float2 offset = area.origin + Float2{float(box.x - fitted.x), float(box.y - fitted.y)} * 0.5f;
        // This leads from the camera to the world. Its inverse below is applied first, then the
        // scale, then the offset into the visible area.
        const AffineTransform cameraMatrix =
            camera->getParentToWorld(set).value_or(AffineTransform::identity) *
            camera->getCurrentTransform(set).getAffineTransform();
        // A singular camera matrix comes back uninverted.
        view = AffineTransform{1, 0, 0, 1, offset.x, offset.y} * AffineTransform{s, 0, 0, s, 0, 0} * cameraMatrix.inverted();
    }
    // Added to the finished translation, so the offset is in canvas units and the camera's scale
    // does not touch it.
    if (const std::optional<AffineTransform> jitter = mCanvas->tssaContext().aaOffset()) {
        view.tx += jitter->tx;
        view.ty += jitter->ty;
    }
    return view;
}

// Without an engine the queue is left untouched and a default result returned. The locked engine
// is kept for the whole call, because the services and the context point into what it owns.
CanvasDelegateRenderResultInfo AnimationPlaybackController::render(RenderQueue& queue) {
    const auto engine = mEngine.lock();
    if (!engine) return {};
    const RenderDataServices services = this->services(*engine);
    RenderDataSetManager& sets = *engine->renderDataSets();
    const RenderDataSetHandle handle{mAnimation->id(), mCurrentFrame, true, std::nullopt, true};
    const std::shared_ptr<RenderDataSet> set = sets.get(handle);
    // The clip is looked up by id for each draw, and the controller's own one is used only when
    // the lookup finds none.
    std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(AnimationClipHandle{handle.clipId}, mProject->id());
    if (clip && clip->refreshFlags.holdsAnything()) {
        // The flags stay on the clip: other sets of it take them too.
        const AnimationClipRefreshFlags flags = clip->refreshFlags;
        sets.setNeedsUpdate(*set, &flags);
        clip->cachedData.reset();
    }
    if (!clip) clip = mAnimation;
    if (set->needsUpdate) {
        // Cleared before the update, so a request raised while it runs is kept for the next draw.
        set->needsUpdate = false;
        set->update(services, mProject->id(), clip, {}, std::nullopt);
    }

    const double rate = services.audioOutputSettings.samplingRate;
    // At 48,000 samples and 24 frames a second this is 2,000, and the context below gets 5,000
    // with the reserve. The rate is never zero here: it starts at 24 and startPlayback() refuses
    // anything not positive.
    const auto samplesPerFrame = static_cast<int64_t>(std::trunc(rate / static_cast<double>(static_cast<float>(mFps))));
    AnimationRenderContext animation(static_cast<double>(mCurrentFrame), samplesPerFrame + 3000, RenderMode::editing,
                                     {clip->id()}, clip, rate);
    animation.services = &services;

    const AffineTransform view = viewMatrix(*engine, *clip, *set);
    const AffineTransform projection = mCanvas->projectionMat();
    TSSAContext aa = mCanvas->tssaContext();
    // The context points at locals of this call (the set, the animation context, the anti-aliasing
    // copy), so it must not be kept after the call returns.
    LayerRenderContext context;
    context.viewMat = view;
    context.projMat = projection;
    context.viewProjection = projection * view;
    context.pixelFormat = mCanvas->pixelFormat();
    context.layerResolver = mLayerResolver.get();
    context.renderData = set.get();
    context.projectId = mProject->id();
    context.animationRenderContext = &animation;
    context.realtimePlayback = true;
    context.aaContext = &aa;
    // Starts false and is shared with the layers through the context. It is read only after the
    // clip has drawn, to form the result.
    context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
    if (const auto preferences = engine->preferences()) context.effectRenderQuality = preferences->effectRenderQuality();
    context.animationClips = services.animationClips;
    // This strong reference stays to the end of the call to keep the raw pointer in the context
    // valid.
    const std::shared_ptr<ProjectResources> projectResources = services.projectResources.lock();
    context.projectResources = projectResources.get();
    context.resourceManager = services.resources;

    const auto& audio = AudioManager::shared();
    if (mNeedsAudio) {
        // The buffer must be in the queue before anything is drawn, since the layers mix into it
        // while they render.
        std::shared_ptr<AudioBuffer> buffer = audio->atomic([&] { return audio->getBuffer(mNeedsAudioDuration); });
        buffer->setStartTime(animation.audioStartFrame);
        queue.audioBuffer = std::move(buffer);
    }
    if (const auto d = delegate()) d->renderSymbolBackgroundContextIfNecessary(context, RenderMode::editing, queue);
    clip->render(queue, context);

    // On a boomerang's way back the cursor is not moved. The turn at the loop's start raises the
    // sync flag, which places it again for the forward run.
    if (mNeedsAudio && mFrameIncrease >= 1) {
        // With a capacity of 2,000 the cursor may trail the picture by up to 10,000 before it is
        // moved. Without a buffer the capacity counts as 1.
        const int64_t capacity = queue.audioBuffer ? queue.audioBuffer->frameCapacity() : 1;
        audio->atomic([&] {
            // A cursor that runs ahead of the picture is left alone.
            if (mNeedsAudioPlaybackCursorSync || animation.audioStartFrame - audio->playCursor() > 5 * capacity) {
                audio->setPlayCursor(animation.audioStartFrame);
                mNeedsAudioPlaybackCursorSync = false;
            }
        });
    }
    return {context.needsScreenSpaceAA->value()};
}

void AnimationPlaybackController::fitCanvasToVisibleArea(Canvas& canvas) {
    if (const auto d = delegate()) d->fitCanvasToVisibleArea(canvas);
}

}  // namespace pemlark
