// The brush editor screen over a real editor screen and a real brush of the library: the tab
// lists of each mode and edited brush, the dual-brush tab's height and selector, the width
// modes (999 and 1000, 735 and 736) with their constraints and button widths, the remembered
// tab, Done and Cancel on the brush's settings and date, row ids across rebuilds, the inspector
// a rebuild keeps, and the throttled replay on the stepped clock.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/ui/brushes/BrushEditorOptions.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "platform/json/Json.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

class BrushEditorScreenTest : public BrushEditorFixture {};

// Each case opens a brush, moves the selection where asked, and compares the listed tabs with the
// list meant for that state. The list depends on three things together: the mode, whether a dual
// brush exists, and which of the two is edited.
TEST_F(BrushEditorScreenTest, TheTabListFollowsTheModeAndTheEditedBrush) {
    using E = BrushEditorTabColumn;
    struct Case {
        const char* name;
        BrushMode mode;
        // The first flag gives the brush a second set of settings, the other moves the selection
        // to it. They are separate so that the selection can be set without a dual brush.
        bool dual, secondary;
        std::vector<T> tabs;
    };
    // The third case matters most: choosing the secondary on a brush that has none must leave the
    // full pixel list, so the selection alone does not shorten it.
    const Case cases[] = {
        {"pixel", BrushMode::pixel, false, false, E::pixelBrushTabs()},
        {"pixel, dual brush edited", BrushMode::pixel, true, true, E::secondaryBrushTabs()},
        {"pixel, secondary chosen without a dual brush", BrushMode::pixel, false, true, E::pixelBrushTabs()},
        {"vector shape", BrushMode::vectorShape, false, false, E::vectorShapeBrushTabs()},
        {"vector stroke", BrushMode::vectorStroke, false, false, E::vectorStrokeBrushTabs()},
    };
    // The cases take their expected lists from these functions, and a list that changed by mistake
    // would match itself. Their sizes or full contents are therefore pinned here first.
    EXPECT_EQ(E::pixelBrushTabs().size(), 11u);
    EXPECT_EQ(E::secondaryBrushTabs(),
              (std::vector<T>{T::stroke, T::shape, T::grain, T::scatter, T::size, T::opacity, T::rotation, T::dualBrush, T::general}));
    EXPECT_EQ(E::vectorShapeBrushTabs().size(), 8u);
    EXPECT_EQ(E::vectorStrokeBrushTabs(), (std::vector<T>{T::stroke, T::scatter, T::size, T::opacity, T::general}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showBrushEditor(addBrush(newSettings(c.mode), c.dual ? std::optional(newSettings()) : std::nullopt));
        if (c.secondary) {
            // The selection is set directly, not through the selector, and the rebuild is asked
            // for before the list is read.
            brushEditor->setSelectedDualBrush(SelectedDualBrush::secondary);
            brushEditor->rebuildTabs();
        }
        EXPECT_EQ(listedTabs(), c.tabs);
        // All eleven are built, listed or not.
        EXPECT_EQ(brushEditor->tabbedInspector()->tabs.size(), 11u);
        // Every listed tab must lead to the same inspector object. Switching tabs changes what it
        // shows, not which view is in place.
        for (const auto& tab : brushEditor->tabbedViewController()->tabs())
            EXPECT_EQ(brushEditor->tabbedViewController()->tabViews().at(tab.id), brushEditor->tabbedInspector());
    }
}

TEST_F(BrushEditorScreenTest, TheDualBrushTabHoldsTheSelectorOnlyWhileThereIsADualBrush) {
    showBrushEditor(addBrush(newSettings(), newSettings()));
    // Searches the current editor on every call, so the same lambda serves the second editor
    // opened below. A missing tab throws, as there is no tab to return a reference to.
    const auto dualTab = [&]() -> const TabbedViewController::Tab& {
        for (const auto& t : brushEditor->tabbedViewController()->tabs())
            if (t.id == BrushEditorTabColumn::dualBrushTabId()) return t;
        throw std::runtime_error("no dual tab");
    };
    EXPECT_EQ(BrushEditorTabColumn::dualBrushTabId().text(), "7");
    EXPECT_EQ(dualTab().customHeight, 166);
    EXPECT_EQ(dualTab().supplementaryView, brushEditor->dualBrushSelectorView());
    showBrushEditor(addBrush(newSettings()));
    // Height and selector come and go together: without a dual brush the tab takes the default
    // height and carries no extra view.
    EXPECT_FALSE(dualTab().customHeight);
    EXPECT_FALSE(dualTab().supplementaryView);
}

// Opens one brush at six widths. The neighbouring values pin both limits: 1000 is wide and 999
// compact, 736 is still the ordinary layout and 735 the mobile one. Mobile is compact as well.
TEST_F(BrushEditorScreenTest, WidthsChooseCompactTabsAndTheMobileLayoutWithTheirButtonWidths) {
    struct Case {
        double width;
        bool compact, mobile;
        double tabWidth, buttonWidth;
    };
    const BrushSettingsHandle brush = addBrush(newSettings());
    // In the mobile layout the three buttons share what is left of the width after 50 points: (735
    // - 50) / 3 is about 228.3 and (390 - 50) / 3 about 113.3. In the other layouts they are 100
    // wide whatever the width.
    for (const Case& c : {Case{1920, false, false, 220, 100}, Case{1000, false, false, 220, 100}, Case{999, true, false, 66, 100},
                          Case{736, true, false, 66, 100}, Case{735, true, true, 66, (735 - 50) / 3.0},
                          Case{390, true, true, 66, (390 - 50) / 3.0}}) {
        SCOPED_TRACE(c.width);
        showBrushEditor(brush, c.width, 844);
        EXPECT_EQ(brushEditor->tabbedViewController()->compactMode(), c.compact);
        EXPECT_EQ(brushEditor->layout().mobileConstraints().currentSizeClass == MobileConstraintsManager::SizeClass::mobile,
                  c.mobile);
        EXPECT_DOUBLE_EQ(brushEditor->tabbedViewController()->tabWidth(), c.tabWidth);
        // The toolbar begins where the tab column ends, so its left constraint has to follow the
        // tab width, 220 or 66.
        EXPECT_DOUBLE_EQ(brushEditor->tabColumn()->toolbarLeftConstraint()->constant(), c.tabWidth);
        // The tabs and the 350 of the inspector together: 570 with wide tabs, 416 with compact
        // ones.
        EXPECT_DOUBLE_EQ(brushEditor->tabColumn()->tabbedViewWidthConstraint()->constant(), c.tabWidth + 350);
        EXPECT_EQ(brushEditor->tabbedViewController()->view()->layer().cornerRadius(), c.mobile ? 10 : 0);
        int buttons = 0;
        for (const auto& item : brushEditor->toolbar()->groups().front()->items) {
            // Groups may hold items of other kinds, which have no button to measure.
            if (item->type.kind != ToolbarItem::ItemType::Kind::button) continue;
            ++buttons;
            EXPECT_NEAR(item->type.button->frame().size.width, c.buttonWidth, 0.01);
        }
        // Without the count, a toolbar with no buttons would pass the width check unnoticed.
        EXPECT_EQ(buttons, 3);
        for (const char* id : {"brush_editor/done", "brush_editor/cancel", "brush_editor/clear", "brush_editor/pad"})
            EXPECT_TRUE(find(id)) << id;
    }
}

TEST_F(BrushEditorScreenTest, ItOpensOnTheRememberedTabUnlessTheListLacksIt) {
    const BrushSettingsHandle pixel = addBrush(newSettings());
    const BrushSettingsHandle stroke = addBrush(newSettings(BrushMode::vectorStroke));
    // Set before the editor opens, because the remembered tab is read on opening.
    preferences().setBrushEditorTab(T::wetMix);
    showBrushEditor(pixel);
    EXPECT_EQ(brushEditor->tabbedViewController()->selectedTabId(), brushEditorTabId(T::wetMix));
    brushEditor->tabbedViewController()->selectTab(brushEditorTabId(T::rotation));
    // Selecting a tab stores it at once; the editor need not be closed first.
    EXPECT_EQ(preferences().brushEditorTab(), T::rotation);
    showBrushEditor(pixel);
    EXPECT_EQ(brushEditor->tabbedViewController()->selectedTabId(), brushEditorTabId(T::rotation));
    showBrushEditor(stroke);  // no rotation tab: stroke, and remembered
    EXPECT_EQ(brushEditor->tabbedViewController()->selectedTabId(), brushEditorTabId(T::stroke));
    // The fallback replaces the stored rotation, so a pixel brush opened next would start on the
    // stroke tab too.
    EXPECT_EQ(preferences().brushEditorTab(), T::stroke);
}

// Three sessions on one brush: cancel after edits, cancel without any, and done after an edit. The
// container is kept from the first session and read after each one closes, to see what the brush
// is left with.
TEST_F(BrushEditorScreenTest, CancelGivesBothSettingsBackAndStampsTheDateDoneKeepsTheEdits) {
    const BrushSettingsHandle brush = addBrush(newSettings());
    showBrushEditor(brush);
    const auto container = brushEditor->settings();
    // A copy taken before any edit, to compare with the settings after cancelling.
    const BrushSettings before = container->settingsValue();
    const SliderControl* spacing = row<SliderControl>(T::stroke, "Spacing");
    ASSERT_TRUE(spacing);
    spacing->onChange({0.5f, ContinuousInputState::ended});
    const ToggleControl* dual = row<ToggleControl>(T::dualBrush, "dual_brush_enabled");
    ASSERT_TRUE(dual);
    dual->onChange(true);
    ASSERT_TRUE(container->hasDualBrushSettings());
    const Date edited = container->lastModifiedDate();
    // Moves the stepped clock between the edit and the cancel. Without it both could carry the
    // same date and the strict comparison below would fail.
    testkit::advanceAndDrain(clock, std::chrono::seconds(2));
    brushEditor->onCancel();
    settle(30);
    EXPECT_EQ(container->settingsValue(), before);
    EXPECT_FALSE(container->hasDualBrushSettings()) << "the dual brush added meanwhile is gone";
    EXPECT_GT(container->lastModifiedDate(), edited);
    // Checked after settling, since the screen is dismissed over several steps.
    EXPECT_FALSE(screen->presentedViewController());

    // Cancel with no edit still moves the date.
    showBrushEditor(brush);
    const Date opened = brushEditor->settings()->lastModifiedDate();
    testkit::advanceAndDrain(clock, std::chrono::seconds(2));
    brushEditor->onCancel();
    // Read before settling: the date is stamped by onCancel itself and does not wait for the
    // screen to go.
    EXPECT_GT(container->lastModifiedDate(), opened);
    settle(30);

    // Done leaves the edit and its date.
    showBrushEditor(brush);
    row<SliderControl>(T::stroke, "Spacing")->onChange({1.5f, ContinuousInputState::ended});
    const Date last = brushEditor->settings()->lastModifiedDate();
    // Here the gap serves the opposite purpose: if closing with Done stamped a new date, it would
    // differ from the edit's by two seconds.
    testkit::advanceAndDrain(clock, std::chrono::seconds(2));
    brushEditor->onDone();
    settle(30);
    EXPECT_FLOAT_EQ(container->settingsValue().spacing, 1.5f);
    EXPECT_EQ(container->lastModifiedDate(), last);
}

// An id is made of the label, the index of the bound field and the row's place. It must not depend
// on when the rows were built, or a rebuild would give the same row a different identity.
TEST_F(BrushEditorScreenTest, RowIdsAreStableAcrossRebuildsAndShiftWhenARowIsLeftOut) {
    showBrushEditor(addBrush(newSettings()));
    const auto ids = [&](T tab) {
        std::vector<std::string> out;
        for (const auto& c : controls(tab)) out.push_back(c.id().text());
        return out;
    };
    const auto before = ids(T::stroke);
    brushEditor->rebuildTabs();
    EXPECT_EQ(ids(T::stroke), before);
    // "Spacing <index> 0" with the field's index in the table.
    const SliderControl* spacing = row<SliderControl>(T::stroke, "Spacing");
    ASSERT_TRUE(spacing);
    // The last number does not count the brush_mode row that stands above Spacing, which is why
    // Spacing has 0.
    EXPECT_EQ(spacing->id.text(), "Spacing " + std::to_string(brushSettingsFieldIndex("spacing")) + " 0");
    const SliderControl* intensity = row<SliderControl>(T::stroke, "Intensity");
    ASSERT_TRUE(intensity);
    // The row is called Intensity but bound to the field smoothing, so its middle number is the
    // index of smoothing. Spacing and Fall-Off come before it, hence the 2.
    EXPECT_EQ(intensity->id.text(), "Intensity " + std::to_string(brushSettingsFieldIndex("smoothing")) + " 2");
    // A vector mode leaves the fall-off out: the rows after it move down by one.
    brushEditor->settings()->settings()->update([](BrushSettings& s) { s.brushMode = BrushMode::vectorShape; });
    brushEditor->rebuildTabs();
    // Only the place moves, from 2 to 1; label and field index stay.
    EXPECT_EQ(row<SliderControl>(T::stroke, "Intensity")->id.text(),
              "Intensity " + std::to_string(brushSettingsFieldIndex("smoothing")) + " 1");
}

// First the slider's own setup, without an editor, then the writes of two real rows. Snapping
// helps the hand on the control, while clamping protects the stored value, so each is tested where
// it acts.
TEST_F(BrushEditorScreenTest, SlidersSnapByTheirRangeAndWritesClampToIt) {
    const struct {
        float min, max;
        // With given values those are used. With none the range decides: -1 to 1 snaps at 0, while
        // 0 to 2 and 0.1 to 10 snap at 1. A null in the second column means no snapping values at
        // all.
        std::optional<std::vector<float>> given, snaps;
        // The threshold follows the span at 3%: 9.9 gives 0.297 and 4.999 gives 0.14997. The range
        // from 0.01 to 1 expects 0.03, not the 0.0297 that 3% of 0.99 would make, and the
        // tolerance of 1e-4 is fine enough to tell them apart.
        float threshold;
    } cases[] = {
        {-1, 1, std::nullopt, std::vector<float>{0}, 0.06f},
        {0.1f, 10, std::nullopt, std::vector<float>{1}, 0.297f},
        {0, 2, std::nullopt, std::vector<float>{1}, 0.06f},
        {0, 1, std::nullopt, std::nullopt, 0.03f},
        {0.01f, 1, std::nullopt, std::nullopt, 0.03f},
        {0.001f, 5, std::vector<float>{1}, std::vector<float>{1}, 0.14997f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        // A new slider for each case, so no snap values remain from the one before.
        Slider slider;
        configureBrushSlider(slider, c.given, c.min, c.max);
        EXPECT_EQ(slider.snapping.snapValues, c.snaps);
        EXPECT_NEAR(slider.snapping.snapThreshold, c.threshold, 1e-4);
    }
    showBrushEditor(addBrush(newSettings()));
    const SliderControl* scale = row<SliderControl>(T::grain, "Scale");
    ASSERT_TRUE(scale);
    scale->onChange({0.01f, ContinuousInputState::changed});
    EXPECT_FLOAT_EQ(primary().grainScale, 0.1f);
    scale->onChange({40, ContinuousInputState::changed});
    EXPECT_FLOAT_EQ(primary().grainScale, 10);
    const SliderControl* count = row<SliderControl>(T::scatter, "Stamp Count");
    ASSERT_TRUE(count);
    // The fraction is cut off, not rounded: 7.9 stores 7.
    count->onChange({7.9f, ContinuousInputState::ended});
    EXPECT_EQ(primary().stampCount, 7);
}

// A slow replay: its completion waits for the test.
struct ManualReplay {
    // Counts the runs begun, whether or not they have ended.
    int runs = 0;
    // Empty unless a run is waiting for the test to end it.
    std::function<void()> pending;
};

// Makes twenty changes 15 ms apart, once with replays that end at once and once with replays the
// test holds open. The number of runs is only bounded, since the exact figure depends on how the
// timer falls among the changes. What must hold exactly is that the last run saw the last value.
TEST_F(BrushEditorScreenTest, ABurstReplaysAFewTimesAndAlwaysEndsWithTheLastChange) {
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow replays" : "quick replays");
        ManualReplay replay;
        // The callback copies value when it runs, so replayed tells which change a run saw. It
        // starts at -1, which no step uses, so a missing run cannot look like a good one.
        float value = 0, replayed = -1;
        const auto throttle = BrushEditorReplayThrottle::make([&](std::function<void()> completion) {
            ++replay.runs;
            replayed = value;
            // A quick replay calls its completion before the callback has returned, so the
            // throttle must cope with a run that ends inside its own start.
            if (slow) replay.pending = std::move(completion);
            else completion();
        });
        for (int step = 1; step <= 20; ++step) {
            value = float(step);
            throttle->call();
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(15));
            // A slow replay ends 40 ms after it began.
            if (slow && replay.pending && step % 3 == 0) std::exchange(replay.pending, {})();
        }
        // No more changes come. The extra 200 ms let the last timer fire, and ending each open run
        // makes room for the run that carries the final value.
        for (int i = 0; i < 10; ++i) {
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(20));
            if (replay.pending) std::exchange(replay.pending, {})();
        }
        EXPECT_GE(replay.runs, 2);
        // Twenty changes may cause at most eight runs; one replay for each change would fail here.
        EXPECT_LE(replay.runs, 8);
        EXPECT_EQ(replayed, 20) << "the last change is replayed";
        // Both must hold at the end: no run is open and no change is waiting for its timer.
        EXPECT_FALSE(throttle->isRunning());
        EXPECT_TRUE(throttle->isIdle());
    }
}

