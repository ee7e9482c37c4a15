// The debug panel over a real project's editor screen, headless on the stepped clock: its eleven
// tabs and their groups, the initial values, the factor sliders' clamp, the panel without an
// editor, the Bones tab fixed at load, the entry key command; the assertion switches; the
// canvas's custom-render hook; every tab pictured in light and dark.
#include "tests/ui/DebugPanelTestSupport.hpp"

#include "engine/brush/BrushDebugValues.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/foundation/AssertionSwitches.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/core/Responder.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "platform/system/Environment.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = DebugTab;

// One group of a tab: its title (empty for none) and its controls' labels.
struct GroupShape {
    std::string title;
    // In the order the group holds its controls; a control of a kind that labelOf doesn't know
    // stands here as "?".
    std::vector<std::string> labels;
    // Compares the title, then the labels one by one, so a renamed, added, dropped or reordered
    // control makes two shapes differ.
    bool operator==(const GroupShape&) const = default;
};

// Tries each concrete control type in turn and takes the label of the one that fits. The two
// InputControl lines are separate because each value type makes its own class. The "?" at the end
// keeps an unknown control in the list, where it shows up as a mismatch instead of vanishing.
std::string labelOf(const AnyInspectorControl& c) {
    if (const auto* b = c.as<ButtonControl>()) return b->label;
    if (const auto* s = c.as<SliderControl>()) return s->label;
    if (const auto* t = c.as<ToggleControl>()) return t->label;
    if (const auto* i = c.as<InputControl<std::string>>()) return i->label;
    if (const auto* i = c.as<InputControl<int64_t>>()) return i->label;
    if (const auto* d = c.as<DropdownControl>()) return d->label;
    return "?";
}

class DebugPanelTest : public DebugPanelFixture {
protected:
    // Flattens the groups of a tab to titles and labels so that a test can compare a whole tab at
    // once. On the way it also checks that each group has the plain look: visible background, no
    // title button, no extra padding, no tap action.
    std::vector<GroupShape> shape(T tab) const {
        std::vector<GroupShape> out;
        for (const InspectorControlGroup& g : groups(tab)) {
            // A group without a title and one with an empty title both come out as "".
            GroupShape s{g.title.value_or(""), {}};
            for (const AnyInspectorControl& c : g.controls) s.labels.push_back(labelOf(c));
            // EXPECT and not ASSERT: a googletest ASSERT returns without a value, which doesn't
            // compile in a function that returns a vector.
            EXPECT_TRUE(g.visibleBackground && !g.titleButton && g.titleButtonPadding == 0 &&
                        !g.overrideInspectorTopPadding && !g.onTap)
                << s.title;
            // Moved only after the check above has used s.title for its message.
            out.push_back(std::move(s));
        }
        return out;
    }
};

TEST(AssertionSwitches, HoldTheirValuesAndEveryOneHasItsStorage) {
    struct Row {
        const char* name;
        // A pointer, so the value is read in the loop below through the address that the accessor
        // hands out.
        const bool* storage;
        bool value;
    };
    // The process may already have run a placeholder replacement: that switch is read as set.
    const Row rows[] = {
        {"layers exist", assertLayersExistAddress(), true},
        {"projects can be loaded", assertProjectsCanBeLoadedAddress(), true},
        {"duplication resource consistency", assertProjectDuplicationResourceConsistencyAddress(), true},
        {"cubic farthest fit", assertCubicFarthestFitInsideNotNanAddress(), true},
        {"valid history references", assertValidHistoryReferencesAddress(), true},
        {"vectorizer moved", assertVectorizerMovedAtEachStepAddress(), false},
        {"render transform exists", assertRenderTransformExistsAddress(), true},
        {"layer drawing reference", assertLayerDrawingReferenceCorrectAddress(), false},
        {"continuous edit integrity", assertDisableContinuousEditIntegrityAddress(), false},
        {"boolean manual closing", assertVectorBooleanNoManualClosingAddress(), false},
        {"undo group has name", assertUndoGroupHasNameAddress(), ASSERT_UNDO_GROUP_HAS_NAME},
        {"layers conform", assertAllLayersConformToPropertyAccessingAddress(), true},
    };
    // For "undo group has name" the expected value is the variable itself, so that row proves that
    // accessor and variable agree, whichever value the process has left in it. The other rows
    // compare with a fixed value.
    for (const Row& r : rows) EXPECT_EQ(*r.storage, r.value) << r.name;
    // Compares addresses, not values: an accessor that returned some other bool with the same
    // value would pass the loop above but fail here.
    EXPECT_EQ(assertValidHistoryReferencesAddress(), &ASSERT_VALID_HISTORY_REFERENCES) << "the variable itself";
    EXPECT_FLOAT_EQ(DEBUG_BRUSH_FORCE_SMOOTHING_INCREASE, 0.01f);
    EXPECT_EQ(DEBUG_BRUSH_SHAPE_ROTATION_INCREASE, 0);
}

