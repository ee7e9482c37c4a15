// The widget gallery drawn headless in light and dark at scales 1 and 2: PNGs that pngcheck finds
// clean, grounds and fills equal to the theme's colours, light and dark different pictures
// (ImageMagick's compare). Kept in $PEMLARK_GALLERY_DIR when it is set, for looking at them.
#include "ToolkitGallery.hpp"
#include "ToolkitTestSupport.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace pemlark {
namespace {

using test::pictureColourAt;

// The tolerance is one and a half steps of an 8-bit channel: rounding by one step passes, a
// difference of two does not.
void expectColor(const graphics::Color& seen, const graphics::Color& wanted, const char* what) {
    test::expectColourNear(seen, wanted, 1.5 / 255, what);
}

TEST(ToolkitGallery, EveryWidgetInEveryStateInLightAndDark) {
    dispatch::drainMainQueue();
    test::useProgramLook();
    pemlark::testing::TempDirectory temp;
    const char* keep = std::getenv("PEMLARK_GALLERY_DIR");
    // A variable that is set but empty counts as not set, and the pictures go to the temporary
    // directory.
    const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : temp.path();
    std::filesystem::create_directories(dir);
    // Without pngcheck or compare only the checks that need them are left out; the colours are
    // still tested.
    const bool checker = pemlark::test::runShell("command -v pngcheck") == 0;
    const bool compare = pemlark::test::runShell("command -v compare") == 0;
    for (const int scale : {1, 2}) {
        // Indexed by the dark flag, light at 0 and dark at 1, so that both pictures of one scale
        // can be compared once the inner loop is done.
        std::filesystem::path files[2];
        for (const Theme t : THEME_ALL_CASES) {
            const bool dark = t == Theme::dark;
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " @" + std::to_string(scale));
            setCurrentTheme(t);
            gallery::Gallery g = gallery::makeGallery(scale);
            gallery::setTheme(g, t);
            auto png = g.window->snapshotPNG();
            ASSERT_TRUE(png.ok());
            files[dark] = dir / ("gallery-" + std::string(dark ? "dark" : "light") + "@" + std::to_string(scale) + "x.png");
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete before pngcheck opens it.
            std::ofstream(files[dark], std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
            if (checker) {
                std::string out;
                EXPECT_EQ(pemlark::test::runShell("pngcheck -q " + pemlark::test::shellQuoted(files[dark].string()), &out), 0)
                    << out;
            }
            const image::Image shot = g.window->snapshot();
            const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(t)};
            // Takes points and reads pixels: at scale 2 the point (5, 5) is pixel (10, 10), so the
            // same positions serve both scales.
            const auto at = [&](double x, double y) { return pictureColourAt(shot, int64_t(x * scale), int64_t(y * scale)); };
            const auto& c = theme::colors();
            expectColor(at(5, 5), c.background_1.resolved(traits), "the ground");
            const graphics::Rect rest = gallery::cell(0, 0, {160, 44});
            expectColor(at(rest.origin.x + 20, rest.origin.y + 5), c.accent_3.resolved(traits), "a button at rest");
            const graphics::Rect pressed = gallery::cell(1, 0, {160, 44});
            expectColor(at(pressed.origin.x + 20, pressed.origin.y + 5), c.accent_2.resolved(traits), "a pressed button");
            const graphics::Rect selectedRow = gallery::cell(2, 4, {200, 44});
            expectColor(at(selectedRow.maxX() - 10, selectedRow.origin.y + 5), c.accent_3.resolved(traits),
                        "a selected row");
            // A translucent (disabled) swatch is composed at every scale: its colour over the ground.
            const graphics::Rect faded = gallery::cell(3, 3, {40, 40});
            const auto ground = c.background_1.resolved(traits);
            const graphics::Color seen = at(faded.origin.x + 20, faded.origin.y + 20);
            // Plain blending at an opacity of 0.4: the red channel is 0.4 × 0.9 = 0.36 plus 0.6 of
            // the ground's red. The ground differs between the themes, so the expected colour is
            // worked out for each.
            expectColor(seen, {0.4 * 0.9 + 0.6 * ground.red, 0.4 * 0.35 + 0.6 * ground.green, 0.4 * 0.2 + 0.6 * ground.blue, 1},
                        "a disabled swatch");
            // The popover's fill, inside its outline.
            const graphics::Rect panel = g.popover->frame();
            expectColor(at(panel.maxX() - 20, panel.maxY() - 6), c.panelBackground.resolved(traits), "the popover");
        }
        if (compare) {
            std::string out;
            // compare writes its count of differing pixels to the error stream, hence the
            // redirection, and null: discards the difference picture. Its exit status is not used
            // because it is also nonzero when pictures merely differ. Output that does not start
            // with a number reads as 0 and fails the check.
            pemlark::test::runShell("compare -metric AE " + pemlark::test::shellQuoted(files[0].string()) + " " +
                                        pemlark::test::shellQuoted(files[1].string()) + " null: 2>&1",
                                    &out);
            EXPECT_GT(std::atof(out.c_str()), 1000) << "light and dark differ: " << out;
        }
    }
    // The theme is shared by the whole process and tests that run later would see whatever the
    // loop left, so it is set explicitly at the end.
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