// A change made while a replay runs waits for its timer after that replay has ended: the throttle
// is not idle until it has run too, though no replay is running in between.
TEST_F(BrushEditorScreenTest, AChangeWaitingForItsTimerKeepsTheThrottleBusy) {
    ManualReplay replay;
    const auto throttle = BrushEditorReplayThrottle::make([&](std::function<void()> completion) {
        ++replay.runs;
        replay.pending = std::move(completion);
    });
    EXPECT_TRUE(throttle->isIdle());
    throttle->call();
    // A call only starts the timer. The throttle is busy from this moment although nothing runs
    // yet, so code that waits for the replay to finish has to ask isIdle and not isRunning.
    EXPECT_FALSE(throttle->isRunning());
    EXPECT_FALSE(throttle->isIdle()) << "the first change waits for its timer";
    testkit::advanceAndDrain(clock, std::chrono::milliseconds(60));
    ASSERT_EQ(replay.runs, 1);
    // Made while the first run is open, which starts a new timer.
    throttle->call();
    // The run ends before that timer fires. The next run therefore waits for the timer, unlike the
    // case where the timer has fired during the run and the next one begins at once.
    std::exchange(replay.pending, {})();
    EXPECT_FALSE(throttle->isRunning());
    EXPECT_FALSE(throttle->isIdle()) << "the change made during the run waits for its timer";
    testkit::advanceAndDrain(clock, std::chrono::milliseconds(60));
    ASSERT_EQ(replay.runs, 2);
    EXPECT_FALSE(throttle->isIdle());
    // The last run has ended with no change behind it, and only now is the throttle idle.
    std::exchange(replay.pending, {})();
    EXPECT_TRUE(throttle->isIdle());
}

}  // namespace
}  // namespace pemlark::editorscreentest