TEST_F(DebugPanelTest, ElevenTabsWithTheirGroupsAndTheInitialValues) {
    DebugViewController& p = present();
    std::vector<std::string> names;
    // Collects the names in tab order, so the comparison below pins the order as well as the set.
    // The ids are derived from the names, so renaming a tab changes its id too.
    for (const auto& tab : p.tabbedViewController->tabs()) {
        names.push_back(tab.name);
        EXPECT_EQ(tab.id, GUID(tab.name)) << "the id is the title's GUID";
        EXPECT_EQ(p.tabbedViewController->tabViews().at(tab.id), p.tabbedInspector) << "one inspector serves all";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"General", "Memory", "Content Gen", "History", "Symbols", "Vector", "Bones",
                                                "Canvas", "Brush", "Test Setup", "Recovery"}));
    // The selection is kept in two places, as an optional in the tab controller and as a plain
    // GUID in the inspector. Both have to start on the same tab.
    EXPECT_EQ(p.tabbedViewController->selectedTabId(), std::optional<GUID>(GUID("General")));
    EXPECT_EQ(p.tabbedInspector->selectedTabId(), GUID("General"));
    EXPECT_EQ(p.preferredContentSize(), (graphics::Size{1500, 1000}));
    // The inspector starts where the tab strip ends and takes the rest of the width, so its origin
    // and width add up to the width of the panel's view.
    EXPECT_EQ(p.tabbedInspector->frame().origin.x, DebugViewController::TAB_WIDTH);
    EXPECT_EQ(p.tabbedInspector->frame().size.width, p.view()->bounds().size.width - DebugViewController::TAB_WIDTH);

    using G = std::vector<GroupShape>;
    // Each inner pair is a title and its labels. The last one, {"", {}}, is a group that exists
    // but holds no controls; leaving it out would make the comparison fail.
    EXPECT_EQ(shape(T::general),
              (G{{"", {"Run Command"}},
                 {"IDs", {"Project", "Clip", "Drawing Layer", "Drawing", "Animation Layer", "Effect", "Print IDs"}},
                 {"UI", {"Show Backup Reminder", "Reset All Onboardings"}},
                 {"", {}}}));
    EXPECT_EQ(shape(T::memory),
              (G{{"", {}},
                 {"", {"ResourceManager memory limit"}},
                 {"", {"ResourceManager clearCache", "RenderDataSet Manager clearCache", "Try to release history memory",
                       "Deallocate Debug Allocations"}},
                 {"", {"Factor", "Allocate MB (x factor)", "Quick Memory Alloc & Dealloc (1000x)"}},
                 {"I/O", {"Hog File Handles"}}}));
    // "Factor" appears here and in the Memory tab; both sliders edit one field, which the clamp
    // test below relies on.
    EXPECT_EQ(shape(T::contentGen),
              (G{{"", {"Factor", "Factor 2", "Add Random Offsets", "Add Random Vector Control Point Offsets"}},
                 {"", {"Duplicate selected layer (x factor)", "Duplicate selected drawing (x factor)"}},
                 {"Brush Strokes",
                  {"Duplicate x factor + brush strokes", "Duplicate Async x factor + random brush strokes",
                   "Async: (random brush stroke x factor + go to next frame) x factor 2", "100 brush strokes & undo / redo"}},
                 {"Placeholder", {"Replace All Placeholders in Current Drawing", "Replace All Placeholders in All Drawings"}},
                 {"Edits",
                  {"Transform Offsets", "Add Random Path Offsets to drawings", "Effect Type",
                   "Add Effect To All Drawing Layers"}}}));
    EXPECT_EQ(shape(T::history), (G{{"", {"Undo all", "Redo all"}},
                                    {"", {"Print History Size", "Try to release history memory", "Clear History"}}}));
    EXPECT_EQ(shape(T::symbols), (G{{"", {"Create Symbol-Heavy Stress Test", "Create Many Symbols and Frames"}}}));
    EXPECT_EQ(shape(T::vector), (G{{"", {"Print touched Bezier Curve", "Count Vector Shapes, Subpaths & Curves in Clip"}},
                                   {"Vector Fill", {"Visualize Gap Closing Lines"}}}));
    // G{} means no groups at all, unlike the single empty group that ends the General tab.
    EXPECT_EQ(shape(T::bones), G{}) << "no bone effect selected at load";
    EXPECT_EQ(shape(T::canvas), (G{{"worldFlipToCanvasTransform", {"Position", "Rotation", "Scale"}},
                                   {"", {"Record Pencil Inputs"}},
                                   {"", {"Print Relative Screen Space Pencil Inputs"}}}));
    EXPECT_EQ(shape(T::brush), (G{{"", {"Brush Force Smoothing Increase", "Brush Shape Rotation Increase"}}}));
    EXPECT_EQ(shape(T::testSetup),
              (G{{"", {"Setup Vector Trimming Handbook Screenshot", "Setup Vector Stroke Brush Handbook Screenshot",
                       "Setup Vector Shape Brush Handbook Screenshot", "Draw Squiggle Line",
                       "Hide Layers Other Than Lion in Cloudscapes", "Setup Bone Screenshot",
                       "testCropWithLotsOfLayersDoesNotCrash"}}}));
    EXPECT_EQ(shape(T::recovery), (G{{"", {"Scan Project Resources", "Fix Project Resource Warnings", "Convert Textures to PNGs",
                                          "Verify parentGroupId consistency", "Print project folder URL"}}}));

    // Fixed identifiers where the panel names them.
    EXPECT_EQ(control<SliderControl>(T::contentGen, "Factor").id, GUID("factor_slider"));
    EXPECT_EQ(control<SliderControl>(T::contentGen, "Factor 2").id, GUID("factor_slider_2"));
    EXPECT_EQ(control<ToggleControl>(T::contentGen, "Add Random Offsets").id, GUID("random_offsets_toggle"));
    EXPECT_EQ(control<DropdownControl>(T::contentGen, "Effect Type").id, GUID("effect_type"));
    EXPECT_EQ(control<InputControl<std::string>>(T::canvas, "Scale").id, GUID("worldFlipToCanvasTransform.scale"));
    EXPECT_EQ(control<SliderControl>(T::brush, "Brush Shape Rotation Increase").id,
              GUID("debug_brush_shape_rotation_increase"));

    // Initial values, read through the controls.
    EXPECT_EQ(control<SliderControl>(T::contentGen, "Factor").current(), 1);
    EXPECT_EQ(control<SliderControl>(T::contentGen, "Factor 2").current(), 1);
    EXPECT_TRUE(control<ToggleControl>(T::contentGen, "Add Random Offsets").current());
    EXPECT_FALSE(control<ToggleControl>(T::contentGen, "Add Random Vector Control Point Offsets").current());
    const DropdownControl effect = control<DropdownControl>(T::contentGen, "Effect Type");
    // The dropdown's current value is the localized title; the LayerType itself travels in the
    // item's data.
    EXPECT_EQ(effect.current(), localized(localizationKey(LayerType::gaussianBlurEffect)));
    // Has to stop the test on failure, because the next line dereferences options and takes its
    // first group.
    ASSERT_TRUE(effect.options && effect.options->size() == 1);
    // Refers into the options that effect holds, so effect must stay in scope while items is used.
    const auto& items = effect.options->front().items;
    ASSERT_EQ(items.size(), 16u);
    // The data is type-erased: any_cast throws if an item carries anything but a LayerType.
    EXPECT_EQ(std::any_cast<LayerType>(items.front().data), LayerType::gaussianBlurEffect);
    EXPECT_EQ(std::any_cast<LayerType>(items.back().data), LayerType::strokeEffect);
    // Plays the user's choice of the fourth item. The choice must reach the panel's effectType,
    // and a freshly fetched control must then show that item's title.
    effect.onChange(items[3], {});
    EXPECT_EQ(p.effectType, LayerType::chromaKeyEffect);
    EXPECT_EQ(control<DropdownControl>(T::contentGen, "Effect Type").current(), items[3].title);

    // "Run Command" stays empty whatever is typed.
    const auto run = control<InputControl<std::string>>(T::general, "Run Command");
    // Checked before the call on the next line.
    ASSERT_TRUE(run.onValueChange);
    run.onValueChange("reset everything");
    EXPECT_EQ(run.value(), "");
    EXPECT_FALSE(control<InputControl<std::string>>(T::general, "Project").onValueChange) << "read-only";
    EXPECT_EQ(control<InputControl<std::string>>(T::general, "Project").value(), project->id().text());

    // Switching tabs keeps the one inspector and shows the stored groups of the tab.
    const auto inspector = p.tabbedInspector->inspectorView();
    // Selects through the outer tab controller; the inspector has to follow by itself once things
    // settle.
    p.tabbedViewController->selectTab(debugTabId(T::history));
    settle();
    EXPECT_EQ(p.tabbedInspector->selectedTabId(), GUID("History"));
    EXPECT_EQ(p.tabbedInspector->inspectorView(), inspector);
}

