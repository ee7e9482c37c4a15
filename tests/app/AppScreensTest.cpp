// The start screen drawn headless to PNG, light and dark, 1280 and 600 points wide: the demo
// alone, 200 projects, a damaged project, and the damaged project's menu. The files go to
// $PEMLARK_APP_SCREEN_DIR when set (to be looked at), else to a temporary folder.
#include "tests/app/AppTestSupport.hpp"

#include "engine/ui/projects/ProjectListView.hpp"
#include "platform/ui/Button.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace pemlark::apptest {
namespace {

double luminanceAt(const image::Image& shot, int64_t x, int64_t y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
    return (0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]) / 255;
}

class AppScreensTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
        dir = keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot() / "screens";
        std::filesystem::create_directories(dir);
    }
    // Draws the window in both styles at both widths; checks each file and the ground's style.
    void shoot(const std::string& name, const std::function<void()>& prepare = {}) {
        for (const double width : {1280.0, 600.0})
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(name + (dark ? " dark " : " light ") + std::to_string(int(width)));
                if (scene) scene->disconnect();
                testkit::drainAll();
                connect({}, {width, 800}, dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
                if (prepare) prepare();
                settle();
                const auto png = window->snapshotPNG();
                ASSERT_TRUE(png.ok());
                const auto file = dir / (name + "-" + (dark ? "dark" : "light") + "-" + std::to_string(int(width)) + ".png");
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
                std::string out;
                EXPECT_EQ(test::runShell("pngcheck -q " + test::shellQuoted(file.string()), &out), 0) << out;
                const image::Image shot = window->snapshot();
                EXPECT_EQ(shot.width, int64_t(width));
                const double ground = luminanceAt(shot, shot.width - 4, shot.height - 4);
                if (dark)
                    EXPECT_LT(ground, 0.3);
                else
                    EXPECT_GT(ground, 0.7);
                // The start screen's title and the menu bar's first title stand out from the ground.
                ui::View* title = ui::test::findViewByAccessibilityIdentifier(*window, "projects/title");
                ui::View* bar = ui::test::findViewByAccessibilityIdentifier(*window, "ui/menubar");
                ASSERT_TRUE(title && bar && !bar->subviews().empty());
                for (ui::View* text : {title, bar->subviews().front().get()}) {
                    const graphics::Rect r = text->convertToView(text->bounds(), window.get());
                    const double behind = luminanceAt(shot, int64_t(r.minX()), int64_t(r.minY()));
                    double farthest = 0;
                    for (int64_t y = int64_t(r.minY()); y < int64_t(r.maxY()) && y < shot.height; ++y)
                        for (int64_t x = int64_t(r.minX()); x < int64_t(r.maxX()) && x < shot.width; ++x)
                            farthest = std::max(farthest, std::abs(luminanceAt(shot, x, y) - behind));
                    EXPECT_GT(farthest, 0.5) << text->accessibilityIdentifier() << " is drawn in its ground's tone";
                }
            }
    }
    std::filesystem::path dir;
};

TEST_F(AppScreensTest, TheDemoAlone) {
    launch();
    shoot("start-demo", [&] {
        const auto list = startScreen()->projectList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->tiles().size(), 1u);
    });
}

TEST_F(AppScreensTest, TwoHundredProjectsFillRowsThatFitTheWidth) {
    launch();
    shoot("start-200", [&] {
        // Listed after the start screen scanned the disk.
        for (int i = 0; i < 199; ++i)
            librarytest::listInMemoryProject(library(), "Project " + std::to_string(i + 1), Date(double(i)));
        startScreen()->reloadList();
        settle();
        const auto list = startScreen()->projectList();
        ASSERT_EQ(list->tiles().size(), 200u);
        const double width = list->bounds().size.width;
        for (size_t i = 0; i < list->tiles().size(); ++i) {
            const graphics::Rect f = list->tiles()[i]->frame();
            EXPECT_LE(f.origin.x + f.size.width, width) << i;
            if (i > 0) {
                const graphics::Rect p = list->tiles()[i - 1]->frame();
                EXPECT_TRUE(p.origin.y != f.origin.y || p.origin.x + p.size.width <= f.origin.x) << "no overlap " << i;
            }
        }
    });
}

TEST_F(AppScreensTest, ADamagedProjectAndItsMenu) {
    launch();
    const GUID damaged;
    std::filesystem::create_directories(ProjectManager::projectFolderPath(damaged));
    std::ofstream(ProjectManager::projectFolderPath(damaged) / "data") << "not a database";
    shoot("start-damaged", [&] {
        EXPECT_EQ(startScreen()->projectList()->tiles().size(), 2u);
    });
    Alert::alertsEnabled = true;
    shoot("corruption-menu", [&] {
        startScreen()->didSelect(damaged);
        settle();
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(startScreen()->presentedViewController()));
    });
    Alert::alertsEnabled = false;
}

}  // namespace
}  // namespace pemlark::apptest
