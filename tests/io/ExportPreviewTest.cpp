// The export screen's previews: each exporter's frame drawn into a canvas target as the file will
// show it, and the preview images of GIF (palette and threshold) and JPEG (compression), the
// latter made off the main thread with stale requests dropped; either shows the whole frame the
// renderer was last given.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/io/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>

namespace pemlark::exporttest {
namespace {

// Checks two ways of previewing an export against pixels known beforehand. This first fixture
// draws an exporter's frame and compares it with the fixture's own rendering, or probes single
// pixels. The second fixture fills a canvas target by hand, asks an exporter for a preview image
// of it and inspects what the callback receives. The GIF callback is expected before the call
// returns and the JPEG one from a background queue, so the tests differ in how they wait and in
// what their callbacks may capture.
class ExportPreviewTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // The ink changes between frames 4 and 5, so a preview of the wrong half of the clip shows
        // another drawing. The translucent veil lies over all eight frames and makes the
        // background matter: over white and over clear it gives different pixels.
        addInk(*scene(0), "Ink", {{1, 4}, {5, 8}});
        addInk(*scene(0), "Veil", {{1, 8}}, RGBAColor{0, 0, 1, 0.3f}, 32);
    }
    // Fixes the clip at eight frames for all tests of this fixture. An empty optional means that
    // nothing was drawn, which the tests check before they dereference it.
    std::optional<std::vector<std::byte>> preview(const IExporter& exporter, int64_t frame) {
        return ExportFixture::preview(exporter, frame, {8});
    }
};

TEST_F(ExportPreviewTest, EachPreviewShowsItsFrameAsTheFileWill) {
    VideoExportSettings video;
    video.resolution = {W, H};
    const std::optional<std::vector<std::byte>> movie = preview(VideoExporter(video), 5);
    ASSERT_TRUE(movie);
    // The references are rendered without anti-aliasing. By the usual definition for 8-bit
    // samples, 40 dB is a root mean square error of about 2.5 levels, which leaves room for
    // rounding but not for another frame or background.
    EXPECT_GE(psnr(*movie, reference(scene(0), 5, RGBAColor::white, true, ExportAntialiasingQuality::none), true), 40);

    // A GIF's canvas holds straight alpha, on clear.
    GifExportSettings gif;
    gif.resolution = {W, H};
    const std::optional<std::vector<std::byte>> loop = preview(GifExporter(gif), 2);
    ASSERT_TRUE(loop);
    EXPECT_GE(psnr(*loop, reference(scene(0), 2, RGBAColor::clear, false, ExportAntialiasingQuality::none), true), 40);

    // A project shows frame 1 at the project's size, whatever the frame asked.
    const std::optional<std::vector<std::byte>> package =
        preview(ProjectExporter(ProjectExportSettings{project->id(), "Film", nullptr, std::nullopt}), 7);
    ASSERT_TRUE(package);
    EXPECT_GE(psnr(*package, reference(scene(0), 1, RGBAColor::clear, true, ExportAntialiasingQuality::none), true), 40);

    ImageExportSettings still;
    still.fileType = ExportImageFileType::bmp;
    still.resolution = {W, H};
    // BMP is written without alpha, so the reference lies on white as for the movie. Frame 8 is
    // the clip's last and must still be shown.
    const std::optional<std::vector<std::byte>> bitmap = preview(ImageExporter(still), 8);
    ASSERT_TRUE(bitmap);
    EXPECT_GE(psnr(*bitmap, reference(scene(0), 8, RGBAColor::white, true, ExportAntialiasingQuality::none), true), 40);
}

TEST_F(ExportPreviewTest, AFrameInNoClipPreviewsNothing) {
    VideoExportSettings video;
    video.resolution = {W, H};
    // Frames count from 1 to 8, so 9 and 0 are the nearest ones outside. Neither is clamped to an
    // end of the clip.
    EXPECT_FALSE(preview(VideoExporter(video), 9));
    EXPECT_FALSE(preview(VideoExporter(video), 0));
}

// A square whose drop shadow lies below it: the PSD tab's preview shows the shadow where its
// effects are rasterised and leaves it out where they are ignored, as the document does.
TEST_F(ExportPreviewTest, ThePSDPreviewLeavesOutTheEffectsTheDocumentIgnores) {
    const std::shared_ptr<StandardAnimationLayer> ink =
        addInk(*scene(0), "Shadowed", {{1, 8}}, RGBAColor{0, 1, 0, 1}, 8, Float2{40, 0});
    // A fatal failure inside the helper would return only from the helper. This wrapper ends the
    // test as well, so no preview is judged without its shadow.
    ASSERT_NO_FATAL_FAILURE(addShadowBelow(*scene(0), *ink));

    struct Case {
        PSDExportEffectsBehaviour effects;
        bool shadowShown;
    };
    for (const Case& c : {Case{PSDExportEffectsBehaviour::rasterize, true}, Case{PSDExportEffectsBehaviour::ignore, false}}) {
        SCOPED_TRACE(c.shadowShown ? "rasterised" : "ignored");
        PSDExportSettings psd;
        psd.psdExportOptions.effectsBehaviour = c.effects;
        const std::optional<std::vector<std::byte>> shown = preview(PSDExporter(psd), 3);
        ASSERT_TRUE(shown);
        // The fourth byte of a pixel is its alpha. The index assumes rows of W pixels without
        // padding.
        const auto alphaAt = [&](int32_t x, int32_t y) { return int((*shown)[size_t((y * W + x) * 4 + 3)]); };
        // Checked in both cases, so that a preview with nothing in it can't pass as one whose
        // shadow was left out.
        EXPECT_GT(alphaAt(44, 4), 200) << "the square itself";
        // The point lies 24 pixels straight below the first one. Comparing two booleans covers
        // both cases: alpha has to exceed 200 when effects are rasterised and must not when they
        // are ignored.
        EXPECT_EQ(alphaAt(44, 28) > 200, c.shadowShown) << "the shadow's pixel holds alpha " << alphaAt(44, 28);
    }
}