namespace pemlark::editorscreentest {
namespace {

class BrushEditorSelectorTest : public BrushEditorFixture {};

TEST_F(BrushEditorSelectorTest, TheSelectorShowsBothShapesMarksTheEditedBrushAndSwitchesOnATap) {
    // Both brushes have the default settings and so the same shape texture. One rendered thumbnail
    // has to reach both image views.
    showBrushEditor(addBrush(newSettings(), newSettings()));
    const auto& selector = *brushEditor->dualBrushSelectorView();
    // The worker does not follow the stepped clock, so this sleeps in real time, about two seconds
    // at most, and leaves as soon as both images are there. If they never come the loop just ends,
    // and the checks below report it.
    for (int i = 0; i < 100 && !(selector.primaryImageView()->image() && selector.secondaryImageView()->image()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the render runs on a worker
        settle(2);
    }
    EXPECT_EQ(selector.primaryTextureId, GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE));
    EXPECT_EQ(selector.secondaryTextureId, GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE));
    EXPECT_TRUE(selector.primaryImageView()->image()) << "one thumbnail fills both views";
    EXPECT_TRUE(selector.secondaryImageView()->image());
    // On opening the primary is the edited brush: its highlight has the accent color and the other
    // one is clear.
    EXPECT_EQ(selector.primarySelectionHighlight()->backgroundColor(), theme::colors().accent_2);
    EXPECT_EQ(selector.secondarySelectionHighlight()->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(selector.layer().cornerRadius(), 10);
    // The corners are rounded while another tab is open and square once the dual brush tab is
    // selected.
    brushEditor->tabbedViewController()->selectTab(BrushEditorTabColumn::dualBrushTabId());
    EXPECT_EQ(selector.layer().cornerRadius(), 0);

    // A wide selector: the right half means the dual brush, the left half the primary.
    const graphics::Size size = selector.bounds().size;
    // The taps below differ in x only, which decides the half only when the view is wider than
    // tall. A tall one is split into top and bottom.
    ASSERT_GT(size.width, size.height);
    brushEditor->dualBrushSelector().onTap({size.width * 0.75, size.height / 2});
    EXPECT_EQ(brushEditor->selectedDualBrush(), SelectedDualBrush::secondary);
    EXPECT_EQ(listedTabs().size(), 9u);
    // The selector was fetched once, before the taps. Reading the new highlight from it requires
    // that the same view outlives the rebuild of the tabs.
    EXPECT_EQ(selector.secondarySelectionHighlight()->backgroundColor(), theme::colors().accent_2);
    brushEditor->dualBrushSelector().onTap({size.width * 0.25, size.height / 2});
    EXPECT_EQ(brushEditor->selectedDualBrush(), SelectedDualBrush::primary);
    EXPECT_EQ(listedTabs().size(), 11u);
}

// Needs no editor: the side is computed from a size alone, and the tap test from a view made here.
TEST(DualBrushSelectorGeometry, ThumbnailSidesAndTheTallTapThreshold) {
    EXPECT_DOUBLE_EQ(DualBrushSelectorView::thumbnailSide({220, 110}), 80);
    EXPECT_DOUBLE_EQ(DualBrushSelectorView::thumbnailSide({100, 100}), 26);
    EXPECT_DOUBLE_EQ(DualBrushSelectorView::thumbnailSide({30, 20}), 0) << "never below 0";
    // Taller than wide, so the two halves lie one above the other. With a gap of 6 each is (206 -
    // 6) / 2 = 100 high, and the lower one begins at 100 + 6 = 106.
    const auto tall = DualBrushSelectorView::make({{0, 0}, {100, 206}});
    // Called by hand, as this view is not on any screen that would lay it out.
    tall->layoutSubviews();
    EXPECT_TRUE(tall->tapSelectsSecondary({50, 106})) << "exactly (h - 6) / 2 + 6";
    // This point lies in the gap, which counts as the upper half and so as the primary.
    EXPECT_FALSE(tall->tapSelectsSecondary({50, 105.9}));
}

}  // namespace
}  // namespace pemlark::editorscreentest

