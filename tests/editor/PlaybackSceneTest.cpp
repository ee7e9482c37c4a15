// A small clip played end to end: a background, an animation layer of three vector drawings, a
// symbol of a 12 fps clip seen through its camera and an audio track. Each tick's frame is
// checked as the nodes it renders, and its sound as what the audio output plays.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "tests/editor/PlaybackTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pemlark {
namespace {

using test::g;

const bool PLAYBACK_SCENE_DUMMY_DRIVER = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();

class PlaybackSceneTest : public test::PlaybackFixture {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        addTop(std::make_shared<BackgroundLayer>(g("background")), *clip);
        drawings = addTop(std::make_shared<StandardAnimationLayer>(g("drawings")), *clip);
        // Drawing k covers frames 2k − 1 and 2k; its square sits 10k to the right.
        for (int k = 1; k <= 3; ++k) {
            const std::string id = "drawing " + std::to_string(k);
            auto d = std::make_shared<AnimationDrawing>(g(id.c_str()), drawings->id(), 2 * k - 1, 2 * k);
            auto v = std::make_shared<VectorLayer>(g((id + " vector").c_str()));
            v->shapes = {test::squareShape({0, 0}, 10)};
            v->transform.position = {10.0f * float(k), 0};
            clip->layers.add(v);
            d->add(*v);
            drawings->drawings.push_back(d->id());
            clip->drawings.add(d);
        }
        // The symbol's clip: 12 frames at 12 fps, a square and a 32 × 16 camera.
        inner = std::make_shared<AnimationClip>(g("inner"), "inner", 12.0f, Resolution{32, 16});
        engine->animationClips()->add(inner);
        auto square = addTop(std::make_shared<VectorLayer>(g("inner square")), *inner);
        square->shapes = {test::squareShape({0, 0}, 10)};
        auto camera = addTop(std::make_shared<CameraLayer>(g("inner camera")), *inner);
        camera->resolution = {32, 16};
        camera->keyframes = KeyframeData{};
        camera->keyframes->set(KeyframeChannel::channel("x"),
                               test::linearChannel({0, 12}, KeyframeValues{std::vector<float>{0, 0}}));
        inner->data.cameraLayer = camera->id();
        symbol = addTop(std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, g("symbol")), *clip);
        sound = addAudioTrack("sound");
    }

    // The nodes of the current frame, rendered again into a queue of the test's.
    std::string currentNodes(std::vector<AnyRenderNode>* out = nullptr) {
        RenderQueue queue;
        controller->render(queue);
        std::string shape = test::nodeShape(queue.nodes);
        if (out) *out = std::move(queue.nodes);
        return shape;
    }

    std::shared_ptr<StandardAnimationLayer> drawings;
    std::shared_ptr<AnimationClip> inner;
    std::shared_ptr<SymbolLayer> symbol;
    std::shared_ptr<AudioClipLayer> sound;
};

TEST_F(PlaybackSceneTest, EachFrameUpdatesAndRendersItsContent) {
    struct Case {
        int64_t frame;
        double symbolFrame;  // the 12 fps clip's frame
        float squareX;       // of the animation layer's drawing
    };
    const Case cases[] = {{1, 1, 10}, {2, 1.5, 10}, {3, 2, 20}, {4, 2.5, 20}, {5, 3, 30}, {6, 3.5, 30}};
    controller->startPlayback(1, 6);
    const AffineTransform view = canvas->worldToCanvas();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        ASSERT_EQ(tick(1), (std::vector<int64_t>{k.frame}));
        std::vector<AnyRenderNode> nodes;
        // The background clears, the drawing's square, then the symbol drawn through its
        // camera into a target of the camera's picture and composited; sound draws nothing.
        ASSERT_EQ(currentNodes(&nodes),
                  "clearComposite gpuVector getRenderTarget beginDisplaySegment clear gpuVector endDisplaySegment "
                  "setRenderTarget composite releaseTempTarget");
        EXPECT_EQ(nodes[1].as<GPUVectorNode>().mv, (view * AffineTransform{1, 0, 0, 1, k.squareX, 0}));
        const auto set = engine->renderDataSets()->get(RenderDataSetHandle{clip->id(), k.frame, true, std::nullopt, true});
        EXPECT_FALSE(set->needsUpdate);
        EXPECT_DOUBLE_EQ(set->withRenderData<SymbolLayer::RenderData>(symbol->id(), [](auto& d) { return d.clipFrame; }),
                         k.symbolFrame);
        const auto range = set->withRenderData<AudioClipLayer::RenderData>(
            sound->id(), [](AudioClipLayer::RenderData& d) { return d.audioRange; });
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->frameRange.lowerBound, (k.frame - 1) * 44100 / 24);
    }
    EXPECT_TRUE(tick(1).empty());
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(log->stopped, 1);
}

