// The stack of pages: pushes and pops with the back button's title, visibility and the top inset
// they leave, the delegate's calls, the slides on the stepped clock, a push that finishes a pop
// still sliding, popping to a page below, replacing the stack, the back button found by its
// identifier and pressed, and a picture of two pages in light and dark.
#include "engine/toolkit/navigation/NavigationController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {


// Drives a stack of titled pages in a 400 by 300 window on a clock that the tests step themselves,
// so a slide advances only when a test waits. The delegate appends the title of the page it is
// told about, with "~" for an animated change, so one string comparison checks the order, number
// and kind of calls. Parent and superview links show when a page has really left, which for a
// sliding page is later than its removal from the stack.
class Heard : public NavigationControllerDelegate {
public:
    void navigationController(NavigationController&, ui::ViewController& controller, bool animated) override {
        // Needs a page with a title; the pages in these tests come from page(), which is given
        // one.
        log += *controller.title + (animated ? "~ " : " ");
    }
    std::string log;
};

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        // Empties the main queue first, so that work left by an earlier test cannot run in the
        // middle of this one.
        dispatch::drainMainQueue();
        test::useProgramLook();
        window = std::make_shared<ui::Window>(graphics::Size{400, 300}, 1);
        nav = std::make_shared<NavigationController>();
        nav->delegate = heard;
        nav->view()->setFrame({{0, 0}, {400, 300}});
        window->addSubview(nav->view());
    }
    std::shared_ptr<test::TitledController> page(const std::string& name) { return std::make_shared<test::TitledController>(name); }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    double top() const { return nav->additionalSafeAreaInsets().top; }
    bool backShown() const { return !nav->backButton()->isHidden(); }
    // Reads the offset shown at this moment of the animation. It is measured from the page's
    // resting place: 0 is in place, 400 a full width to the right.
    double shownX(ui::ViewController& c) {
        return c.view()->layer().presentation(ui::mediaTime()).transform.tx;
    }

    // Declared first, so the clock exists before SetUp builds the controller and outlives both it
    // and the window.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(Navigation, PushesAndPopsSetTheBackButtonAndTheInset) {
    auto a = page("Layer"), b = page("Fill"), c = page("Colour");
    nav->pushViewController(a, false);
    EXPECT_FALSE(backShown()) << "hidden on the root page";
    EXPECT_EQ(top(), 0);
    nav->pushViewController(b, false);
    EXPECT_TRUE(backShown());
    EXPECT_EQ(nav->backButton()->currentTitle(), "Layer");
    EXPECT_EQ(top(), 50);
    nav->pushViewController(c, false);
    EXPECT_EQ(nav->backButton()->currentTitle(), "Fill");
    EXPECT_EQ(nav->view()->subviews().back(), nav->backButton()) << "the button stays above the pages";

    nav->popViewController(false);
    // "Fill" is now the top page itself; a title worked out anew would be "Layer".
    EXPECT_EQ(nav->backButton()->currentTitle(), "Fill") << "a pop leaves the title";
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(c->view()->superview(), nullptr);
    nav->popViewController(false);
    // The same root page hid the button when it was pushed first, so visibility depends on how the
    // root was reached, and showBackButtonOnRootView decides the case after a pop.
    EXPECT_TRUE(backShown()) << "shown on the root page by default";
    EXPECT_EQ(top(), 50);
    nav->popViewController(false);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the root stays";
    // Three pushes name the new page, then two pops name the page uncovered.
    EXPECT_EQ(heard->log, "Layer Fill Colour Fill Layer ") << "no call for the refused pop";

    nav->showBackButtonOnRootView = false;
    // A popped page can be pushed again.
    nav->pushViewController(b, false);
    nav->popViewController(false);
    EXPECT_FALSE(backShown());
    EXPECT_EQ(top(), 0);
}

TEST_F(Navigation, TheSlidesAndAPushThatFinishesAPop) {
    auto a = page("Layer"), b = page("Fill"), c = page("Colour");
    nav->pushViewController(a, false);
    nav->pushViewController(b, true);
    EXPECT_EQ(heard->log, "Layer Fill~ ");
    EXPECT_EQ(shownX(*b), 400) << "the new page starts a full width right";
    EXPECT_EQ(nav->backButton()->layer().presentation(ui::mediaTime()).opacity, 0);
    wait(0.125);
    EXPECT_GT(shownX(*b), 0);
    EXPECT_LT(shownX(*b), 200) << "easing out: more than half the way at half the time";
    EXPECT_LT(shownX(*a), 0);
    // 0.325 seconds in all, past the end of a slide whose half-way point was 0.125.
    wait(0.2);
    EXPECT_EQ(shownX(*b), 0);
    // The page below moved left during the slide; a leftover offset would show when it next
    // appears without animation.
    EXPECT_EQ(a->view()->transform(), graphics::AffineTransform::identity) << "the page below is put back";
    EXPECT_EQ(nav->backButton()->alpha(), 1);

    nav->popViewController(true);
    EXPECT_EQ(b->parent(), nav) << "a popped page stays until it slid out";
    // The returning page starts half a width to the left, while the popped one leaves by the
    // right.
    EXPECT_EQ(shownX(*a), -200);
    wait(0.1);
    EXPECT_GT(shownX(*b), 0);
    // The pop is only 0.1 seconds old here, so the page is still attached. The push must complete
    // that removal before adding its own page, or two changes would overlap.
    nav->pushViewController(c, false);
    EXPECT_EQ(b->parent(), nullptr) << "the push first ended the pop";
    EXPECT_EQ(nav->animator(), nullptr);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{a, c}));
}