// Gives the canvas target known pixels without rendering a scene, so that what a preview image
// holds can be traced to the bytes written here. Tests take the size from the texture instead of
// computing it from the window's size and scale.
class ExportPreviewImageTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // A static flag that outlives the fixture; TearDown resets it so that tests running later
        // in this process don't inherit it.
        CanvasEngine::IS_TESTING = true;
        window = std::make_shared<ui::Window>(graphics::Size{32, 24}, 2);
        view = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {32, 24}}, GraphicsDevice::shared().device().value());
        window->addSubview(view);
        canvas = Canvas::make(view, engine, {});
        // Left half opaque red, right half a faint blue (alpha 50), straight as a GIF preview's.
        const std::shared_ptr<Texture>& texture = canvas->renderTarget().texture;
        const Int2 size = texture->size();
        std::vector<std::byte> pixels(size_t(size.x) * size_t(size.y) * 4);
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x) {
                std::byte* p = &pixels[(size_t(y) * size_t(size.x) + size_t(x)) * 4];
                const bool left = x < size.x / 2;
                // The bytes are in the order blue, green, red, alpha. Green is never set and stays
                // 0 from the vector's initialisation. The right half keeps blue at 255 beside an
                // alpha of 50, which only straight alpha can hold; premultiplied, the colour could
                // not exceed the alpha.
                p[0] = std::byte(left ? 0 : 255);
                p[2] = std::byte(left ? 255 : 0);
                p[3] = std::byte(left ? 255 : 50);
            }
        Texture::write(pixels, *texture, std::nullopt, 0);
    }
    void TearDown() override {
        // The canvas goes first, as it was made from the view, then the view and its window.
        // Draining the main queue afterwards runs what is still pending while the base fixture and
        // the testing flag are in place. The check for a view matters because TearDown also runs
        // after a SetUp that failed fatally.
        canvas.reset();
        if (view) view->removeFromSuperview();
        view.reset();
        window.reset();
        dispatch::drainMainQueue();
        CanvasEngine::IS_TESTING = false;
        ExportFixture::TearDown();
    }
    ExportPreviewContext previewContext() const {
        return ExportPreviewContext{engine, project, clipsContext({8}), 1, nullptr, std::nullopt};
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::MetalView> view;
    std::shared_ptr<Canvas> canvas;
};

TEST_F(ExportPreviewImageTest, TheGifPreviewShowsThePaletteAndTheThreshold) {
    GifExportSettings gif;
    gif.dithering = false;
    // Half of 255 is 127.5: the red half with alpha 255 stays opaque, and the blue half with alpha
    // 50 becomes fully transparent.
    gif.alphaThreshold = 0.5f;
    ExportPreviewImage shown;
    bool called = false;
    // Capturing locals by reference works only because the callback runs before the call returns,
    // which the assertion on called confirms.
    GifExporter(gif).renderPreviewImage(previewContext(), *canvas, [&](ExportPreviewImage image) {
        called = true;
        shown = std::move(image);
    });
    ASSERT_TRUE(called) << "synchronously";
    ASSERT_TRUE(shown);
    const Int2 size = canvas->renderTarget().texture->size();
    ASSERT_EQ(shown->width(), size.x);
    const auto at = [&](int32_t x, int32_t y) { return &shown->pixels().pixels[(size_t(y) * size_t(size.x) + size_t(x)) * 4]; };
    EXPECT_EQ(uint8_t(at(2, 2)[3]), 255);
    // Red may lose up to 7 of 255 levels to the palette, while alpha has to be exact.
    EXPECT_GE(uint8_t(at(2, 2)[2]), 248);
    EXPECT_EQ(uint8_t(at(size.x - 2, 2)[3]), 0) << "alpha 50 is below the threshold";
    EXPECT_TRUE(std::filesystem::exists(GifExporter::previewFileURL()));
}

