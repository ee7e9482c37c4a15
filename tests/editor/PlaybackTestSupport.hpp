/*
 * Wires the engine's collaborators together and drives playback one step at a time, so that a test
 * can compare what happened with exact frames and samples. SetUp puts the controller between two
 * delegates: the canvas asks the controller to render, and the controller reports to the log. A
 * test then adds layers to the clip, starts playback and calls tick, which advances the controller
 * and returns the frame changes the log gained. The audio manager is shared by the whole process,
 * so its queue is emptied both before and after a test. Sound has to be preloaded before the ticks
 * that should play it.
 */
#pragma once
// A stage for clip playback: an engine with a real renderer, a resource manager that loads
// textures, audio and video, the clip cache and the render data sets; a canvas on a headless
// window whose frames execute synchronously; a project with one 24 fps clip; a stepped clock;
// and a delegate that writes down what the controller tells it.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/CanvasView.hpp"
#include "tests/testkit/MediaLayerTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

// Implements both interfaces in one object because the canvas and the playback controller are each
// handed the same engine, and so share its renderer, resource manager and render data sets.
class PlaybackTestEngine final : public CanvasEngine, public AnimationPlaybackEngine {
public:
    explicit PlaybackTestEngine(const std::filesystem::path& folder) {
        auto textures = std::make_shared<TextureLoader>(GraphicsDevice::shared());
        // Kept in a local because the video frame loader below is given this same texture loader.
        // The video clip loader is shared in the same way by the chunk and frame loaders.
        mManager->registerLoader(textures);
        mManager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
        mManager->registerLoader(std::make_shared<AudioClipLoader>());
        mManager->registerLoader(mVideoClips);
        mManager->registerLoader(std::make_shared<AudioChunkLoader>(mVideoClips));
        mManager->registerLoader(std::make_shared<VideoFrameLoader>(textures, mVideoClips));
        mManager->addResolver(std::make_shared<testmedia::FolderResolver>(folder));
        mRenderer->setResourceManager(mManager);
        mRenderer->setGPUVectorBuffers(mBuffers);
        // Camera outlines drawn during playback read the engine's line filters.
        mLineFilters = getAndCaptureTexture(*mManager, TextureDescriptor::create({32, 1}, TexturePixelFormat::bgra8));
        // The handle repeats the id, size and format of the texture captured just above. The
        // capture is held for the engine's whole life, so the handle names a captured texture
        // until the destructor releases it.
        lineFiltersHandle().set(TextureHandle(mLineFilters->id(), {32, 1}, TexturePixelFormat::bgra8, false));
    }
    // The order matters: rendering work and the GPU must be done with the textures before the
    // capture is given up, and the filter texture must be released before the manager is told to
    // unload.
    ~PlaybackTestEngine() override {
        // The empty block is a barrier: sync returns only after it has run, behind the work queued
        // earlier on the rendering queue.
        Threads::sync(Threads::rendering(), [] {});
        mRenderer->waitForLastCommandBuffer();
        mManager->release(*mLineFilters);
        mManager->unloadResources(std::nullopt);
    }
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override { return mRenderer; }
    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override { return mManager; }
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const override { return mPreferences; }
    [[nodiscard]] Date lastWindowSizeChangeDate() const override { return Date{0}; }
    [[nodiscard]] std::optional<GizmoHandleImage> gizmoHandleImage(GizmoHandleImageKey) const override { return std::nullopt; }
    [[nodiscard]] const std::shared_ptr<AnimationClipManager>& animationClips() const override { return mClips; }
    [[nodiscard]] const std::shared_ptr<RenderDataSetManager>& renderDataSets() const override { return mSets; }
    [[nodiscard]] const std::shared_ptr<GPUVectorBufferManager>& gpuVectorBuffers() const override { return mBuffers; }

private:
    // Declared first, so the engine's own reference to the manager is dropped last, after those to
    // the texture, the buffers and the renderer.
    std::shared_ptr<ResourceManager> mManager = ResourceManager::make();
    std::shared_ptr<VideoClipLoader> mVideoClips = VideoClipLoader::make();
    std::shared_ptr<Renderer> mRenderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    std::shared_ptr<Preferences> mPreferences = std::make_shared<Preferences>();
    std::shared_ptr<AnimationClipManager> mClips = std::make_shared<AnimationClipManager>();
    std::shared_ptr<RenderDataSetManager> mSets = std::make_shared<RenderDataSetManager>();
    std::shared_ptr<GPUVectorBufferManager> mBuffers = std::make_shared<GPUVectorBufferManager>();
    // Dropping this pointer does not end the capture taken in the constructor; the destructor
    // releases it by hand.
    std::shared_ptr<Texture> mLineFilters;
};

