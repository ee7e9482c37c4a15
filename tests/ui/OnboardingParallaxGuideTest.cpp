/*
 * Checks the parallax onboarding page from three sides: the landscape it builds, the arithmetic of
 * its animation program, and what its views show at chosen times. The fixture opens a window,
 * presents the guide and keeps the guide and its parallax view for the tests. Tests that follow
 * the animation restart it, advance the clock and then call the loop's display callback by hand,
 * in that order, before they read frames and hidden flags. The landscape and the program's static
 * functions are checked without presenting a guide, and the pictures set a phase directly instead
 * of using the clock.
 */
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "engine/ui/onboarding/ParallaxOnboarding.hpp"

#include "engine/toolkit/controls/Button.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace pemlark {
namespace {

using ParallaxView = ParallaxOnboardingView;

// Both pointers stay null until a test calls present(), so a test that reads guide or parallax has
// to call it first. The landscape test does without it and builds its own views.
class OnboardingParallaxGuideTest : public helptest::HelpFixture {
protected:
    // Has to return void, because ASSERT_TRUE leaves the function with a plain return. Calling it
    // again, as the picture test does for each theme, replaces guide and parallax with those of a
    // new presentation.
    void present() {
        test::useProgramLook();
        ui::ViewController& from = open({700, 560});
        window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
        guide = OnboardingViewController::make<ParallaxOnboardingScreen>();
        presentQuickGuide(from, guide);
        // Lets the presentation run before the view is looked up and measured.
        settle(30);
        parallax = std::dynamic_pointer_cast<ParallaxView>(guide->onboardingView);
        ASSERT_TRUE(parallax);
    }
    // Counts hidden flags only: a layer that has been shifted sideways still counts as visible.
    [[nodiscard]] int visibleLayers() const {
        int n = 0;
        for (const auto& layer : parallax->depthLayers) n += layer->isHidden() ? 0 : 1;
        return n;
    }
    // Builds the expected label from the same localized pattern and a percentage format without
    // decimals, so the test depends neither on the language nor on how 87.5 % is rounded.
    [[nodiscard]] static std::string depthText(float depth) {
        return formatted(localized("onboarding.parallax.depth"), PercentageFloatFormat(0).format(depth));
    }

