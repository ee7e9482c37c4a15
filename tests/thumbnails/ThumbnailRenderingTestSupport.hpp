/*
 * Drives the thumbnail manager with real GPU work while the tests watch from outside through
 * shared counters and recorded listener calls. Each fixture builds on the one before: its SetUp
 * runs the base first and then adds to what the base made, and the layer fixture's TearDown
 * cancels the manager's work before the base destroys the manager. A pending render is observed
 * through a probe that its closures share with the test, a layer or drawing refresh through the
 * `heard` record. Both kinds finish on the main queue, so a test has to drain it until the task is
 * done before it reads any result.
 */
#pragma once
// The fixtures of the thumbnail rendering tests: the pending-resources loop on a texture, a clip
// with a box layer for the layer and clip kinds, and a drawing of it for the drawing kind.
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/Engine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/dispatch/Clock.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

namespace pemlark::thumbnailrenderingtest {

using namespace std::chrono_literals;
using AAQuality = TSSAContext::AAQuality;
using Type = RenderNodeType;

// Keeps only the kinds, in queue order, so that one comparison catches a missing, extra or swapped
// node.
inline std::vector<Type> pendingRenderNodeTypes(const RenderQueue& queue) {
    std::vector<Type> out;
    for (const AnyRenderNode& n : queue.nodes) out.push_back(n.type());
    return out;
}

// What the render closure and the still-needed check saw; the renders before `readyAfter`
// report skipped video frames.
struct PendingProbe {
    // Renders count from 0, so 0 makes even the first one complete and 3 makes the fourth the
    // first complete one.
    int64_t readyAfter = 0;
    int64_t neededUntil = std::numeric_limits<int64_t>::max();  // still needed for this many checks
    // Rises when the closure fills a queue, not when the GPU has drawn it.
    int64_t passes = 0;
    int64_t neededChecks = 0;
};

struct PendingRendering : thumbnailtest::ManagerFixtureBase {
    std::shared_ptr<Project> project;
    std::shared_ptr<Texture> texture;

    void SetUp() override {
        ManagerFixtureBase::SetUp();
        project = makeProject();
        // Captured here and given back by the release in TearDown, so the two have to stay paired.
        texture = getAndCaptureTexture(resources(), TextureDescriptor::create({8, 4}, TexturePixelFormat::bgra8));
    }
    void TearDown() override {
        // The GPU may still be drawing into the texture, so the wait comes before the release. The
        // manager is destroyed before the base teardown, which is called on `ThumbnailsFixture`
        // directly.
        engine->renderer()->waitForLastCommandBuffer();
        resources().release(*texture);
        manager.reset();
        ThumbnailsFixture::TearDown();
    }

    ThumbnailManager::PendingRender job(const std::shared_ptr<PendingProbe>& probe, int64_t maxIterations) const {
        ThumbnailManager::PendingRender j;
        // The closure below draws nothing from a clip, so this id need not belong to one.
        j.renderData = std::make_shared<RenderDataSet>(GUID("no-such-clip"), 1, false, std::nullopt, true);
        j.texture = texture;
        j.projectId = project->id();
        j.services = thumbnailtest::StandInEditor(*engine, project, nullptr).services;
        j.maxIterations = maxIterations;
        // Low quality calls the closure once per render, which lets `passes` stand for the number
        // of renders.
        j.aaQuality = AAQuality::low;
        // Whether this render is pending is decided while the queue is filled, from the count
        // before the increment, but the flag is raised only when the callback node runs with the
        // render context. The |= keeps a flag that is already set. Returning false asks for no
        // FXAA. The probe is captured as a shared pointer, so it lives as long as the job does.
        j.render = [probe](RenderQueue& queue, const TSSAContext::RenderIterationData*) {
            const bool pending = probe->passes++ < probe->readyAfter;
            queue.push(ClearColorNode(RGBAColor{1, 0, 0, 1}));
            queue.push(CallbackNode([pending](RenderContext& c) { c.skippedPendingVideoFrames |= pending; }));
            return false;
        };
        // Each question uses up one check: with neededUntil 1 the first answer is yes (0 < 1) and
        // the second no (1 < 1).
        j.thumbnailIsStillNeeded = [probe] { return probe->neededChecks++ < probe->neededUntil; };
        return j;
    }

    // Runs the main queue until the task ends, stepping the clock 16 ms whenever it is idle.
    bool runWithClock(const dispatch::MainTask& task, dispatch::ManualClock& clock) const {
        // The limit is in real time and independent of the manual clock, so a task that never ends
        // returns false after 10 s instead of hanging the test run.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!task.isDone()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // The clock moves only when no main-queue work was found, so work that is ready runs
            // before more time passes. The yield gives other threads a chance to post some.
            if (dispatch::drainMainQueue() == 0) {
                clock.advance(16ms);
                std::this_thread::yield();
            }
        }
        return true;
    }
};

// A box layer that also answers the world-space bounds query, as the content kinds do.
class WorldBoxLayer final : public test::BoxLayer {
public:
    using BoxLayer::BoxLayer;
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override {
        // The result is the upright rectangle around the transformed box, so a rotated layer
        // answers with more than its own area.
        return bounds.aabbAfterTransform(concatenatedWith * getLocalToWorld(*context.renderData));
    }
};

