// The Stroke effect added from the properties panel to a block painted at part strength, in the
// window of the flickmoth executable, and the picture exported before and after: the block keeps
// its colour inside its edge and the outline lies beyond it.
#include "engine/model/layers/effects/StrokeEffect.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

class AppStrokeEffectSession : public AppStrokeSession {
protected:
    // Sets the brush's strength slider to the fraction of its track by a press there.
    bool setStrength(double fraction) {
        const auto slider = session.waitForView("brush.strength");
        if (!slider || !session.waitForSettledMap()) return false;
        const graphics::Point at{double((*slider)[0]) + fraction * double((*slider)[2]),
                                 double((*slider)[1]) + double((*slider)[3]) / 2};
        return session.run(WindowSession::pressAt(at) + WindowSession::stepMoves(at, {at.x + 1, at.y}, 3, 0.05) +
                           " mouseup 1") &&
               session.waitForSettledMap();
    }
    // One stroke over the paper's box between the fractions: rows back and forth, close enough
    // to overlap.
    bool paintBlock(const Frame& paper, double x0, double y0, double x1, double y1) {
        const graphics::Point start = on(paper, x0, y0);
        std::string moves = WindowSession::pressAt(start);
        graphics::Point at = start;
        bool right = true;
        for (double y = y0; y <= y1; y += 0.02) {
            const graphics::Point across = on(paper, right ? x1 : x0, y);
            moves += WindowSession::stepMoves(at, across, 10, 0.01);
            const graphics::Point down = on(paper, right ? x1 : x0, std::min(y + 0.02, y1));
            moves += WindowSession::stepMoves(across, down, 2, 0.01);
            at = down;
            right = !right;
        }
        return session.run(moves + " mouseup 1") && session.waitForView("editor/delete").has_value();
    }
};

// A block painted at about three quarters of the brush's strength, exported; Properties > Effects >
// + > Stroke (outside, 5 px, black); exported again: inside its edge the block keeps its colour
// where the outline laid its black under the whole block, beyond the edge the band is black, and
// the saved layer holds the effect.
TEST_F(AppStrokeEffectSession, AnOutsideStrokeOnABlockOfPartStrengthKeepsTheBlocksColourInside) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    const GUID project = makeProject("Outlined", {320, 240});
    engine.reset();
    const std::unique_ptr<AppProcess> app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    ASSERT_TRUE(setStrength(0.7)) << "the brush's strength";
    screenshot("stroke-effect-1-strength");
    ASSERT_TRUE(paintBlock(*paper, 0.3, 0.3, 0.7, 0.7)) << "the block";
    screenshot("stroke-effect-2-block");
    const std::filesystem::path chosen = test::engineTestRoot() / "chosen";
    exportPicture(*app, chosen / "Block.png");

    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForView("inspector.effects.add")) << "the properties of the block's layer";
    ASSERT_TRUE(pickEffect("layer.stroke"));
    ASSERT_TRUE(session.waitForView("inspector.stroke.width_")) << "the stroke's controls";
    screenshot("stroke-effect-3-stroked");
    exportPicture(*app, chosen / "Stroked.png");
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();

    const auto block = readPicture(chosen / "Block.png"), stroked = readPicture(chosen / "Stroked.png");
    ASSERT_TRUE(block && stroked) << "both pictures decode";
    ASSERT_EQ(block->width, 320u);
    ASSERT_EQ(block->height, 240u);
    ASSERT_EQ(stroked->width, block->width);
    ASSERT_EQ(stroked->height, block->height);

    // The block's darkness over white: the paint is black at the brush's strength. Inside the
    // block (past the edge, where the content is at least half strength all around) the stroked
    // picture is the same; just beyond the content the band is black.
    const long w = long(block->width), h = long(block->height);
    std::vector<int> dark(size_t(w * h));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) dark[size_t(y * w + x)] = darknessOverWhite(pictureAt(*block, size_t(x), size_t(y)));
    const auto darkAt = [&](long x, long y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : dark[size_t(y * w + x)]; };
    const int middle = darkAt(w / 2, h / 2);
    EXPECT_GT(middle, 150) << "the block is painted at more than half strength";
    EXPECT_LT(middle, 235) << "and is not opaque";
    long inside = 0, changedInside = 0, beyond = 0, bandMissing = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            bool allHalf = true, near = false;
            for (long dy = -3; dy <= 3; ++dy)
                for (long dx = -3; dx <= 3; ++dx) {
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) allHalf = allHalf && darkAt(x + dx, y + dy) >= 140;
                    near = near || darkAt(x + dx, y + dy) >= 128;
                }
            const PictureRgba before = pictureAt(*block, size_t(x), size_t(y)), after = pictureAt(*stroked, size_t(x), size_t(y));
            if (allHalf) {
                ++inside;
                changedInside += std::abs(before.r - after.r) > 3 || std::abs(before.g - after.g) > 3 ||
                                 std::abs(before.b - after.b) > 3 || std::abs(before.a - after.a) > 3;
            } else if (near && darkAt(x, y) == 0) {
                ++beyond;
                bandMissing += darknessOverWhite(after) < 200;
            }
        }
    EXPECT_GT(inside, 2000) << "the block's inside";
    EXPECT_EQ(changedInside, 0) << "pixels inside the block that the outline changed; the middle was "
                                << darkAt(w / 2, h / 2) << " dark and is "
                                << darknessOverWhite(pictureAt(*stroked, size_t(w / 2), size_t(h / 2)));
    EXPECT_GT(beyond, 200) << "the pixels just beyond the block";
    EXPECT_EQ(bandMissing, 0) << "of the pixels just beyond the block, those the band leaves light";

    // The saved layer holds the effect as the panel added it: outside, 5 wide.
    std::shared_ptr<StrokeEffect> effect;
    for (const auto& layer : storedLayers(project))
        if (const auto found = std::dynamic_pointer_cast<StrokeEffect>(layer)) effect = found;
    ASSERT_TRUE(effect) << "the stroke effect is saved";
    EXPECT_EQ(effect->alignment, StrokeAlignment::outside);
    EXPECT_EQ(effect->width, 5.0f);
}

}  // namespace
}  // namespace pemlark::apptest
