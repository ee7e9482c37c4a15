// The start screen drawn headless to PNG, light and dark, 1280 and 600 points wide: the demo
// alone, 200 projects, a search, a damaged project, and the damaged project's menu. The files go to
// $PEMLARK_APP_SCREEN_DIR when set (to be looked at), else to a temporary folder.
#include "tests/app/AppTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"

#include "engine/storage/ProjectPaths.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace pemlark::apptest {
namespace {

// Reads one pixel as four bytes with blue first and red third, as the weights show, and gives 0
// for black to 1 for white: a pure green pixel gives 0.7152. Rows are taken as packed, width * 4
// bytes each. Nothing checks x and y, so callers keep them inside the picture.
double luminanceAt(const image::Image& shot, int64_t x, int64_t y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
    return (0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]) / 255;
}

class AppScreensTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
        // A variable that is set but empty counts as unset.
        dir = keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot() / "screens";
        std::filesystem::create_directories(dir);
    }
    // Draws the window in both styles at both widths; checks each file and the ground's style.
    void shoot(const std::string& name, const std::function<void()>& prepare = {}) {
        // Four passes, each with a new connection, so prepare runs four times and has to give the
        // same result each time. launch() comes before shoot, which reads the engine through app.
        for (const double width : {1280.0, 600.0})
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(name + (dark ? " dark " : " light ") + std::to_string(int(width)));
                if (scene) scene->disconnect();
                testkit::drainAll();
                // The start screen loads the theme of the preferences and gives the window its style:
                // the theme is stored, as the disconnect above stored the one before.
                Preferences::Appearance appearance = app->engine->preferences()->appearance();
                appearance.theme = dark ? Theme::dark : Theme::light;
                app->engine->preferences()->setAppearance(appearance);
                ASSERT_TRUE(Preferences::save(*app->engine->preferences()));
                connect({}, {width, 800});
                // Runs on the connected screen; the settle after it lets its changes reach the
                // picture.
                if (prepare) prepare();
                settle();
                const auto png = window->snapshotPNG();
                ASSERT_TRUE(png.ok());
                const auto file = dir / (name + "-" + (dark ? "dark" : "light") + "-" + std::to_string(int(width)) + ".png");
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
                std::string out;
                EXPECT_EQ(test::runShell("pngcheck -q " + test::shellQuoted(file.string()), &out), 0) << out;
                // The pixels measured below come from this second snapshot, not from the file just
                // written.
                const image::Image shot = window->snapshot();
                // One pixel per point: the view frames below are used as pixel positions without
                // scaling.
                EXPECT_EQ(shot.width, int64_t(width));
                // Four pixels in from the bottom right corner, column 1276 at width 1280, where
                // the ground is expected to show. A middle tone between 0.3 and 0.6 fails in both
                // styles.
                const double ground = luminanceAt(shot, shot.width - 4, shot.height - 4);
                if (dark)
                    EXPECT_LT(ground, 0.3);
                else
                    EXPECT_GT(ground, 0.6);
                // The start screen's title and the menu bar's first title stand out from the ground.
                ui::View* title = ui::test::findViewByAccessibilityIdentifier(*window, "library/title");
                ui::View* bar = ui::test::findViewByAccessibilityIdentifier(*window, "ui/menubar");
                ASSERT_TRUE(title && bar && !bar->subviews().empty());
                for (ui::View* text : {title, bar->subviews().front().get()}) {
                    const graphics::Rect r = text->convertToView(text->bounds(), window.get());
                    // The top left corner of the text's frame stands for its ground, so the glyphs
                    // must not reach that pixel.
                    const double behind = luminanceAt(shot, int64_t(r.minX()), int64_t(r.minY()));
                    double farthest = 0;
                    for (int64_t y = int64_t(r.minY()); y < int64_t(r.maxY()) && y < shot.height; ++y)
                        for (int64_t x = int64_t(r.minX()); x < int64_t(r.maxX()) && x < shot.width; ++x)
                            farthest = std::max(farthest, std::abs(luminanceAt(shot, x, y) - behind));
                    // The difference is absolute, so one limit serves light text on dark and dark
                    // on light: over a ground of 0.1 some pixel has to exceed 0.6.
                    EXPECT_GT(farthest, 0.5) << text->accessibilityIdentifier() << " is drawn in its ground's tone";
                }
            }
        setCurrentTheme(Theme::dark);
    }
    std::filesystem::path dir;
};

