// The flickmoth executable with --playground: the vector and effects playgrounds over the start
// screen under a virtual X server, drawn; an unknown name refused. Screenshots go to
// $PEMLARK_APP_SCREEN_DIR when set.
#include "tests/app/AppSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

// How many pixels of the screenshot the test takes (blue, green, red of 0 to 255), within the
// frame when one is given (the window sits at the screen's corner: its points are the screen's).
int64_t playgroundPixelsWhere(const std::filesystem::path& shot, const std::function<bool(int, int, int)>& test,
                              std::optional<WindowSession::Frame> within = std::nullopt) {
    std::ifstream in(shot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!picture.ok()) {
        ADD_FAILURE() << "no picture " << shot;
        return 0;
    }
    int64_t count = 0;
    const bool bgra = picture->pixelOrder == image::PixelOrder::bgra;
    const long width = long(picture->width), height = long(picture->height);
    const WindowSession::Frame f = within.value_or(WindowSession::Frame{0, 0, width, height});
    for (long y = std::max(0L, f[1]); y < std::min(height, f[1] + f[3]); ++y)
        for (long x = std::max(0L, f[0]); x < std::min(width, f[0] + f[2]); ++x) {
            const std::byte* px = picture->pixels.data() + size_t(y * width + x) * 4;
            count += test(std::to_integer<int>(px[bgra ? 0 : 2]), std::to_integer<int>(px[1]), std::to_integer<int>(px[bgra ? 2 : 0]));
        }
    return count;
}

TEST(AppPlayground, AnUnknownPlaygroundIsRefusedBeforeAnythingOpens) {
    AppProcess app({"--playground", "nowhere"}, {{"DISPLAY", nullptr}});
    EXPECT_EQ(app.wait(), 2);
    EXPECT_NE(app.standardError().find("--playground"), std::string::npos) << app.standardError();
}

TEST_F(AppProcessOnDisplay, TheVectorPlaygroundDrawsOverTheStartScreenAndPrintsItsFrames) {
    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({"--playground", "vector"}, environment());
    ASSERT_TRUE(app.waitForOutput("Stencil Rendering Setup took ")) << app.standardError();
    ASSERT_TRUE(app.waitForOutput("MB\n"));
    const auto canvas = session.waitForView("playground.vector.canvas");
    ASSERT_TRUE(canvas) << "the playground covers the window";
    EXPECT_GT((*canvas)[2], 400);
    EXPECT_TRUE(session.waitForView("playground.vector.fps"));
    // The scene's teal shapes on the screen, once its first frames have reached it (a slow build
    // draws them later than the views show).
    int64_t teal = 0;
    session.waitUntil([&] {
        screenshot("playground-vector");
        teal = playgroundPixelsWhere(screenDir() / "playground-vector.png",
                                     [](int b, int g, int r) { return b > r + 40 && g > r + 40; });
        return teal > 200;
    });
    EXPECT_GT(teal, 200) << "teal pixels of the scene";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

TEST_F(AppProcessOnDisplay, TheEffectsPlaygroundShowsTheBrightenedShapeAndItsTwoShadowsOnGrey) {
    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({"--playground", "effects"}, environment());
    const auto canvas = session.waitForView("playground.effects.canvas");
    ASSERT_TRUE(canvas) << app.standardError();
    EXPECT_GT((*canvas)[2], 400) << "the playground covers the window";
    ASSERT_TRUE(session.waitForSettledMap());
    const std::filesystem::path shot = screenDir() / "playground-effects.png";
    const int64_t area = (*canvas)[2] * (*canvas)[3];
    const auto share = [&](const std::function<bool(int, int, int)>& test) {
        return double(playgroundPixelsWhere(shot, test, *canvas)) / double(area);
    };
    // The picture fits the window: the grey canvas around it, the shape brightened to pale pink
    // (its own red 1, 0.2, 0.3 under brightness 0.7), the red shadow beside it, the black one
    // a thin rim along its lower edges; once its first frame has reached the screen (a slow build
    // draws it later than the views settle).
    double grey = 0, pink = 0, red = 0, black = 0;
    session.waitUntil([&] {
        screenshot("playground-effects");
        grey = share([](int b, int g, int r) { return std::abs(b - 230) < 8 && std::abs(g - 230) < 8 && std::abs(r - 230) < 8; });
        pink = share([](int b, int g, int r) { return b > 235 && g > 210 && g < 245 && r > 245; });
        red = share([](int b, int g, int r) { return r > 170 && g < 40 && b < 40; });
        black = share([](int b, int g, int r) { return r < 40 && g < 40 && b < 40; });
        return grey > 0.3 && pink > 0.15 && red > 0.03 && black > 0.001;
    });
    EXPECT_GT(grey, 0.3) << "grey";
    EXPECT_GT(pink, 0.15) << "pale pink";
    EXPECT_GT(red, 0.03) << "red shadow";
    EXPECT_GT(black, 0.001) << "black shadow";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

}  // namespace
}  // namespace pemlark::apptest
