// The tools, import, appearance and gestures tabs of the settings sheet over a real editor: each
// tab as a table of (group, label, kind, fixed id), the clamps of typed and dragged values, the
// tools' live state, and what each row answers once the sheet is gone.
#include "tests/ui/SettingsTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/UIGlobals.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/settings/SettingsControls.hpp"

#include <cmath>
#include <limits>
#include <typeinfo>

namespace pemlark::editorscreentest {
namespace settingstabs {

using SettingsTabsTest = SettingsFixture;

// One expected row of a tab. Group and label are localization keys, so the tables hold in whatever
// language localized() answers. A group's key is repeated on each of its rows, and kind is a
// pointer because a type_info can't be copied.
struct RowCase {
    const char* group;  // the title's key, "" for none
    const char* label;  // the label's key
    const std::type_info* kind;
    const char* fixedId;  // none: random
};

// Short names for the kinds that fill the tables. The objects typeid refers to live until the
// program ends, so keeping their addresses in globals is fine; the comparison itself goes through
// the objects, not the addresses.
const std::type_info* const TOGGLE = &typeid(ToggleControl);
const std::type_info* const SLIDER = &typeid(SliderControl);
const std::type_info* const SEGMENT = &typeid(SegmentControl);
const std::type_info* const DROPDOWN = &typeid(DropdownControl);
const std::type_info* const COLOR = &typeid(ColorControl);
const std::type_info* const BUTTON = &typeid(ButtonControl);
const std::type_info* const SEPARATOR = &typeid(SectionSeparatorControl);

// The row's visible text, found by trying the control types one after another, since the label
// sits in the concrete type. A type without a line here answers "?", which then fails the label
// check in expectRows, so a new kind of row has to be added here before a table can name it.
std::string labelOf(const AnyInspectorControl& c) {
    if (const auto* t = c.as<ToggleControl>()) return t->label;
    if (const auto* t = c.as<SliderControl>()) return t->label;
    if (const auto* t = c.as<SegmentControl>()) return t->label;
    if (const auto* t = c.as<DropdownControl>()) return t->label;
    if (const auto* t = c.as<ColorControl>()) return t->label;
    if (const auto* t = c.as<ButtonControl>()) return t->label;
    // A separator's title is optional; one without a title reads as an empty label rather than as
    // the unknown "?".
    if (const auto* t = c.as<SectionSeparatorControl>()) return t->titleLabel.value_or("");
    if (const auto* t = c.as<SubInspectorControl>()) return t->label;
    if (const auto* t = c.as<InputControl<int64_t>>()) return t->label;
    if (const auto* t = c.as<InputControl<std::string>>()) return t->label;
    return "?";
}

// The tab, read twice: every row in order with its group, kind and id; random ids differ
// between the two builds, fixed ones stay.
void expectRows(SettingsFixture& f, Tab tab, const std::vector<RowCase>& rows) {
    // Both builds are made before anything is compared. The second serves the random ids alone: it
    // is indexed with the first one's group and row, so the two builds must have the same shape,
    // which holds while no setting changes in between.
    const std::vector<InspectorControlGroup> first = f.sheet->createControlGroups(tab);
    const std::vector<InspectorControlGroup> second = f.sheet->createControlGroups(tab);
    // Counts through all the groups, because the table is one flat list: with groups of 8 and 3
    // rows, the first row of the third group is rows[11].
    size_t row = 0;
    for (size_t g = 0; g < first.size(); ++g)
        for (size_t i = 0; i < first[g].controls.size(); ++i, ++row) {
            // Has to come before rows[row], which would otherwise read past the table's end. A
            // failed ASSERT leaves this helper and not the calling test, so the tables after it
            // are still checked.
            ASSERT_LT(row, rows.size()) << "more rows than expected";
            const RowCase& c = rows[row];
            SCOPED_TRACE(c.label);
            const AnyInspectorControl& control = first[g].controls[i];
            // An untitled group counts as "", and the empty key is compared as it is instead of
            // being looked up. Neighbouring groups with the same title can't be told apart here,
            // so the table doesn't pin where one ends.
            EXPECT_EQ(first[g].title.value_or(""), *c.group ? localized(c.group) : "");
            EXPECT_EQ(labelOf(control), localized(c.label));
            // Compares the type_info objects themselves: the language promises equality for the
            // same type, but not that its type_info has a single address.
            EXPECT_EQ(control.type(), *c.kind);
            // A fixed id must equal the GUID made from the given text, so changing the text in the
            // sheet fails here. A random one can't be predicted; it is enough that the same place
            // in the second build has another.
            if (c.fixedId)
                EXPECT_EQ(control.id(), GUID(std::string(c.fixedId)));
            else
                EXPECT_NE(control.id(), second[g].controls[i].id()) << "a random id";
        }
    // Catches a tab that ends too early: the loop runs over the rows found, so with 17 of 18 it
    // would pass without this line. A group with no rows adds nothing to the count and goes
    // unnoticed.
    EXPECT_EQ(row, rows.size());
}

// Three tabs in one test, which works because expectRows builds the groups of the tab it is given
// and doesn't need that tab to be selected.
TEST_F(SettingsTabsTest, TheGeneralBackupAndInformationRowsInOrder) {
    show();
    const char* G = "settings.tab.general";
    const char* D = "settings.drawings";
    const char* K = "settings.keyframes";
    // The two input kinds are named here because just this test's tables use them. The value type
    // is part of the control's type, so a number row turned into a text row fails even with the
    // same label.
    const std::type_info* NUMBER = &typeid(InputControl<int64_t>);
    const std::type_info* TEXT = &typeid(InputControl<std::string>);
    expectRows(*this, Tab::general,
               {{G, "settings.flip_canvas_horizontally", TOGGLE, nullptr},
                {G, "settings.flip_canvas_vertically", TOGGLE, nullptr},
                {G, "settings.scrubbing_audio", TOGGLE, nullptr},
                {G, "settings.quick_delete", SEGMENT, nullptr},
                {G, "settings.follow_camera", TOGGLE, nullptr},
                {G, "settings.reset_frame_on_pause", TOGGLE, nullptr},
                {G, "settings.forward_backward_button_behaviour", SEGMENT, nullptr},
                {G, "settings.vector_workflow_preference", SEGMENT, nullptr},
                {D, "settings.default_drawing_length", NUMBER, nullptr},
                {D, "settings.new_drawing_start", SEGMENT, nullptr},
                {D, "settings.split_drawings_when_adding_new_drawings", TOGGLE, nullptr},
                {K, "settings.keyframe_visibility", SEGMENT, nullptr},
                {K, "settings.only_show_properties_of_selected_effect", TOGGLE, nullptr},
                {K, "settings.auto_add_keyframes", TOGGLE, nullptr},
                {K, "settings.add_keyframe_on_first_frame", TOGGLE, nullptr},
                {"settings.merge", "settings.merge_behaviour", SEGMENT, nullptr},
                {"settings.copy_paste", "settings.auto_merge_layer_after_paste", TOGGLE, nullptr},
                {"settings.effects", "settings.effect_render_quality", DROPDOWN, "effect_render_quality"}});
    // These groups have no title, hence the empty group keys. The interval, the number of backups
    // and the button keep fixed ids, the reminder's toggle gets a new one with each build.
    expectRows(*this, Tab::backup,
               {{"", "settings.backup_reminder_enabled", TOGGLE, nullptr},
                {"", "settings.backup_reminder_interval", NUMBER, "backup_reminder_interval"},
                {"", "settings.number_of_backups_to_keep", NUMBER, "number_of_backups"},
                {"", "settings.backup_now", BUTTON, "backup_now"}});
    const char* M = "project_info.memory";
    // Untitled rows stand both before and after the memory group; the running row number keeps the
    // two stretches in their places although their group key is the same.
    expectRows(*this, Tab::info,
               {{"", "name", TEXT, nullptr},
                {"", "property.resolution", TEXT, nullptr},
                {"", "project_info.crop", BUTTON, nullptr},
                {"", "project_info.fps", TEXT, nullptr},
                {M, "project_info.storage_usage", TEXT, nullptr},
                {M, "project_info.cache_usage", TEXT, nullptr},
                {M, "project_info.cleanup_project_storage", BUTTON, nullptr},
                {M, "project_info.clear_cache", BUTTON, nullptr},
                {"", "project_info.scene_count", TEXT, nullptr},
                {"", "project_info.animation_count", TEXT, nullptr},
                {"", "project_info.video_count", TEXT, nullptr},
                {"", "project_info.audio_count", TEXT, nullptr},
                {"project_info.thumbnail", "frame", NUMBER, "project_thumbnail_frame"},
                {"project_info.thumbnail", "project_info.thumbnail.set_current_frame", BUTTON, nullptr},
                {"project_info.project_actions", "project_info.project_actions.remove_partial_vector_overlaps", BUTTON,
                 nullptr},
                {"project_info.project_actions", "project_info.project_actions.convert_vector_groups_to_layers", BUTTON,
                 nullptr},
                {"project_info.quick_guides", "project_info.quick_guides.reset", BUTTON, nullptr}});
}

// The table holds for a fresh sheet, without smoothing overrides: switching them on adds three
// rows to the brush group, and the table would then be too short.
TEST_F(SettingsTabsTest, TheToolsTabRowsInOrder) {
    show();
    const char* T = "settings.group.transform";
    const char* B = "settings.group.brush";
    const char* F = "settings.group.fill";
    // Ids are written out as text and needn't resemble the label: the "smart_recolor" row has the
    // id "fill_tool_smooth_edges". Label and id are therefore checked separately, and neither can
    // be derived from the other.
    expectRows(*this, Tab::tools,
               {{T, "settings.pivot_editing_enabled", TOGGLE, nullptr},
                {T, "settings.temporary_pivot_enabled", TOGGLE, nullptr},
                {T, "settings.transform.show_motion_path", TOGGLE, "transform_tool_show_motion_path"},
                {T, "settings.transform.create_selection_with_second_tap", TOGGLE,
                 "transform_tool_create_selection_with_second_tap"},
                {T, "settings.transform.smart_pixel_edit_mode_switching", TOGGLE,
                 "transform_tool_smart_pixel_edit_mode_switching"},
                {"settings.group.selection", "settings.group.selection.manual_close", TOGGLE,
                 "settings.group.selection.manual_close"},
                {B, "settings.brush.cursor_enabled_brush", TOGGLE, nullptr},
                {B, "settings.brush.cursor_enabled_eraser", TOGGLE, nullptr},
                {B, "settings.brush.cursor_enabled_smudge", TOGGLE, nullptr},
                {B, "settings.brush.show_hover_preview", TOGGLE, nullptr},
                {B, "settings.brush.only_erase_selected_path_layers", TOGGLE, nullptr},
                {B, "settings.brush.only_smudge_selected_path_layers", TOGGLE, nullptr},
                {B, "settings.brush.merge_vector_brush_strokes", TOGGLE, nullptr},
                {B, "settings.brush.pressure_curve", &typeid(SubInspectorControl), "brush_tool_pressure_curve_subinspector"},
                {B, "settings.brush.min_smoothing", SLIDER, "brush_min_smoothing"},
                {B, "settings.brush.override_smoothing_settings", TOGGLE, "brush_override_smoothing_settings"},
                {F, "settings.fill.source", SEGMENT, nullptr},
                {F, "settings.fill.pixel_fill", SEPARATOR, "fill_tool_pixel_fill_separator"},
                {F, "settings.fill.expand", SLIDER, "fill_tool_expand_fill"},
                {F, "settings.fill.blend_mode", DROPDOWN, "fill_tool_blend_mode"},
                {F, "settings.fill.anti_aliasing", TOGGLE, "fill_tool_antialias"},
                {F, "settings.fill.blur", SLIDER, "fill_tool_blur_radius"},
                {F, "settings.fill.smart_recolor", TOGGLE, "fill_tool_smooth_edges"},
                {F, "settings.fill.gap_closing", TOGGLE, "fill_tool_gap_closing"},
                {F, "settings.fill.gap_size", SLIDER, "fill_tool_gap_size"},
                {F, "settings.fill.vector_fill", SEPARATOR, "fill_tool_vector_fill_separator"},
                {F, "settings.fill.vector_fill_mode", DROPDOWN, "fill_tool_vector_fill_mode"},
                {F, "settings.fill.merge_vector_fill_shapes", TOGGLE, "fill_tool_merge_vector_fill_shapes"},
                {"settings.group.path", "settings.path.freehand_add_subpaths", TOGGLE, "settings.path.freehand_add_subpaths"},
                {"settings.group.path", "settings.path.create_vector_groups", TOGGLE, "settings.path.create_vector_groups"},
                {"settings.group.bones", "settings.bones.select_closest_bone_when_dragging", TOGGLE,
                 "bone_tool_select_closest_bone_when_dragging"},
                {"settings.group.bones", "settings.bone.color", COLOR, "default_bone_color"},
                {"settings.group.bones", "settings.bone.selected_color", COLOR, "selected_bone_color"}});
}

// A slider hands over a float while the fill tool keeps an int64_t. Converting a NaN or a float
// beyond the integer's range is undefined in C++, so the value must be brought into range first;
// the cases hold that order.
TEST_F(SettingsTabsTest, TheFillSlidersClampBeforeTheyStoreAnInteger) {
    show();
    struct Case {
        const char* label;
        float value;
        int64_t stored;
        // A pointer to member, so that one loop can check three different fields of the live
        // state.
        int64_t FillToolState::*field;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are cut off, not rounded: 7.9 stores 7 and 49.99 stores 49. Values outside end at
    // the nearest bound, -3 at 0 and 1e30 at 20. NaN compares false with everything, so a plain
    // clamp could let it through; here it must become 0.
    const Case cases[] = {
        {"settings.fill.expand", 20.7f, 20, &FillToolState::expandRadius},
        {"settings.fill.expand", 7.9f, 7, &FillToolState::expandRadius},
        {"settings.fill.expand", -3, 0, &FillToolState::expandRadius},
        {"settings.fill.blur", 1e30f, 20, &FillToolState::blurRadius},
        {"settings.fill.blur", nan, 0, &FillToolState::blurRadius},
        {"settings.fill.gap_size", 50.9f, 50, &FillToolState::maxGapSize},
        {"settings.fill.gap_size", 49.99f, 49, &FillToolState::maxGapSize},
        {"settings.fill.gap_size", nan, 0, &FillToolState::maxGapSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
        // Looked up anew for each case, as control() returns a reference into the sheet's current
        // groups.
        const SliderControl& slider = control<SliderControl>(Tab::tools, c.label);
        // The state is "changed", as in the middle of a drag: the live tool must follow before the
        // finger lifts, with no "ended" sent.
        slider.onChange({c.value, ContinuousInputState::changed});
        EXPECT_EQ(ed().getState().fillToolState.*c.field, c.stored) << "the live fill tool";
        // The row reads back the stored integer, not the value it was given: after 20.7 it answers
        // 20.
        EXPECT_EQ(slider.current(), float(c.stored));
    }
}

// The state copied at opening used to be marked updated: a later toggle applied it back.
TEST_F(SettingsTabsTest, AFillExpandSurvivesALaterToggle) {
    show();
    // The fill changes come first and the toggles after them: the test is about a later write of
    // other settings leaving earlier fill values alone, so the order can't be turned round.
    control<SliderControl>(Tab::tools, "settings.fill.expand").onChange({12, ContinuousInputState::ended});
    auto& blend = control<DropdownControl>(Tab::tools, "settings.fill.blend_mode");
    // The third item of the first group, counted from 0; the checks below expect it to be
    // "behind".
    blend.onChange(blend.options->front().items[2], {});
    // One toggle from another tab and one from the tools tab, so both a general setting and a tool
    // setting are written after the fill.
    control<ToggleControl>(Tab::general, "settings.flip_canvas_vertically").onChange(true);
    control<ToggleControl>(Tab::tools, "settings.brush.cursor_enabled_eraser").onChange(true);
    // Copied after both toggles. The radius is then checked in the live state and in the
    // preferences, since a stale copy applied in either direction would show in just one of them.
    const FillToolState fill = ed().getState().fillToolState;
    EXPECT_EQ(fill.expandRadius, 12);
    EXPECT_EQ(fill.blendMode, FillToolState::BlendMode::behind);
    EXPECT_TRUE(ed().getState().eraserToolState.showCursor) << "the stored state reached the live eraser";
    EXPECT_TRUE(preferences().editorState().eraserToolState.showCursor);
    EXPECT_EQ(preferences().editorState().fillToolState.expandRadius, 12);
    EXPECT_EQ(blend.current(), localized("settings.fill.blend_mode.behind"));
}

// Switching the overrides on or off changes which rows the brush group has, so this test watches
// the sheet's own groups instead of building separate ones.
TEST_F(SettingsTabsTest, SmoothingOverridesAddAndRemoveTheirRows) {
    show();
    // Asks the sheet again at each call, because the groups are replaced when the overrides
    // change. No brush group at all counts as 0 rows.
    const auto rowsOfBrush = [&] {
        for (const InspectorControlGroup& g : groups(Tab::tools))
            if (g.title == localized("settings.group.brush")) return g.controls.size();
        return size_t(0);
    };
    // Measured instead of written as a number, so a new brush row doesn't break this test; what
    // counts is the difference of three.
    const size_t without = rowsOfBrush();
    // A copy, not a reference: its own onChange has the tab rebuilt, and a reference into the old
    // groups would be left pointing at a removed row. The gap toggle below is copied for the same
    // reason.
    const ToggleControl override = control<ToggleControl>(Tab::tools, "settings.brush.override_smoothing_settings");
    EXPECT_FALSE(override.current());
    override.onChange(true);
    // Switching on stores a full set of flags at once, and not all of them off: one false and two
    // true.
    EXPECT_EQ(preferences().brushSmoothingOverrides(), (BrushSmoothingSettings{false, true, true}));
    EXPECT_EQ(rowsOfBrush(), without + 3) << "rebuilt with the three flags";
    // Looked up after the override is on, since this row is one of the three that come with it.
    const ToggleControl gap = control<ToggleControl>(Tab::tools, "settings.brush.smoothing_show_gap");
    gap.onChange(true);
    EXPECT_TRUE(preferences().brushSmoothingOverrides()->showGap);
    override.onChange(false);
    EXPECT_FALSE(preferences().brushSmoothingOverrides());
    EXPECT_EQ(rowsOfBrush(), without);
    // The copied toggle outlives its row. Using it now must not bring the overrides back, not even
    // a set with the flag off.
    gap.onChange(false);
    EXPECT_FALSE(preferences().brushSmoothingOverrides()) << "a flag without overrides does nothing";

    const SliderControl smoothing = control<SliderControl>(Tab::tools, "settings.brush.min_smoothing");
    // Kept within 0 to 1: 1.3 stores 1, -0.2 stores 0 and NaN stores 0, while 0.4 passes
    // unchanged. No arithmetic touches the value, so floats can be compared exactly.
    for (const auto [value, stored] : {std::pair{1.3f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 0.0f}, {0.4f, 0.4f}}) {
        smoothing.onChange({value, ContinuousInputState::changed});
        EXPECT_EQ(preferences().minimumBrushSmoothing(), stored);
    }
}

// Rows may be held longer than the sheet they came from. Their closures must then answer with a
// default and ignore changes, and not reach for a sheet that is gone.
TEST_F(SettingsTabsTest, WithoutTheSheetTheToolRowsShowTheirDefaultsAndChangeNothing) {
    show();
    // Copied while the sheet is up; references from control() would go with the sheet's groups.
    const ToggleControl motion = control<ToggleControl>(Tab::tools, "settings.transform.show_motion_path");
    const ToggleControl antialias = control<ToggleControl>(Tab::tools, "settings.fill.anti_aliasing");
    const SliderControl expand = control<SliderControl>(Tab::tools, "settings.fill.expand");
    const DropdownControl blend = control<DropdownControl>(Tab::tools, "settings.fill.blend_mode");
    const DropdownControl vector = control<DropdownControl>(Tab::tools, "settings.fill.vector_fill_mode");
    const EditorState before = ed().getState();
    // Both steps are needed: dismissing makes the screen let go of the sheet, and the reset gives
    // up the fixture's own shared pointer, which would otherwise keep it alive.
    closeSheet();
    sheet.reset();
    EXPECT_TRUE(motion.current());
    EXPECT_FALSE(antialias.current());
    EXPECT_EQ(expand.current(), 0);
    EXPECT_EQ(blend.current(), localized("settings.fill.blend_mode.automatic"));
    EXPECT_EQ(vector.current(), localized("settings.fill.vector_fill_mode.recolor_connected_shapes"));
    // Both values differ from what the rows just answered, false against true and 9 against 0, so
    // a change that got through would be a real one. The editor is still open, and its state is
    // compared with the copy from before.
    motion.onChange(false);
    expand.onChange({9, ContinuousInputState::ended});
    EXPECT_EQ(ed().getState().transformToolState, before.transformToolState);
    EXPECT_EQ(ed().getState().fillToolState, before.fillToolState);
}

// Import and appearance share a test because the reset on the appearance tab must leave the import
// options alone.
TEST_F(SettingsTabsTest, TheImportAndAppearanceRowsAndTheReset) {
    show();
    const char* I = "settings.import.general";
    const char* D = "settings.import.psd";
    expectRows(*this, Tab::import,
               {{I, "settings.import.import_images_as_symbols", TOGGLE, nullptr},
                {I, "settings.import.insert_images_into_existing_drawing", TOGGLE, nullptr},
                {D, "settings.import.psd.content_import_mode", SEGMENT, nullptr},
                {D, "settings.import.psd.resolution_limit_behaviour", SEGMENT, nullptr},
                {D, "settings.import.psd.import_layer_locked_state", TOGGLE, nullptr},
                {D, "settings.import.psd.import_text_as_pixel_layer", TOGGLE, nullptr}});
    const char* A = "settings.tab.appearance";
    // The two bone colour rows carry the same fixed ids as on the tools tab, so an id is not
    // unique across tabs.
    expectRows(*this, Tab::appearance,
               {{A, "settings.theme", SEGMENT, nullptr},
                {A, "settings.left_hand_mode", TOGGLE, nullptr},
                {A, "settings.background_grid", TOGGLE, nullptr},
                {A, "settings.show_symbol_background", TOGGLE, nullptr},
                {A, "settings.symbol_context_background_opacity", SLIDER, nullptr},
                {A, "settings.thumbnail_checker_pattern", TOGGLE, nullptr},
                {A, "settings.selection_mask_visibility", SLIDER, nullptr},
                {"settings.bone_appearance", "settings.bone.color", COLOR, "default_bone_color"},
                {"settings.bone_appearance", "settings.bone.selected_color", COLOR, "selected_bone_color"},
                {"", "editor.reset", BUTTON, "appearance_reset"}});

    // The theme segment switches the app's theme without leaving the sheet.
    const auto theme = segments<Theme>(Tab::appearance, "settings.theme");
    theme->onValueChanged(Theme::light);
    EXPECT_EQ(currentTheme(), Theme::light);
    EXPECT_EQ(screen->presentedViewController(), sheet);

    const SliderControl opacity = control<SliderControl>(Tab::appearance, "settings.symbol_context_background_opacity");
    // The opacity follows the same rule as the smoothing slider: 1.2 ends at 1, -0.1 and NaN at 0,
    // and 0.25 is stored as it is.
    for (const auto [value, stored] : {std::pair{1.2f, 1.0f}, {-0.1f, 0.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.25f}}) {
        opacity.onChange({value, ContinuousInputState::changed});
        EXPECT_EQ(preferences().appearance().symbolContextBackgroundOpacity, stored);
    }
    control<ToggleControl>(Tab::appearance, "settings.left_hand_mode").onChange(true);
    // Set away from its default so that the reset further down has an import value it could
    // wrongly clear.
    control<ToggleControl>(Tab::import, "settings.import.psd.import_text_as_pixel_layer").onChange(true);
    // The colour goes in with an alpha of 0.1 and is read back with 1: bone colours are kept
    // opaque, with red, green and blue untouched.
    control<ColorControl>(Tab::appearance, "settings.bone.selected_color")
        .onChange({Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 0.1f)), ContinuousInputState::changed});
    EXPECT_EQ(control<ColorControl>(Tab::appearance, "settings.bone.selected_color").current(),
              Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 1)));