    std::shared_ptr<OnboardingViewController> guide;
    std::shared_ptr<ParallaxView> parallax;
};

// What a landscape is made of: per layer its frame and each tree's frame, image and mirroring.
struct ParallaxTreeRecord {
    graphics::Rect frame;
    // Compared by address, so two landscapes are equal only when their trees share the same image
    // objects. The pointer does not own the image; the view has to outlive the record.
    const ui::Image* image;
    bool mirrored;
    bool operator==(const ParallaxTreeRecord&) const = default;
};

// Keeps the order of depthLayers and, within a layer, that of its subviews, so equality also
// covers the stacking of the trees. Subviews that are not image views are left out.
std::vector<std::vector<ParallaxTreeRecord>> parallaxLandscape(const ParallaxView& view) {
    std::vector<std::vector<ParallaxTreeRecord>> out;
    for (const auto& layer : view.depthLayers) {
        std::vector<ParallaxTreeRecord> trees;
        for (const auto& sub : layer->subviews()) {
            const auto tree = std::dynamic_pointer_cast<ui::ImageView>(sub);
            if (!tree) continue;
            // A negative horizontal scale in the transform is what counts as mirrored.
            trees.push_back({tree->frame(), tree->image().get(), tree->transform().a < 0});
        }
        out.push_back(trees);
    }
    return out;
}

TEST_F(OnboardingParallaxGuideTest, TheSeededLandscapeIsTheSameEveryTimeAndKeepsItsRanges) {
    test::useProgramLook();
    const auto first = ParallaxView::make();
    const auto second = ParallaxView::make();
    const auto a = parallaxLandscape(*first);
    // Stops here on a wrong count, since the loop below uses the same index for the records and
    // for depthLayers.
    ASSERT_EQ(a.size(), 8U);
    EXPECT_EQ(a, parallaxLandscape(*second)) << "seeded: the same trees, places, images and mirroring";

    const HSVColor sky = RGBColor(0.98f, 0.73f, 0.59f).toHSV();
    bool anyMirrored = false, anyUpright = false;
    for (size_t q = 0; q < a.size(); ++q) {
        SCOPED_TRACE(q);
        const auto& layer = first->depthLayers[q];
        EXPECT_EQ(layer->accessibilityIdentifier(), "onboarding.parallax.layer." + std::to_string(q)) << "index = depth step";
        // Each step deeper is 12 points lower: 220 for the nearest layer, 220 - 12 * 7 = 136 for
        // the deepest.
        EXPECT_DOUBLE_EQ(layer->frame().size.height, 220 - 12 * double(q));
        const auto& trees = a[q];
        EXPECT_GE(trees.size(), 9U);
        EXPECT_LE(trees.size(), 20U);
        // front() on an empty vector is undefined, so an empty layer has to end the test before
        // the next line.
        ASSERT_FALSE(trees.empty());
        EXPECT_GE(trees.front().frame.origin.x, -200);
        EXPECT_LE(trees.front().frame.origin.x, 50);
        // Trees are 100 wide and their left edges lie 80 to 160 apart, so neighbours overlap by up
        // to 20 points or leave up to 60 free. The first tree has no neighbour to its left and is
        // held to the range from -200 to 50 instead.
        for (size_t t = 0; t < trees.size(); ++t) {
            EXPECT_NEAR(trees[t].frame.size.width, 100, 1e-9);
            EXPECT_NEAR(trees[t].frame.size.height, 220 - 12 * double(q), 1e-9);
            EXPECT_DOUBLE_EQ(trees[t].frame.origin.y, 0);
            ASSERT_NE(trees[t].image, nullptr);
            (trees[t].mirrored ? anyMirrored : anyUpright) = true;
            if (t == 0) continue;
            const double gap = trees[t].frame.origin.x - trees[t - 1].frame.origin.x;
            EXPECT_GE(gap, 80 - 1e-9);
            EXPECT_LE(gap, 160 + 1e-9);
        }
        // Nearly black near, fading to the sky's brightness deep; the sky's hue throughout.
        const graphics::Color tint = layer->tintColor().resolved({});
        // The brightness blends from 0.1 to the sky's 0.98 by q / 8. Layer 0 gets 0.1 and layer 7
        // gets 0.98 * 0.875 + 0.1 * 0.125 = 0.87, so even the deepest layer stays a little darker
        // than the sky.
        const RGBColor expected =
            HSVColor(sky.h(), sky.s(), 0.98f * float(q) / 8 + 0.1f * (1 - float(q) / 8)).toRGB();
        EXPECT_NEAR(tint.red, expected.r(), 1e-5);
        EXPECT_NEAR(tint.green, expected.g(), 1e-5);
        EXPECT_NEAR(tint.blue, expected.b(), 1e-5);
    }
    EXPECT_TRUE(anyMirrored && anyUpright) << "a coin per tree";
    // The camera's home is the middle of the 560-point width: (560 - 220) / 2 = 170.
    EXPECT_EQ(first->camera->frame(), (graphics::Rect{{170, 20}, {220, 180}}));
    EXPECT_DOUBLE_EQ(first->depthLabel->frame().origin.y, 316) << "below the view's 300 points";
    EXPECT_EQ(first->preferredSize(), (graphics::Size{560, 300}));
}

// Checks the static functions alone, with no window and no clock.
TEST(OnboardingParallaxGuide, TheProgramRunsRevealPanPanCameraCameraAndPansWithoutAJump) {
    struct Row {
        std::optional<int64_t> periods;
        int64_t cycle;
        ParallaxView::Mode mode;
    };
    using M = ParallaxView::Mode;
    // Five cycles make one round, so 5 wraps to 0. Counting back also wraps, -1 becoming 4 rather
    // than a negative remainder. With no period count the cycle is -1, which still has to map to a
    // mode, the pan.
    const Row rows[] = {{0, 0, M::reveal}, {1, 1, M::pan},        {2, 2, M::pan},          {3, 3, M::cameraView},
                        {4, 4, M::cameraView}, {5, 0, M::reveal}, {-1, 4, M::cameraView}, {std::nullopt, -1, M::pan}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cycle);
        EXPECT_EQ(ParallaxView::programCycle(r.periods), r.cycle);
        EXPECT_EQ(ParallaxView::mode(r.cycle), r.mode);
    }
    // The swing over a mode's two cycles: home, right end, home, left end, home; no jump anywhere.
    EXPECT_NEAR(ParallaxView::cameraX(0, 1), 170, 1e-4);
    // 332 leaves 560 - 332 - 220 = 8 points at the right, the same margin as x = 8 at the left, so
    // the swing is 162 points each way.
    EXPECT_NEAR(ParallaxView::cameraX(0.5, 1), 332, 1e-4);
    EXPECT_NEAR(ParallaxView::cameraX(0, 2), 170, 1e-4);
    EXPECT_NEAR(ParallaxView::cameraX(0.5, 2), 8, 1e-4);
    double last = ParallaxView::cameraX(0, 1);
    // Samples both cycles in 2000 steps, switching to cycle 2 at s = 1 so that the seam is covered
    // too. The whole path is 4 * 162 = 648 points, about 0.32 a step on average; the limit of 2
    // leaves room for uneven speed but catches a jump.
    for (int i = 1; i <= 2000; ++i) {
        const double s = i / 1000.0;  // 0 … 2 over the two cycles
        const double x = s < 1 ? ParallaxView::cameraX(s, 1) : ParallaxView::cameraX(s - 1, 2);
        EXPECT_LE(std::abs(x - last), 2) << s;
        EXPECT_GE(x, 8 - 1e-4);
        EXPECT_LE(x, 332 + 1e-4);
        last = x;
    }
    EXPECT_NEAR(last, 170, 1e-3) << "back home where the next mode starts";
}