TEST_F(AppScreensTest, TheDemoAlone) {
    launch();
    shoot("start-demo", [&] { EXPECT_EQ(listedIds().size(), 1u); });
}

// Every laid-out cell inside the grid's width and apart from every other.
void expectCellsFitAndNeverOverlap(const CollectionViewPro& grid, size_t count) {
    const LayoutState& state = grid.layoutState();
    ASSERT_EQ(state.attributes.size(), count);
    std::vector<graphics::Rect> frames;
    for (const auto& [id, item] : state.attributes) frames.push_back(item.frame);
    const double width = grid.bounds().size.width;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Only the sides are bounded; rows may run on below the visible height.
        EXPECT_GE(frames[i].minX(), 0);
        EXPECT_LE(frames[i].maxX(), width);
        // Starting at i + 1 compares each pair once, 19,900 pairs for 200 cells.
        for (size_t j = i + 1; j < frames.size(); ++j) {
            const graphics::Rect& a = frames[i];
            const graphics::Rect& b = frames[j];
            // Two cells are apart when one ends before the other begins on either axis. Touching
            // edges pass: 0 to 100 beside 100 to 200.
            EXPECT_TRUE(a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() || b.maxY() <= a.minY())
                << "cells " << i << " and " << j << " overlap";
        }
    }
}

TEST_F(AppScreensTest, TwoHundredProjectsFillRowsThatFitTheWidth) {
    launch();
    shoot("start-200", [&] {
        // Listed after the start screen scanned the disk.
        for (int i = 0; i < 199; ++i)
            librarytest::listInMemoryProject(library(), "Project " + std::to_string(i + 1), Date(double(i)));
        startScreen()->reloadLibrary();
        settle();
        // The 199 listed here and the demo. A failed ASSERT leaves only this lambda: the overlap
        // check is skipped, but shoot still takes its picture.
        ASSERT_EQ(listedIds().size(), 200u);
        expectCellsFitAndNeverOverlap(*startLibrary()->collectionView(), 200);
    });
}

TEST_F(AppScreensTest, ASearchNarrowsTheList) {
    launch();
    shoot("start-search", [&] {
        // Multiples of 3 from 0 to 27 are named "Run", which makes 10; the other 20 are "Walk".
        for (int i = 0; i < 30; ++i)
            librarytest::listInMemoryProject(library(), (i % 3 ? "Walk " : "Run ") + std::to_string(i), Date(double(i)));
        const auto shown = startLibrary();
        shown->header().searchBar()->setText("run");
        // The search's text callback is called directly, with the same text the bar was given, as
        // typing would do.
        shown->header().search()->searchBarTextDidChange(*shown->header().searchBar(), "run");
        settle();
        EXPECT_EQ(listedIds().size(), 10u) << "case folded";
    });
}

TEST_F(AppScreensTest, ADamagedProjectAndItsMenu) {
    launch();
    const GUID damaged;
    std::filesystem::create_directories(ProjectPaths::projectFolderPath(damaged));
    // Plain text stands where the project's data is read. It stays on disk, so each pass finds the
    // damaged project again.
    std::ofstream(ProjectPaths::projectFolderPath(damaged) / "data") << "not a database";
    shoot("start-damaged", [&] {
        EXPECT_EQ(listedIds().size(), 2u);
        EXPECT_EQ(listedIds().back(), damaged) << "damaged projects last";
    });
    // A static flag, on only while the menu is drawn. A fatal assertion inside shoot returns to
    // this test, so the line that turns it off is still reached.
    Alert::alertsEnabled = true;
    shoot("corruption-menu", [&] {
        // Selects by id, without a click; the alert controller has to be presented once the screen
        // has settled.
        startScreen()->didSelect(damaged);
        settle();
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(startScreen()->presentedViewController()));
    });
    Alert::alertsEnabled = false;
}

}  // namespace
}  // namespace pemlark::apptest
