// Every bound row of the brush editor's tabs on a real brush: in tab order, its label, range,
// display, the value a new brush shows, the field a change writes (and only into the edited
// brush), the groups each mode keeps, what is disabled when, and the rows with their own
// actions (mode, draw behind, grain mode, dual brush on and off, reset, rename).
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;
using Field = std::function<float&(BrushSettings&)>;
// Each table entry holds one of these accessors. It returns a mutable reference, so the same entry
// can write the expected value into a copy and read the stored value back. The member has to be a
// float: an int or bool field cannot bind to the float reference.
#define F(member) Field([](BrushSettings& s) -> float& { return s.member; })

// The table fills this struct by position, so reordering the members changes the meaning of every
// row. Label and order must match the screen, because rows are paired with sliders by index.
struct SliderRow {
    const char* label;
    float min, max;
    Field field;
    float defaultValue;
    // Compared with what the slider's own format makes of its current value, so rounding and unit
    // are covered too: 0.384 radians are 22.002 degrees and must read "22°".
    const char* shownAtDefault;
};

constexpr float PI = std::numbers::pi_v<float>;

// Tabs without a float slider, shape and dual brush, have no entry, and sliders in whole numbers
// or pixels are left to their own test. A label may occur twice in one tab: opacity has two
// "Pressure Control" rows, the first bound to flowPressureControl and the second to
// opacityPressureControl. That is why a lookup by label would not do here.
const std::vector<std::pair<T, std::vector<SliderRow>>>& pixelSliderTable() {
    static const std::vector<std::pair<T, std::vector<SliderRow>>> table{
        {T::stroke,
         {{"Spacing", 0, 2, F(spacing), 0.1f, "10%"},
          {"Fall-Off", 0, 1, F(fallOff), 0, "0%"},
          {"Intensity", 0, 1, F(smoothing), 0.1f, "10%"}}},
        {T::grain,
         {{"Movement", 0, 1, F(grainMovement), 1, "100%"},
          {"Scale", 0.1f, 10, F(grainScale), 1, "100%"},
          {"Brightness", -1, 1, F(grainBrightness), 0, "0%"},
          {"Contrast", -1, 1, F(grainContrast), 0, "0%"},
          {"Grain Depth", 0, 1, F(grainDepth), 1, "100%"},
          {"Jitter", 0, 1, F(grainDepthJitter), 0, "0%"},
          {"Pressure Control", -1, 1, F(grainDepthPressureControl), 0, "0%"},
          {"Tilt Control", 0, 1, F(grainDepthTiltControl), 0, "0%"},
          {"Speed Control", -1, 1, F(grainDepthSpeedControl), 0, "0%"}}},
        {T::scatter,
         {{"Scatter", 0, 10, F(scatter), 0, "0%"},
          {"Pressure Control", -1, 1, F(scatterPressureControl), 0, "0%"},
          {"Stamp Count Jitter", 0, 1, F(stampCountJitter), 0, "0%"},
          {"Stamp Count Pressure Control", -1, 1, F(stampCountPressureControl), 0, "0%"}}},
        {T::size,
         {{"Jitter", 0, 1, F(sizeJitter), 0, "0%"},
          {"Pressure Control", -1, 1, F(sizePressureControl), 0, "0%"},
          {"Tilt Control", 0, 1, F(sizeTiltControl), 0, "0%"},
          {"Speed Control", -1, 1, F(sizeSpeedControl), 0, "0%"},
          {"Barrel Roll Control", -1, 1, F(sizeRollControl), 0, "0%"},
          {"Default Size", 0, 1, F(relativeDefaultSize), 0.25f, "25%"}}},
        {T::opacity,
         {{"Flow", 0.01f, 1, F(flow), 1, "100%"},
          {"Jitter", 0, 1, F(opacityJitter), 0, "0%"},
          {"Pressure Control", -1, 1, F(flowPressureControl), 0, "0%"},
          {"Tilt Control", 0, 1, F(flowTiltControl), 0, "0%"},
          {"Speed Control", -1, 1, F(flowSpeedControl), 0, "0%"},
          {"Barrel Roll Control", -1, 1, F(flowRollControl), 0, "0%"},
          {"Pressure Control", -1, 1, F(opacityPressureControl), 0, "0%"},
          {"Gradation Tilt Control", 0, 1, F(flowGradationTiltControl), 0, "0%"},
          {"Bleed Tilt Control", 0, 1, F(bleedTiltControl), 0, "0%"},
          {"Minimum Opacity", 0, 1, F(minRelativeOpacity), 0, "0%"},
          {"Maximum Opacity", 0, 1, F(maxRelativeOpacity), 1, "100%"}}},
        {T::rotation,
         {{"Jitter", 0, 1, F(rotationJitter), 0, "0%"},
          {"Base Rotation", 0, 2 * PI, F(baseRotation), 0, "0°"},
          {"Rotation Behaviour", -1, 1, F(rotationBehaviour), 0, "0%"},
          {"Barrel Roll Control", 0, 1, F(rotationRollControl), 0, "0%"}}},
        {T::wetMix,
         {{"Wetness", 0, 1, F(wetness), 0, "0%"},
          {"Wetness Pressure Control", -1, 1, F(wetnessPressureControl), 0, "0%"},
          {"Wetness Jitter", 0, 1, F(wetnessJitter), 0, "0%"},
          {"Attack", 0, 1, F(attack), 0.5f, "50%"},
          {"Attack Pressure Control", -1, 1, F(attackPressureControl), 0, "0%"},
          {"Attack Tilt Control", 0, 1, F(attackTiltControl), 0, "0%"},
          {"Attack Barrel Roll Control", -1, 1, F(attackRollControl), 0, "0%"},
          {"Attack Jitter", 0, 1, F(attackJitter), 0, "0%"},
          {"Load", 0, 1, F(load), 1, "100%"}}},
        {T::colorDynamics,
         {{"Color Jitter", 0, 1, F(primarySecondaryJitter), 0, "0%"},
          {"Color Pressure Control", 0, 1, F(primarySecondaryPressureControl), 0, "0%"},
          {"Hue Jitter", 0, 1, F(hueJitter), 0, "0%"},
          {"Saturation Jitter", 0, 1, F(saturationJitter), 0, "0%"},
          {"Brightness Jitter", 0, 1, F(brightnessJitter), 0, "0%"}}},
        {T::general, {{"Tilt Threshold", 0, PI / 2, F(tiltControlThresholdInRadians), 0.384f, "22°"}}},
    };
    return table;
}

