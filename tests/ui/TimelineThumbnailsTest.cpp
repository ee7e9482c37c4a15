// The timeline's drawing cells and the thumbnail manager: a reload defines what the cells show
// inside a pass of its own, so the drawings stay active through reloads, their picture reaches
// the cell within a second of display refreshes (pictures in light and dark), and an edit reaches
// it again.
#include "tests/ui/TimelinePanelFixture.hpp"

#include "engine/render/Renderer.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/ImageView.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace pemlark {
namespace {

class TimelineThumbnailsTest : public test::TimelinePanelFixture {
protected:
    [[nodiscard]] ThumbnailManager& thumbnails() const { return *engine->thumbnailManager(); }
    [[nodiscard]] DrawingOrTimelineGroupThumbnailHandle keyOf(const GUID& drawing) const {
        return {project->id(), clip().id(), drawing, 0};
    }
    // The picture shown in the cell's first thumbnail slot; none while it shows none.
    std::shared_ptr<const ui::Image> shownIn(const std::string& cellId) {
        ui::View* cell = find("timeline.cell." + cellId);
        if (!cell) return nullptr;
        using Found = std::shared_ptr<const ui::Image>;
        const std::function<Found(ui::View&)> walk = [&](ui::View& v) -> Found {
            if (auto* image = dynamic_cast<ui::ImageView*>(&v); image && image->image()) return image->image();
            for (const auto& child : v.subviews())
                if (auto found = walk(*child)) return found;
            return nullptr;
        };
        return walk(*cell);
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

    ASSERT_TRUE(refreshesUntil([&] {
        const auto shown = shownIn(drawing->id().text());
        return shown && redPixels(*shown) > 20;
    })) << "the cell shows the red square within a second";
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
        const auto shown = shownIn(drawing->id().text());
        return shown && redPixels(*shown) == 0;
    })) << "the edit reaches the cell within a second";
    (void)layer;
}

}  // namespace
}  // namespace pemlark