TEST_F(OnboardingParallaxGuideTest, OnTheSteppedClockTheDepthCountsDownTheCameraPansAndTheDarkeningComesLast) {
    present();
    struct Row {
        double t;  // seconds since the restart
        int layers;
        std::optional<float> depth;  // none: the label hidden
        double cameraX;
        bool darkened;
        double nearestX, deepestX;
    };
    // A layer at depth i follows the camera's offset from home by i / 8. At the right end the
    // offset is 332 - 170 = 162, so the deepest layer moves 141.75 points while the nearest stays
    // at 0.
    const double right = 162 * 7.0 / 8, left = -162 * 7.0 / 8;
    // A cycle lasts 5 s and a round 25 s, so 27.8 s is 2.8 s into the next reveal. With p the part
    // of the cycle passed, the reveal rows fit floor(8p) + 1 layers and a depth of 1 - ceil(8p) /
    // 8. At 2.8 s, 8p is 4.48, which gives 5 layers and 0.375. In the camera view the camera stays
    // at 170 and its swing is taken off every layer instead: the deepest stands at 141.75 - 332 =
    // -190.25 at 17.5 s.
    const Row rows[] = {
        {0, 1, 1.0f, 170, false, 0, 0},               // only the deepest layer, 100 %
        {0.3, 1, 0.875f, 170, false, 0, 0},           // 0 < p < 1/8
        {0.9, 2, 0.75f, 170, false, 0, 0},            // 1/8 < p < 2/8
        {2.5, 5, 0.5f, 170, false, 0, 0},
        {4.8, 8, 0.0f, 170, false, 0, 0},             // the last eighth: all, 0 %
        {7.5, 8, std::nullopt, 332, false, 0, right}, // pan, w = 1: the nearest stands
        {12.5, 8, std::nullopt, 8, false, 0, left},   // pan, w = 0
        {17.5, 8, std::nullopt, 170, true, -332, right - 332},  // camera view: it stands
        {22.5, 8, std::nullopt, 170, true, -8, left - 8},
        {24.9, 8, std::nullopt, 170, true, -ParallaxView::cameraX(0.98, 4),
         ParallaxView::cameraX(0.98, 4) * -1 + (ParallaxView::cameraX(0.98, 4) - 170) * 7 / 8},
        {27.8, 5, 0.375f, 170, false, 0, 0},          // the program again
    };
    parallax->restartAnimation();
    double now = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        // The rows hold times since the restart, while the clock takes steps, so only the
        // difference is advanced. The rows have to stay in ascending order.
        testkit::advanceAndDrainSeconds(clock, r.t - now);
        now = r.t;
        // Called by hand so that the views show the state for exactly this time before they are
        // read.
        parallax->animationLoop->displayCallback();
        EXPECT_EQ(visibleLayers(), r.layers);
        EXPECT_FALSE(parallax->depthLayers[7]->isHidden()) << "the deepest always shows";
        EXPECT_EQ(parallax->depthLabel->isHidden(), !r.depth.has_value());
        if (r.depth) EXPECT_EQ(parallax->depthLabel->text(), depthText(*r.depth));
        EXPECT_NEAR(parallax->camera->frame().origin.x, r.cameraX, 1e-3);
        EXPECT_DOUBLE_EQ(parallax->camera->frame().origin.y, 20);
        EXPECT_EQ(parallax->camera->frame().size, (graphics::Size{220, 180}));
        EXPECT_EQ(parallax->outsideDarkening->isHidden(), !r.darkened);
        EXPECT_NEAR(parallax->depthLayers[0]->frame().origin.x, r.nearestX, 1e-3);
        EXPECT_NEAR(parallax->depthLayers[7]->frame().origin.x, r.deepestX, 1e-3);
        EXPECT_DOUBLE_EQ(parallax->depthLayers[3]->frame().origin.y, 0) << "only x moves";
    }
    EXPECT_NE(depthText(1).find("100%"), std::string::npos);
    EXPECT_NE(depthText(0.75f).find("75%"), std::string::npos);

    // A restart mid-pan starts the reveal over.
    testkit::advanceAndDrainSeconds(clock, 10);
    parallax->animationLoop->displayCallback();
    ASSERT_TRUE(parallax->depthLabel->isHidden());
    // No display callback follows: the restart itself has to put the views into the state of time
    // 0.
    parallax->restartAnimation();
    EXPECT_EQ(visibleLayers(), 1);
    EXPECT_EQ(parallax->depthLabel->text(), depthText(1));
    EXPECT_NEAR(parallax->camera->frame().origin.x, 170, 1e-9);
}