    // By now theme, opacity, left hand mode and a bone colour have been changed, so comparing the
    // whole appearance with its default covers several kinds of row. The app's theme must go back
    // too, not just the stored one.
    control<ButtonControl>(Tab::appearance, "editor.reset").onPress();
    EXPECT_EQ(preferences().appearance(), Preferences::Appearance::defaultValue);
    EXPECT_EQ(currentTheme(), Theme::dark);
    EXPECT_TRUE(preferences().psdImportSettings().importTextAsPixelLayer) << "the import options keep their values";

    closeSheet();
    sheet.reset();
    EXPECT_EQ(opacity.current(), 1);
    // The test's shared pointer keeps the segmented control itself alive; with the sheet gone it
    // has no value to report, so it answers nothing instead of a theme.
    EXPECT_EQ(theme->getValue(), std::nullopt);
}

// The table comes first, then the conversions from slider values to stored ones, and last the rows
// without their sheet. That last part relies on values the loops leave behind.
TEST_F(SettingsTabsTest, TheGesturesRowsClampsAndTheTouchLimit) {
    show();
    const char* G = "settings.tab.general";
    const char* P = "settings.group.page_flip";
    expectRows(*this, Tab::gestures,
               {{G, "settings.finger_drawing_enabled", TOGGLE, nullptr},
                {G, "settings.rotate_with_pinch", TOGGLE, nullptr},
                {G, "settings.pinch_to_focus_canvas", TOGGLE, nullptr},
                {G, "settings.double_tap_multiselection_enabled", TOGGLE, nullptr},
                {G, "settings.gestures.select_layers_on_canvas", TOGGLE, nullptr},
                {G, "settings.touch_sensitivity", SLIDER, nullptr},
                {"settings.group.history", "settings.history.two_finger_undo", TOGGLE, nullptr},
                {"settings.group.history", "settings.history.three_finger_undo", TOGGLE, nullptr},
                {"settings.group.pipette", "settings.pipette.finger_press", TOGGLE, nullptr},
                {"settings.group.pipette", "settings.pipette.pencil_press", TOGGLE, nullptr},
                {"settings.group.pipette", "settings.pipette.press_in_fill_tool", TOGGLE, nullptr},
                {"settings.group.auto_shape", "settings.auto_shape.enabled", TOGGLE, nullptr},
                {"settings.group.auto_shape", "settings.auto_shape.hold_delay", SLIDER, nullptr},
                {P, "settings.page_flip.three_finger_swipe", TOGGLE, nullptr},
                {P, "settings.page_flip.frame_count", SLIDER, nullptr},
                {P, "settings.page_flip.swipe_sensitivity", SLIDER, nullptr},
                {P, "settings.page_flip.invert_direction", TOGGLE, nullptr},
                {P, "settings.page_flip.reset_frame", TOGGLE, nullptr},
                {P, "settings.page_flip.flip_drawings", TOGGLE, nullptr},
                {"settings.group.text", "settings.text.drag_behaviour", SEGMENT, nullptr}});

    // Copied, as it is used for a series of changes; the same goes for the sliders and the toggle
    // taken below.
    const SliderControl touch = control<SliderControl>(Tab::gestures, "settings.touch_sensitivity");
    struct TouchCase {
        float value;
        std::optional<double> limit;
    };
    // The limit grows with the slider, 40 at 0 and 65 at half way, and near the top it is lifted
    // altogether: 0.999 already gives none, so a drag needn't hit 1 exactly. NaN counts as 0, the
    // strictest limit, not as no limit.
    for (const TouchCase c : {TouchCase{0, 40.0}, {0.5f, 65.0}, {0.999f, std::nullopt}, {1, std::nullopt},
                              {std::nanf(""), 40.0}}) {
        SCOPED_TRACE(c.value);
        touch.onChange({c.value, ContinuousInputState::changed});
        EXPECT_EQ(UIGlobals::touchMajorRadiusLimit(), c.limit);
    }
    // The NaN case left the limit at 40. It is read through a static call and not from this test's
    // objects, so the drag ends at 1, which lifts it again.
    touch.onChange({1, ContinuousInputState::ended});

    const SliderControl frames = control<SliderControl>(Tab::gestures, "settings.page_flip.frame_count");
    // Whole frames within 1 to 50, fractions cut off: 0.9 is raised to 1, 50.7 ends at 50 and NaN
    // at 1. The last case must stay last, since the 12 it stores is what the end of the test
    // compares with.
    for (const auto [value, stored] : {std::pair<float, int64_t>{0.9f, 1}, {50.7f, 50}, {std::nanf(""), 1}, {12.5f, 12}}) {
        frames.onChange({value, ContinuousInputState::changed});
        EXPECT_EQ(preferences().gestures().pageFlipOptions.frameRange, stored);
    }
    const SliderControl hold = control<SliderControl>(Tab::gestures, "settings.auto_shape.hold_delay");
    // Kept within 0.1 to 1.5: 0.05 is raised and 2 lowered. The slider's float is stored as a
    // double, and 0.1f widened is about 1.5e-9 off 0.1, hence the tolerance.
    for (const auto [value, stored] : {std::pair<float, double>{0.1f, 0.1}, {0.05f, 0.1}, {2, 1.5}, {0.75f, 0.75}}) {
        hold.onChange({value, ContinuousInputState::changed});
        EXPECT_NEAR(preferences().gestures().autoShapeHoldDuration, stored, 1e-6);
    }
    // The "three finger undo" row switches the redo.
    control<ToggleControl>(Tab::gestures, "settings.history.three_finger_undo").onChange(false);
    EXPECT_FALSE(preferences().gestures().threeFingerTapToRedoEnabled);
    // The neighbouring two finger setting must stay on, which shows that the row writes its own
    // flag alone.
    EXPECT_TRUE(preferences().gestures().twoFingerTapToUndoEnabled);

    const ToggleControl finger = control<ToggleControl>(Tab::gestures, "settings.finger_drawing_enabled");
    closeSheet();
    sheet.reset();
    // Both sliders fall back to 1 although 12 and 0.75 were stored last, so these are defaults and
    // not the preferences' values.
    EXPECT_EQ(frames.current(), 1);
    EXPECT_EQ(hold.current(), 1);
    EXPECT_TRUE(finger.current()) << "toggles read through the engine";
    // 30 lies within the range and would be stored with the sheet up; the 12 from the loop above
    // must remain.
    frames.onChange({30, ContinuousInputState::changed});
    EXPECT_EQ(preferences().gestures().pageFlipOptions.frameRange, 12);
}

}  // namespace settingstabs
}  // namespace pemlark::editorscreentest