class BrushEditorRowsTest : public BrushEditorFixture {
protected:
    // Collects the sliders of a tab in screen order, leaving out the ones with whole-number or
    // pixel display. The integer format is recognised by its type, the pixel format by its output:
    // one that turns 512 into "512px" is skipped. A slider with no format passes both checks and
    // is kept. With this filter Stamp Count, Minimum Size and Maximum Size drop out, and what
    // remains must line up with the table.
    [[nodiscard]] std::vector<const SliderControl*> floatSliders(T tab) const {
        std::vector<const SliderControl*> out;
        for (const auto& g : groups(tab))
            for (const auto& c : g.controls)
                if (const auto* s = c.as<SliderControl>(); s && !dynamic_cast<const IntFloatFormat*>(s->format.get()) &&
                                                           !(s->format && s->format->format(512) == "512px"))
                    out.push_back(s);
        return out;
    }
    // Sliders and toggles are named by their label, other controls by their id. The expected lists
    // therefore mix captions such as "Spacing" with ids such as "brush_mode".
    [[nodiscard]] std::vector<std::string> labels(T tab) const {
        std::vector<std::string> out;
        for (const auto& c : controls(tab)) {
            if (const auto* s = c.as<SliderControl>()) out.push_back(s->label);
            else if (const auto* t = c.as<ToggleControl>()) out.push_back(t->label);
            else out.push_back(c.id().text());
        }
        return out;
    }
};

