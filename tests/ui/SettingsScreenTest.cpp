// The settings sheet over a real project's editor screen, headless on the stepped clock: the
// tabs and the remembered tab, the compact layout at 599.5 and 600 points, focus on one group,
// the steps after every change (theme, editor state), the general, backup, information and tools
// tabs with their fallbacks once the sheet is gone.
#include "tests/ui/SettingsTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/SettingsControls.hpp"
#include "engine/ui/settings/SettingsTabs.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using SettingsScreenTest = SettingsFixture;

// The stored tab is written before show(), because the sheet is expected to open on whatever the
// preferences hold at that moment. Each round ends by selecting tools, so the next round has to
// store its own tab again, and after the loop tools is what remains stored.
TEST_F(SettingsScreenTest, EightTabsInOrderAndTheRememberedTabOpens) {
    for (const Tab stored : {Tab::general, Tab::keyboard, Tab::info}) {
        SCOPED_TRACE(int64_t(stored));
        preferences().setSettingsTab(stored);
        show();
        EXPECT_EQ(selectedTab(), S::tabId(stored));
        const auto& tabs = sheet->tabbedViewController()->tabs();
        ASSERT_EQ(tabs.size(), 8u);
        // Listed in the order of settingsTabAllCases, because one index walks both arrays below.
        // The size assertion above ends the test on a mismatch, so keys[i] is not read past its
        // eight entries.
        const char* keys[] = {"settings.tab.general",    "settings.tab.tools",   "settings.tab.import",
                              "settings.tab.appearance", "settings.tab.gestures", "settings.tab.keyboard",
                              "settings.tab.backup",     "settings.tab.info"};
        for (size_t i = 0; i < tabs.size(); ++i) {
            EXPECT_EQ(tabs[i].name, localized(keys[i]));
            EXPECT_EQ(tabs[i].id, S::tabId(Preferences::settingsTabAllCases[i]));
        }
        // A tab chosen on the sheet is remembered; the stored numbers stay (tools is 6).
        sheet->tabbedViewController()->selectTab(S::tabId(Tab::tools));
        EXPECT_EQ(preferences().settingsTab(), Tab::tools);
        // Tools is the second tab on the sheet but has the number 6, so position and stored number
        // are independent. Renumbering the cases to match the display order would make saved
        // preferences open another tab.
        EXPECT_EQ(int64_t(preferences().settingsTab()), 6);
        closeSheet();
    }
    // An id that names no tab stores nothing.
    show();
    // The handler is called directly with an id that matches none of the tabs. Tools is still
    // stored from the last round above, so finding it again shows that the call neither wrote nor
    // cleared anything.
    sheet->handleTabChange(GUID(std::string("no such tab")));
    EXPECT_EQ(preferences().settingsTab(), Tab::tools);
}

TEST_F(SettingsScreenTest, BelowSixHundredPointsTheTabBarReplacesTheColumn) {
    struct Case {
        double width;
        bool compact;
    };
    show();
    EXPECT_EQ(sheet->view()->bounds().size, (graphics::Size{S::PREFERRED_SIDE, S::PREFERRED_SIDE}));
    // The limit itself belongs to the wide layout: 599.5 is compact and 600 is not. The cases
    // alternate, so each one switches the layout from the state before it, and both directions are
    // covered twice.
    for (const Case c : {Case{599.5, true}, Case{600, false}, Case{560, true}, Case{700, false}}) {
        SCOPED_TRACE(c.width);
        // The sheet's view is resized directly and laid out at once, so the checks below see the
        // result of this width without waiting for the clock.
        sheet->view()->setFrame({{0, 0}, {c.width, S::PREFERRED_SIDE}});
        sheet->view()->layoutIfNeeded();
        const double width = sheet->view()->bounds().size.width;
        // Everything after this depends on the width having been taken exactly. 599.5 has an exact
        // binary form, so a plain comparison is enough.
        ASSERT_EQ(width, c.width);
        EXPECT_EQ(sheet->isCompactLayout(), c.compact);
        EXPECT_EQ(sheet->tabbedViewController()->compactMode(), c.compact);
        EXPECT_EQ(sheet->compactTabsToolbar()->view()->isHidden(), !c.compact);
        // The inspector spans the sheet, or what the tab column leaves.
        const auto& inspector = *sheet->tabbedInspector();
        // At 600 points the inspector gets 600 less TAB_WIDTH. At 599.5 the column is gone and it
        // gets the full 599.5, so it becomes wider as the sheet crosses the limit downwards.
        EXPECT_DOUBLE_EQ(inspector.bounds().size.width, c.compact ? width : width - S::TAB_WIDTH);
    }
}

