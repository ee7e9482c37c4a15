// The segmented control: its layout for two, three and five segments, the touches that select
// (tap, indicator drag, slide, cancel, seeded random programs), the silent selections, a width
// change, the index of a touch on a control of no width, and the compact menu.
#include "engine/toolkit/controls/SegmentedControl.hpp"

#include "TouchWindow.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using ui::TouchPhase;

// Each value is ten times its index, so a test that mixes up values and indices fails for every
// segment but the first.
std::vector<SegmentedControl<int>::Segment> segmentsOf(int n) {
    std::vector<SegmentedControl<int>::Segment> segments;
    for (int i = 0; i < n; ++i) segments.push_back({"S" + std::to_string(i), i * 10});
    return segments;
}

// A control of n segments, 300 × 32 at (50, 100) of a headless window: segments are 300 / n wide.
struct SegmentedFixture {
    // The frame is set by hand, so the autoresizing mask is translated to keep constraints from
    // overriding it. The callback holds this fixture's address, so a fixture must stay where it
    // was built.
    explicit SegmentedFixture(int n) : control(SegmentedControl<int>::create(segmentsOf(n))) {
        control->setTranslatesAutoresizingMaskIntoConstraints(true);
        control->setFrame({{50, 100}, {300, 32}});
        screen.window->addSubview(control);
        control->onValueChanged = [this](const int& v) { chosen.push_back(v); };
        screen.window->update();
    }
    // A touch at x within the control, on its middle line.
    void at(TouchPhase phase, double x) { screen.touch(phase, {50 + x, 116}, 16ms); }
    // A second on the stepped clock lets the indicator's animation end, so the frames read
    // afterwards are its final place.
    void settle() {
        screen.clock.advance(1s);
        screen.window->update();
    }

    // Declared before the control: the window exists when the constructor adds the control to it,
    // and outlives the fixture's own reference to it.
    toolkittest::TouchWindow screen;
    std::shared_ptr<SegmentedControl<int>> control;
    std::vector<int> chosen;
};

TEST(SegmentedControl, LayoutOfTwoThreeAndFiveSegments) {
    struct Case {
        int n;
        size_t separators;
    };
    // One separator fewer than segments, except that two segments have none.
    for (const Case c : {Case{2, 0}, Case{3, 2}, Case{5, 4}}) {
        SCOPED_TRACE(c.n);
        SegmentedFixture f(c.n);
        f.control->setSelectedIndex(1);
        f.screen.window->update();
        const double w = 300.0 / c.n;
        ASSERT_EQ(f.control->segmentSeparators().size(), c.separators);
        ASSERT_EQ(f.control->segmentLabels().size(), size_t(c.n));
        for (int i = 0; i < c.n; ++i) {
            const graphics::Rect label = f.control->segmentLabels()[size_t(i)]->frame();
            // Labels are inset by 4 on each side: of three segments, the second's label starts at
            // 104 and is 92 wide.
            EXPECT_NEAR(label.origin.x, i * w + 4, 1e-9);
            EXPECT_NEAR(label.size.width, w - 8, 1e-9);
            EXPECT_EQ(label.size.height, 24);
        }
        for (size_t i = 0; i < c.separators; ++i) {
            const graphics::Rect s = f.control->segmentSeparators()[i]->frame();
            // A separator starts 1 before the boundary it marks: at 99 and 199 for three segments.
            EXPECT_NEAR(s.origin.x, double(i + 1) * w - 1, 1e-9);
            EXPECT_EQ(s.size.height, 16);
            // The two bordering segment 1 are hidden.
            EXPECT_EQ(f.control->segmentSeparators()[i]->alpha(), i <= 1 ? 0 : 1) << i;
        }
        const graphics::Rect indicator = f.control->selectionIndicator()->frame();
        EXPECT_NEAR(indicator.origin.x, w + 2, 1e-9);
        // The same as the segment's width less 4, a margin of 2 on each side: 146, 96 and 56 for
        // two, three and five segments.
        EXPECT_NEAR(indicator.size.width, (300 - 4.0 * c.n) / c.n, 1e-9);
        EXPECT_EQ(indicator.origin.y, 2);
        EXPECT_EQ(indicator.size.height, 28);
    }
}