TEST_F(ExportPreviewImageTest, TheJpegPreviewArrivesLaterAndOnlyForTheNewestRequest) {
    ImageExportSettings png;
    bool pngCalled = false;
    ImageExporter(png).renderPreviewImage(previewContext(), *canvas, [&](ExportPreviewImage image) {
        pngCalled = true;
        EXPECT_FALSE(image);
    });
    EXPECT_TRUE(pngCalled) << "at once, with nothing";

    ImageExportSettings jpeg;
    jpeg.fileType = ExportImageFileType::jpeg;
    jpeg.jpegQuality = 0.1f;
    // The queue is held until both requests are in: the first is stale by the time it runs.
    std::latch held(1);
    // Works because the queue runs its tasks one at a time and in order: this one blocks it, so
    // neither request can be handled until the latch opens. The latch is captured by reference and
    // must outlive the task, hence no ASSERT that could return early stands before count_down.
    Threads::async(Threads::userInitiated(), [&held] { held.wait(); });
    // Shared and captured by value, so a callback that arrived late would still count into live
    // memory.
    auto stale = std::make_shared<std::atomic<int>>(0);
    ImageExporter(jpeg).renderPreviewImage(previewContext(), *canvas, [stale](ExportPreviewImage) { ++*stale; });
    // A promise can't be copied; holding it by shared pointer keeps the callback copyable.
    auto newest = std::make_shared<std::promise<ExportPreviewImage>>();
    std::future<ExportPreviewImage> arrived = newest->get_future();
    ImageExporter(jpeg).renderPreviewImage(previewContext(), *canvas,
                                           [newest](ExportPreviewImage image) { newest->set_value(std::move(image)); });
    held.count_down();
    // Blocks the test's thread, so the image has to be delivered from another one.
    const ExportPreviewImage image = arrived.get();
    // An empty task run synchronously returns only after the tasks queued before it. Without it, a
    // stale callback still on its way could be missed by the check for 0.
    Threads::sync(Threads::userInitiated(), [] {});
    EXPECT_EQ(stale->load(), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), canvas->renderTarget().texture->size().x);
    // The left half stays red through the compression.
    EXPECT_GE(uint8_t(image->pixels().pixels[2 * 4 * size_t(image->width()) + 2 * 4 + 2]), 200);
    EXPECT_TRUE(std::filesystem::exists(ImageExporter::jpegPreviewFileURL()));
}

// A preview asked for right after a frame was submitted shows all of that frame, not what the
// renderer had drawn of it by then.
TEST_F(ExportPreviewImageTest, APreviewAskedForRightAfterARenderHoldsTheWholeFrame) {
    GifExportSettings gif;
    gif.dithering = false;
    ImageExportSettings jpeg;
    jpeg.fileType = ExportImageFileType::jpeg;
    jpeg.jpegQuality = 0.9f;
    struct Case {
        const char* name;
        std::shared_ptr<const IExporter> exporter;
    };
    const Case cases[] = {{"GIF", std::make_shared<GifExporter>(gif)}, {"JPEG", std::make_shared<ImageExporter>(jpeg)}};
    const std::shared_ptr<Texture>& target = canvas->renderTarget().texture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opaque red, then a frame of opaque green over the whole target submitted as the canvas
        // submits its frames, without waiting for it.
        std::vector<std::byte> red(size_t(target->size().x) * size_t(target->size().y) * 4);
        // Bytes 2 and 3 of each pixel are red and alpha; blue and green stay 0.
        for (size_t p = 0; p < red.size(); p += 4) red[p + 2] = red[p + 3] = std::byte{255};
        // Done again for each exporter, because the round before leaves the target green and a
        // preview that ignored the new frame would pass.
        Texture::write(red, *target, std::nullopt, 0);
        RenderQueue queue;
        queue.push(ClearColorNode(RGBAColor{0, 1, 0, 1}));
        engine->renderer()->render(queue.graph(), canvas->renderTarget(), RenderMode::editing, true);
        // The future serves both exporters: it is already filled when the GIF call returns and is
        // waited for with the JPEG one.
        auto arrived = std::make_shared<std::promise<ExportPreviewImage>>();
        std::future<ExportPreviewImage> shown = arrived->get_future();
        c.exporter->renderPreviewImage(previewContext(), *canvas,
                                       [arrived](ExportPreviewImage image) { arrived->set_value(std::move(image)); });
        const ExportPreviewImage image = shown.get();
        ASSERT_TRUE(image);
        const std::vector<std::byte>& pixels = image->pixels().pixels;
        // Ensures whole pixels of four bytes, so that the loop below can read p + 3 without
        // running past the end.
        ASSERT_EQ(pixels.size(), size_t(image->width()) * size_t(image->height()) * 4);
        size_t notGreen = 0;
        // A pixel counts as wrong when blue or red exceeds 60, green is under 200 or alpha is
        // under 250. The margins allow for palette and compression, while a pixel left over from
        // the red fill, with red 255 and green 0, fails clearly.
        for (size_t p = 0; p < pixels.size(); p += 4)
            notGreen += uint8_t(pixels[p]) > 60 || uint8_t(pixels[p + 1]) < 200 || uint8_t(pixels[p + 2]) > 60 ||
                        uint8_t(pixels[p + 3]) < 250;
        EXPECT_EQ(notGreen, 0u) << "of " << pixels.size() / 4 << " pixels";
    }
}

}  // namespace
}  // namespace pemlark::exporttest