// Writes down, in order, what playback tells the editor.
class PlaybackLog final : public AnimationPlaybackControllerDelegate {
public:
    // Grows for the whole test and is not cleared between playbacks; tick cuts out its own part by
    // index.
    std::vector<int64_t> frames;  // each frame change
    int began = 0, stopped = 0, fits = 0;
    std::vector<AffineTransform> viewMats;          // of each render's context
    std::vector<int64_t> audioFrameCounts;          // of each render's animation context
    std::vector<std::shared_ptr<AudioBuffer>> audioBuffers;  // the queue's at each render

    void playbackControllerDidBeginPlaying() override { ++began; }
    void playbackControllerDidStop() override { ++stopped; }
    void playbackControllerDidChange(int64_t currentFrame) override { frames.push_back(currentFrame); }
    void fitCanvasToVisibleArea(Canvas&) override { ++fits; }
    // Pushes one entry to each of the three vectors per call, so the same index in them means the
    // same render. A context without an animation part is recorded as −1 to keep them aligned.
    void renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context, RenderMode, RenderQueue& queue) override {
        viewMats.push_back(context.viewMat);
        audioFrameCounts.push_back(context.animationRenderContext ? context.animationRenderContext->audioFrameCount : -1);
        audioBuffers.push_back(queue.audioBuffer);
    }
};

class PlaybackFixture : public ::testing::Test {
protected:
    // 64 × 2 = 128 and 48 × 2 = 96, the resolution the project and clip are given below.
    static constexpr double POINTS_W = 64, POINTS_H = 48, SCALE = 2;  // a 128 × 96 canvas