TEST(SegmentedControl, TouchSequencesSelectAndNotifyOnlyAsTheyShould) {
    // Each step: a phase at x; expected notifications after the whole sequence; the selection.
    struct Step {
        TouchPhase phase;
        double x;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::vector<int> chosen;
        int64_t selected;
    };
    // Three segments of 100, so x of 50, 150 and 250 are segments 0, 1 and 2, and selection starts
    // at 0. A touch that begins on the selected segment drags the indicator and notifies as it
    // crosses into another; the move from 150 to 160 crosses nothing and adds nothing. A touch
    // that begins elsewhere notifies at the lift, for the segment it is lifted on.
    const Case cases[] = {
        {"a tap on the selection is silent", {{TouchPhase::began, 50}, {TouchPhase::ended, 50}}, {}, 0},
        {"a tap elsewhere selects at the lift", {{TouchPhase::began, 250}, {TouchPhase::ended, 250}}, {20}, 2},
        {"dragging the indicator from 0 to 2 notifies 1 and then 2",
         {{TouchPhase::began, 50}, {TouchPhase::moved, 150}, {TouchPhase::moved, 160}, {TouchPhase::moved, 250},
          {TouchPhase::ended, 250}},
         {10, 20},
         2},
        {"touching 2, sliding to 1 and lifting selects 1 once",
         {{TouchPhase::began, 250}, {TouchPhase::moved, 150}, {TouchPhase::ended, 150}},
         {10},
         1},
        {"a cancelled touch selects nothing",
         {{TouchPhase::began, 250}, {TouchPhase::moved, 150}, {TouchPhase::cancelled, 150}},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SegmentedFixture f(3);
        for (const Step& s : c.steps) f.at(s.phase, s.x);
        f.settle();
        EXPECT_EQ(f.chosen, c.chosen);
        EXPECT_EQ(f.control->selectedIndex(), c.selected);
        // Also after the silent and cancelled sequences, the block must rest on the selected
        // segment: at 2, 102 or 202.
        EXPECT_NEAR(f.control->selectionIndicator()->frame().origin.x, 100.0 * double(c.selected) + 2, 1e-9);
    }
}

TEST(SegmentedControl, SeededTouchProgramsNotifyOnlyChangesAndLeaveTheIndicatorOnTheSelection) {
    // A fixed seed, so that the generator gives the same numbers in every run and a failing
    // program can be run again by its number.
    std::mt19937 random(20261219);
    for (int program = 0; program < 60; ++program) {
        SCOPED_TRACE(program);
        // From two to five segments.
        const int n = 2 + int(random() % 4);
        SegmentedFixture f(n);
        int64_t before = f.control->selectedIndex();
        std::vector<int64_t> heard;
        // Replaces the fixture's recorder, so chosen stays empty here. The value is turned back
        // into its index, and by the time of the call the control must already report that index
        // as selected.
        f.control->onValueChanged = [&](const int& v) {
            const int64_t index = v / 10;
            EXPECT_NE(index, before) << "notified without a change";
            before = index;
            heard.push_back(index);
            EXPECT_EQ(f.control->selectedIndex(), index);
        };
        // Reaches 20 past both ends of the control, so touches outside it must still give a valid
        // segment.
        std::uniform_real_distribution<double> x(-20, 320);
        f.at(TouchPhase::began, x(random));
        const int moves = int(random() % 6);
        for (int m = 0; m < moves; ++m) f.at(TouchPhase::moved, x(random));
        // About one program in four ends in a cancel instead of a lift.
        f.at(random() % 4 == 0 ? TouchPhase::cancelled : TouchPhase::ended, x(random));
        f.settle();
        const double w = 300.0 / n;
        EXPECT_GE(f.control->selectedIndex(), 0);
        EXPECT_LT(f.control->selectedIndex(), n);
        EXPECT_NEAR(f.control->selectionIndicator()->frame().origin.x, w * double(f.control->selectedIndex()) + 2, 1e-9);
        // At most one notification for each move and one for the end; the beginning of a touch
        // gives none.
        EXPECT_LE(heard.size(), size_t(moves + 1));
    }
}

TEST(SegmentedControl, SelectAndRefreshAreSilentAndIndicesAreNotChecked) {
    SegmentedFixture f(3);
    int model = 20;
    // refresh reads the selection from here: 20 is the value of the third segment, index 2.
    f.control->getValue = [&]() -> std::optional<int> { return model; };
    f.control->refresh();
    EXPECT_EQ(f.control->selectedIndex(), 2);
    EXPECT_EQ(f.control->compactButton()->title(), "S2");
    EXPECT_EQ(f.control->currentAnimationTargetIndex(), std::nullopt) << "refresh does not animate";
    f.control->select(10);
    EXPECT_EQ(f.control->selectedIndex(), 1);
    EXPECT_EQ(f.control->currentAnimationTargetIndex(), 1) << "select animates";
    f.control->select(99);  // no such segment
    EXPECT_EQ(f.control->selectedIndex(), 1);
    // A model value that no segment has leaves the selection as it was, just like select with an
    // unknown value.
    model = 77;  // nor in the model
    f.control->refresh();
    EXPECT_EQ(f.control->selectedIndex(), 1);
    EXPECT_TRUE(f.chosen.empty());

    // An index past the segments puts the block past them, tells nobody and leaves the title.
    f.control->setSelectedIndex(5, false, true);
    EXPECT_TRUE(f.chosen.empty());
    // Placed by plain arithmetic, 5 × 100 + 2, with no limit until the next layout.
    EXPECT_NEAR(f.control->selectionIndicator()->frame().origin.x, 502, 1e-9);
    f.screen.window->update();
    // Clamped to the last of the three segments: 2 × 100 + 2.
    EXPECT_NEAR(f.control->selectionIndicator()->frame().origin.x, 202, 1e-9) << "the layout clamps it";
    f.control->refresh();
    // The model still holds 77, which matches nothing, so the title is the one that select(10)
    // left.
    EXPECT_EQ(f.control->compactButton()->title(), "S1");
}

TEST(SegmentedControl, AWidthChangePlacesTheIndicatorWithoutAnimation) {
    SegmentedFixture f(3);
    f.control->setSelectedIndex(2, true, false);
    EXPECT_FALSE(f.control->selectionIndicator()->layer().propertyAnimations().empty()) << "moving";
    // Segments shrink from 100 to 80 while the block is still moving: it must land at 2 × 80 + 2 =
    // 162, 80 − 4 = 76 wide, with the running animation dropped.
    f.control->setFrame({{50, 100}, {240, 32}});
    f.screen.window->update();
    EXPECT_TRUE(f.control->selectionIndicator()->layer().propertyAnimations().empty());
    EXPECT_NEAR(f.control->selectionIndicator()->frame().origin.x, 162, 1e-9);
    EXPECT_NEAR(f.control->selectionIndicator()->frame().size.width, 76, 1e-9);
}

TEST(SegmentedControl, NewSegmentsKeepTheRegularFontAndTheIndicatorsPlace) {
    SegmentedFixture f(3);
    f.control->setSelectedIndex(1);
    // Segments become 60 wide, which would put the block for index 1 at 62. The checks below show
    // that set alone neither moves it there nor gives the selected label its heavier font.
    f.control->set(segmentsOf(5));
    EXPECT_EQ(f.control->selectedIndex(), 1);
    for (const auto& label : f.control->segmentLabels())
        EXPECT_EQ(label->font()->weightTrait(), theme::fontPrimary()->weightTrait()) << label->text();
    // Where it was: the narrower block shrinks about its centre (102 + (96 − 56) / 2).
    EXPECT_NEAR(f.control->selectionIndicator()->frame().origin.x, 122, 1e-9);
    // Selecting is what sets the heavier font, which the new labels have been without so far.
    f.control->setSelectedIndex(3);
    EXPECT_NE(f.control->segmentLabels()[3]->font()->weightTrait(), theme::fontPrimary()->weightTrait());
    // The same count again: labels are kept and only retitled.
    const auto first = f.control->segmentLabels()[0];
    f.control->set({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}});
    // Compares the pointers: it is the same label object, now with another text.
    EXPECT_EQ(f.control->segmentLabels()[0], first);
    EXPECT_EQ(first->text(), "A");
}

