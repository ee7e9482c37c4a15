/*
 * Checks the effects guide: what its two pages show, and how a single phase value sets the
 * highlights, the blur and the button presses of its demonstration. present() must run first, as
 * it fills guide and effects. The tests then either pass a phase straight to
 * applyAnimationPhase(), or move the stepped clock and call the loop's displayCallback(). Pictures
 * of both pages in both themes are compared at the end.
 */
#include "engine/ui/onboarding/EffectsOnboarding.hpp"
#include "engine/ui/onboarding/IndicatorArrow.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"

#include "engine/toolkit/controls/Button.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

class OnboardingEffectsGuideTest : public helptest::HelpFixture {
protected:
    void present() {
        test::useProgramLook();
        ui::ViewController& from = open({700, 560});
        window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
        guide = OnboardingViewController::make<EffectsOnboardingScreen>();
        presentQuickGuide(from, guide);
        settle(30);
        effects = std::dynamic_pointer_cast<EffectsOnboardingView>(guide->onboardingView);
        ASSERT_TRUE(effects);
    }
    // Locks without a check, so the view must still be alive when this is called.
    [[nodiscard]] static double alpha(const std::weak_ptr<ui::View>& v) { return v.lock()->alpha(); }

    std::shared_ptr<OnboardingViewController> guide;
    std::shared_ptr<EffectsOnboardingView> effects;
};

TEST_F(OnboardingEffectsGuideTest, ThePhaseSwitchesTheToolAndTheEffectAndPressesTheButtons) {
    present();
    struct Row {
        double t;
        double fxHighlight, brushHighlight, transformHighlight, blur;
        double fx, brush, transform;
    };
    // The press runs over s = (t − 0.42) / 0.08. Below 80 % the alpha is 1 − 0.5 s; from there it
    // climbs from 0.5 back to 1. At t = 0.49, s is 0.875 and the alpha 1 − 0.5 × 0.625 = 0.6875.
    const double at049 = 1 - 0.5 * (1 - (0.875 - 0.8) / 0.2);  // s = 0.875, past 80 %: coming back
    // The alpha drops from 0.6 to 0.5 in one step at 80 %, and the rows at 0.4839 and 0.484 pin
    // both sides of it. The press in the second half follows the same course: at 0.96 it is
    // halfway, at 0.75.
    const Row rows[] = {
        {0.0, 1, 0, 1, 1, 1, 1, 1},
        {0.41, 1, 0, 1, 1, 1, 1, 1},
        {0.42, 1, 0, 1, 1, 1, 1, 1},            // s = 0: the press starts at 1
        {0.46, 1, 0, 1, 1, 0.75, 0.75, 1},      // s = 0.5
        {0.4839, 1, 0, 1, 1, 0.6, 0.6, 1},      // just before 80 %
        {0.484, 1, 0, 1, 1, 0.5, 0.5, 1},       // at 80 %: down to 0.5
        {0.49, 1, 0, 1, 1, at049, at049, 1},    // the blur still shows, the brush pressed
        {0.5, 0, 1, 0, 0, 1, 1, 1},             // switched: all icons back at 1
        {0.91, 0, 1, 0, 0, 1, 1, 1},
        {0.96, 0, 1, 0, 0, 0.75, 1, 0.75},      // the transform tool pressed
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        effects->applyAnimationPhase(r.t);
        EXPECT_NEAR(alpha(effects->fxButtonHighlight), r.fxHighlight, 1e-9);
        EXPECT_NEAR(alpha(effects->brushToolButtonHighlight), r.brushHighlight, 1e-9);
        EXPECT_NEAR(alpha(effects->transformToolButtonHighlight), r.transformHighlight, 1e-9);
        EXPECT_NEAR(alpha(effects->blurView), r.blur, 1e-9);
        // The buttons need a wider tolerance than the highlights: at 0.4839 the formula gives
        // about 0.6006 where the table says 0.6.
        EXPECT_NEAR(alpha(effects->fxButton), r.fx, 2e-3);
        EXPECT_NEAR(alpha(effects->brushToolButton), r.brush, 2e-3);
        EXPECT_NEAR(alpha(effects->transformToolButton), r.transform, 2e-3);
    }
}

TEST_F(OnboardingEffectsGuideTest, EachPageShowsItsPartAndAPageChangeStartsTheLoopOver) {
    present();
    EXPECT_EQ(guide->overviewLabel->text(), localized("onboarding.quick_guide"));
    EXPECT_EQ(guide->titleLabel->text(), localized("effects"));
    EXPECT_EQ(guide->descriptionLabel->text(), localized("onboarding.effects.fx_button"));
    EXPECT_FALSE(effects->timeline.lock()->isHidden());
    EXPECT_TRUE(effects->sidebar.lock()->isHidden());
    EXPECT_TRUE(guide->arrow->isHidden()) << "the arrow is not used";
    // Two seconds in the effect is off; the next page starts over with it on.
    testkit::advanceAndDrainSeconds(clock, 2.2);
    // Called by hand so that the demonstration takes on the phase of the moved clock before its
    // blur is read.
    effects->effectAnimationLoop->displayCallback();
    EXPECT_DOUBLE_EQ(alpha(effects->blurView), 0);
    // The clock stands still from here on, so a blur of 1 shows that the page change itself
    // applied phase 0.
    guide->showNextScreen();
    EXPECT_DOUBLE_EQ(alpha(effects->blurView), 1) << "restarted at phase 0";
    EXPECT_EQ(guide->descriptionLabel->text(), localized("onboarding.effects.tools_auto_disable"));
    EXPECT_TRUE(effects->timeline.lock()->isHidden());
    EXPECT_FALSE(effects->sidebar.lock()->isHidden());
    EXPECT_EQ(guide->nextButton->title(), localized("onboarding.done"));
}

TEST_F(OnboardingEffectsGuideTest, PicturesOfBothPagesInLightAndDark) {
    const testing::TempDirectory dir;
    for (Theme theme : {Theme::light, Theme::dark}) {
        // The theme comes before present(), which hands its style to the window.
        setCurrentTheme(theme);
        present();
        const std::string suffix = theme == Theme::light ? "-light" : "-dark";
        for (const auto& [page, name] : {std::pair{0, "fx-button"}, std::pair{1, "tools"}}) {
            // The page is chosen before the phase is applied, because a page change restarts the
            // demonstration and would undo the phase.
            guide->selectScreen(page);
            // The first and last phases lie on either side of the switch at 0.5; the one between
            // catches the first press halfway, with the pressed buttons at 0.75.
            for (const auto& [t, phase] : {std::pair{0.1, "on"}, std::pair{0.46, "pressed"}, std::pair{0.7, "off"}}) {
                effects->applyAnimationPhase(t);
                test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "onboarding",
                                         std::string("onboarding-effects-") + name + "-" + phase + suffix);
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
