#pragma once
// Plays a clip in the editor's canvas in real time. While it plays it is the canvas's delegate:
// a real-time thread ticks at the clip's frame rate and schedules each tick on the main queue,
// where the controller advances the frame (through the timeline's loop range) and makes the
// canvas draw at once; the canvas then asks it for the frame's nodes. It evaluates the frame into
// the engine's render data set for it, shows it through the clip's camera when the preference
// asks, hands the queue an audio buffer for the audio layers to mix into and keeps the audio
// output's play cursor in step with the picture. The animation editor owns one per open project,
// starts and stops it and is its delegate.
//
// Main thread only, but for the thread's tick, which only schedules advanceFrame(). The audio
// output's lock is held around taking a buffer, moving the play cursor and emptying the queue.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/render/Forward.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

// The animation editor, as the controller tells it what playback does.
class AnimationPlaybackControllerDelegate {
public:
    virtual ~AnimationPlaybackControllerDelegate() = default;
    virtual void playbackControllerDidBeginPlaying() = 0;
    virtual void playbackControllerDidStop() = 0;
    virtual void playbackControllerDidChange(int64_t currentFrame) = 0;
    virtual void fitCanvasToVisibleArea(Canvas& canvas) = 0;
    // Draws the clip around a symbol being edited, before the clip itself; may change the context.
    virtual void renderSymbolBackgroundContextIfNecessary(LayerRenderContext& layerRenderContext, RenderMode renderMode,
                                                          RenderQueue& queue) = 0;
};

class AnimationPlaybackController final : public CanvasDelegate,
                                          public std::enable_shared_from_this<AnimationPlaybackController> {
public:
    // With startsThread off nothing ticks by itself: the owner calls advanceFrame().
    AnimationPlaybackController(std::shared_ptr<Project> project, std::shared_ptr<AnimationClip> animation,
                                std::shared_ptr<Canvas> canvas, std::weak_ptr<AnimationPlaybackEngine> engine,
                                bool startsThread = true);
    // Cancels the ticking thread.
    ~AnimationPlaybackController() override;
    AnimationPlaybackController(const AnimationPlaybackController&) = delete;
    AnimationPlaybackController& operator=(const AnimationPlaybackController&) = delete;

    [[nodiscard]] std::shared_ptr<AnimationPlaybackControllerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationPlaybackControllerDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] const std::shared_ptr<Project>& project() const { return mProject; }
    [[nodiscard]] const std::shared_ptr<AnimationClip>& animation() const { return mAnimation; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }

    [[nodiscard]] bool isPlaying() const { return mIsPlaying; }
    [[nodiscard]] int64_t currentFrame() const { return mCurrentFrame; }
    [[nodiscard]] int64_t nextFrame() const { return mNextFrame; }
    [[nodiscard]] double fps() const { return mFps; }
    [[nodiscard]] bool needsAudio() const { return mNeedsAudio; }
    [[nodiscard]] double needsAudioDuration() const { return mNeedsAudioDuration; }
    // +1 forwards, −1 backwards (a boomerang loop on its way back).
    [[nodiscard]] int64_t frameIncrease() const { return mFrameIncrease; }
    [[nodiscard]] bool needsAudioPlaybackCursorSync() const { return mNeedsAudioPlaybackCursorSync; }
    [[nodiscard]] int64_t animationLength() const { return mAnimationLength; }
    // The ticking thread while playing.
    [[nodiscard]] const std::shared_ptr<RealtimeThread>& playbackThread() const { return mPlaybackThread; }

    // Plays from startFrame through animationLength frames (the clip's last globally visible
    // one), or round the timeline's loop. A clip whose frame rate is not a positive rate of at
    // most a billion frames a second does not play.
    void startPlayback(int64_t startFrame, int64_t animationLength);
    // Stops the thread, tells the video frames and the delegate, and silences queued sound.
    void stopPlayback();
    // The tick: shows the next frame, or stops after the last one without a loop.
    void advanceFrame();

    // CanvasDelegate: the current frame's nodes with its sound.
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    // Playback does not refine its frames.
    bool tssaEnabled() override { return false; }

private:
    // What the sets' update and the layers reach of the engine, for this project.
    [[nodiscard]] RenderDataServices services(const AnimationPlaybackEngine& engine) const;
    // The canvas's view, or the camera's when the clip has one, it has a picture and the
    // preference follows it.
    [[nodiscard]] AffineTransform viewMatrix(const AnimationPlaybackEngine& engine, const AnimationClip& clip,
                                             RenderDataSet& set) const;
    void setVideoFramesDuringPlayback(const AnimationPlaybackEngine& engine, bool playing) const;

    std::weak_ptr<AnimationPlaybackControllerDelegate> mDelegate;
    std::shared_ptr<Project> mProject;
    std::shared_ptr<AnimationClip> mAnimation;
    std::shared_ptr<Canvas> mCanvas;
    std::weak_ptr<AnimationPlaybackEngine> mEngine;
    bool mStartsThread = true;
    std::shared_ptr<LayerResolver> mLayerResolver;  // holds the clip weakly
    bool mIsPlaying = false;
    std::shared_ptr<RenderTimer> mRenderTimer;
    std::shared_ptr<RealtimeThread> mPlaybackThread;
    int64_t mCurrentFrame = 1;  // frames count from 1
    int64_t mNextFrame = 1;
    double mFps = 24;
    bool mNeedsAudio = false;
    double mNeedsAudioDuration = 0;  // seconds of sound taken per drawn frame
    int64_t mFrameIncrease = 0;
    bool mNeedsAudioPlaybackCursorSync = false;
    int64_t mAnimationLength = 1;
};

}  // namespace pemlark
