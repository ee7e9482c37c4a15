// The playback controller on a real canvas, renderer and resource manager: the frames it shows
// through the timeline's loop, the sound it asks for and the play cursor it keeps, the view it
// draws through, and its thread.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/render/RealtimeThread.hpp"
#include "tests/editor/PlaybackTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace pemlark {
namespace {

using test::g;

// Starts playback on a real controller, steps it tick by tick and reads the outcome from the
// recording delegate, the controller's getters and the shared audio manager. Most tests tick by
// hand; the last lets the playback thread post its ticks against a stepped clock. Loops come from
// the project's edit state, while rate, audio tracks and camera come from the clip, so they are
// set before the start that should use them.
class PlaybackControllerTest : public test::PlaybackFixture {};

TEST_F(PlaybackControllerTest, ShowsFramesThroughTheLoop) {
    struct Case {
        const char* label;
        std::optional<Loop> loop;
        int64_t start;
        std::vector<int64_t> frames;  // shown by as many ticks as there are frames, plus one
        bool stops;
    };
    const auto loop = [](std::optional<int64_t> s, std::optional<int64_t> e, LoopMode mode = LoopMode::normal,
                         bool enabled = true) { return Loop{s, e, enabled, mode}; };
    // The clip is 10 frames long in all rows. Bounds are brought into that length first: a start
    // of 20 becomes 1, so with the end at 3 the frames run 1, 2, 3, 1, 2. In a boomerang over 3 to
    // 5 the turning frames 3 and 5 show once per turn and 4 shows on the way up and down.
    const Case cases[] = {
        {"no loop: the tick past the end stops", std::nullopt, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true},
        {"a disabled loop is no loop", loop(3, 5, LoopMode::normal, false), 8, {8, 9, 10}, true},
        {"normal", loop(3, 5), 1, {1, 2, 3, 4, 5, 3, 4, 5, 3}, false},
        {"boomerang shows each end once", loop(3, 5, LoopMode::boomerang), 3, {3, 4, 5, 4, 3, 4, 5, 4, 3, 4}, false},
        {"boomerang from before the loop", loop(3, 5, LoopMode::boomerang), 1, {1, 2, 3, 4, 5, 4, 3, 4}, false},
        {"boomerang of one frame", loop(4, 4, LoopMode::boomerang), 4, {4, 4, 4, 4}, false},
        {"a start past the length is 1", loop(20, 3), 1, {1, 2, 3, 1, 2}, false},
        {"an end past the length is the length", loop(8, 50), 8, {8, 9, 10, 8}, false},
        {"no bounds cover the clip", loop(std::nullopt, std::nullopt), 9, {9, 10, 1, 2}, false},
        {"boomerang without bounds", loop(std::nullopt, std::nullopt, LoopMode::boomerang), 9, {9, 10, 9, 8}, false},
        // Started after the range, both modes start it over going forwards.
        {"normal started past the loop", loop(3, 5), 8, {3, 4, 5, 3}, false},
        {"boomerang started past the loop", loop(3, 5, LoopMode::boomerang), 8, {3, 4, 5, 4, 3}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // A row without a loop sets nothing, so the loop of the row before has to go first.
        project->mutableEditState().perClipState.clear();
        if (k.loop) setLoop(*k.loop);
        // Looping rows end with stopPlayback, which the delegate also counts as a stop.
        log->stopped = 0;
        controller->startPlayback(k.start, 10);
        // The extra tick is the one that runs past the end: ten frames from 1 to 10 need an
        // eleventh tick to stop.
        const auto shown = tick(static_cast<int>(k.frames.size()) + 1);
        if (k.stops) {
            EXPECT_EQ(shown, k.frames) << "the stopping tick tells no frame change";
            EXPECT_EQ(log->stopped, 1);
            EXPECT_FALSE(controller->isPlaying());
            EXPECT_EQ(controller->playbackThread(), nullptr);
            EXPECT_EQ(controller->currentFrame(), 10);
            EXPECT_TRUE(tick(1).empty()) << "a tick after the stop does nothing";
        } else {
            // A looping row shows a frame on the extra tick too, which is dropped here. The normal
            // loop lists nine frames and the tenth tick's frame 4 is not compared.
            EXPECT_EQ(std::vector<int64_t>(shown.begin(), shown.end() - 1), k.frames);
            EXPECT_EQ(log->stopped, 0);
            EXPECT_TRUE(controller->isPlaying());
            controller->stopPlayback();
        }
    }
}

TEST_F(PlaybackControllerTest, StartTakesTheClipsRateSoundAndLength) {
    // The loader is the one the resource manager hands out, and its duringPlayback flag must
    // follow the start and the stop.
    const auto frames = std::dynamic_pointer_cast<VideoFrameLoader>(
        engine->resourceManager()->getLoader(ResourceType::videoFrame));
    ASSERT_NE(frames, nullptr);
    clip->data.fps = 12;
    controller->startPlayback(4, 30);
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_NE(controller->playbackThread(), nullptr);
    EXPECT_EQ(log->began, 1);
    EXPECT_DOUBLE_EQ(controller->fps(), 12);
    // One frame at the clip's rate plus half a second: 1/12 + 0.5 is about 0.583 seconds.
    EXPECT_DOUBLE_EQ(controller->needsAudioDuration(), 1.0 / 12 + 0.5);
    EXPECT_EQ(controller->animationLength(), 30);
    EXPECT_EQ(controller->currentFrame(), 4);
    // No tick has run yet, so the start frame is still the next one to show.
    EXPECT_EQ(controller->nextFrame(), 4);
    EXPECT_EQ(controller->frameIncrease(), 1);
    EXPECT_TRUE(controller->needsAudioPlaybackCursorSync());
    EXPECT_FALSE(controller->needsAudio()) << "a clip without an audio track";
    EXPECT_TRUE(frames->duringPlayback().value());
    controller->stopPlayback();
    EXPECT_FALSE(frames->duringPlayback().value());
    EXPECT_EQ(log->stopped, 1);

    // A new start re-reads what the clip holds.
    addAudioTrack("A");
    // The same controller is started again: the new track turns sound on and the length falls from
    // 30 to 5.
    controller->startPlayback(1, 5);
    EXPECT_TRUE(controller->needsAudio());
    EXPECT_DOUBLE_EQ(controller->fps(), 12);
    EXPECT_EQ(controller->animationLength(), 5);
    EXPECT_EQ(log->began, 2);
}

TEST_F(PlaybackControllerTest, RatesThatCannotTickDoNotPlay) {
    // Besides zero, negative and non-finite rates, 2e9 is refused: its period would be half a
    // nanosecond.
    for (const float fps : {0.0f, -24.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            2e9f}) {
        SCOPED_TRACE(fps);
        clip->data.fps = fps;
        controller->startPlayback(1, 10);
        EXPECT_FALSE(controller->isPlaying());
        EXPECT_EQ(controller->playbackThread(), nullptr);
        // The log is not reset between rows, so 0 here means that none of the rates so far
        // announced a start.
        EXPECT_EQ(log->began, 0);
        EXPECT_TRUE(tick(1).empty());
    }
}

TEST_F(PlaybackControllerTest, WithoutTheEngineNothingHappens) {
    // An empty weak pointer locks to null, just as it would after the engine is gone.
    auto orphan = std::make_shared<AnimationPlaybackController>(project, clip, canvas, std::weak_ptr<test::PlaybackTestEngine>());
    orphan->setDelegate(log);
    orphan->startPlayback(1, 10);
    EXPECT_FALSE(orphan->isPlaying());
    EXPECT_EQ(log->began, 0);
    RenderQueue queue;
    EXPECT_EQ(orphan->render(queue), CanvasDelegateRenderResultInfo{});
    EXPECT_TRUE(queue.nodes.empty());
    EXPECT_EQ(queue.audioBuffer, nullptr);
    orphan->stopPlayback();
    EXPECT_EQ(log->stopped, 1) << "a stop still tells the editor";
}

TEST_F(PlaybackControllerTest, EachFrameTakesItsWindowOfSound) {
    const int64_t rate = static_cast<int64_t>(AudioManager::shared()->outputSettings().samplingRate);
    // Whole samples per frame: 2000 at a rate of 48000, and 1837 at 44100, where the remainder is
    // dropped.
    const int64_t samplesPerFrame = rate / 24;
    // Without an audio track the frame carries no buffer.
    controller->startPlayback(5, 30);
    tick(1);
    ASSERT_FALSE(log->audioBuffers.empty());
    EXPECT_EQ(log->audioBuffers.back(), nullptr);
    EXPECT_EQ(log->audioFrameCounts.back(), samplesPerFrame + 3000);
    controller->stopPlayback();

    const auto layer = addAudioTrack("A");
    // Sound is loaded ahead for frames 25 and 26, the two that the ticks below show.
    preloadSound(*layer, 25, 26);
    controller->startPlayback(25, 30);
    tick(2);
    ASSERT_GE(log->audioBuffers.size(), 2u);
    const auto& buffer = log->audioBuffers.back();
    ASSERT_NE(buffer, nullptr);
    // Frames count from 1, so frame 26 starts 25 frames in: sample 50000 at a rate of 48000.
    EXPECT_EQ(buffer->startTime(), 25 * rate / 24) << "frame 26";
    // One sample is allowed for rounding the window to whole samples.
    EXPECT_GE(buffer->duration(), 1.0 / 24 + 0.5 - 1.0 / static_cast<double>(rate));
    EXPECT_EQ(log->audioFrameCounts.back(), samplesPerFrame + 3000);
    // The frame before started at one second.
    const auto& audio = AudioManager::shared();
    // Frame 25 starts 24 frames in, which is exactly one second at 24 frames a second, so its
    // start equals the rate whatever the output rate is. The list is read inside atomic, as the
    // test does with the manager's other buffers and cursor.
    const bool committed = audio->atomic([&] {
        for (const auto& b : audio->committedBuffers())
            if (b->startTime() == rate) return true;
        return false;
    });
    EXPECT_TRUE(committed) << "frame 25 starts at sample " << rate;
}

TEST_F(PlaybackControllerTest, PlayCursorFollowsThePicture) {
    const auto layer = addAudioTrack("A");
    preloadSound(*layer, 1, 5);
    preloadSound(*layer, 150, 152);
    const int64_t rate = static_cast<int64_t>(AudioManager::shared()->outputSettings().samplingRate);
    // Multiplying before dividing keeps the precision of whole samples: frame 1 gives 0 and frame
    // 3 gives 4000 at a rate of 48000.
    const auto startOf = [&](int64_t frame) { return (frame - 1) * rate / 24; };
    const auto& audio = AudioManager::shared();
    const auto cursor = [&] { return audio->atomic([&] { return audio->playCursor(); }); };
    const auto setCursor = [&](int64_t c) { audio->atomic([&] { audio->setPlayCursor(c); }); };

    // The start synchronises; a cursor a little behind is left to catch up.
    setLoop(Loop{3, 5, true, LoopMode::normal});
    controller->startPlayback(1, 200);
    tick(1);
    EXPECT_EQ(cursor(), startOf(1));
    EXPECT_FALSE(controller->needsAudioPlaybackCursorSync());
    // Nothing in the test moves the cursor by itself, so by frame 5 it lies four frames behind,
    // still within what is tolerated.
    tick(4);
    EXPECT_EQ(cursor(), startOf(1)) << "frames 2…5 leave it";
    // The jump back to the loop's start moves it there.
    EXPECT_EQ(tick(1), (std::vector<int64_t>{3}));
    EXPECT_EQ(cursor(), startOf(3));
    // A cursor ahead of the picture is left alone.
    setCursor(startOf(100));
    tick(1);
    EXPECT_EQ(cursor(), startOf(100));
    controller->stopPlayback();

    // A cursor more than five buffers behind is brought to the frame.
    project->mutableEditState().perClipState.clear();
    // The loop was cleared because a start at 150 would lie past 3 to 5 and begin again at 3.
    controller->startPlayback(150, 200);
    tick(1);
    // Set after the first tick, since that one synchronises and would hide the effect being
    // checked.
    setCursor(0);
    EXPECT_EQ(tick(1), (std::vector<int64_t>{151}));
    EXPECT_EQ(cursor(), startOf(151));
    controller->stopPlayback();

    // Going backwards through a boomerang loop leaves even a cursor far behind; the turn at the
    // loop's start synchronises.
    setLoop(Loop{150, 152, true, LoopMode::boomerang});
    controller->startPlayback(150, 200);
    EXPECT_EQ(tick(3), (std::vector<int64_t>{150, 151, 152}));
    setCursor(0);
    EXPECT_EQ(tick(1), (std::vector<int64_t>{151}));
    // The step is already backwards once 151 has been shown, and the cursor at 0 stays there
    // although the picture is 150 frames ahead.
    EXPECT_EQ(controller->frameIncrease(), -1);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(tick(1), (std::vector<int64_t>{150}));
    // The direction turns on the tick that shows the loop's first frame, and that same tick moves
    // the cursor.
    EXPECT_EQ(controller->frameIncrease(), 1);
    EXPECT_EQ(cursor(), startOf(150));
}

TEST_F(PlaybackControllerTest, StopSilencesQueuedSound) {
    const auto layer = addAudioTrack("A");
    preloadSound(*layer, 1, 3);
    controller->startPlayback(1, 10);
    tick(3);
    const auto& audio = AudioManager::shared();
    EXPECT_EQ(audio->atomic([&] { return audio->committedBuffers().size(); }), 3u);
    // The audio manager is shared, so the pool may already hold buffers; the count before the stop
    // makes the check a difference of three.
    const size_t pooled = audio->atomic([&] { return audio->bufferPool().size(); });
    controller->stopPlayback();
    EXPECT_EQ(audio->atomic([&] { return audio->committedBuffers().size(); }), 0u);
    EXPECT_EQ(audio->atomic([&] { return audio->bufferPool().size(); }), pooled + 3) << "back in the pool";
}

TEST_F(PlaybackControllerTest, ViewFollowsTheCamera) {
    struct Case {
        const char* label;
        bool follow;
        Resolution resolution;
        bool named, isCamera;
        bool throughCamera;
    };
    // The rows after the first each change one condition of it, so a refusal points to that
    // condition.
    const Case cases[] = {
        {"followed", true, {32, 16}, true, true, true},
        {"preference off", false, {32, 16}, true, true, false},
        {"no camera named", true, {32, 16}, false, true, false},
        {"the id names another kind", true, {32, 16}, true, false, false},
        {"a camera without width", true, {0, 16}, true, true, false},
        {"a camera of negative height", true, {32, -16}, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // The label goes into the id, giving each row a clip of its own.
        auto played = std::make_shared<AnimationClip>(g((std::string("scene ") + k.label).c_str()), "scene", 24.0f,
                                                      Resolution{128, 96});
        engine->animationClips()->add(played);
        if (k.isCamera) {
            auto camera = addTop(std::make_shared<CameraLayer>(g("camera")), *played);
            camera->resolution = k.resolution;
            camera->transform.position = {4, 2};
        } else {
            addTop(std::make_shared<BackgroundLayer>(g("camera")), *played);
        }
        if (k.named) played->data.cameraLayer = g("camera");
        engine->preferences()->setFollowCameraDuringPlayback(k.follow);
        auto player = std::make_shared<AnimationPlaybackController>(project, played, canvas, engine);
        player->setDelegate(log);
        // The canvas draws through its delegate, so the row's player has to take the fixture
        // controller's place before it advances.
        canvas->setDelegate(player);
        player->startPlayback(1, 10);
        player->advanceFrame();
        ASSERT_FALSE(log->viewMats.empty());
        // The fit takes the smaller of 128/32 = 4 and 96/16 = 6, and nine tenths of 4 is 3.6. The
        // view is then 115.2 × 57.6, leaving margins of 6.4 and 19.2. Taking off the camera's
        // position (4, 2) times 3.6 gives a translation of (-8, 12).
        const AffineTransform view = log->viewMats.back();
        // 32 × 16 fitted into the 128 × 96 canvas is 128 × 64; nine tenths of it, centred,
        // through the inverse of the camera's translation.
        const AffineTransform expected =
            k.throughCamera ? AffineTransform{3.6f, 0, 0, 3.6f, 6.4f - 3.6f * 4, 19.2f - 3.6f * 2} : canvas->worldToCanvas();
        for (const auto& [got, want] : {std::pair{view.a, expected.a}, {view.b, expected.b}, {view.c, expected.c},
                                       {view.d, expected.d}, {view.tx, expected.tx}, {view.ty, expected.ty}})
            EXPECT_NEAR(got, want, 1e-4);
        player->stopPlayback();
        // Gives the canvas back to the fixture's controller before the row's player goes out of
        // scope.
        canvas->setDelegate(controller);
    }
}

TEST_F(PlaybackControllerTest, TheThreadTicksOnTheMainQueueAndEndsWithTheController) {
    controller->startPlayback(1, 100);
    // Held weakly so that the test does not keep the thread object alive; its expiry below is the
    // sign that the thread was let go.
    const std::weak_ptr<RealtimeThread> thread = controller->playbackThread();
    ASSERT_FALSE(thread.expired());
    const std::chrono::nanoseconds period(static_cast<int64_t>(1e9 / 24));
    // Each tick only posts to the main queue; the frames advance as the queue runs. A deadlock
    // guard only: the loop ends as soon as three ticks have arrived.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         log->frames.size() < 3 && std::chrono::steady_clock::now() < deadline;) {
        // Draining runs the ticks posted so far, the clock then moves on one frame period, and the
        // yield gives the playback thread a chance to wake and post the next.
        dispatch::drainMainQueue();
        clock.advance(period);
        std::this_thread::yield();
    }
    ASSERT_GE(log->frames.size(), 3u);
    // More than three ticks may have arrived by the time the loop ends, so only the first three
    // are compared.
    EXPECT_EQ(std::vector<int64_t>(log->frames.begin(), log->frames.begin() + 3), (std::vector<int64_t>{1, 2, 3}));

    // Letting go of the controller while it plays ends the thread after its current wait.
    controller.reset();
    // The clock must keep moving, because the thread waits on it and notices the missing
    // controller after that wait. The main queue is left undrained here, so ticks already posted
    // remain for the check below.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !thread.expired() && std::chrono::steady_clock::now() < deadline;) {
        clock.advance(period);
        std::this_thread::yield();
    }
    EXPECT_TRUE(thread.expired());
    // Counted before the drain, so a queued tick that still showed a frame would raise the number.
    const size_t shown = log->frames.size();
    dispatch::drainMainQueue();
    EXPECT_EQ(log->frames.size(), shown) << "ticks still queued find no controller";
}

}  // namespace
}  // namespace pemlark