TEST_F(PlaybackSceneTest, AnEditSeenByTheClipRefreshesTheFrame) {
    controller->startPlayback(3, 6);
    tick(1);
    std::vector<AnyRenderNode> before;
    currentNodes(&before);
    // Moving the second drawing's square reaches the playing frame through the clip's flags.
    auto moved = std::dynamic_pointer_cast<VectorLayer>(clip->layers[g("drawing 2 vector")]);
    moved->transform.position = {70, 5};
    clip->refreshFlags.layersUpdatedSinceLastRefresh.insert(moved->id());
    std::vector<AnyRenderNode> after;
    currentNodes(&after);
    EXPECT_EQ(after[1].as<GPUVectorNode>().mv, (canvas->worldToCanvas() * AffineTransform{1, 0, 0, 1, 70, 5}));
    EXPECT_NE(before[1].as<GPUVectorNode>().mv, after[1].as<GPUVectorNode>().mv);
    EXPECT_TRUE(clip->refreshFlags.holdsAnything()) << "other sets of the clip take them too";
}

TEST_F(PlaybackSceneTest, PlaysHeadlessWithSound) {
    const auto& audio = AudioManager::shared();
    const int64_t rate = static_cast<int64_t>(audio->outputSettings().samplingRate);
    const int64_t perFrame = rate / 24;
    preloadSound(*sound, 1, 6);
    controller->startPlayback(1, 6);
    EXPECT_TRUE(controller->needsAudio());
    for (int64_t frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(tick(1), (std::vector<int64_t>{frame}));
        // The frame's buffer is queued by its start, its window of the sound mixed in.
        audio->atomic([&] {
            ASSERT_FALSE(audio->committedBuffers().empty());
            const AudioBuffer& b = *audio->committedBuffers().back();
            EXPECT_EQ(b.startTime(), (frame - 1) * rate / 24);
            EXPECT_EQ(b.validFrameCount(), perFrame + 3000);
            for (const int64_t f : {int64_t{0}, perFrame, perFrame + 2999})
                for (int64_t c = 0; c < 2; ++c)
                    EXPECT_EQ(b.samples()[f * 2 + c], test::codeSample(b.startTime() + f, c)) << f << " " << c;
        });
    }
    // The output plays the six frames as one unbroken stretch of the sound.
    EXPECT_EQ(audio->atomic([&] { return audio->playCursor(); }), 0);
    const int64_t played = 6 * rate / 24;
    std::vector<int16_t> out(static_cast<size_t>(played * 2));
    audio->atomic([&] { audio->fill(out.data(), played, 2); });
    for (int64_t f = 0; f < played; ++f)
        for (int64_t c = 0; c < 2; ++c)
            ASSERT_EQ(out[static_cast<size_t>(f * 2 + c)], test::codeSample(f, c)) << f << " " << c;
    EXPECT_TRUE(tick(1).empty());
    EXPECT_TRUE(audio->atomic([&] { return audio->committedBuffers().empty(); })) << "the stop silences the rest";

    // On the output device, the sound system pulls the frames' sound while playback runs.
    audio->activate();
    ASSERT_TRUE(audio->isActive());
    controller->startPlayback(1, 6);
    tick(2);
    const int64_t from = audio->atomic([&] { return audio->playCursor(); });
    // A deadlock guard only: the loop ends as soon as the output has pulled a frame's sound.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         audio->atomic([&] { return audio->playCursor(); }) < from + perFrame &&
         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::yield();
    EXPECT_GE(audio->atomic([&] { return audio->playCursor(); }), from + perFrame);
    controller->stopPlayback();
    audio->deactivate();
}

}  // namespace
}  // namespace pemlark