TEST_F(Navigation, PoppingToAPageTakesThePagesBetweenAtOnceAndSlidesTheTopOneOut) {
    auto a = page("Layer"), b = page("Fill"), c = page("Colour"), d = page("Swatch");
    for (const auto& p : {a, b, c, d}) nav->pushViewController(p, false);
    heard->log.clear();
    // Neither call may change anything, not even through the delegate: the first names the page
    // already on top, the second a page that was never pushed.
    nav->popToViewController(*d, true);
    nav->popToViewController(*page("Elsewhere"), true);
    EXPECT_EQ(nav->viewControllers().size(), 4u) << "the top page, or one not in the stack: nothing";
    EXPECT_EQ(heard->log, "");

    nav->popToViewController(*b, true);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{a, b}));
    EXPECT_EQ(heard->log, "Fill~ ") << "told once, of the page shown again";
    EXPECT_EQ(c->parent(), nullptr) << "the page between left at once";
    EXPECT_EQ(d->parent(), nav) << "the top one slides out";
    // The title dates from the push of the top page, when "Colour" was the page below it.
    EXPECT_EQ(nav->backButton()->currentTitle(), "Colour") << "a pop leaves the title";
    wait(0.3);
    EXPECT_EQ(d->parent(), nullptr);
    EXPECT_EQ(nav->children().size(), 2u);
}

TEST_F(Navigation, SettingTheStackPushesAllAtOnce) {
    nav->pushViewController(page("Old"), false);
    auto a = page("Layer"), b = page("Fill"), c = page("Colour");
    // Animation is asked for, yet the stack is replaced at once: no animator is left and the old
    // page is already detached, with no wait in between.
    nav->setViewControllers({a, b, c}, true);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(nav->animator(), nullptr) << "no slide";
    EXPECT_EQ(nav->backButton()->currentTitle(), "Fill");
    EXPECT_EQ(nav->children().size(), 3u) << "the old page left";
}

TEST_F(Navigation, TheBackButtonFoundByItsIdentifierPops) {
    nav->pushViewController(page("Layer"), false);
    nav->pushViewController(page("Fill"), false);
    // The button's frame is checked and used for the touch below, so layout has to run first.
    window->layoutIfNeeded();
    auto* back = ui::test::findViewByAccessibilityIdentifier(*window, "navigation.back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frame().origin, (graphics::Point{6, 4}));
    EXPECT_EQ(back->frame().size.height, 44);
    EXPECT_EQ(back->frame().maxX(), 200) << "to the middle";
    // The button starts at (6, 4), so this point is (26, 26) in the window, half-way down its
    // height of 44.
    const auto at = back->convertToView(graphics::Point{20, 22}, nullptr);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, at, ui::mediaTime());
    ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, at, ui::mediaTime());
    // The tap's pop is animated, as the "~" shows, so the old page is counted out only after the
    // wait.
    EXPECT_EQ(heard->log, "Layer Fill Layer~ ");
    wait(0.3);
    EXPECT_EQ(nav->children().size(), 1u);
}

TEST_F(Navigation, APictureOfAPageInLightAndDark) {
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    nav->pushViewController(page("Layer"), false);
    auto fill = page("Fill");
    nav->pushViewController(fill, false);
    auto label = std::make_shared<ui::Label>();
    label->setText("Fill options");
    label->setFrame({{20, 60}, {200, 30}});
    fill->view()->addSubview(label);
    // Both pictures use the same views. The colours are fetched again after each change of style,
    // and layout runs before the picture is compared.
    for (const bool dark : {false, true}) {
        window->setOverrideUserInterfaceStyle(dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
        nav->view()->setBackgroundColor(themeBackground_2());
        label->setTextColor(themeAssetColor("Foreground"));
        window->layoutIfNeeded();
        test::expectWindowGolden(*window, dir, "toolkit", std::string("navigation-") + (dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace pemlark