TEST_F(OnboardingParallaxGuideTest, TwoViewsOnTheSameClockShowTheSameScene) {
    present();
    const auto other = std::dynamic_pointer_cast<ParallaxView>(ParallaxView::make());
    parallax->restartAnimation();
    other->restartAnimation();
    // The steps add up to 1.7, 7.8, 17.1 and 21.5 s, which reach the reveal, the pan and both
    // camera cycles.
    for (const double dt : {1.7, 6.1, 9.3, 4.4}) {
        testkit::advanceAndDrainSeconds(clock, dt);
        parallax->animationLoop->displayCallback();
        other->animationLoop->displayCallback();
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(parallax->depthLayers[i]->frame(), other->depthLayers[i]->frame());
            EXPECT_EQ(parallax->depthLayers[i]->isHidden(), other->depthLayers[i]->isHidden());
        }
        EXPECT_EQ(parallax->camera->frame(), other->camera->frame());
        EXPECT_EQ(parallax->outsideDarkening->isHidden(), other->outsideDarkening->isHidden());
        EXPECT_EQ(parallax->depthLabel->isHidden(), other->depthLabel->isHidden());
        EXPECT_EQ(parallax->depthLabel->text(), other->depthLabel->text());
    }
    EXPECT_EQ(parallaxLandscape(*parallax), parallaxLandscape(*other));
}

TEST_F(OnboardingParallaxGuideTest, AOnePageGuideWithItsTextsThatDoneCloses) {
    present();
    EXPECT_EQ(guide->guide(), OnboardingGuide::parallax);
    EXPECT_EQ(guide->overviewLabel->text(), localized("onboarding.quick_guide"));
    EXPECT_EQ(guide->titleLabel->text(), localized("onboarding.parallax.title"));
    EXPECT_EQ(guide->descriptionLabel->text(), localized("onboarding.parallax.parallax_effect"));
    EXPECT_NE(localized("onboarding.parallax.depth").find("%@"), std::string::npos) << "one text placeholder";
    EXPECT_EQ(guide->nextButton->title(), localized("onboarding.done"));
    EXPECT_TRUE(guide->skipButton->isHidden());
    EXPECT_TRUE(guide->progressDots.empty());
    EXPECT_FALSE(guide->isModalInPresentation) << "swiped away from the start";
    // Presses the button through its handler, then gives the dismissal time to finish before the
    // root is asked what it still presents.
    guide->nextButton->onPress();
    settle(40);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(OnboardingParallaxGuideTest, PicturesAtThreePhasesInLightAndDark) {
    const testing::TempDirectory dir;
    for (Theme theme : {Theme::light, Theme::dark}) {
        // Set before present(), which copies the current theme into the window's interface style.
        setCurrentTheme(theme);
        present();
        for (const auto& [periods, name] : {std::pair{0, "reveal"}, std::pair{1, "pan"}, std::pair{3, "camera"}}) {
            // Sets phase 0.7 of cycle 0, 1 or 3, one for each mode, so the pictures do not depend
            // on the time that has passed.
            parallax->step(0.7, periods);
            test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "onboarding",
                                     std::string("onboarding-parallax-") + name + (theme == Theme::light ? "-light" : "-dark"));
        }
    }
}

}  // namespace
}  // namespace pemlark