TEST_F(DebugPanelTest, TheFactorSlidersClampToWholeNumbersFromOneToAThousand) {
    DebugViewController& p = present();
    struct Case {
        float set;
        int64_t stored;
    };
    for (const char* label : {"Factor", "Factor 2"}) {
        const SliderControl slider = control<SliderControl>(T::contentGen, label);
        EXPECT_EQ(slider.min, 1);
        EXPECT_EQ(slider.max, 1000);
        // The fraction is cut off, not rounded: 7.9 gives 7 and 2.7 gives 2. What falls below the
        // range, such as 0.4 or -3, becomes 1, and 5000.5 becomes 1000.
        for (const Case c : {Case{0.4f, 1}, Case{7.9f, 7}, Case{2.7f, 2}, Case{-3, 1}, Case{1000, 1000}, Case{5000.5f, 1000}}) {
            slider.onChange({c.set, ContinuousInputState::ended});
            // The label is a char pointer; wrapping it in a std::string compares the text and not
            // the address.
            EXPECT_EQ(std::string(label) == "Factor" ? p.factor : p.factor2, c.stored) << label << " " << c.set;
            // The slider must read back the stored whole number, not the raw value it was given: 7
            // after 7.9. Whole numbers up to 1000 are exact in a float, so plain equality will do.
            EXPECT_EQ(slider.current(), float(c.stored));
        }
    }
    // The Memory tab's slider edits the same field.
    control<SliderControl>(T::memory, "Factor").onChange({12, ContinuousInputState::ended});
    // Only the Memory tab's slider was moved, and its 12 differs from the 1000 that the loop left
    // behind.
    EXPECT_EQ(p.factor, 12);
    // Gone panel: zero, and writes go nowhere.
    const SliderControl slider = control<SliderControl>(T::contentGen, "Factor");
    // Both controls are fetched while the panel still exists, and these copies then outlive it.
    const ToggleControl toggle = control<ToggleControl>(T::contentGen, "Add Random Offsets");
    // The screen lets go of the panel first, then the test drops its own pointer. From here on p
    // must not be used, as it may refer to a destroyed object.
    panel->dismiss(false);
    settle();
    panel.reset();
    // Zero lies outside the slider's range of 1 to 1000, so it can't be a value left over from the
    // live panel. Likewise the toggle starts as true, so false shows that the panel is gone.
    EXPECT_EQ(slider.current(), 0);
    EXPECT_FALSE(toggle.current());
    // Nothing is left to compare; the test passes if this write does no harm.
    slider.onChange({3, ContinuousInputState::ended});
}

