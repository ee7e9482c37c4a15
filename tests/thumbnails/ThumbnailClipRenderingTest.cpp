// Clip thumbnails: the camera filling the canvas, the clip fitted, and canvases or markers
// without area.
#include "tests/thumbnails/ThumbnailRenderingTestSupport.hpp"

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

}  // namespace
}  // namespace pemlark::thumbnailrenderingtest
