/*
 * Checks the guide on the IK feedback loop, whose demonstration swings a chain of two bones with a
 * target at its tip. Each swing has a number that decides whether the loop is on: when it is off
 * the pose follows from the phase alone, and when it is on the bones and target jitter within
 * bounds. The tests call step() with a phase and a swing number, then compare the layers with the
 * chain worked out here from its angles. present() must run before guide or ik is used.
 */
#include "engine/ui/onboarding/IKTargetChainFeedbackLoopOnboarding.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"

#include "engine/toolkit/controls/Button.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

using IKView = IKTargetChainFeedbackLoopOnboardingView;

class OnboardingIKGuideTest : public helptest::HelpFixture {
protected:
    void present() {
        test::useProgramLook();
        ui::ViewController& from = open({700, 560});
        window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
        guide = OnboardingViewController::make<IKTargetChainFeedbackLoopOnboardingScreen>();
        presentQuickGuide(from, guide);
        settle(30);
        ik = std::dynamic_pointer_cast<IKView>(guide->onboardingView);
        ASSERT_TRUE(ik);
    }
    // The rotation in radians, read back from the transform; with y pointing down, a positive
    // angle turns the bone below the x axis.
    [[nodiscard]] static double angle(const ui::View& v) { return std::atan2(v.transform().b, v.transform().a); }

    std::shared_ptr<OnboardingViewController> guide;
    std::shared_ptr<IKView> ik;
};

TEST(OnboardingIKGuide, TheFeedbackLoopIsOnForTwoOfEveryFourSwings) {
    for (int64_t k = -1; k < 9; ++k) {
        SCOPED_TRACE(k);
        // In C++ −1 % 4 is −1, so 4 is added before the second remainder: swing −1 counts as 3 and
        // is off. Swings 0 and 1 are on, 2 and 3 off, and 4 is on again.
        EXPECT_EQ(IKView::feedbackLoopOn(k), ((k % 4) + 4) % 4 < 2);
    }
    EXPECT_TRUE(IKView::feedbackLoopOn(std::nullopt)) << "no count: on";
}

TEST_F(OnboardingIKGuideTest, WithoutTheLoopTheSamePhaseGivesTheSamePoseAndTheTargetSitsOnTheChainsTip) {
    present();
    struct Row {
        double p;
        double theta1Degrees, theta2Degrees;
    };
    const auto e = [](double p) { return double(onboardingEase(float(p))); };
    // The first bone eases from 45° to 20° and the second from 0° to −20°. At phase 0.25 the ease
    // is 0.0625, which gives 43.4375° and −1.25°.
    const Row rows[] = {{0, 45, 0}, {0.25, 45 * (1 - e(0.25)) + 20 * e(0.25), -20 * e(0.25)}, {0.5, 32.5, -10}, {1, 20, -20}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p);
        // Swing 2 has the loop off, so there is no jitter and the pose can be compared exactly.
        ik->step(r.p, 2);
        const double t1 = r.theta1Degrees * std::numbers::pi / 180, t2 = r.theta2Degrees * std::numbers::pi / 180;
        EXPECT_NEAR(angle(*ik->b1), t1, 1e-5);
        EXPECT_NEAR(angle(*ik->b2), t2, 1e-5);
        // The chain starts at (24, 24) and each bone is 160 long. At phase 0 the second bone
        // starts near (137.1, 137.1) and, lying level, puts the target near (297.1, 137.1). Its
        // angle is measured from the x axis, not from the first bone.
        const graphics::Point root2{24 + 160 * std::cos(t1), 24 + 160 * std::sin(t1)};
        EXPECT_NEAR(ik->b2->layer().position().x, root2.x, 1e-3);
        EXPECT_NEAR(ik->b2->layer().position().y, root2.y, 1e-3);
        EXPECT_NEAR(ik->ikTarget->layer().position().x, root2.x + 160 * std::cos(t2), 1e-3);
        EXPECT_NEAR(ik->ikTarget->layer().position().y, root2.y + 160 * std::sin(t2), 1e-3);
        EXPECT_NEAR(angle(*ik->ikTarget), std::numbers::pi / 2, 1e-9) << "the marker keeps its quarter turn";
        EXPECT_DOUBLE_EQ(ik->ikTargetLayer->frame().origin.x, 0) << "the row at the top level";
        EXPECT_DOUBLE_EQ(ik->ikTargetLayer->frame().size.width, 168);
    }
    // At phase 1 the first bone points 20° below the x axis (y down), the second 20° above.
    ik->step(1, 3);
    EXPECT_GT(ik->b1->transform().b, 0);
    EXPECT_LT(ik->b2->transform().b, 0);
}