TEST_F(DebugPanelTest, WithoutAnEditorTheValuesAreEmptyAndTheActionsDoNothing) {
    open();
    // Built by hand instead of through present(), which would tie the panel to the open editor.
    // The project and its editor exist all the same, so the empty values below come from the
    // missing link alone.
    panel = std::make_shared<DebugViewController>();
    panel->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    screen->present(panel, false);
    settle();
    for (const char* label : {"Project", "Clip", "Drawing Layer", "Drawing", "Animation Layer", "Effect"})
        EXPECT_EQ(control<InputControl<std::string>>(T::general, label).value(), "") << label;
    EXPECT_EQ(control<InputControl<int64_t>>(T::memory, "ResourceManager memory limit").value(), 0);
    EXPECT_EQ(control<InputControl<std::string>>(T::canvas, "Position").value(), "(0.0, 0.0)");
    EXPECT_EQ(control<InputControl<std::string>>(T::canvas, "Scale").value(), "(0.0, 0.0)");
    EXPECT_TRUE(groups(T::bones).empty());
    // Counted on the real editor's history, so an action that reached the editor in spite of the
    // missing link would show as a changed number of undo steps.
    const size_t steps = ed().history()->undoStack().size();
    // Mixes buttons that only report with ones that would edit the project or walk its history;
    // none may print anything.
    for (const auto& [tab, label] : std::vector<std::pair<T, std::string>>{
             {T::general, "Print IDs"},
             {T::history, "Print History Size"},
             {T::history, "Undo all"},
             {T::contentGen, "Transform Offsets"},
             {T::contentGen, "Duplicate selected layer (x factor)"},
             {T::contentGen, "Add Effect To All Drawing Layers"},
             {T::vector, "Count Vector Shapes, Subpaths & Curves in Clip"},
             {T::recovery, "Print project folder URL"}})
        EXPECT_EQ(printed(tab, label), "") << label;
    EXPECT_EQ(ed().history()->undoStack().size(), steps);
    EXPECT_TRUE(panel->presentingViewController()) << "nothing closed the panel";
}