TEST_F(SettingsScreenTest, ALayoutPassOfAnUnchangedSizeDoesNotLayOutAgain) {
    show();
    // The count is taken after show(), since opening the sheet may already have laid it out. The
    // test compares against this start value and not against a fixed number.
    const int64_t before = sheet->layoutUpdates();
    // Marking the view first is what makes layoutIfNeeded() run a pass at all. Two marked passes
    // at the same size must leave the counter alone, so the sheet has to compare sizes itself and
    // not rely on being asked rarely.
    sheet->view()->setNeedsLayout();
    sheet->view()->layoutIfNeeded();
    sheet->view()->setNeedsLayout();
    sheet->view()->layoutIfNeeded();
    EXPECT_EQ(sheet->layoutUpdates(), before);
    sheet->view()->setFrame({{0, 0}, {650, 650}});
    sheet->view()->layoutIfNeeded();
    // 650 is still above the compact limit, so the extra update comes from the new size alone and
    // not from a switch of layout. One resize counts exactly once.
    EXPECT_EQ(sheet->layoutUpdates(), before + 1);
}

TEST_F(SettingsScreenTest, FocusShowsOneGroupUntilTheFirstTabChange) {
    // The focus is compared with the title as displayed, so the test passes the localised text and
    // not the key.
    const std::string bones = localized("settings.group.bones");
    preferences().setSettingsTab(Tab::tools);
    show({1280, 800}, bones);
    EXPECT_EQ(titles(Tab::tools), std::vector<std::string>{bones});
    EXPECT_EQ(groups(Tab::general).size(), 6u) << "a tab without the group keeps all of its groups";
    EXPECT_EQ(sheet->focusOnGroupWithTitle, bones) << "the selection made while loading keeps the focus";

    // Selecting a tab after loading drops the focus for good, and the groups of the tools tab come
    // back although it is not the tab being selected. The selection the sheet makes itself while
    // loading must not take this path, or the focus would be lost before it is ever seen.
    sheet->tabbedViewController()->selectTab(S::tabId(Tab::general));
    EXPECT_FALSE(sheet->focusOnGroupWithTitle);
    EXPECT_GT(groups(Tab::tools).size(), 1u);
    closeSheet();

    // A title no group carries shows every group.
    show({1280, 800}, std::string("no such group"));
    EXPECT_GT(groups(Tab::tools).size(), 1u);
    EXPECT_EQ(groups(Tab::general).size(), 6u);
}

TEST_F(SettingsScreenTest, TheFillToolOpensTheSheetOnTheToolsTabWithItsLocalisedTitle) {
    EXPECT_EQ(S::fillToolSectionTitle(), localized("settings.group.fill"));
    // Comparing addresses shows that both calls return a reference to one and the same string, so
    // a caller may keep the reference.
    EXPECT_EQ(&S::fillToolSectionTitle(), &S::fillToolSectionTitle()) << "computed once";
    preferences().setSettingsTab(Tab::tools);
    show({1280, 800}, S::fillToolSectionTitle());
    EXPECT_EQ(selectedTab(), S::tabId(Tab::tools));
    EXPECT_EQ(titles(Tab::tools), std::vector<std::string>{S::fillToolSectionTitle()});
    EXPECT_EQ(groups(Tab::appearance).size(), 3u);
    // Any other tab ends the focus, here info. The tools tab then goes from the one fill group
    // back to its six.
    sheet->tabbedViewController()->selectTab(S::tabId(Tab::info));
    EXPECT_EQ(groups(Tab::tools).size(), 6u);
}

