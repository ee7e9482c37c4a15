/*
 * Checks the group playground first as plain arithmetic, then by reading back the pixels of real
 * frames. The arithmetic tests need no window: they compare each group's square and opacity, and
 * its cut to the target, with fixed values. The screen tests show a playground, choose its render
 * mode, refresh once and copy the canvas texture, so that the frames of different modes can be
 * compared. Each playground is taken off the shared window before the next is shown.
 */
#include "engine/ui/debug/CompositeGroupPerformancePlayground.hpp"

#include "engine/gpu/RenderTarget.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/ui/PlaygroundTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using Playground = CompositeGroupPerformancePlayground;
using Mode = Playground::PlaygroundRenderMode;

TEST(CompositeGroupPerformancePlayground, GroupsMarchDownTheDiagonalAndAreCutToTheTarget) {
    struct Case {
        const char* label;
        int64_t i;
        float t;
        IntRect square;
        float opacity;
    };
    // At phase 0 group i is expected at i - 1 on both axes with opacity i / 2000, so group 2000
    // starts at 1999 and is opaque.
    const float quarter = std::asin(0.5f);  // |sin t| = 0.5: the start at 250
    const Case cases[] = {
        {"first at phase 0", 1, 0, IntRect(0, 0, 100, 100), 1 / 2000.0f},
        {"last at phase 0", 2000, 0, IntRect(1999, 1999, 100, 100), 1},
        {"swung", 1, quarter, IntRect(250, 250, 100, 100), 1 / 2000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto g = Playground::group(c.i, c.t);
        EXPECT_EQ(g.square, c.square);
        EXPECT_EQ(g.opacity, c.opacity);
    }
    // A square starting at 1999 lies wholly past the 1920 width and becomes the empty rectangle at
    // the origin. One from 1000 to 1100 loses the 20 rows below 1080.
    EXPECT_EQ(Playground::clippedToTarget(IntRect(1999, 1999, 100, 100), {1920, 1080}), IntRect(0, 0, 0, 0));
    EXPECT_EQ(Playground::clippedToTarget(IntRect(1000, 1000, 100, 100), {1920, 1080}), IntRect(1000, 1000, 100, 80));
}

class CompositeGroupScreen : public test::PlaygroundFixture {
protected:
    std::vector<test::Bgra> frame(Mode mode) {
        auto playground = show(std::make_shared<Playground>());
        // The mode has to be set before the refresh that draws the frame. Detaching the controller
        // and draining the queue afterwards lets the next call start without this playground's
        // pending work.
        playground->renderMode = mode;
        refresh();
        auto pixels = test::bgraPixels(*playground->canvas()->renderTarget().texture);
        window->setRootViewController(nullptr);
        dispatch::drainMainQueue();
        return pixels;
    }
};

TEST_F(CompositeGroupScreen, SwitchingTargetsAndOnePassWithTwoAttachmentsComposeTheSameFrame) {
    auto playground = show(std::make_shared<Playground>());
    EXPECT_EQ(playground->renderMode.load(), Mode::multipleRenderTargets);
    refresh();
    EXPECT_EQ(playground->fpsLabel()->text(), "0");  // nothing measured before the second frame
    EXPECT_NEAR(playground->t(), 0.01f, 1e-6f);
    window->setRootViewController(nullptr);
    playground.reset();

    const auto switching = frame(Mode::renderTargetSwitching);
    const auto mrt = frame(Mode::multipleRenderTargets);
    ASSERT_EQ(switching.size(), mrt.size());
    // Counts channels more than one level apart, which allows for rounding differences between the
    // two ways of blending.
    int64_t differing = 0;
    for (size_t i = 0; i < mrt.size(); ++i)
        for (size_t c = 0; c < 4; ++c) differing += std::abs(int(switching[i][c]) - int(mrt[i][c])) > 1;
    EXPECT_EQ(differing, 0);
    // A hundred groups over (200, 200) turn it red-orange; the canvas's clear colour away from them.
    const auto at = [&](int x, int y) { return mrt[size_t(y) * 480 + size_t(x)]; };
    // Pixels are in blue, green, red, alpha order, so index 2 is red and index 0 is blue.
    EXPECT_GT(at(200, 200)[2], at(200, 200)[1]);
    EXPECT_GT(at(200, 200)[1], at(200, 200)[0]);
    EXPECT_GT(at(200, 200)[2], 60);
    EXPECT_EQ(at(470, 10), (test::Bgra{20, 20, 20, 255}));
}

TEST_F(CompositeGroupScreen, TheComputeStrategyReachesTheScreenThroughItsBlit) {
    const auto pixels = frame(Mode::compute);
    // The composite reaches only the top left: where its grids reach, the groups show.
    EXPECT_GT(pixels[20 * 480 + 20][3], 0);
    EXPECT_GT(pixels[20 * 480 + 20][2], pixels[20 * 480 + 20][0]);
}

}  // namespace
}  // namespace pemlark
