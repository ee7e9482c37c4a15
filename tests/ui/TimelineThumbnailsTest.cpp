// The timeline's drawing cells and the thumbnail manager: a reload defines what the cells show
// inside a pass of its own, so the drawings stay active through reloads, their picture reaches
// every frame slot of the cell within a second of display refreshes (pictures in light and dark),
// and an edit reaches them again.
#include "tests/ui/TimelinePanelFixture.hpp"

#include "engine/render/Renderer.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pemlark {
namespace {

class TimelineThumbnailsTest : public test::TimelinePanelFixture {
protected:
    [[nodiscard]] ThumbnailManager& thumbnails() const { return *engine->thumbnailManager(); }
    [[nodiscard]] DrawingOrTimelineGroupThumbnailHandle keyOf(const GUID& drawing) const {
        return {project->id(), clip().id(), drawing, 0};
    }
    // The pictures shown in the cell's thumbnail slots, one per slot, in order; none for a slot
    // that shows none.
    std::vector<std::shared_ptr<const ui::Image>> shownIn(const std::string& cellId) {
        std::vector<std::shared_ptr<const ui::Image>> shown;
        ui::View* cell = find("timeline.cell." + cellId);
        if (!cell) return shown;
        // The slots sit in the cell's container, beside the backdrop.
        for (const auto& child : cell->subviews()) {
            if (dynamic_cast<ui::ImageView*>(child.get())) continue;
            for (const auto& slot : child->subviews())
                if (auto* image = dynamic_cast<ui::ImageView*>(slot.get())) shown.push_back(image->image());
        }
        return shown;
    }
    // Whether the cell has thumbnail slots and every one shows a picture that passes.
    bool everySlotShows(const std::string& cellId, const std::function<bool(const ui::Image&)>& passes) {
        const auto shown = shownIn(cellId);
        return !shown.empty() && std::all_of(shown.begin(), shown.end(), [&](const auto& s) { return s && passes(*s); });
    }
    // Display refreshes of the stepped clock, each waiting for the refresh it started, until done()
    // holds; how many it took, none within a second.
    std::optional<int> refreshesUntil(const std::function<bool()>& done) {
        for (int frame = 1; frame <= 60; ++frame) {
            testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
            EXPECT_TRUE(testkit::drainUntil([&] { return thumbnails().activeThumbnailRefreshTask.isDone(); },
                                            std::chrono::seconds(30)));
            engine->renderer()->waitForLastCommandBuffer();
            testkit::drainAll();
            window->update();
            if (done()) return frame;
        }
        return std::nullopt;
    }
    // How many of the picture's pixels are red, as the square is.
    static int64_t redPixels(const ui::Image& image) {
        const std::shared_ptr<const image::Image>& p = image.pixels();
        if (!p) return 0;
        int64_t red = 0;
        for (size_t i = 0; i + 3 < p->pixels.size(); i += 4)
            red += std::to_integer<int>(p->pixels[i + 2]) > 200 && std::to_integer<int>(p->pixels[i]) < 60 &&
                   std::to_integer<int>(p->pixels[i + 1]) < 60;
        return red;
    }
};

TEST_F(TimelineThumbnailsTest, ADrawingStaysActiveThroughReloadsAndItsPictureAndEditsReachTheCell) {
    open();
    const auto layer = addTimelineLayer(clip(), "paint", {{1, 4}});
    const auto drawing = clip().drawings[GUID("paint.1")];
    const auto square = addSquare(clip(), *drawing, "square", Rect{10, 10, 40, 30});
    show();
    ThumbnailManager& m = thumbnails();
    const DrawingOrTimelineGroupThumbnailHandle key = keyOf(drawing->id());

    // A reload alone (no scroll after it) keeps the drawing active and no pass open.
    editor().editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor().editor()->refresh();
    EXPECT_EQ(m.drawingThumbnails.beginDefiningActiveThumbnailCalls, 0);
    EXPECT_EQ(m.audioThumbnails.beginDefiningActiveThumbnailCalls, 0);
    EXPECT_TRUE(m.drawingThumbnails.activeThumbnails.contains(key)) << "the reload's cells defined it";

    // The drawing spans four frames: a slot per frame, every one showing the one picture.
    const auto isRed = [](const ui::Image& shown) { return redPixels(shown) > 20; };
    ASSERT_TRUE(refreshesUntil([&] { return everySlotShows(drawing->id().text(), isRed); }))
        << "every slot of the cell shows the red square within a second";
    EXPECT_EQ(shownIn(drawing->id().text()).size(), 4u);
    picture("timeline-drawing-thumbnail-light", Theme::light);
    picture("timeline-drawing-thumbnail-dark", Theme::dark);

    // The square turns blue: the edit reaches the cell again.
    square->shapes.front().fill = Fill::color({0, 0, 1, 1});
    square->lastModifiedDate = Date::now();
    clip().markLayerAsUpdated(square->id());
    editor().onDidAddUndoableAction();
    editor().editor()->refresh();
    EXPECT_TRUE(m.drawingThumbnails.activeThumbnails.contains(key));
    ASSERT_TRUE(refreshesUntil([&] {
        return everySlotShows(drawing->id().text(), [](const ui::Image& shown) { return redPixels(shown) == 0; });
    })) << "the edit reaches every slot within a second";
    (void)layer;
}

// Zoomed out, a slot covers several frames and the last one reaches past the drawing's end: the
// cell shows its thumbnails up to its own end only, never over the frames after it.
TEST_F(TimelineThumbnailsTest, ThumbnailsOfAZoomedOutDrawingStopAtItsEnd) {
    open();
    addTimelineLayer(clip(), "paint", {{1, 12}});
    const auto drawing = clip().drawings[GUID("paint.1")];
    addSquare(clip(), *drawing, "square", Rect{0, 0, 128, 96});
    show();
    setTimelineState(std::nullopt, 20);
    const std::string id = drawing->id().text();
    const auto isRed = [](const ui::Image& shown) { return redPixels(shown) > 20; };
    ASSERT_TRUE(refreshesUntil([&] { return everySlotShows(id, isRed); }));
    ui::View* cell = find("timeline.cell." + id);
    ASSERT_TRUE(cell);
    const graphics::Rect inWindow = cell->convertToView(cell->bounds(), window.get());
    ASSERT_GT(inWindow.width(), 200) << "twelve frames of 20 points";
    const std::vector<std::byte> png = snapshot("timeline-zoomed-out-thumbnails", Theme::light);
    const auto shot = image::decodePNG(png);
    ASSERT_TRUE(shot.ok());
    const auto red = [&](long x, long y) {
        const std::byte* px = shot->pixels.data() + size_t(y * long(shot->width) + x) * 4;
        return std::to_integer<int>(px[2]) > 200 && std::to_integer<int>(px[0]) < 60 && std::to_integer<int>(px[1]) < 60;
    };
    const long y = long(inWindow.minY() + inWindow.height() / 2);
    bool shown = false;
    for (long x = long(inWindow.minX()); x < long(inWindow.maxX()); ++x) shown = shown || red(x, y);
    EXPECT_TRUE(shown) << "the cell shows the drawing";
    for (long x = long(inWindow.maxX()) + 3; x < long(inWindow.maxX()) + 100 && x < long(shot->width); ++x)
        ASSERT_FALSE(red(x, y)) << "a thumbnail past the cell's end at x " << x;
}

}  // namespace
}  // namespace pemlark
