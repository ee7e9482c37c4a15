// Sliding panels: where each direction's constraints put a collapsed and an expanded panel, the
// slides on the stepped clock with their state callbacks and completions, resizing and
// re-installing, and a picture of panels in light and dark.
#include "engine/toolkit/panels/SlidingPanelView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

// Puts panels into an 800 × 600 parent and logs their state callbacks as text, so a test can
// compare the order of the slides, and whether each was animated, in one string.
class SlidingPanels : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{800, 600}, 1);
        parent = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {800, 600}});
        window->addSubview(parent);
    }
    // The layout pass at the end turns the new constraints into a frame, so the panel is in its
    // collapsed place when it is returned.
    std::shared_ptr<SlidingPanelView> add(SlidingPanelOptions options) {
        auto panel = SlidingPanelView::add(parent, options);
        // The panel owns this closure, so a strong reference to the panel inside it would keep the
        // panel alive for ever.
        panel->onSlidingStateWillChange = [this, weak = std::weak_ptr(panel)] {
            auto p = weak.lock();
            // The callback runs before the state changes, so a panel that still reads as collapsed
            // is about to expand and logs "e".
            calls += p->slidingState() == SlidingState::collapsed ? "e" : "c";
            if (p->isAnimating()) calls += "~";
        };
        parent->layoutIfNeeded();
        return panel;
    }
    // Presenting and resizing change constraints, and the frame follows only at the next layout,
    // so the parent is laid out before the frame is read.
    graphics::Rect frameOf(ui::View& v) {
        parent->layoutIfNeeded();
        return v.frame();
    }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> parent;
    std::string calls;  // the state each callback leaves, "~" while a slide runs
};