// One brush serves the whole table. Each row leaves its field at the minimum, which does not
// disturb later rows, because they read their own fields and take a new copy of the settings for
// comparison. A write that leaked into the field of a later row would also show there as a wrong
// default.
TEST_F(BrushEditorRowsTest, EveryFloatSliderShowsItsDefaultAndWritesItsFieldClamped) {
    showBrushEditor(addBrush(newSettings()));
    for (const auto& [tab, rows] : pixelSliderTable()) {
        SCOPED_TRACE(int(tab));
        const auto sliders = floatSliders(tab);
        // Stops the test on a mismatch, since the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(sliders.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const SliderRow& r = rows[i];
            const SliderControl& s = *sliders[i];
            SCOPED_TRACE(r.label);
            EXPECT_EQ(s.label, r.label);
            EXPECT_FLOAT_EQ(s.min, r.min);
            EXPECT_FLOAT_EQ(s.max, r.max);
            EXPECT_FALSE(s.labelFont);
            EXPECT_NEAR(s.current(), r.defaultValue, 1e-6);
            EXPECT_EQ(s.format->format(s.current()), r.shownAtDefault);
            // A point 30% into the range lies inside it and differs from the default of every row
            // in the table, so a handler that writes nothing cannot pass. A range of -1 to 1 gives
            // -0.4 where the default is 0; Spacing, 0 to 2, gives 0.6 where it is 0.1.
            const float middle = r.min + (r.max - r.min) * 0.3f;
            // The copy is taken before the change and altered in one field. Comparing whole
            // settings afterwards catches a row bound to the wrong field as well as one that
            // writes a second field.
            BrushSettings expected = primary();
            r.field(expected) = middle;
            // The state is changed, not ended: a value has to reach the brush while the drag is
            // still going on.
            s.onChange({middle, ContinuousInputState::changed});
            EXPECT_EQ(primary(), expected) << "only the field changed";
            // Five beyond the end is outside every range in the table. Fall-Off is sent 6 here and
            // must store 1.
            s.onChange({r.max + 5, ContinuousInputState::ended});
            // The accessor needs a mutable object, so the settings are copied to the heap for this
            // one expression. The temporary lives until the comparison is finished, which keeps
            // the returned reference valid.
            EXPECT_FLOAT_EQ(r.field(*std::make_unique<BrushSettings>(primary())), r.max);
            s.onChange({r.min - 5, ContinuousInputState::ended});
            EXPECT_FLOAT_EQ(r.field(*std::make_unique<BrushSettings>(primary())), r.min);
        }
    }
}

// Covers the three sliders that floatSliders filters out. They are found by label, which is unique
// within their tabs.
TEST_F(BrushEditorRowsTest, IntegerSlidersShowWholeNumbersAndPixelsAndAcceptMinimumAboveMaximum) {
    showBrushEditor(addBrush(newSettings()));
    const SliderControl* count = row<SliderControl>(T::scatter, "Stamp Count");
    const SliderControl* minSize = row<SliderControl>(T::size, "Minimum Size");
    const SliderControl* maxSize = row<SliderControl>(T::size, "Maximum Size");
    ASSERT_TRUE(count && minSize && maxSize);
    EXPECT_EQ(std::pair(count->min, count->max), std::pair(1.f, 10.f));
    EXPECT_EQ(count->format->format(count->current()), "1");
    // The lower bound is read from the minimum row and the upper bound from the maximum row.
    EXPECT_EQ(std::pair(minSize->min, maxSize->max), std::pair(1.f, 5000.f));
    EXPECT_EQ(minSize->format->format(minSize->current()), "1px");
    EXPECT_EQ(maxSize->format->format(maxSize->current()), "512px");
    // A new brush has sizes 1 and 512, so 800 already puts the minimum above the maximum, and the
    // 100 that follows widens the gap. Neither write may be refused or pull the other field along.
    minSize->onChange({800, ContinuousInputState::ended});
    maxSize->onChange({100, ContinuousInputState::ended});
    EXPECT_EQ(primary().minSize, 800);
    EXPECT_EQ(primary().maxSize, 100);
}