    void SetUp() override {
        // Set before the canvas and controller are made, and cleared at the very end of TearDown,
        // so that both live entirely under the flag.
        CanvasEngine::IS_TESTING = true;
        // Runs blocks an earlier test left on the main queue now, before this test has a canvas or
        // a log they could disturb.
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{POINTS_W, POINTS_H}, SCALE);
        view = test::addCanvasView(*window, {POINTS_W, POINTS_H});
        canvas = Canvas::make(view, engine, {});
        engine->animationClips()->add(clip);
        controller = std::make_shared<AnimationPlaybackController>(project, clip, canvas, engine);
        controller->setDelegate(log);
        canvas->setDelegate(controller);
        emptyAudioQueue();
    }
    // The controller goes first, as it was made with the canvas. The drain then runs what either
    // left on the main queue while the engine, a member, is still alive.
    void TearDown() override {
        controller.reset();
        canvas.reset();
        dispatch::drainMainQueue();
        emptyAudioQueue();
        CanvasEngine::IS_TESTING = false;
    }
    static void emptyAudioQueue() {
        const auto& audio = AudioManager::shared();
        // One atomic block covers both changes, so the audio output cannot see the emptied queue
        // with the old cursor.
        audio->atomic([&] {
            audio->removeAllCommittedBuffers();
            audio->setPlayCursor(0);
        });
    }
    // An audio track over frames 1…1000 of the clip playing a WAV of ten seconds at the output
    // rate, samples test::codeSample.
    std::shared_ptr<AudioClipLayer> addAudioTrack(const char* id, AnimationClip* into = nullptr) {
        // Writing the file at the output rate lets a test compare played sample n with
        // codeSample(n, channel) directly, with no resampling between. Ten seconds last 240 frames
        // at 24 fps, so the track runs on long after the file's sound has ended.
        const auto rate = static_cast<int>(AudioManager::shared()->outputSettings().samplingRate);
        auto layer = std::make_shared<AudioClipLayer>(g((std::string(id) + "-layer").c_str()));
        layer->audioClip = writeSoundClip(folder, id, 10 * rate, 2, rate, codeSample);
        return addAudioTrackTo(into ? *into : *clip, layer, 1, 1000);
    }
    // What the controller's sets are updated with.
    [[nodiscard]] RenderDataServices services() const {
        // The raw pointers are borrowed from the engine, so the result must not outlive the
        // fixture.
        return RenderDataServices{.animationClips = engine->animationClips().get(),
                                  .renderDataSets = engine->renderDataSets().get(),
                                  .audioOutputSettings = AudioManager::shared()->outputSettings(),
                                  .resources = engine->resourceManager().get(),
                                  .projectResources = project->resources(),
                                  .gpuVectorBuffers = engine->gpuVectorBuffers()};
    }
    // Brings the playback sets of the frames up to date and decodes the sound chunks of the audio
    // layer there, so that playback, which never waits for a decoder, finds them.
    void preloadSound(const AudioClipLayer& layer, int64_t first, int64_t last) {
        const RenderDataServices s = services();
        ResourceManager& resources = *engine->resourceManager();
        for (int64_t frame = first; frame <= last; ++frame) {
            // The handle has to equal the one playback uses for the frame; a different flag would
            // bring another set up to date.
            auto set = engine->renderDataSets()->get(RenderDataSetHandle{clip->id(), frame, true, std::nullopt, true});
            // The chunk list read next is render data, so the set is updated first.
            set->updateIfNecessary(s, project->id(), {}, std::nullopt);
            const auto chunks = set->withRenderData<AudioClipLayer::RenderData>(
                layer.id(), [](AudioClipLayer::RenderData& d) { return d.chunks; });
            // The list is a copy returned by the lambda, so chunks are loaded outside the set's
            // access. A failed assertion leaves only this method, and the calling test goes on.
            for (const AudioChunkHandle& h : chunks) {
                const auto chunk = resources.tryGetAndCapture(std::make_shared<AudioChunkHandle>(h), false);
                ASSERT_NE(chunk, nullptr);
                resources.release(*chunk);
            }
        }
    }
    // The timeline loop of the clip.
    void setLoop(Loop loop) { project->mutableEditState().perClipState[clip->id()].loop = loop; }
    // The frames shown by count ticks.
    std::vector<int64_t> tick(int count) {
        // An index, not an iterator, because the pushes during the ticks may reallocate the
        // vector. With three frames logged, two ticks that show 4 and 5 return {4, 5}; a tick that
        // changes no frame adds nothing, so the result can be shorter than count.
        const size_t before = log->frames.size();
        for (int i = 0; i < count; ++i) controller->advanceFrame();
        return {log->frames.begin() + static_cast<std::ptrdiff_t>(before), log->frames.end()};
    }
    template <class L>
    std::shared_ptr<L> addTop(std::shared_ptr<L> layer, AnimationClip& into) {
        // The clip needs both entries: the layer itself, and its id at the end of the order, which
        // is the top.
        into.layers.add(layer);
        into.data.animationLayerOrder.push_back(layer->id());
        return layer;
    }

    dispatch::ManualClock clock;
    // Must stay above the engine, whose initializer reads the folder's path; the folder also
    // outlives the fixture's reference to the engine.
    pemlark::testing::TempDirectory folder;
    std::shared_ptr<PlaybackTestEngine> engine = std::make_shared<PlaybackTestEngine>(folder.path());
    std::shared_ptr<Project> project = std::make_shared<Project>(g("project"), "Project", 24.0f, Resolution{128, 96},
                                                                 TexturePixelFormat::bgra8,
                                                                 std::make_shared<ProjectResources>());
    // At 24 fps and 44100 samples a second a frame lasts 1837.5 samples, so whole-number starts
    // are 0, 1837, 3675 for frames 1, 2, 3.
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"), "clip", 24.0f, Resolution{128, 96});
    std::shared_ptr<PlaybackLog> log = std::make_shared<PlaybackLog>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::MetalView> view;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<AnimationPlaybackController> controller;
};

}  // namespace pemlark::test