TEST_F(DebugPanelTest, TheBonesTabShowsTheBoneIndexOnlyForABoneEffectSelectedAtLoad) {
    open();
    auto bones = std::make_shared<BoneEffect>(GUID("bones"));
    animationEditor().currentClip()->layers.add(bones);
    // Selected after the panel loaded: the tab stays empty.
    present();
    // The groups were built when the panel loaded, so a selection made now can't add one.
    animationEditor().mutableEditState().selectedEffect = bones->id();
    EXPECT_TRUE(groups(T::bones).empty());
    // The first panel has to be gone before a second is presented. The selection stays in the edit
    // state, so the second panel finds the bone effect when it loads.
    panel->dismiss(false);
    settle();
    // Selected before: the read-only index of the bone tool.
    present();
    const auto index = control<InputControl<std::string>>(T::bones, "Selected Bone Index");
    // The index is shown as text, and no bone has been picked in this test.
    EXPECT_EQ(index.value(), "-1");
    EXPECT_FALSE(index.onValueChange);
}

TEST_F(DebugPanelTest, TheEntryNeedsTheEnvironmentFlagAndPresentsThePanelForItsEditor) {
    open();
    // Cleared first, since the process may have been started with the flag set.
    system::setEnvironmentValue("FLICKMOTH_DEBUG_UI", std::nullopt);
    EXPECT_FALSE(EditorKeyCommands::debugPanelKeyCommand());
    system::setEnvironmentValue("FLICKMOTH_DEBUG_UI", "1");
    const auto command = EditorKeyCommands::debugPanelKeyCommand();
    // Cleared again before the ASSERT, which could leave the test early and let the flag leak into
    // later tests. The checks below also show that a command, once made, works without the flag.
    system::setEnvironmentValue("FLICKMOTH_DEBUG_UI", std::nullopt);
    ASSERT_TRUE(command);
    ui::Key key;
    key.charactersIgnoringModifiers = "D";
    // Ctrl arrives as the command modifier.
    key.modifierFlags = ui::KEY_MODIFIER_COMMAND | ui::KEY_MODIFIER_ALTERNATE | ui::KEY_MODIFIER_SHIFT;
    EXPECT_TRUE(command->matches(key));
    // The same key without the alternate modifier: the command wants all three, so this must not
    // match.
    key.modifierFlags = ui::KEY_MODIFIER_COMMAND | ui::KEY_MODIFIER_SHIFT;
    EXPECT_FALSE(command->matches(key));

    DebugViewController& p = present();
    // The panel holds its editor weakly, hence the lock; the comparison is by identity.
    EXPECT_EQ(p.editor.lock().get(), &animationEditor());
    EXPECT_TRUE(p.presentingViewController()) << "presented";
}

