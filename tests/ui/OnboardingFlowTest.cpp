/*
 * Checks what the guide controller does for any guide, using two small guides defined here, one
 * with a single page and one with three. Their demonstration counts the calls to
 * restartAnimation() and configure(), so the tests can tell a page change from a mere update, and
 * a new layout from a repeated one. The traits specialisations tie each page enumeration to its
 * guide value and its demonstration, which is how OnboardingViewController::make() is used with
 * them. The arrow's bobbing and the easing function are checked apart from any guide.
 */
#include "engine/ui/onboarding/EditorOnboarding.hpp"
#include "engine/ui/onboarding/IndicatorArrow.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pemlark {

// A guide of the tests' own: one page or two, its demonstration counting what the screen asks.
enum class FlowTestOnePage : int64_t { only = 0 };
// The values double as page indices: the test compares them with currentPage(), passes them to
// selectScreen() and uses them to index the progress dots, so they must run from 0 without gaps.
enum class FlowTestThreePages : int64_t { first = 0, second = 1, third = 2 };

class FlowTestDemonstration final : public OnboardingView {
public:
    explicit FlowTestDemonstration(OnboardingGuide guide) : mGuide(guide) {}
    void restartAnimation() override { ++restarts; }
    void configure(OnboardingViewController& controller) override {
        // A controller of another guide is neither counted nor written to. The traits must
        // therefore give the demonstration the same guide value as the controller has, or the
        // counters and titles the tests read would never change.
        if (controller.guide() != mGuide) return;
        ++configures;
        if (controller.titleLabel) controller.titleLabel->setText("page " + std::to_string(controller.currentPage()));
    }
    // The scaling test depends on this width: its expected scales are nine tenths of the sheet's
    // width divided by 400.
    [[nodiscard]] graphics::Size preferredSize() const override { return {400, 300}; }
    int restarts = 0, configures = 0;

private:
    OnboardingGuide mGuide;
};

// The specialisations, and the types they use, stand outside the unnamed namespace, because a
// template can only be specialised in a namespace that encloses it.
template <>
struct OnboardingScreenTraits<FlowTestOnePage> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::parallax;
    static std::vector<FlowTestOnePage> allCases() { return {FlowTestOnePage::only}; }
    static std::shared_ptr<OnboardingView> makeOnboardingView() {
        return std::make_shared<FlowTestDemonstration>(GUIDE);
    }
};
template <>
struct OnboardingScreenTraits<FlowTestThreePages> {
    static constexpr OnboardingGuide GUIDE = OnboardingGuide::pixelLayerTransform;
    static std::vector<FlowTestThreePages> allCases() {
        return {FlowTestThreePages::first, FlowTestThreePages::second, FlowTestThreePages::third};
    }
    static std::shared_ptr<OnboardingView> makeOnboardingView() {
        return std::make_shared<FlowTestDemonstration>(GUIDE);
    }
};