TEST_F(OnboardingIKGuideTest, WithTheLoopBonesAndTargetJitterWithinTheirBoundsAndTheRowIsIndented) {
    present();
    for (int i = 0; i < 200; ++i) {
        const double p = (i % 11) / 10.0;
        // The swing alternates between 0 and 1, both with the loop on. As 11 and 2 share no
        // factor, the 200 rounds meet each of the 22 pairs of phase and swing at least nine times.
        ik->step(p, i % 2);
        const double a = onboardingEase(float(p));
        const double t1 = (45 * (1 - a) + 20 * a) * std::numbers::pi / 180;
        const double t2 = (-20 * a) * std::numbers::pi / 180;
        // The angles as shown, jitter included. The positions below are worked out from these and
        // not from t1 and t2, because the bones must stay joined however they jitter.
        const double s1 = angle(*ik->b1), s2 = angle(*ik->b2);
        EXPECT_LE(std::abs(s1 - t1), 0.09 + 1e-6);
        EXPECT_LE(std::abs(s2 - t2), 0.09 + 1e-6);
        const graphics::Point root2 = ik->b2->layer().position();
        EXPECT_NEAR(root2.x, 24 + 160 * std::cos(s1), 1e-3) << "the second bone starts on the first's tip";
        const double tipX = root2.x + 160 * std::cos(s2);
        EXPECT_LE(std::abs(ik->ikTarget->layer().position().x - tipX), 5 + 1e-6);
        EXPECT_NEAR(ik->ikTarget->layer().position().y, root2.y + 160 * std::sin(s2), 1e-3) << "no jitter in y";
        EXPECT_DOUBLE_EQ(ik->ikTargetLayer->frame().origin.x, 40) << "under B2";
        // Indented by 40 the row is 40 narrower than the 168 it has at the top level, so its right
        // edge stays in place.
        EXPECT_DOUBLE_EQ(ik->ikTargetLayer->frame().size.width, 128);
    }
}

TEST_F(OnboardingIKGuideTest, AOnePageGuideWithItsOwnTextsThatRestartsFromPhaseZero) {
    present();
    EXPECT_EQ(guide->overviewLabel->text(), localized("onboarding.quick_guide"));
    EXPECT_EQ(guide->titleLabel->text(), localized("onboarding.ik_feedback_loop.title"));
    EXPECT_EQ(guide->descriptionLabel->text(), localized("onboarding.ik_feedback_loop.description"));
    EXPECT_EQ(guide->nextButton->title(), localized("onboarding.done"));
    EXPECT_TRUE(guide->skipButton->isHidden());
    EXPECT_FALSE(guide->isModalInPresentation);
    EXPECT_EQ(ik->preferredSize(), (graphics::Size{560, 300}));
    testkit::advanceAndDrainSeconds(clock, 4.0);  // the third swing: smooth
    // The restart must reset the swing number as well as the phase: the indented row below shows
    // the loop on, which it is not in the third swing.
    ik->restartAnimation();
    // The first bone starts at 45°, and the tolerance leaves room for the jitter of a swing with
    // the loop on.
    EXPECT_NEAR(angle(*ik->b1), std::numbers::pi / 4, 0.09 + 1e-6) << "phase 0, the loop on again";
    EXPECT_DOUBLE_EQ(ik->ikTargetLayer->frame().origin.x, 40);
}

TEST_F(OnboardingIKGuideTest, PicturesAtThreePhasesInLightAndDark) {
    const testing::TempDirectory dir;
    for (Theme theme : {Theme::light, Theme::dark}) {
        setCurrentTheme(theme);
        // Presented anew for each theme, as the window's style is set only there.
        present();
        for (const auto& [p, name] : {std::pair{0.0, "start"}, std::pair{0.5, "middle"}, std::pair{1.0, "end"}}) {
            ik->step(p, 2);  // a smooth swing: the same picture every run
            test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "onboarding",
                                     std::string("onboarding-ik-") + name + (theme == Theme::light ? "-light" : "-dark"));
        }
    }
}

}  // namespace
}  // namespace pemlark
