// The brush library popover drawn in light and dark, its tiles showing their strokes: the
// built-in library, the vector badges, its three menus, a rename and a drag over the collections. Each picture is the window's part
// under the popover and what it opened, compared with its golden picture.
#include "tests/ui/BrushLibraryTestSupport.hpp"

#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/brushes/BrushLibraryActions.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace pemlark::brushlibraryscreentest {
namespace {

// Points of window around the views pictured.
constexpr double PICTURE_MARGIN = 12;

// Each picture goes through forEachTheme, which opens the popover afresh for light and for dark,
// lets the test arrange it, waits for the strokes and then compares the views asked for. The tests
// differ in what they arrange and in which views they picture.
class BrushLibraryPictures : public BrushLibraryScreenFixture {
protected:
    void expectPicture(const std::string& name, std::initializer_list<const ui::View*> views) {
        const std::vector<std::byte> png = test::windowPartPNG(*window, views, PICTURE_MARGIN);
        // With the variable set and not empty, the picture is also written to that directory
        // before the comparison, so it is there to look at when the comparison fails.
        if (const char* dir = std::getenv("PEMLARK_SCREENS_DIR"); dir && *dir)
            std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        testkit::expectGoldenPicture("brushes", name, png);
    }
    // The brushes' stroke pictures drawn in the background and shown: the stepped clock's
    // refreshes until no thumbnail work is left and every tile shows its stroke.
    void showThumbnails() {
        settle(4);
        EXPECT_TRUE(settleThumbnails()) << "the tiles' strokes are drawn";
        settle(4);
    }
    void forEachTheme(const std::string& name, const std::function<void()>& arrange,
                      const std::function<std::vector<const ui::View*>()>& views) {
        for (const Theme theme : {Theme::light, Theme::dark}) {
            SCOPED_TRACE(name);
            // The theme is set before the popover opens, and the handle from the round before is
            // dropped, so each picture shows a popover opened under its own theme.
            setTheme(theme);
            library.reset();
            openFromToolbar();
            arrange();
            showThumbnails();
            // The views are asked for after arrange, because a menu does not exist until then. The
            // name "library" becomes "library-light" and "library-dark".
            const std::vector<const ui::View*> shown = views();
            const std::string full = name + (theme == Theme::light ? "-light" : "-dark");
            // expectPicture takes an initializer list, whose length is fixed where it is written,
            // hence one branch for a single view and one for the popover with its menu.
            if (shown.size() == 1)
                expectPicture(full, {shown[0]});
            else
                expectPicture(full, {shown[0], shown[1]});
            // A drag test leaves its finger down and records where. That touch is cancelled under
            // the same id, 1, while rounds without a drag just close their menus.
            if (!mDragEnd.x && !mDragEnd.y) {
                dismissMenus();
            } else {
                ui::test::sendTouch(*window, 1, ui::TouchPhase::cancelled, mDragEnd, ui::mediaTime());
                settle(10);
            }
            dismissPopover(*library, false);
            settle(4);
        }
    }
    [[nodiscard]] const ui::View* libraryView() const { return library->view().get(); }
    graphics::Point mDragEnd;
    [[nodiscard]] const ui::View* menuView() const {
        const auto menu = presentedMenu();
        return menu ? menu->view().get() : nullptr;
    }
};

TEST_F(BrushLibraryPictures, BuiltInLibraryAndVectorBadges) {
    forEachTheme("library", [] {}, [&] { return std::vector{libraryView()}; });
    forEachTheme("vector-badges", [&] { tapCollection(VECTOR); }, [&] { return std::vector{libraryView()}; });
}

TEST_F(BrushLibraryPictures, TheThreeMenusAndARename) {
    forEachTheme(
        "add-menu",
        [&] {
            // The "+" item pressed: the toolbar presents its menu.
            library->toolbar()->groups()[0]->items[1]->pressed();
            settle(4);
        },
        [&] { return std::vector{libraryView(), menuView()}; });
    forEachTheme("collection-menu", [&] { tapCollection(state().selectedBrushCollection.id()); },
                 [&] { return std::vector{libraryView(), menuView()}; });
    forEachTheme("brush-menu", [&] { tapBrush(state().selectedBrush.id()); },
                 [&] { return std::vector{libraryView(), menuView()}; });
    forEachTheme("rename", [&] { brushes::createCollection(*library); }, [&] { return std::vector{libraryView()}; });
}

TEST_F(BrushLibraryPictures, ADragOverTheCollections) {
    forEachTheme(
        "drag",
        [&] {
            // The strokes are drawn before the finger goes down, so the tile that is picked up
            // already shows its picture.
            showThumbnails();
            const auto cell = brushPane().cell(state().selectedBrush.id());
            const auto target = collections().cell(SKETCHING);
            // This ASSERT leaves just the lambda, and forEachTheme still goes on to take its
            // picture.
            ASSERT_TRUE(cell && target);
            const graphics::Point from = cell->convertToView(graphics::Point{60, 40}, nullptr);
            const graphics::Point to = target->convertToView(graphics::Point{70, 20}, nullptr);
            ui::test::sendTouch(*window, 1, ui::TouchPhase::began, from, ui::mediaTime());
            // The finger rests on the tile before its first move. No ended touch follows, so the
            // picture is taken with the drag still held.
            settle(40);
            // The path is cut into eighths: from x 60 to x 220 the moves land on 80, 100 and so
            // on, and the eighth is exactly the target point.
            for (int i = 1; i <= 8; ++i) {
                const graphics::Point p{from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8};
                ui::test::sendTouch(*window, 1, ui::TouchPhase::moved, p, ui::mediaTime());
                settle(2);
            }
            settle(10);
            mDragEnd = to;
        },
        [&] { return std::vector{libraryView()}; });
}

}  // namespace
}  // namespace pemlark::brushlibraryscreentest
