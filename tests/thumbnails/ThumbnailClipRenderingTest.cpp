// Clip thumbnails: the camera filling the canvas, the clip fitted, and canvases or markers
// without area.
#include "tests/thumbnails/ThumbnailRenderingTestSupport.hpp"

#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pemlark::thumbnailrenderingtest {
namespace {

// --- Clip thumbnails ---------------------------------------------------------------------------

TEST_F(LayerThumbnails, TheCameraFillsTheCanvasAndOneWithoutAreaLeavesItAsItIs) {
    clip->resolution = Resolution{320, 240};
    auto set = std::make_shared<RenderDataSet>(clip->id(), 1, false, std::nullopt, true);
    EXPECT_EQ(ThumbnailManager::cameraTransform(*clip, *set), AffineTransform::identity);  // no camera
    auto camera = std::make_shared<CameraLayer>(GUID("camera"));
    clip->layers.add(camera);
    clip->data.cameraLayer = camera->id();
    struct Case {
        const char* label;
        Resolution camera;
        Float2 origin, corner;  // where the camera's corners land on the canvas
    };
    const Case cases[] = {
        {"wider than the canvas: filled by height", {200, 100}, {-80, 0}, {400, 240}},
        {"same shape: scaled to the canvas", {160, 120}, {0, 0}, {320, 240}},
        {"taller: filled by width", {100, 200}, {0, -200}, {320, 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        camera->resolution = c.camera;
        const AffineTransform t = ThumbnailManager::cameraTransform(*clip, *set);
        const Float2 o = t * Float2(0, 0), k = t * Float2(float(c.camera.width), float(c.camera.height));
        EXPECT_NEAR(o.x, c.origin.x, 1e-3);
        EXPECT_NEAR(o.y, c.origin.y, 1e-3);
        EXPECT_NEAR(k.x, c.corner.x, 1e-3);
        EXPECT_NEAR(k.y, c.corner.y, 1e-3);
    }
    camera->resolution = Resolution{0, 100};
    EXPECT_EQ(ThumbnailManager::cameraTransform(*clip, *set), AffineTransform::identity);
}

TEST_F(LayerThumbnails, AClipIsDrawnFittedAndACanvasOrMarkerWithoutAreaClearsThePicture) {
    clip->resolution = Resolution{320, 240};
    box->bounds = Rect{0, 0, 320, 240};
    clip->data.animationLayerOrder = {box->id()};
    clip->data.thumbFrame = 3;
    auto heardClips = std::make_shared<thumbnailtest::Heard>();
    const auto refreshClip = [&](const ClipThumbnailHandle& k) {
        manager->clipThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::ClipThumbnails>(heardClips),
                                                 *manager);
        heardClips->states.clear();
        heardClips->thumbnails.clear();
        const dispatch::MainTask task = manager->updateClipThumbnail(k);
        ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
        ASSERT_EQ(heardClips->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    };
    refreshClip(ClipThumbnail::handle(clip->id(), project->id()));
    const auto picture = std::dynamic_pointer_cast<ClipThumbnail>(heardClips->thumbnails.at(0))->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 600);
    EXPECT_EQ(picture->height(), 450);

    // A marker whose content lies off the canvas, and a canvas of no area.
    box->bounds = Rect{1000, 1000, 50, 50};
    refreshClip(ClipThumbnail::handle(clip->id(), project->id(), 3));
    EXPECT_FALSE(std::dynamic_pointer_cast<ClipThumbnail>(heardClips->thumbnails.at(0))->image());
    clip->resolution = Resolution{0, 240};
    clip->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + 5});
    const auto whole = ClipThumbnail::handle(clip->id(), project->id());
    refreshClip(whole);
    EXPECT_FALSE(std::dynamic_pointer_cast<ClipThumbnail>(heardClips->thumbnails.at(0))->image());
}

// The picture of a closed project's clip (a card on the start screen) loads the clip, draws it
// and lets it go again: the clip cache holds only the open project's clips.
TEST_F(PendingRendering, AClosedProjectsClipIsDrawnAndLeavesTheClipCache) {
    ASSERT_FALSE(library().openedProject());
    ASSERT_TRUE(project->getThumbClip());
    const AnimationClipHandle scene = *project->getThumbClip();
    engine->animationClips()->removeAll();
    std::filesystem::remove(ProjectPaths::pathForClipThumbnail(scene.id, project->id()));
    auto heard = std::make_shared<thumbnailtest::Heard>();
    const ClipThumbnailHandle card(scene.id, project->id(), GUID(scene.id.text() + "-thumb"), std::nullopt, true);
    manager->clipThumbnails.requestThumbnail(card, thumbnailtest::listener<ThumbnailManager::ClipThumbnails>(heard), *manager);
    heard->states.clear();
    heard->thumbnails.clear();
    const dispatch::MainTask task = manager->updateClipThumbnail(card);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
    ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    const auto picture = std::dynamic_pointer_cast<ClipThumbnail>(heard->thumbnails.at(0))->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 600);
    EXPECT_FALSE(engine->animationClips()->isCached(scene)) << "the closed project's clip went with its picture";
    manager->cancelAndReleaseAll();
}