TEST_F(DebugPanelTest, ASetCustomRenderTakesTheCanvasFrameAndHearsOfAnAntialiasingReset) {
    open();
    Canvas& canvas = *ed().canvas();
    std::vector<bool> calls;
    // Captures calls and canvas by reference, so the hook must be cleared before they go out of
    // scope. It records the reset flag of each call and pushes a plain green clear as the frame's
    // content.
    canvas.debug_fully_custom_render = [&](bool reset) {
        calls.push_back(reset);
        canvas.renderQueue().push(ClearColorNode(RGBAColor{0, 1, 0, 1}));
    };
    // The last argument asks for the antialiasing reset that the hook should hear of; the second
    // request below passes false there.
    canvas.setNeedsRender(std::nullopt, true, true);
    settle();
    ASSERT_FALSE(calls.empty());
    // The first call is the one that follows the reset. Settling may draw more than one frame, and
    // later ones needn't report it.
    EXPECT_TRUE(calls.front()) << "right after the reset";
    canvas.setNeedsRender(std::nullopt, true, false);
    settle();
    // Looks at the last call, since the earlier entries still hold the true from the first
    // request.
    EXPECT_FALSE(calls.back()) << "no reset since";
    canvas.debug_fully_custom_render = nullptr;
    // Counted after the hook is cleared and before the next request, so a single further call
    // would change the size.
    const size_t count = calls.size();
    canvas.setNeedsRender(std::nullopt, true, true);
    settle();
    EXPECT_EQ(calls.size(), count) << "cleared: the content again";
}

TEST_F(DebugPanelTest, EveryTabPicturedInLightAndDark) {
    test::useProgramLook();
    // Larger than the panel's preferred 1500 by 1000, by 60 across and 40 down, so the panel fits
    // at its full size.
    open({1560, 1040});
    present();
    // Tolerance of testkit::expectGoldenPicture: 0.5 % of the pixels may differ by more than 24.
    for (const Theme theme : {Theme::light, Theme::dark}) {
        setTheme(theme);
        for (const DebugTab tab : allDebugTabs()) {
            // Builds the picture's name from tab and theme; with the next line, "Content Gen" in
            // light becomes "debug-content-gen-light".
            std::string name = "debug-" + std::string(rawValue(tab)) + (theme == Theme::light ? "-light" : "-dark");
            // The cast matters because tolower is undefined for negative values, which a plain
            // char may hold.
            for (char& c : name) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
            // Adds the picture's name to any failure in this round of the loop, since the same
            // lines run for each tab and theme.
            SCOPED_TRACE(name);
            panel->tabbedViewController->selectTab(debugTabId(tab));
            // Lets the tab switch finish before the picture is taken; otherwise the previous tab
            // could still be showing.
            settle();
            const std::vector<std::byte> png = writePNG(name);
            // An empty picture ends the whole test, so the remaining tabs and themes aren't
            // compared.
            ASSERT_FALSE(png.empty());
            testkit::expectGoldenPicture("debug", name, png);
        }
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