namespace {

using OnboardingFlowTest = helptest::HelpFixture;

// The cast to a reference throws std::bad_cast if the guide holds another kind of demonstration,
// so a wrong guide fails the test at once. The guide must already have its onboardingView, and
// must outlive the reference.
FlowTestDemonstration& flowDemonstration(OnboardingViewController& guide) {
    return dynamic_cast<FlowTestDemonstration&>(*guide.onboardingView);
}

TEST_F(OnboardingFlowTest, AOnePageGuideHasNoDotsOrSkipAndItsDoneClosesAndCanBeSwipedAway) {
    ui::ViewController& from = open();
    auto guide = OnboardingViewController::make<FlowTestOnePage>();
    presentQuickGuide(from, guide);
    settle(30);
    EXPECT_EQ(guide->modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
    ASSERT_TRUE(guide->isViewLoaded());
    EXPECT_TRUE(guide->progressDotsStack->isHidden());
    EXPECT_TRUE(guide->skipButton->isHidden());
    EXPECT_TRUE(guide->progressDots.empty());
    EXPECT_EQ(guide->nextButton->title(), localized("onboarding.done"));
    EXPECT_FALSE(guide->isModalInPresentation) << "the only page is the last";
    EXPECT_TRUE(guide->arrow->isHidden());
    // On the last page, here also the first, the next button closes the guide; the dismissal needs
    // the settling below before the presenter is free.
    guide->nextButton->onPress();
    settle(40);
    EXPECT_FALSE(from.presentedViewController());
}

TEST_F(OnboardingFlowTest, ThreePagesHoldTheSheetUntilTheLastAndTheDotsFollowThePage) {
    ui::ViewController& from = open();
    auto guide = OnboardingViewController::make<FlowTestThreePages>();
    presentQuickGuide(from, guide);
    settle(30);
    FlowTestDemonstration& demo = flowDemonstration(*guide);
    ASSERT_EQ(guide->progressDots.size(), 3u);
    EXPECT_FALSE(guide->skipButton->isHidden());
    struct Row {
        int64_t page;
        bool held;
        const char* next;
    };
    const Row rows[] = {{0, true, "onboarding.next"}, {1, true, "onboarding.next"}, {2, false, "onboarding.done"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        EXPECT_EQ(guide->currentPage(), r.page);
        EXPECT_EQ(guide->isModalInPresentation, r.held);
        EXPECT_EQ(guide->nextButton->title(), localized(r.next));
        EXPECT_EQ(guide->titleLabel->text(), "page " + std::to_string(r.page)) << "written by the demonstration";
        for (int64_t d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(guide->progressDots[size_t(d)]->alpha(), d == r.page ? 1 : 0.5);
        // The count is 0 on the first page, so opening the guide must not call restartAnimation();
        // each press of the button then adds one.
        EXPECT_EQ(demo.restarts, r.page) << "each page change restarts the demonstration";
        // The last page gets no press, since that would close the guide before the checks that
        // follow.
        if (r.page < 2) guide->nextButton->onPress();
    }
    // The dot of the page shown updates without a restart; another dot changes the page.
    const int configures = demo.configures;
    guide->selectScreen(2);
    EXPECT_EQ(demo.restarts, 2);
    EXPECT_EQ(demo.configures, configures + 1);
    guide->selectScreen(0);
    EXPECT_EQ(demo.restarts, 3);
    EXPECT_TRUE(guide->isModalInPresentation) << "held again away from the last page";
    EXPECT_EQ(guide->currentScreen<FlowTestThreePages>(), FlowTestThreePages::first);
    // The result must be empty rather than page 0, although the page shown has the value 0.
    EXPECT_FALSE(guide->currentScreen<EditorOnboardingScreen>()) << "another guide's page enumeration";
    // Skip closes on any page.
    guide->skipButton->onPress();
    settle(40);
    EXPECT_FALSE(from.presentedViewController());
}

TEST_F(OnboardingFlowTest, TheDemonstrationScalesToNineTenthsOfANarrowSheetAndALayoutOfTheSameSizeDoesNothing) {
    struct Case {
        double width;
        double scale;
    };
    // The scale is the smaller of 1 and 0.9 × width / 400: 300 gives 270 / 400 = 0.675, 444 gives
    // 0.999, and 445 would give 1.00125 and is held at 1. The height of 494 leaves ample room for
    // the 300 points needed, so width alone decides.
    for (const Case c : {Case{300, 0.675}, Case{444, 0.999}, Case{445, 1}, Case{618, 1}}) {
        SCOPED_TRACE(c.width);
        auto guide = OnboardingViewController::make<FlowTestOnePage>();
        guide->view()->setFrame({{0, 0}, {c.width, 494}});
        guide->view()->layoutIfNeeded();
        guide->viewDidLayoutSubviews();
        EXPECT_NEAR(guide->onboardingView->transform().a, c.scale, 1e-3);
        EXPECT_NEAR(guide->onboardingView->transform().d, c.scale, 1e-3);
        const int configures = flowDemonstration(*guide).configures;
        // Called directly with an unchanged frame, so a layout pass that finds the same size must
        // return without configuring the demonstration.
        guide->viewDidLayoutSubviews();
        EXPECT_EQ(flowDemonstration(*guide).configures, configures) << "the same size again";
        // One point wider is enough to count as a new size, and exactly one more configure() is
        // expected for it.
        guide->view()->setFrame({{0, 0}, {c.width + 1, 494}});
        guide->viewDidLayoutSubviews();
        EXPECT_EQ(flowDemonstration(*guide).configures, configures + 1) << "a new size updates";
    }
}

TEST_F(OnboardingFlowTest, TheArrowBobsByItsHeightOverASecondAndBack) {
    open();
    auto arrow = IndicatorArrow::make({{0, 0}, IndicatorArrow::SIZE});
    struct Row {
        double t;
        double y;
    };
    // c = 0.4 t + 0.6 e(t); y = −c × 8.5.
    for (const Row r : {Row{0, 0}, Row{0.25, -8.5 * (0.1 + 0.6 * 0.0625)}, Row{0.5, -8.5 * (0.2 + 0.3)},
                        Row{1, -8.5}}) {
        SCOPED_TRACE(r.t);
        // At t = 0.25 the ease gives 0.0625, so c = 0.1 + 0.0375 = 0.1375 and y = −1.16875;
        // negative y is upward.
        arrow->applyAnimationPhase(r.t);
        EXPECT_NEAR(arrow->arrowView()->frame().origin.y, r.y, 1e-5);
        EXPECT_DOUBLE_EQ(arrow->arrowView()->frame().origin.x, 0);
    }
    // On the stepped clock: at 0.5 s halfway up, at 1 s on top, at 1.5 s halfway back.
    arrow = IndicatorArrow::make({{0, 0}, IndicatorArrow::SIZE});
    // Each round moves the clock by 500 ms whatever the row says, so the rows must stay half a
    // second apart; their t only labels a failure.
    for (const Row r : {Row{0.5, -8.5 * 0.5}, Row{1.0, -8.5}, Row{1.5, -8.5 * 0.5}, Row{2.0, 0}}) {
        SCOPED_TRACE(r.t);
        testkit::advanceAndDrain(clock, std::chrono::milliseconds(500));
        arrow->animationLoop()->displayCallback();
        EXPECT_NEAR(arrow->arrowView()->frame().origin.y, r.y, 1e-4);
    }
}

TEST(OnboardingEase, TheCubicEaseInAndOut) {
    struct Row {
        float x, e;
    };
    // Below one half the curve is 4x³, so 0.25 gives 0.0625; above it is 1 − 4(1 − x)³, so 0.75
    // gives 0.9375.
    for (const Row r : {Row{0, 0}, Row{0.25f, 0.0625f}, Row{0.5f, 0.5f}, Row{0.75f, 0.9375f}, Row{1, 1}}) {
        SCOPED_TRACE(r.x);
        EXPECT_FLOAT_EQ(onboardingEase(r.x), r.e);
    }
}

}  // namespace
}  // namespace pemlark