TEST(SegmentedControl, ATouchOnAControlOfNoWidthPicksAWholeSegment) {
    struct Case {
        double x, width;
        size_t count;
        int64_t index;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Each row is x, width, count and the index expected. Without width the quotient is not a
    // number for 0, which gives 0, and infinite for 5 and −5, which gives the last and the first
    // segment. An x of 300 in 300 would be index 3 and is held to 2. No segments at all gives 0.
    const Case cases[] = {
        {0, 0, 3, 0},   {5, 0, 3, 2},     {-5, 0, 3, 0},  {150, 300, 3, 1}, {299.9, 300, 3, 2},
        {300, 300, 3, 2}, {-1, 300, 3, 0}, {inf, 300, 3, 2}, {std::nan(""), 300, 3, 0}, {10, 300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " of " + std::to_string(c.width));
        EXPECT_EQ(SegmentedControlBase::segmentIndexAt(c.x, c.width, c.count), c.index);
    }
    // And through a real touch: a control squeezed to nothing selects the last segment.
    SegmentedFixture f(3);
    // The control's left edge stays at 50, so the touch at 52 lies 2 to the right of a control
    // with no width.
    f.control->setFrame({{50, 100}, {0, 32}});
    f.screen.window->update();
    f.screen.touch(TouchPhase::began, {52, 116}, 16ms);
    f.screen.touch(TouchPhase::ended, {52, 116}, 16ms);
    // Asserts only that the index is one of the three segments.
    EXPECT_GE(f.control->selectedIndex(), 0);
    EXPECT_LE(f.control->selectedIndex(), 2);
}

TEST(SegmentedControl, CompactModeShowsOneButtonWhoseMenuChoiceWaitsForTheNextRefresh) {
    SegmentedFixture f(3);
    auto root = std::make_shared<ui::ViewController>();
    f.screen.window->setRootViewController(root);
    root->view()->setFrame({{0, 0}, {400, 300}});
    // Moves the control from the window into the root controller's view, so that there is a
    // controller to present the menu from.
    root->view()->addSubview(f.control);
    int model = 0;
    f.control->getValue = [&]() -> std::optional<int> { return model; };
    // Stands for an owner that stores the choice but does not refresh the control by itself.
    f.control->onValueChanged = [&](const int& v) {
        f.chosen.push_back(v);
        model = v;
    };
    f.control->setCompactMode(true);
    f.control->refresh();
    EXPECT_TRUE(f.control->segmentedControlRoot()->isHidden());
    EXPECT_FALSE(f.control->compactButton()->isHidden());
    EXPECT_EQ(f.control->compactButton()->title(), "S0");

    f.control->showCompactPopover();
    f.screen.window->update();
    std::shared_ptr<ActionsPopover> menu;
    // The popover is not returned by showCompactPopover, so it is looked for among the root's
    // child controllers.
    for (const auto& child : root->children())
        if (auto m = std::dynamic_pointer_cast<ActionsPopover>(child)) menu = m;
    ASSERT_TRUE(menu);
    // One group, with one action for each segment in their order, so an action's place is the
    // segment's index.
    ASSERT_EQ(menu->actions.size(), 1u);
    ASSERT_EQ(menu->actions[0].actions.size(), 3u);
    EXPECT_EQ(menu->actions[0].actions[2].title, "S2");
    EXPECT_EQ(menu->options.width, SegmentedControlBase::MENU_WIDTH);
    // The third action of the only group: the callback gets 20 and the model takes it.
    menu->tap(0, 2);
    EXPECT_EQ(f.chosen, std::vector<int>{20});
    // The model already holds 20, but the control shows the old selection until it reads the model
    // again.
    EXPECT_EQ(f.control->selectedIndex(), 0) << "the owner's refresh moves it";
    f.control->refresh();
    EXPECT_EQ(f.control->selectedIndex(), 2);
    EXPECT_EQ(f.control->compactButton()->title(), "S2");

    // Outside any controller's tree there is nothing to present from.
    auto loose = SegmentedControl<int>::create(segmentsOf(2));
    // Nothing is asserted after it: the test passes if the call returns without a controller to
    // present from.
    loose->showCompactPopover();
}

}  // namespace
}  // namespace pemlark