namespace pemlark::editorscreentest {
namespace {

class BrushEditorTabsTest : public BrushEditorFixture {};

TEST_F(BrushEditorTabsTest, AnotherTabClosesAPushedPageTheStoredOneKeepsItAndTheToolbarFollowsTheBar) {
    // The handler compares the new tab with the stored one, so the test has to know which is
    // stored. Stroke has the id "0".
    preferences().setBrushEditorTab(Preferences::BrushEditorTab::stroke);
    showBrushEditor(addBrush(newSettings()));
    const auto properties = brushEditor->tabbedInspector()->inspectorView();
    ASSERT_TRUE(properties);
    // Counts the pages on the navigation stack; the number before the push is the measure for both
    // checks below.
    const auto pages = [&] { return properties->navigationController()->viewControllers().size(); };
    const size_t root = pages();
    properties->push(std::make_shared<ui::ViewController>(), false);
    settle();
    ASSERT_EQ(pages(), root + 1);
    // Calls the delegate method directly, as if the tab had been reported again. Only a different
    // tab may close what the user has opened.
    brushEditor->tabColumn()->tabbedViewControllerDidChangeSelectedTab(*brushEditor->tabbedViewController(), GUID("0"));
    settle(30);
    EXPECT_EQ(pages(), root + 1) << "the stored tab again keeps the page";
    // The inspector's navigation bar and the editor's toolbar take turns: showing the one hides
    // the other.
    brushEditor->inspectorHost()->inspectorWillShowNavigationBar();
    EXPECT_TRUE(brushEditor->toolbar()->view()->isHidden());
    // Id "4" is the size tab. It differs from the stored one, so the pushed page is closed and the
    // new tab remembered.
    brushEditor->tabColumn()->tabbedViewControllerDidChangeSelectedTab(*brushEditor->tabbedViewController(), GUID("4"));
    settle(30);
    EXPECT_EQ(pages(), root);
    EXPECT_EQ(preferences().brushEditorTab(), Preferences::BrushEditorTab::size);
    brushEditor->inspectorHost()->inspectorWillHideNavigationBar();
    EXPECT_FALSE(brushEditor->toolbar()->view()->isHidden());
}

// A rebuild (the dual-brush switch) keeps the one inspector and its tabbed screen's children,
// and leaves it as a new one would be: the root page, scrolled to the top, the new rows in cells.
TEST_F(BrushEditorTabsTest, ARebuildKeepsTheInspectorOnItsRootPageAtTheTopWithTheNewRows) {
    // The inspector shows the rows of the open tab, so the dual brush tab must be the one opened
    // for its rows to be compared.
    preferences().setBrushEditorTab(T::dualBrush);
    showBrushEditor(addBrush(newSettings()), 1280, 800);
    const auto inspector = brushEditor->tabbedInspector();
    ASSERT_TRUE(inspector);
    const auto properties = inspector->inspectorView();
    // The root page is fetched once and kept over all rebuilds, so the checks below hold for this
    // very object and not for a replacement.
    const auto root = std::dynamic_pointer_cast<InspectorViewController>(properties->rootPage());
    ASSERT_TRUE(root && root->collectionView());
    const size_t children = brushEditor->tabbedViewController()->children().size();
    // Reads the rows the page on screen holds. They are compared with the rows the editor has
    // built, which would differ if the page had kept the old ones.
    const auto shownIds = [&] {
        std::vector<std::string> out;
        for (const auto& g : root->controlGroups())
            for (const auto& c : g.controls) out.push_back(c.id().text());
        return out;
    };
    // On, off and on again, so that rows are added, removed and added once more on the same
    // inspector.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        // A pushed page and a scroll offset of 40 put the inspector out of its starting state.
        // Otherwise the checks for the root page and the top would pass without any work being
        // done.
        properties->push(std::make_shared<ui::ViewController>(), false);
        root->collectionView()->scrollView()->setContentOffset({0, 40});
        settle();
        // Fetched again on each pass, since the rebuild replaces the rows.
        const ToggleControl* enabled = row<ToggleControl>(T::dualBrush, "dual_brush_enabled");
        ASSERT_TRUE(enabled);
        enabled->onChange(on);
        settle(4);
        EXPECT_EQ(brushEditor->tabbedInspector(), inspector);
        EXPECT_EQ(properties->navigationController()->viewControllers().size(), 1u);
        EXPECT_FALSE(brushEditor->toolbar()->view()->isHidden());
        EXPECT_EQ(root->collectionView()->scrollView()->contentOffset(), (graphics::Point{0, 0}));
        // A rebuild that added a child without removing the old one would raise this count with
        // every pass.
        EXPECT_EQ(brushEditor->tabbedViewController()->children().size(), children) << "no controller left behind";
        const std::vector<std::string> ids = shownIds();
        std::vector<std::string> expected;
        for (const auto& c : controls(T::dualBrush)) expected.push_back(c.id().text());
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "selected_dual_brush") != ids.end(), on);
        ASSERT_FALSE(ids.empty());
        // The list of rows may be right while nothing is drawn, so the cell itself is looked up as
        // well.
        EXPECT_TRUE(root->collectionView()->cell(GUID(ids.front()))) << "the first row shows";
    }
}

