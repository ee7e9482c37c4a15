#pragma once
// Plays one clip of the open project on the editor's canvas: while it plays it is the canvas's
// delegate, and each tick (advanceFrame, on the main thread) moves to the next frame within the
// clip's loop range and draws it at once. A real-time thread at the clip's frame rate schedules
// the ticks unless the owner drives them itself. The animation editor owns one per open clip and
// is its delegate (held weakly). Main thread only, but for the thread's scheduling.
#include "engine/canvas/CanvasDelegate.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class AnimationClip;
class Canvas;
class EditorEngine;
class Project;
class RealtimeThread;
class RenderDataSet;
enum class RenderMode : uint8_t;
struct LayerRenderContext;

class AnimationPlaybackControllerDelegate {
public:
    virtual ~AnimationPlaybackControllerDelegate() = default;
    virtual void playbackControllerDidBeginPlaying() = 0;
    virtual void playbackControllerDidStop() = 0;
    virtual void playbackControllerDidChange(int64_t currentFrame) = 0;
    virtual void fitCanvasToVisibleArea(Canvas& canvas) = 0;
    // Lets the delegate draw what surrounds the clip before the clip itself.
    virtual void renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context, RenderMode renderMode,
                                                          RenderQueue& queue) = 0;
};

class AnimationPlaybackController final : public CanvasDelegate,
                                          public std::enable_shared_from_this<AnimationPlaybackController> {
public:
    // With startsThread off, nothing ticks by itself: the owner calls advanceFrame().
    AnimationPlaybackController(std::shared_ptr<Project> project, std::shared_ptr<AnimationClip> animation,
                                std::shared_ptr<Canvas> canvas, std::shared_ptr<EditorEngine> engine,
                                bool startsThread = true);
    ~AnimationPlaybackController() override;

    [[nodiscard]] std::shared_ptr<AnimationPlaybackControllerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationPlaybackControllerDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] bool isPlaying() const { return mIsPlaying; }
    [[nodiscard]] int64_t currentFrame() const { return mCurrentFrame; }
    [[nodiscard]] int64_t animationLength() const { return mAnimationLength; }
    [[nodiscard]] double fps() const { return mFps; }

    // Plays from startFrame with animationLength as the last frame of the content.
    void startPlayback(int64_t startFrame, int64_t animationLength);
    void stopPlayback();
    // One tick: the next frame (honouring the clip's loop range), reported to the delegate and
    // drawn at once; past the end without a loop, playback stops on the last frame.
    void advanceFrame();

    // CanvasDelegate: the current frame of the clip in real time.
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    bool tssaEnabled() override { return false; }

private:
    std::weak_ptr<AnimationPlaybackControllerDelegate> mDelegate;
    std::shared_ptr<Project> mProject;
    std::shared_ptr<AnimationClip> mAnimation;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<EditorEngine> mEngine;
    bool mStartsThread;
    bool mIsPlaying = false;
    std::shared_ptr<RealtimeThread> mPlaybackThread;
    int64_t mCurrentFrame = 1;
    int64_t mNextFrame = 1;
    double mFps = 24;
    int64_t mFrameIncrease = 0;
    int64_t mAnimationLength = 1;
};

}  // namespace pemlark