TEST_F(SettingsScreenTest, AChangeOfThemeAppliesItToTheWindowAtOnce) {
    show();
    // The first step below has to be a real change to light, so the test stops if it does not
    // start from dark.
    ASSERT_EQ(currentTheme(), Theme::dark);
    const auto setTheme = [&](Theme theme) {
        // The edit goes through setPreference() because that is where the steps after a change
        // run. The whole appearance is copied, altered in one field and written back, which keeps
        // its other values, such as the bone colours.
        sheet->setPreference([theme](Preferences& p) {
            Preferences::Appearance appearance = p.appearance();
            appearance.theme = theme;
            p.setAppearance(appearance);
        });
    };
    setTheme(Theme::light);
    EXPECT_EQ(currentTheme(), Theme::light);
    EXPECT_EQ(window->overrideUserInterfaceStyle(), ui::UserInterfaceStyle::light);
    // The theme in force again: nothing beyond the write.
    window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::unspecified);
    // The window's style was reset by hand just before, as a marker. Had the sheet applied light
    // again, the style would be light and not unspecified.
    setTheme(Theme::light);
    EXPECT_EQ(window->overrideUserInterfaceStyle(), ui::UserInterfaceStyle::unspecified);
    setTheme(Theme::dark);
    EXPECT_EQ(currentTheme(), Theme::dark);
    EXPECT_EQ(window->overrideUserInterfaceStyle(), ui::UserInterfaceStyle::dark);
}

// The state copied at opening used to be marked as updated: the first change of any preference
// applied it back and undid tool options changed since.
TEST_F(SettingsScreenTest, ToolOptionsChangedWhileTheSheetIsOpenSurviveALaterChange) {
    show();
    EXPECT_FALSE(preferences().didUpdateEditorState()) << "the copy taken at opening is not marked";
    EXPECT_EQ(preferences().editorState().selectionToolState, ed().getState().selectionToolState);

    // Changed by the tool itself while the sheet shows.
    EditorState live = ed().getState();
    // The flag is inverted and not set to a fixed value, so the live state is certain to differ
    // from the copy the preferences took at opening.
    live.selectionToolState.manuallyCloseSelection = !live.selectionToolState.manuallyCloseSelection;
    live.pathToolState.createVectorGroups = true;
    ed().setState(live);
    const ToggleControl& flip = control<ToggleControl>(Tab::general, "settings.flip_canvas_horizontally");
    // Flipping the canvas has nothing to do with the tools, which is the point: the steps that
    // follow any change must not push the older copy of the editor state over the live one.
    flip.onChange(true);
    EXPECT_TRUE(preferences().flipCanvasX());
    EXPECT_EQ(ed().getState().selectionToolState, live.selectionToolState);
    EXPECT_TRUE(ed().getState().pathToolState.createVectorGroups);

    // A toggle of the tools tab starts from the live state: the other changes stay too.
    const ToggleControl& groupsToggle = control<ToggleControl>(Tab::tools, "settings.path.freehand_add_subpaths");
    groupsToggle.onChange(true);
    EXPECT_TRUE(ed().getState().pathToolState.addSubpathsInFreehandMode);
    EXPECT_TRUE(ed().getState().pathToolState.createVectorGroups);
    EXPECT_EQ(ed().getState().selectionToolState, live.selectionToolState);
    // The mark has to be cleared once the state is applied. If it stayed set, the next change of
    // any preference would apply this copy again and undo tool options changed in between.
    EXPECT_FALSE(preferences().didUpdateEditorState()) << "applied and cleared";
    EXPECT_TRUE(preferences().editorState().pathToolState.addSubpathsInFreehandMode);
}