TEST_F(BrushEditorRowsTest, EachModeKeepsItsRowsInOrder) {
    // One mode and tab with the complete list of its rows, so an extra row fails as surely as a
    // lost one.
    struct Case {
        BrushMode mode;
        T tab;
        std::vector<std::string> rows;
    };
    // The three stroke lists show how the modes differ. Fall-Off, the blend mode and the
    // anti-aliasing group belong to pixel brushes; both vector modes have Vector Smoothing, and
    // only the vector stroke has the line cap and line join rows. The dual brush tab holds its
    // switch alone, as these brushes are made without a second one.
    const Case cases[] = {
        {BrushMode::pixel, T::stroke, {"brush_mode", "Spacing", "Fall-Off", "Intensity", "Show Gap", "Catch Up When the Stroke Ends",
                                       "Adjust with Speed", "brush_blend_mode", "Draw Behind", "Anti-Aliasing",
                                       "Pixel Perfect", "Gamma Correct", "Auto Fill"}},
        {BrushMode::vectorShape, T::stroke, {"brush_mode", "Spacing", "Intensity", "Show Gap", "Catch Up When the Stroke Ends",
                                             "Adjust with Speed", "Vector Smoothing", "Draw Behind", "Auto Fill"}},
        {BrushMode::vectorStroke, T::stroke,
         {"brush_mode", "Spacing", "Intensity", "Show Gap", "Catch Up When the Stroke Ends", "Adjust with Speed",
          "Vector Smoothing", "brush_line_cap", "brush_line_join", "Draw Behind", "Auto Fill"}},
        {BrushMode::pixel, T::shape, {"brush.shape_selector", "Inverted", "Flip Horizontally", "Flip Vertically"}},
        {BrushMode::pixel, T::grain, {"brush.grain_selector", "grain_rendering_mode", "Inverted", "Movement", "Scale",
                                      "grain_blend_mode", "Brightness", "Contrast", "Grain Depth", "Jitter",
                                      "Pressure Control", "Tilt Control", "Speed Control"}},
        {BrushMode::vectorStroke, T::scatter, {"Scatter", "All Directions", "Pressure Control"}},
        {BrushMode::vectorStroke, T::size, {"Minimum Size", "Maximum Size", "Default Size"}},
        {BrushMode::vectorShape, T::opacity, {"Minimum Opacity", "Maximum Opacity"}},
        {BrushMode::vectorStroke, T::general, {"brush_name", "reset_button", "share_button"}},
        {BrushMode::pixel, T::general, {"brush_name", "Tilt Threshold", "Barrel Roll Relative to Stroke Start", "reset_button",
                                        "share_button"}},
        {BrushMode::pixel, T::dualBrush, {"Dual Brush"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " tab " + std::to_string(int(c.tab)));
        // Every case opens the editor on a brush of its own, so no mode or edit carries over from
        // the case before.
        showBrushEditor(addBrush(newSettings(c.mode)));
        EXPECT_EQ(labels(c.tab), c.rows);
    }
}

TEST_F(BrushEditorRowsTest, GrainPerStrokeDisablesTheMovementAndDepthDynamicsRows) {
    showBrushEditor(addBrush(newSettings()));
    // Calls each row's disabledIf at the moment of asking, so the same lambda gives the state
    // before and after the mode change. A slider without the predicate counts as enabled.
    const auto disabled = [&] {
        std::vector<std::string> out;
        for (const auto& c : controls(T::grain))
            if (const auto* s = c.as<SliderControl>(); s && s->disabledIf && s->disabledIf()) out.push_back(s->label);
        return out;
    };
    EXPECT_TRUE(disabled().empty());
    const auto* segment = row<SegmentControl>(T::grain, "grain_rendering_mode");
    ASSERT_TRUE(segment);
    // The row exposes its control only through a base type. The static cast is unchecked and holds
    // as long as this row's control is built for GrainRenderingMode.
    auto& control = static_cast<SegmentedControl<GrainRenderingMode>&>(*segment->control);
    control.onValueChanged(GrainRenderingMode::perStroke);
    EXPECT_EQ(primary().grainRenderingMode, GrainRenderingMode::perStroke);
    // Scale, Brightness, Contrast and Grain Depth are not in the list: they stay usable per
    // stroke.
    EXPECT_EQ(disabled(), (std::vector<std::string>{"Movement", "Jitter", "Pressure Control", "Tilt Control", "Speed Control"}));
}

TEST_F(BrushEditorRowsTest, TheDualBrushSwitchGivesAFreshDualBrushAndTheSelectedBrushIsTheOneEdited) {
    BrushSettings wet = newSettings();
    // A wetness other than 0 is needed to see that switching the dual brush on clears it.
    wet.wetness = 0.6f;
    showBrushEditor(addBrush(wet));
    row<ToggleControl>(T::dualBrush, "dual_brush_enabled")->onChange(true);
    const auto container = brushEditor->settings();
    ASSERT_TRUE(container->hasDualBrushSettings());
    // A copy of the dual brush as created; the edits further down change the stored one.
    const BrushSettings dual = *container->dualBrushSettingsValue();
    EXPECT_EQ(dual.blendMode, BlendMode::multiply);
    EXPECT_EQ(dual.shapeTexture.text(), BRUSH_FALLBACK_SHAPE);
    EXPECT_EQ(dual.grainTexture.text(), BRUSH_FALLBACK_GRAIN);
    // The 0.6 set above is gone from the primary, and the wet mix tab shows an info row in place
    // of its sliders.
    EXPECT_EQ(primary().wetness, 0);
    EXPECT_EQ(labels(T::wetMix), (std::vector<std::string>{"no_wetness_for_dual_brushes_info"}));
    EXPECT_EQ(row<DropdownControl>(T::dualBrush, "dual_brush_blend_mode")->current(), "Multiply");
    EXPECT_FALSE(row<SliderControl>(T::dualBrush, "Relative Size")) << "only while the dual brush is edited";

    // Editing the dual brush: rows write into it, the blend group leaves the stroke tab.
    auto& selector = static_cast<SegmentedControl<SelectedDualBrush>&>(
        *row<SegmentControl>(T::dualBrush, "selected_dual_brush")->control);
    // From here the rows act on the dual brush. Two of the eleven tabs leave the list, wet mix and
    // color dynamics, and the rows are looked up again for each use because the switch changes
    // which ones exist.
    selector.onValueChanged(SelectedDualBrush::secondary);
    EXPECT_EQ(listedTabs().size(), 9u);
    EXPECT_FALSE(row<DropdownControl>(T::stroke, "brush_blend_mode"));
    ASSERT_TRUE(row<SliderControl>(T::size, "Relative Size"));
    ASSERT_TRUE(row<SliderControl>(T::dualBrush, "Relative Size"));
    row<SliderControl>(T::stroke, "Spacing")->onChange({1.2f, ContinuousInputState::ended});
    // Zero lies below this row's range and is stored as its lower bound, 0.001.
    row<SliderControl>(T::size, "Relative Size")->onChange({0, ContinuousInputState::ended});
    EXPECT_FLOAT_EQ(container->dualBrushSettingsValue()->spacing, 1.2f);
    EXPECT_FLOAT_EQ(container->dualBrushSettingsValue()->relativeDualBrushSize, 0.001f);
    // The primary still has its default spacing, so the 1.2 went into the dual brush alone.
    EXPECT_FLOAT_EQ(primary().spacing, 0.1f);
    // The name row shows the primary's name; typing renames the dual brush.
    row<InputControl<std::string>>(T::general, "brush_name")->onValueChange("Dual");
    EXPECT_EQ(container->dualBrushSettingsValue()->name, "Dual");
    // The rename reached the dual brush, yet the row goes on showing the name of the whole brush.
    EXPECT_EQ(row<InputControl<std::string>>(T::general, "brush_name")->value(), container->localizedName());

    // Off again while it is edited: the primary is edited, and the wetness stays 0.
    row<ToggleControl>(T::dualBrush, "dual_brush_enabled")->onChange(false);
    EXPECT_FALSE(container->hasDualBrushSettings());
    EXPECT_EQ(listedTabs().size(), 11u);
    // With the dual brush gone the selection must have returned to the primary, or this write
    // would have nowhere to go.
    row<SliderControl>(T::stroke, "Spacing")->onChange({0.7f, ContinuousInputState::ended});
    EXPECT_FLOAT_EQ(primary().spacing, 0.7f);
    // Switching off does not bring the earlier 0.6 back.
    EXPECT_EQ(primary().wetness, 0);
}

// Starts with a dual brush so that its loss can be seen. The mode is changed through the
// dropdown's handler, which has to update the settings and rebuild the tabs on its own; the test
// asks for no rebuild.
TEST_F(BrushEditorRowsTest, AModeChangeDropsTheDualBrushAndRebuildsTheTabs) {
    showBrushEditor(addBrush(newSettings(), newSettings()));
    const auto* mode = row<DropdownControl>(T::stroke, "brush_mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->current(), "Pixel");
    // Item 2 of the first group is the vector stroke mode, and item 0 below is pixel. The indices
    // depend on the order of the options.
    mode->onChange(brushModeDropdownOptions()[0].items[2], {});
    EXPECT_EQ(primary().brushMode, BrushMode::vectorStroke);
    EXPECT_FALSE(brushEditor->settings()->hasDualBrushSettings());
    EXPECT_EQ(listedTabs(), BrushEditorTabColumn::vectorStrokeBrushTabs());
    // Looked up again, because the row held in mode was built before the tabs were rebuilt.
    row<DropdownControl>(T::stroke, "brush_mode")->onChange(brushModeDropdownOptions()[0].items[0], {});
    EXPECT_FALSE(brushEditor->settings()->hasDualBrushSettings()) << "switching back brings no dual brush";
    EXPECT_EQ(listedTabs().size(), 11u);
}

TEST_F(BrushEditorRowsTest, ResetTakesTheStoredCopyAndItsTabs) {
    // The reset copy has a dual brush; the live brush loses it.
    const BrushSettingsHandle brush = addBrush(newSettings(), newSettings());
    showBrushEditor(brush);
    row<ToggleControl>(T::dualBrush, "dual_brush_enabled")->onChange(false);
    row<SliderControl>(T::stroke, "Spacing")->onChange({1.9f, ContinuousInputState::ended});
    // Both states have eleven tabs while the primary is edited, so the count alone cannot show the
    // reset. The selector view is checked at the end for that reason.
    ASSERT_EQ(listedTabs().size(), 11u);
    // Bound by reference, so the comparison below uses the view the editor holds after the reset.
    auto& selector = brushEditor->dualBrushSelectorView();
    EXPECT_FALSE(brushEditor->settings()->hasDualBrushSettings());
    const auto* reset = row<ButtonControl>(T::general, "reset_button");
    ASSERT_TRUE(reset);
    reset->onPress();
    EXPECT_TRUE(brushEditor->settings()->hasDualBrushSettings());
    EXPECT_FLOAT_EQ(primary().spacing, 0.1f);
    // The tabs were rebuilt before the refresh: the dual tab carries the selector again.
    bool carried = false;
    // Compares addresses as ui::View pointers, to be sure it is the editor's own selector and not
    // merely some view. The flag stays false when the tab is missing.
    for (const auto& t : brushEditor->tabbedViewController()->tabs())
        if (t.id == BrushEditorTabColumn::dualBrushTabId())
            carried = t.supplementaryView.get() == static_cast<ui::View*>(selector.get());
    EXPECT_TRUE(carried);
    EXPECT_TRUE(row<SegmentControl>(T::dualBrush, "selected_dual_brush"));
}

TEST_F(BrushEditorRowsTest, ARunStillGoingWhenTheTimerFiresIsFollowedByOneMore) {
    // Holds the completion of the current run, so the test decides when that run ends.
    std::function<void()> pending;
    int runs = 0;
    const auto throttle = BrushEditorReplayThrottle::make([&](std::function<void()> completion) {
        ++runs;
        pending = std::move(completion);
    });
    throttle->call();  // the first change waits one interval too
    settle(4);
    ASSERT_EQ(runs, 1);
    throttle->call();  // its timer fires while the first run goes on
    settle(6);
    EXPECT_EQ(runs, 1);
    // The completion is taken out before it is called, because it may start the next run at once,
    // and that run stores its own completion in pending. Calling pending in place would overwrite
    // the function while it executes.
    std::exchange(pending, {})();
    EXPECT_EQ(runs, 2) << "the change the timer brought is replayed at once";
    std::exchange(pending, {})();
    settle(6);
    // The second run brought no further change, so its end must not start a third.
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace pemlark::editorscreentest

namespace pemlark::editorscreentest {
namespace {

class BrushEditorPickersTest : public BrushEditorFixture {};

// Drives the two texture rows through their callbacks, without opening the library. A pick is
// written as given, even when no such texture exists; the check comes when the library closes.
TEST_F(BrushEditorPickersTest, APickIsWrittenAndAVanishedTextureFallsBackToTheBuiltInOne) {
    showBrushEditor(addBrush(newSettings()));
    const auto* shape = row<LibraryControl>(T::shape, "brush.shape_selector");
    const auto* grain = row<LibraryControl>(T::grain, "brush.grain_selector");
    ASSERT_TRUE(shape && grain);
    EXPECT_EQ(shape->cellHeight, 324);
    EXPECT_EQ(shape->resourceType, LibraryItemType::brushTexture);
    EXPECT_TRUE(shape->presentAsSheet);
    EXPECT_EQ(shape->libraryTitle, "Textures");
    EXPECT_EQ(shape->brushTextureThumbnailHandle()->id().text(), std::string(BrushSettings::DEFAULT_SHAPE_TEXTURE) + "-thumb");
    const auto textures = engine->brushManager()->brushLibrary().textures;
    ASSERT_FALSE(textures.empty());
    // Closing the library while the texture exists changes nothing.
    const Date before = brushEditor->settings()->lastModifiedDate();
    shape->onDisappeared();
    EXPECT_EQ(brushEditor->settings()->lastModifiedDate(), before);
    // A picked texture is written; one that vanished while the library was open is replaced.
    grain->onChange(LibraryResourceHandle::resource(LibraryItemType::brushTexture, GUID("gone.texture")));
    EXPECT_EQ(primary().grainTexture, GUID("gone.texture"));
    row<LibraryControl>(T::grain, "brush.grain_selector")->onDisappeared();
    EXPECT_EQ(primary().grainTexture.text(), BRUSH_FALLBACK_GRAIN);
    // The shape row has a fallback of its own, different from the one for the grain.
    shape->onChange(LibraryResourceHandle::resource(LibraryItemType::brushTexture, GUID("gone.shape")));
    row<LibraryControl>(T::shape, "brush.shape_selector")->onDisappeared();
    EXPECT_EQ(primary().shapeTexture.text(), BRUSH_FALLBACK_SHAPE);
}

}  // namespace
}  // namespace pemlark::editorscreentest
