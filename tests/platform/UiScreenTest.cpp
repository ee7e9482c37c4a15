// The typical screen drawn headless in light and dark at scales 1 and 2: PNGs that pngcheck
// finds clean, of the scale's size, light or dark as asked, the same picture at both scales. The
// pictures are kept in $PEMLARK_UI_SCREEN_DIR when it is set (for looking at them).
#include "tests/platform/UiTestScreen.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace pemlark::ui {
namespace {

double luminanceAt(const image::Image& shot, int64_t x, int64_t y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
    return (0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]) / 255;
}

TEST(UiScreen, TheTestScreenInLightAndDarkAtScalesOneAndTwo) {
    dispatch::drainMainQueue();
    pemlark::testing::TempDirectory temp;
    const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
    const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : temp.path();
    std::filesystem::create_directories(dir);
    const bool checker = pemlark::test::runShell("command -v pngcheck") == 0;
    const graphics::Size size{1000, 600};
    image::Image shots[2][2];
    for (const bool dark : {false, true})
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " @" + std::to_string(scale));
            test::TestScreen screen = test::makeTestScreen(size, scale);
            screen.window->setOverrideUserInterfaceStyle(dark ? UserInterfaceStyle::dark : UserInterfaceStyle::light);
            screen.window->update();
            auto png = screen.window->snapshotPNG();
            ASSERT_TRUE(png.ok());
            const auto file = dir / ("screen-" + std::string(dark ? "dark" : "light") + "@" + std::to_string(scale) + "x.png");
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
            if (checker) {
                std::string out;
                EXPECT_EQ(pemlark::test::runShell("pngcheck -q " + pemlark::test::shellQuoted(file.string()), &out), 0) << out;
            }
            const image::Image shot = screen.window->snapshot();
            EXPECT_EQ(shot.width, 1000 * scale);
            EXPECT_EQ(shot.height, 600 * scale);
            // The toolbar's and the list's grounds follow the style; the canvas's paper does not.
            const double ground = luminanceAt(shot, 990 * scale, 10 * scale);
            const double list = luminanceAt(shot, 280 * scale, 590 * scale);
            if (dark) {
                EXPECT_LT(ground, 0.3);
                EXPECT_LT(list, 0.3);
            } else {
                EXPECT_GT(ground, 0.7);
                EXPECT_GT(list, 0.7);
            }
            EXPECT_GT(luminanceAt(shot, 600 * scale, 400 * scale), 0.9);
            shots[dark][scale - 1] = shot;
        }
    // Scale 2 is the same picture as scale 1, finer: flat areas agree pixel for pixel.
    for (const bool dark : {false, true})
        for (const auto& [x, y] : {std::pair{990, 10}, {280, 590}, {600, 400}, {320, 300}, {850, 300}})
            EXPECT_NEAR(luminanceAt(shots[dark][0], x, y), luminanceAt(shots[dark][1], 2 * x, 2 * y), 0.02) << x << "," << y;
}

}  // namespace
}  // namespace pemlark::ui