TEST_F(SlidingPanels, EachDirectionsCollapsedAndExpandedPlaces) {
    struct Case {
        const char* label;
        SlidingPanelOptions options;
        graphics::Rect collapsed, expanded;
    };
    // Without an explicit distance a panel slides by its own fixed dimension, starting from the
    // collapsed margin. Left: 800 − 20 = 780, then 780 − 300 = 480. Right: the height is 600 − 50
    // − 30 = 520. Up: the distance of 150 moves the top from 600 to 450 and leaves 250 points
    // below the edge. Down: −100 + 10 = −90, then +100 gives 10.
    const Case cases[] = {
        {"left, 300 wide, reaching 20 in",
         {.fixedDimension = 300, .collapsedMargin = 20, .slideOutDirection = SlidingDirection::left},
         {{780, 0}, {300, 600}}, {{480, 0}, {300, 600}}},
        {"right with insets",
         {.fixedDimension = 250, .flexibleDimensionLeadingInset = 50, .flexibleDimensionTrailingInset = 30,
          .slideOutDirection = SlidingDirection::right},
         {{-250, 50}, {250, 520}}, {{0, 50}, {250, 520}}},
        {"up, 400 high, sliding 150",
         {.fixedDimension = 400, .slidingDistance = 150.0, .slideOutDirection = SlidingDirection::up},
         {{0, 600}, {800, 400}}, {{0, 450}, {800, 400}}},
        {"down from the top, reaching 10 in",
         {.fixedDimension = 100, .flexibleDimensionLeadingInset = 100, .collapsedMargin = 10,
          .slideOutDirection = SlidingDirection::down},
         {{100, -90}, {700, 100}}, {{100, 10}, {700, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto panel = add(c.options);
        EXPECT_EQ(frameOf(*panel), c.collapsed);
        panel->present(false);
        EXPECT_EQ(frameOf(*panel), c.expanded);
        EXPECT_EQ(panel->slidingState(), SlidingState::expanded);
        panel->removeFromSuperview();
    }
    // Four cases give four letters. None has a "~" because the slides are not animated, and
    // removing an expanded panel logs no "c".
    EXPECT_EQ(calls, "eeee") << "one callback per present, after which the state is expanded";
}

TEST_F(SlidingPanels, SlidesRunOnTheClockAndReportAfterTheMoveBegan) {
    auto panel = add({.fixedDimension = 300, .slideOutDirection = SlidingDirection::left,
                      .animationType = SlidingAnimationType::curved(ui::AnimationCurve::linear)});
    int presented = 0;
    panel->present(true, [&] { ++presented; });
    EXPECT_EQ(calls, "e~") << "the callback runs after the slide began";
    EXPECT_TRUE(panel->isAnimating());
    // Layout already gives the final place, 800 − 300 = 500; only the layer's presentation shows
    // the movement.
    EXPECT_EQ(frameOf(*panel).minX(), 500) << "the model is at the end at once";
    wait(0.15);
    const ui::LayerPresentation shown = panel->layer().presentation(ui::mediaTime());
    // The position is the layer's centre, so half the width is taken off to get the left edge:
    // halfway from 800 to 500 is 650.
    EXPECT_NEAR(shown.position.x - shown.bounds.width() / 2, 650, 1) << "shown halfway on a linear curve";
    EXPECT_EQ(presented, 0);
    // Together with the first wait this makes 0.35 s, past the end of the slide, so the completion
    // has run exactly once.
    wait(0.2);
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_EQ(presented, 1);

    // Presenting an expanded panel moves nothing and calls nothing.
    calls.clear();
    panel->present(false);
    EXPECT_EQ(calls, "");
    EXPECT_EQ(panel->slidingState(), SlidingState::expanded);

    // A dismissal whose animator is stopped short never completes; toggling presents again.
    bool dismissed = false;
    panel->dismiss([&] { dismissed = true; });
    EXPECT_EQ(calls, "c~");
    wait(0.1);
    // Stopping without finishing leaves the animator open, so it is finished by hand where it
    // stands. Since that is not the end position, the dismissal's completion stays uncalled,
    // although the state has been collapsed since the slide began.
    panel->animator()->stopAnimation(false);
    panel->animator()->finishAnimation(ui::AnimatingPosition::current);
    wait(0.5);
    EXPECT_FALSE(dismissed);
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_EQ(panel->slidingState(), SlidingState::collapsed);
    bool toggled = false;
    // The state decides the direction, not the place on screen: it reads collapsed after the
    // broken-off dismissal, so this presents.
    panel->toggle([&] { toggled = true; });
    wait(0.4);
    EXPECT_TRUE(toggled);
    EXPECT_EQ(panel->slidingState(), SlidingState::expanded);
    EXPECT_EQ(frameOf(*panel).minX(), 500);
    panel->toggle();
    wait(0.4);
    EXPECT_EQ(frameOf(*panel).minX(), 800);
    EXPECT_EQ(calls, "c~e~c~");

    // Setting the state calls back once per change and moves nothing.
    calls.clear();
    // The panel is already collapsed, so this line logs nothing and the single "e" comes from the
    // next one. Afterwards the state reads expanded while the panel still lies at x = 800: setting
    // the state does not slide.
    panel->setSlidingState(SlidingState::collapsed);
    panel->setSlidingState(SlidingState::expanded);
    EXPECT_EQ(calls, "e");
    EXPECT_EQ(frameOf(*panel).minX(), 800);
}

TEST_F(SlidingPanels, ResizeMovesAnExpandedPanelAndIgnoresNoChange) {
    auto panel = add({.fixedDimension = 300, .slideOutDirection = SlidingDirection::left});
    int completions = 0;
    // Same dimension and no distance. A caller cannot wait for the completion of a resize that
    // changes nothing.
    panel->resize(300, std::nullopt, false, [&] { ++completions; });
    EXPECT_EQ(completions, 0) << "no change: not even the completion";
    panel->resize(200, std::nullopt, false, [&] { ++completions; });
    EXPECT_EQ(completions, 1) << "collapsed: the completion at once";
    EXPECT_EQ(panel->dimensionConstraint()->constant(), 200);
    // Negative because the panel moves left from the parent's right edge.
    EXPECT_EQ(panel->expandedConstant(), -200);
    EXPECT_EQ(frameOf(*panel), (graphics::Rect{{800, 0}, {200, 600}}));

    panel->present(false);
    // The explicit distance takes the place of the panel's width: the left edge goes to 800 − 100
    // = 700 and 150 of the 250 points stay outside.
    panel->resize(250, 100.0, false, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(frameOf(*panel), (graphics::Rect{{700, 0}, {250, 600}})) << "100 of it inside";
    // A new dimension with the same explicit distance still updates the dimension.
    panel->resize(260, 100.0, false, [&] { ++completions; });
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(panel->dimensionConstraint()->constant(), 260);
    EXPECT_EQ(panel->options().slidingDistance, 100.0);
    // Neither value differs from the last call, so this is ignored too, even with animation asked
    // for.
    panel->resize(260, 100.0, true, [&] { ++completions; });
    EXPECT_EQ(completions, 3);
}

TEST_F(SlidingPanels, RefreshReinstallsInPlaceAndNeedsAParent) {
    // With one sibling below and one above, the panel has index 1 of three. Adding it again at the
    // end would give index 2 and put it over the other view.
    auto below = std::make_shared<ui::View>();
    parent->addSubview(below);
    auto panel = add({.fixedDimension = 300, .slideOutDirection = SlidingDirection::left});
    auto above = std::make_shared<ui::View>();
    parent->addSubview(above);
    panel->present(false);
    // Kept so that the old constraint can still be checked once the panel has replaced it.
    const auto oldSliding = panel->slidingConstraint();
    panel->refresh({.fixedDimension = 100, .slideOutDirection = SlidingDirection::right});
    EXPECT_FALSE(oldSliding->isActive()) << "the old constraints are gone";
    EXPECT_EQ(parent->subviews()[1], panel) << "at the same index";
    EXPECT_EQ(frameOf(*panel), (graphics::Rect{{0, 0}, {100, 600}})) << "still expanded, now from the left";

    // Without a parent there is nothing to attach constraints to, so the whole call is dropped:
    // the options keep the default of 200 instead of taking the 50.
    auto loose = std::make_shared<SlidingPanelView>();
    loose->refresh({.fixedDimension = 50});
    EXPECT_FALSE(loose->slidingConstraint());
    EXPECT_EQ(loose->options().fixedDimension, 200);
}

TEST_F(SlidingPanels, APictureOfPanelsInLightAndDark) {
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    for (const bool dark : {false, true}) {
        window->setOverrideUserInterfaceStyle(dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
        parent->setBackgroundColor(themeAssetColor("Background 0"));
        // Expanded, this panel runs from y = 20 to 460, because 600 − 20 − 140 = 440, which leaves
        // a gap of 20 points above the bottom panel at 480.
        auto side = add({.fixedDimension = 260, .flexibleDimensionLeadingInset = 20, .flexibleDimensionTrailingInset = 140,
                         .collapsedMargin = 12, .slideOutDirection = SlidingDirection::left});
        auto bottom = add({.fixedDimension = 120, .slideOutDirection = SlidingDirection::up});
        // Never presented: 16 of its 200 points show at the left edge, so the picture also covers
        // a collapsed panel.
        auto hidden = add({.fixedDimension = 200, .collapsedMargin = 16, .slideOutDirection = SlidingDirection::right});
        for (const auto& p : {side, bottom, hidden}) {
            p->setBackgroundColor(themeAssetColor("Background 2"));
            p->layer().setCornerRadius(8);
        }
        side->present(false);
        bottom->present(false);
        test::expectWindowGolden(*window, dir, "toolkit", std::string("panels-") + (dark ? "dark" : "light"));
        // Clears the parent for the second style; otherwise the dark picture would hold the light
        // pass's panels as well.
        for (const auto& p : {side, bottom, hidden}) p->removeFromSuperview();
    }
}

}  // namespace
}  // namespace pemlark