TEST_F(SettingsScreenTest, TheToolsTabGroupsAndTheirToolOptions) {
    show();
    EXPECT_EQ(titles(Tab::tools),
              (std::vector<std::string>{localized("settings.group.transform"), localized("settings.group.selection"),
                                        localized("settings.group.brush"), S::fillToolSectionTitle(),
                                        localized("settings.group.path"), localized("settings.group.bones")}));
    // The label finds the control and the id is checked separately, because the two can differ, as
    // they do for the bones toggle. The function reads the matching field out of an editor state,
    // so one loop serves options that live in different tool states.
    struct Case {
        const char* label;
        const char* id;
        std::function<bool(const EditorState&)> field;
    };
    const Case cases[] = {
        {"settings.group.selection.manual_close", "settings.group.selection.manual_close",
         [](const EditorState& s) { return s.selectionToolState.manuallyCloseSelection; }},
        {"settings.path.freehand_add_subpaths", "settings.path.freehand_add_subpaths",
         [](const EditorState& s) { return s.pathToolState.addSubpathsInFreehandMode; }},
        {"settings.path.create_vector_groups", "settings.path.create_vector_groups",
         [](const EditorState& s) { return s.pathToolState.createVectorGroups; }},
        {"settings.bones.select_closest_bone_when_dragging", "bone_tool_select_closest_bone_when_dragging",
         [](const EditorState& s) { return s.boneToolState.selectClosestBoneWhenDragging; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ToggleControl& toggle = control<ToggleControl>(Tab::tools, c.label);
        EXPECT_EQ(toggle.id, GUID(std::string(c.id)));
        const bool before = c.field(ed().getState());
        EXPECT_EQ(toggle.current(), before);
        // Each toggle is set to the opposite of what the editor holds, so no case depends on a
        // default. The values are not restored and stay changed for the rest of the test.
        toggle.onChange(!before);
        EXPECT_EQ(c.field(ed().getState()), !before) << "the open editor's tool changes at once";
        EXPECT_EQ(toggle.current(), !before);
    }

    // Bone colours: solid colours are stored without alpha, a gradient changes nothing.
    const ColorControl& bone = control<ColorControl>(Tab::tools, "settings.bone.color");
    EXPECT_EQ(bone.id, GUID(std::string("default_bone_color")));
    // The preference has no alpha, so the control shows it with an alpha of 1. In the other
    // direction alpha is dropped: (1, 0, 0, 0.5) is stored as (1, 0, 0).
    EXPECT_EQ(bone.current(), Fill::color(RGBAColor(Preferences::Appearance::defaultValue.boneColor, 1)));
    bone.onChange({Fill::color(RGBAColor(1, 0, 0, 0.5f)), ContinuousInputState::ended});
    EXPECT_EQ(preferences().appearance().boneColor, RGBColor(1, 0, 0));
    // The expected colour is the red stored by the step before, so the gradient is ignored and
    // does not reset the preference.
    bone.onChange({Fill::gradient(GradientFill{}), ContinuousInputState::ended});
    EXPECT_EQ(preferences().appearance().boneColor, RGBColor(1, 0, 0));

    // Once the sheet is gone: the tool toggles show off, the colours black, changes do nothing.
    const ToggleControl manual = control<ToggleControl>(Tab::tools, "settings.group.selection.manual_close");
    // Both controls are copied here, where the ones above are held by reference, because they are
    // used after the sheet has been released. Their callbacks still run then and have to cope with
    // a sheet that no longer exists.
    const ColorControl selected = control<ColorControl>(Tab::tools, "settings.bone.selected_color");
    closeSheet();
    sheet.reset();
    const bool kept = ed().getState().selectionToolState.manuallyCloseSelection;
    EXPECT_FALSE(manual.current());
    // The opposite of the editor's present value is sent, so a write that still got through would
    // show in the next line.
    manual.onChange(!kept);
    EXPECT_EQ(ed().getState().selectionToolState.manuallyCloseSelection, kept);
    EXPECT_EQ(selected.current(), Fill::color(RGBAColor::black));
}

TEST_F(SettingsScreenTest, TheGeneralTabEditsItsPreferencesAndTheCurrentClip) {
    show();
    EXPECT_EQ(titles(Tab::general),
              (std::vector<std::string>{localized("settings.tab.general"), localized("settings.drawings"),
                                        localized("settings.keyframes"), localized("settings.merge"),
                                        localized("settings.copy_paste"), localized("settings.effects")}));
    using P = Preferences;
    const auto quickDelete = segments<P::QuickDeleteBehaviour>(Tab::general, "settings.quick_delete");
    ASSERT_EQ(quickDelete->segments().size(), 2u);
    EXPECT_EQ(quickDelete->segments()[0].title, localized("settings.quick_delete.content_layer"));
    quickDelete->onValueChanged(P::QuickDeleteBehaviour::animationLayer);
    EXPECT_EQ(preferences().quickDeleteBehaviour(), P::QuickDeleteBehaviour::animationLayer);
    EXPECT_EQ(quickDelete->getValue(), P::QuickDeleteBehaviour::animationLayer);

    const auto merge = segments<P::AnimationLayerMergeBehaviour>(Tab::general, "settings.merge_behaviour");
    EXPECT_EQ(merge->getValue(), P::AnimationLayerMergeBehaviour::keepOnlyAnimatedLayersSeparateIfPossible);
    merge->onValueChanged(P::AnimationLayerMergeBehaviour::alwaysRasterize);
    EXPECT_EQ(preferences().animationLayerMergeBehaviour(), P::AnimationLayerMergeBehaviour::alwaysRasterize);

    // The current clip's drawing length, raised to 1, and where new drawings start->
    const auto length = control<InputControl<int64_t>>(Tab::general, "settings.default_drawing_length");
    // Pairs of the number typed and the number kept: 4 stays 4, while 0 and -3 both become 1. The
    // field is read back as well, so after typing -3 it shows 1 and not what was typed.
    for (const auto [typed, stored] : {std::pair<int64_t, int64_t>{4, 4}, {0, 1}, {-3, 1}}) {
        length.onValueChange(typed);
        EXPECT_EQ(animationEditor().perClipEditState().defaultDrawingDuration, stored);
        EXPECT_EQ(length.value(), stored);
    }
    const auto start = segments<NewDrawingStartLocation>(Tab::general, "settings.new_drawing_start");
    start->onValueChanged(NewDrawingStartLocation::firstFrame);
    // Looked up under the current clip's id in the project's edit state: this choice belongs to
    // the clip and not to the preferences, unlike the quick delete and merge settings above.
    EXPECT_EQ(project->editState().perClipState.at(animationEditor().currentClip()->id()).newDrawingStartLocation,
              NewDrawingStartLocation::firstFrame);
    EXPECT_EQ(start->getValue(), NewDrawingStartLocation::firstFrame);

    // The effect qualities this device offers, the chosen one stored.
    const auto quality = control<DropdownControl>(Tab::general, "settings.effect_render_quality");
    EXPECT_EQ(quality.id, GUID(std::string("effect_render_quality")));
    // The options are dereferenced in the next line, so the test has to stop here if there are
    // none.
    ASSERT_TRUE(quality.options);
    const auto offered = engine->getAvailableEffectRenderQualityOptions();
    ASSERT_EQ(quality.options->front().items.size(), offered.size());
    EXPECT_EQ(quality.current(), localized("settings.effect_render_quality.high"));
    // The first item is expected to be low, which differs from the high shown at the start, so the
    // choice is visible in the preferences.
    quality.onChange(quality.options->front().items.front(), {});
    EXPECT_EQ(preferences().effectRenderQuality(), EffectRenderQuality::low);
    // This item carries a string where the offered ones carry a quality. It must be ignored, which
    // leaves the low chosen a moment ago.
    quality.onChange(DropdownControl::Item{"other", nullptr, nullptr, std::string("data")}, {});
    EXPECT_EQ(preferences().effectRenderQuality(), EffectRenderQuality::low);

    // Gone: no segment selected, length 1, the first merge case, the name of high.
    closeSheet();
    sheet.reset();
    EXPECT_EQ(quickDelete->getValue(), std::nullopt);
    EXPECT_EQ(length.value(), 1);
    EXPECT_EQ(start->getValue(), std::nullopt);
    // This fallback is neither the value the control had at opening nor the alwaysRasterize stored
    // since, so it cannot come from the preferences. The same goes for the quality below: low is
    // stored, yet the control names high.
    EXPECT_EQ(merge->getValue(), P::AnimationLayerMergeBehaviour::keepDrawingLayersSeparateIfPossible);
    EXPECT_EQ(quality.current(), localized("settings.effect_render_quality.high"));
}

TEST_F(SettingsScreenTest, BackupNumbersAreRaisedToOneAndFallBackOnceTheSheetIsGone) {
    show();
    const auto interval = control<InputControl<int64_t>>(Tab::backup, "settings.backup_reminder_interval");
    const auto kept = control<InputControl<int64_t>>(Tab::backup, "settings.number_of_backups_to_keep");
    EXPECT_EQ(interval.id, GUID(std::string("backup_reminder_interval")));
    EXPECT_EQ(kept.id, GUID(std::string("number_of_backups")));
    EXPECT_EQ(interval.value(), 20);
    EXPECT_EQ(kept.value(), 2);
    struct Case {
        int64_t typed, stored;
    };
    // Both fields get the same three numbers: 0 and -5 are raised to 1, and 45 is kept. The last
    // case leaves 45 stored in both, which the checks at the end build on.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{45, 45}}) {
        interval.onValueChange(c.typed);
        EXPECT_EQ(preferences().backup().shortBackupInterval, c.stored);
        kept.onValueChange(c.typed);
        EXPECT_EQ(preferences().backup().numberOfShortBackupsToKeep, c.stored);
    }
    // The long interval shares its structure with the two fields edited above. Six writes to those
    // must leave it as it was.
    EXPECT_EQ(preferences().backup().longBackupInterval, 1440);
    const auto reminder = control<ToggleControl>(Tab::backup, "settings.backup_reminder_enabled");
    EXPECT_TRUE(reminder.current());
    reminder.onChange(false);
    EXPECT_FALSE(preferences().backup().notificationEnabled);
    closeSheet();
    sheet.reset();
    // 30 is a fallback of the control: the preferences hold 45 by now, and the interval at opening
    // was 20. The 1 below likewise differs from the stored 45 and the initial 2.
    EXPECT_EQ(interval.value(), 30);
    EXPECT_EQ(kept.value(), 1);
    // 7 is a valid interval that would be stored as it is if the sheet were there. The 45 left by
    // the loop shows that nothing was written.
    interval.onValueChange(7);
    EXPECT_EQ(preferences().backup().shortBackupInterval, 45);
}

TEST_F(SettingsScreenTest, TheInformationTabShowsTheProjectsFacts) {
    show();
    const auto text = [&](const char* key) { return control<InputControl<std::string>>(Tab::info, key).value(); };
    EXPECT_EQ(text("property.resolution"), "640 x 480px");
    EXPECT_EQ(text("project_info.fps"), "12");
    EXPECT_EQ(text("project_info.scene_count"), std::to_string(project->scenes().size()));
    EXPECT_EQ(text("project_info.animation_count"), "0");
    EXPECT_EQ(settings::resolutionText(1920, 1080), "1920 x 1080px");
    // A whole rate is written without decimals, and a fraction keeps its digits: 24 gives "24" and
    // 12.5 gives "12.5".
    EXPECT_EQ(settings::frameRateText(24), "24");
    EXPECT_EQ(settings::frameRateText(12.5f), "12.5");

    // A rename takes at once and adds no undo step.
    const auto& history = *screen->editContext()->history;
    // Taken before the rename and compared afterwards, so the test does not assume whether the
    // history already holds a step.
    const bool couldUndo = history.canUndo();
    control<InputControl<std::string>>(Tab::info, "name").onValueChange("Renamed");
    EXPECT_EQ(project->name(), "Renamed");
    EXPECT_EQ(history.canUndo(), couldUndo);

    // The current frame as the thumbnail frame, at least 1.
    const auto frame = control<InputControl<int64_t>>(Tab::info, "frame");
    EXPECT_EQ(frame.id, GUID(std::string("project_thumbnail_frame")));
    // Frame 0 is set directly in the edit state before the press, because the button takes the
    // frame that is current at that moment. It is raised from 0 to 1.
    project->mutableEditState().currentFrame = 0;
    control<ButtonControl>(Tab::info, "project_info.thumbnail.set_current_frame").onPress();
    EXPECT_EQ(frame.value(), 1);
    const auto resolution = control<InputControl<std::string>>(Tab::info, "property.resolution");
    closeSheet();
    sheet.reset();
    EXPECT_EQ(resolution.value(), "");
    EXPECT_EQ(frame.value(), 1);
}

TEST_F(SettingsScreenTest, BackUpNowAndCropCloseTheSheetFirst) {
    show();
    // The backup starts only once the sheet is gone: its result is the first notice after that.
    std::vector<bool> sheetShownAtNotice;
    // Declared after the vector its callback writes to: locals are destroyed in reverse order, so
    // this object goes first.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] {
        // Whether a sheet is up is recorded at the moment of the notice. A check after the loop
        // could not tell which of the two came first.
        sheetShownAtNotice.push_back(screen->presentedViewController() != nullptr);
    }));
    control<ButtonControl>(Tab::backup, "settings.backup_now").onPress();
    EXPECT_TRUE(sheetShownAtNotice.empty()) << "nothing before the dismissal ends";
    // The dismissal and the backup take an unknown number of steps, so the loop runs until the
    // first notice. The bound of 40 turns a missing notice into a failed assertion and not an
    // endless loop.
    for (int i = 0; i < 40 && sheetShownAtNotice.empty(); ++i) settle();
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_FALSE(sheetShownAtNotice.empty()) << "the backup's result";
    EXPECT_FALSE(sheetShownAtNotice.front());

    show();
    control<ButtonControl>(Tab::info, "project_info.crop").onPress();
    // The press only starts the dismissal. The tool and the presented controller are checked after
    // enough steps for both to have changed.
    settle(40);
    EXPECT_EQ(ed().selectedTool(), ToolType::crop);
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(SettingsScreenTest, ClosingTheSheetSavesThePreferences) {
    show();
    // Nothing is saved explicitly in this test. Three changes are made, a toggle, the selected tab
    // and a number, and closing the sheet has to bring all of them to the file.
    control<ToggleControl>(Tab::general, "settings.auto_merge_layer_after_paste").onChange(true);
    sheet->tabbedViewController()->selectTab(S::tabId(Tab::backup));
    control<InputControl<int64_t>>(Tab::backup, "settings.backup_reminder_interval").onValueChange(45);
    closeSheet();
    // Read by python3's json, independently of our reader: the backup tab (5) and its interval.
    std::string out;
    // The path is passed as an argument and quoted for the shell, so blanks in it do no harm. The
    // script sits in double quotes and therefore uses single quotes for its keys. Its output is
    // added to the failure message.
    EXPECT_EQ(test::runShell("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); print(d['sT'], d['bU']['sI'])\" " +
                                 test::shellQuoted(Preferences::fileURL().string()),
                             &out),
              0)
        << out;
    // Python prints the two values with a blank between them and a line break at the end. An
    // interval written as a floating-point number would appear as 45.0 and fail here.
    EXPECT_EQ(out, "5 45\n");
    // The expectation inside the callback would be skipped silently if the callback never ran. The
    // flag is checked right after the call, so the load must also finish before it returns.
    bool loaded = false;
    Preferences::load([&](std::unique_ptr<Preferences> read) {
        loaded = true;
        EXPECT_TRUE(read->autoMergeLayerAfterPaste());
    });
    EXPECT_TRUE(loaded);
}

TEST(SettingsClamp, ATypedNumberIsClampedBeforeItBecomesAnInteger) {
    struct Case {
        double value;
        int64_t lo, hi, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting NaN or 1e30 straight to an integer is undefined in C++, so the limits have to be
    // applied to the double first. Within the range the fraction is cut off: 20.7 gives 20 and
    // 50.9 gives 50. 0.9 with a lower limit of 1 gives 1, and NaN between 0 and 50 gives 0.
    for (const Case c : {Case{20.7, 0, 50, 20}, Case{50.9, 0, 50, 50}, Case{nan, 0, 50, 0}, Case{1e30, 0, 50, 50},
                         Case{-1e30, 1, 50, 1}, Case{0.9, 1, 100, 1}, Case{-0.5, 0, 10, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(settings::clampedInteger(c.value, c.lo, c.hi), c.expected);
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
