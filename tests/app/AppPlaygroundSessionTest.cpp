// The flickmoth executable with --playground: the vector playground over the start screen under
// a virtual X server, its frames printed and drawn; an unknown name refused. Screenshots go to
// $PEMLARK_APP_SCREEN_DIR when set.
#include "tests/app/AppSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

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
    screenshot("playground-vector");
    // The scene's teal shapes on the screen.
    const std::filesystem::path shot = screenDir() / "playground-vector.png";
    std::ifstream in(shot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    ASSERT_TRUE(picture.ok());
    int64_t teal = 0;
    for (size_t i = 0; i + 3 < picture->pixels.size(); i += 4) {
        const bool bgra = picture->pixelOrder == image::PixelOrder::bgra;
        const int b = std::to_integer<int>(picture->pixels[i + (bgra ? 0 : 2)]);
        const int g = std::to_integer<int>(picture->pixels[i + 1]);
        const int r = std::to_integer<int>(picture->pixels[i + (bgra ? 2 : 0)]);
        teal += b > r + 40 && g > r + 40;
    }
    EXPECT_GT(teal, 200) << "teal pixels of the scene";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

}  // namespace
}  // namespace pemlark::apptest