struct LayerThumbnails : PendingRendering {
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<test::BoxLayer> box;
    std::shared_ptr<thumbnailtest::StandInEditor> editor;
    // SetUp overwrites this with the ids of the box, the clip and the project it has made.
    LayerThumbnailHandle key = LayerThumbnail::handle(GUID("box"), GUID("clip"), GUID("p"));
    std::shared_ptr<thumbnailtest::Heard> heard = std::make_shared<thumbnailtest::Heard>();

    void SetUp() override {
        PendingRendering::SetUp();
        clip = std::make_shared<AnimationClip>(GUID("clip"));
        // The clip is registered and has its layer before the editor is built on it, and the
        // manager knows the editor before the first request is made.
        engine->animationClips()->add(clip);
        box = addBox("box", Rect{10, 20, 1000, 250});
        editor = std::make_shared<thumbnailtest::StandInEditor>(*engine, project, clip);
        manager->setAnimationEditor(editor);
        key = LayerThumbnail::handle(box->id(), clip->id(), project->id());
        manager->layerThumbnails.requestThumbnail(
            key, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard), *manager);
        // Drops whatever the request itself reported, so a test sees only what its own refresh
        // causes.
        heard->states.clear();
        heard->thumbnails.clear();
    }
    void TearDown() override {
        // Has to come first, because the base teardown destroys the manager.
        manager->cancelAndReleaseAll();
        PendingRendering::TearDown();
    }
    // A red box layer with a drawing of frames 3 to 5.
    std::shared_ptr<test::BoxLayer> addBox(const char* name, Rect bounds) {
        // The layer and drawing ids are derived from the name, so each box in a clip needs a
        // different one. The link goes both ways: the layer names its drawing and the drawing is
        // created with the layer's id.
        auto layer = std::make_shared<WorldBoxLayer>(GUID(name), LayerType::pixel, bounds);
        layer->fillBoundsOnly = true;
        const GUID drawingId(std::string(name) + "-drawing");
        layer->drawingId = drawingId;
        clip->drawings.add(std::make_shared<AnimationDrawing>(drawingId, layer->id(), 3, 5));
        clip->layers.add(layer);
        return layer;
    }
    // A failed ASSERT leaves only this helper, not the calling test. The last check makes sure
    // that the manager no longer marks a thumbnail as being refreshed once the task is over.
    void refresh(const LayerThumbnailHandle& k) {
        const dispatch::MainTask task = manager->updateLayerThumbnail(k);
        ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
    }
    // The thumbnail refreshed and rendered, and its picture.
    void refreshRendered(const LayerThumbnailHandle& k, ThumbnailImage& picture) {
        // Expects exactly one recorded state, so a test that refreshes twice has to clear `heard`
        // in between. The picture is an out parameter because ASSERT needs a function that returns
        // void.
        refresh(k);
        ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        picture = heardThumbnail()->image();
        ASSERT_TRUE(picture);
    }
    // Index 0 is the oldest report since the last clearing. An index with no report throws, and a
    // thumbnail of another kind gives null.
    [[nodiscard]] std::shared_ptr<LayerThumbnail> heardThumbnail(size_t i = 0) const {
        return std::dynamic_pointer_cast<LayerThumbnail>(heard->thumbnails.at(i));
    }
};

struct DrawingThumbnails : LayerThumbnails {
    std::shared_ptr<AnimationDrawing> drawing;

    void SetUp() override {
        LayerThumbnails::SetUp();
        // The box's drawing spans clip frames 3 to 5: local frames 0 to 2.
        drawing = clip->drawings[*box->drawingId];
        // `addBox` leaves this list alone, so the drawing gets its layer here.
        drawing->layers = {box->id()};
    }
    // Counts from the start of the drawing, so clip frame 4 is local frame 1.
    [[nodiscard]] DrawingOrTimelineGroupThumbnailHandle drawingKey(int64_t localFrame) const {
        return {project->id(), clip->id(), drawing->id(), localFrame};
    }
    // Replaces all keyframes of the box with one rotation channel. Each value is the keyframe's
    // index, so frames 0 and 2 get the values 0 and 1 and neighbours always differ. With
    // `endInLoop` only the last keyframe gets the loop easing; an empty list leaves a channel
    // without keyframes.
    void keyframeRotationAt(std::vector<int64_t> frames, bool endInLoop) const {
        KeyframeChannelData channel;
        for (size_t i = 0; i < frames.size(); ++i) {
            EasingCurve easing;
            if (endInLoop && i + 1 == frames.size()) easing.kind = EasingCurve::Kind::loop;
            channel.insertKeyframe(frames[i], easing, KeyframeSingleValue{float(i)}, int64_t(i));
        }
        box->keyframes.emplace();
        box->keyframes->data[KeyframeChannel::channel("rot")] = channel;
    }
    // Works like `refresh`, but through the manager's update for drawings; `heard` listens for the
    // layer key, so results have to be looked up elsewhere unless the test adds a listener.
    void refreshDrawing(const DrawingOrTimelineGroupThumbnailHandle& k) {
        const dispatch::MainTask task = manager->updateDrawingThumbnail(k);
        ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
    }
};

}  // namespace pemlark::thumbnailrenderingtest