// Each dropdown row of the brush editor, on screen: its list opened from the row, an item picked
// as a tap on it hands it over, Back: the row reads the pick, which the brush holds.
TEST_F(BrushEditorTabsTest, EveryDropdownRowReadsThePickWhenItsListCloses) {
    // One dropdown with the brush it needs, the text it shows first, the title to pick, and a
    // reader for the stored value. The reader goes to the brush's settings, so the stored value
    // and the text in the cell are checked independently.
    struct Row {
        T tab;
        const char* id;
        BrushMode mode;
        bool dual;
        const char* before;
        const char* picked;
        std::function<std::string(const BrushSettingsContainer&)> stored;
    };
    const auto blend = [](const BrushSettings& s) { return description(s.blendMode); };
    // Line cap and line join need a vector stroke brush, as a pixel brush has no such rows. The
    // mode row is the hardest case: its pick rebuilds the tabs while its own list is still open.
    const Row rows[] = {
        {T::stroke, "brush_blend_mode", BrushMode::pixel, false, "Normal", "Multiply",
         [&](const BrushSettingsContainer& b) { return blend(b.settingsValue()); }},
        {T::stroke, "brush_line_cap", BrushMode::vectorStroke, false, "Round", "Square",
         [](const BrushSettingsContainer& b) { return description(b.settingsValue().vectorLineCap); }},
        {T::stroke, "brush_line_join", BrushMode::vectorStroke, false, "Round", "Bevel",
         [](const BrushSettingsContainer& b) { return description(b.settingsValue().vectorLineJoin); }},
        {T::grain, "grain_blend_mode", BrushMode::pixel, false, "Multiply", "Darken",
         [](const BrushSettingsContainer& b) { return description(b.settingsValue().grainBlendMode); }},
        {T::dualBrush, "dual_brush_blend_mode", BrushMode::pixel, true, "Multiply", "Darken",
         [&](const BrushSettingsContainer& b) { return blend(*b.dualBrushSettingsValue()); }},
        {T::stroke, "brush_mode", BrushMode::pixel, false, "Pixel", "Vector Stroke",
         [](const BrushSettingsContainer& b) { return description(b.settingsValue().brushMode); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        preferences().setBrushEditorTab(r.tab);
        BrushSettings dual = newSettings();
        // New settings blend as Normal. Setting this makes the starting text "Multiply", as the
        // table expects and as a dual brush made by the switch would have it.
        dual.blendMode = BlendMode::multiply;
        showBrushEditor(addBrush(newSettings(r.mode), r.dual ? std::optional(dual) : std::nullopt));
        const auto properties = brushEditor->tabbedInspector()->inspectorView();
        ASSERT_TRUE(properties);
        const auto root = std::dynamic_pointer_cast<InspectorViewController>(properties->rootPage());
        ASSERT_TRUE(root && root->collectionView());
        // Looks the cell up by row id every time, because the one found before the pick may no
        // longer be the one on screen afterwards.
        const auto rowCell = [&] { return std::dynamic_pointer_cast<DropDownControlCell>(root->collectionView()->cell(GUID(r.id))); };
        const auto cell = rowCell();
        ASSERT_TRUE(cell && cell->valueLabel());
        EXPECT_EQ(cell->valueLabel()->text(), r.before);
        cell->presentDropdown();
        settle();
        const auto list = cell->presentedDropdown();
        ASSERT_TRUE(list && list->onChange);
        // The first item with the wanted title in any group. It points into the list's own groups.
        const DropdownControl::Item* item = nullptr;
        for (const auto& group : list->groups)
            for (const auto& i : group.items)
                if (i.title == r.picked && !item) item = &i;
        ASSERT_TRUE(item);
        // Copied before the handler runs, as the handler or the reload may replace the groups that
        // item points into.
        const DropdownControl::Item picked = *item;
        list->onChange(picked);
        list->reload();
        settle();
        // Going back without animation; the row's text is read only once its page is on top again.
        properties->navigationController()->popViewController(false);
        settle();
        EXPECT_EQ(r.stored(*brushEditor->settings()), r.picked) << "the pick is stored";
        const auto shown = rowCell();
        ASSERT_TRUE(shown && shown->valueLabel());
        EXPECT_EQ(shown->valueLabel()->text(), r.picked) << "the row reads the pick";
    }
}

TEST_F(BrushEditorTabsTest, WithoutACapturedBrushThereAreNoTabsAndDoneAndCancelOnlyDismiss) {
    // No brush in the library has this id, so the editor opens without settings to work on.
    showBrushEditor(BrushSettingsHandle(GUID("no such brush")));
    EXPECT_FALSE(brushEditor->settings());
    EXPECT_TRUE(brushEditor->tabbedViewController()->tabs().empty());
    // Refreshing without a brush must do nothing harmful, and cancelling has no settings to
    // restore but still has to close the screen.
    brushEditor->refresh();
    brushEditor->onCancel();
    settle(30);
    EXPECT_FALSE(screen->presentedViewController());
}

}  // namespace
}  // namespace pemlark::editorscreentest