// A card of a closed project whose engine ends while the card's refresh is in flight, after each
// of the refresh's steps in turn (the thumbnail made, the texture had, the render, the read-back):
// the refresh ends without reaching the freed engine, tells the card nothing more, and the
// engine's parts it kept go with it.
struct EndingEngineCard : thumbnailtest::ThumbnailsFixture {};

TEST_F(EndingEngineCard, AnEngineEndingDuringACardsRefreshEndsTheRefreshSoundly) {
    dispatch::drainMainQueue();  // this thread is the main thread from here on
    const std::shared_ptr<Project> made = makeProject();
    ASSERT_TRUE(made && made->getThumbClip());
    const GUID projectId = made->id();
    const GUID scene = made->getThumbClip()->id;
    std::filesystem::remove(ProjectPaths::pathForClipThumbnail(scene, projectId));
    const ClipThumbnailHandle card(scene, projectId, GUID(scene.text() + "-thumb"), std::nullopt, true);
    waitForWrites();
    engine.reset();

    // Runs the main-queue work that is due once there is some; false when none comes.
    const auto step = [] {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (dispatch::drainMainQueue() == 0) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    };
    struct Run {
        int64_t steps = 0;
        bool ended = false;                 // the refresh ended
        std::vector<OnUpdateState> heard;   // by the card
        size_t heardBeforeTheEnd = 0;       // of those, before the engine ended
        std::shared_ptr<Resource> picture;  // the last thumbnail heard
        bool clipsOutlived = false;         // the engine's clip manager outlived the refresh
    };
    // The card's refresh with an engine of its own, which ends after endAfter steps (never: the
    // test ends it once the refresh has ended).
    const auto run = [&](std::optional<int64_t> endAfter) {
        Run r;
        engine = Engine::make();
        library().loadProjects();
        const std::shared_ptr<ThumbnailManager> manager = engine->thumbnailManager();
        manager->frameTimer()->invalidate();
        const std::weak_ptr<AnimationClipManager> clips = engine->animationClips();
        auto heard = std::make_shared<thumbnailtest::Heard>();
        manager->clipThumbnails.requestThumbnail(card, thumbnailtest::listener<ThumbnailManager::ClipThumbnails>(heard),
                                                 *manager);
        heard->states.clear();
        heard->thumbnails.clear();
        manager->onFrameTimer();
        const dispatch::MainTask refresh = manager->activeThumbnailRefreshTask;
        while (!refresh.isDone() && (!endAfter || r.steps < *endAfter) && step()) ++r.steps;
        r.heardBeforeTheEnd = heard->states.size();
        if (endAfter) engine.reset();
        r.ended = testkit::drainUntil([&] { return refresh.isDone(); }, 10s);
        r.heard = heard->states;
        if (!heard->thumbnails.empty()) r.picture = heard->thumbnails.back();
        if (!endAfter) {
            manager->cancelAndReleaseAll();
            engine.reset();
        }
        testkit::drainAll();
        r.clipsOutlived = !clips.expired();
        return r;
    };

    const Run whole = run(std::nullopt);
    ASSERT_TRUE(whole.ended);
    ASSERT_EQ(whole.heard, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    ASSERT_TRUE(std::dynamic_pointer_cast<ClipThumbnail>(whole.picture)->image()) << "the card was drawn";
    ASSERT_GT(whole.steps, 1) << "the refresh waits on other threads";
    for (int64_t endAfter = 0; endAfter < whole.steps; ++endAfter) {
        SCOPED_TRACE("the engine ends after " + std::to_string(endAfter) + " steps");
        const Run cut = run(endAfter);
        EXPECT_TRUE(cut.ended) << "the refresh ended";
        EXPECT_EQ(cut.heard.size(), cut.heardBeforeTheEnd) << "nothing told once the engine ended";
        EXPECT_FALSE(cut.clipsOutlived) << "what the refresh kept of the engine went with it";
    }
}

}  // namespace
}  // namespace pemlark::thumbnailrenderingtest
