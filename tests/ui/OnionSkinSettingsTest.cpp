// The onion-skin settings popover: the count rule of the two range fields (clamped to the most
// copies, non-numbers refused), the linked opacity sliders, and over a real editor the popover
// opened from the timeline's onion-skin button, whose changes reach the project and the
// preferences outside the undo history; pictures in light and dark.
#include "engine/core/OnionSkin.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/ui/timeline/OnionSkinViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {
namespace {

TEST(OnionSkinCountTest, TypedCountsDropTheFractionAndStayWithinTheCopiesDrawn) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double typed;
        int64_t stored;
        std::optional<int64_t> stores;
    };
    // An empty result means there is nothing to store: the input was refused, as NaN and both
    // infinities are, or the clamped count equals the stored one, as 9 over 5 does. 1e30 is
    // finite, so it is clamped to 5; converting it to int64_t before clamping would be undefined.
    const Case cases[] = {
        {-3, 2, 0},        {2.9, 3, 2},      {2, 2, std::nullopt}, {-3, 0, std::nullopt},
        {9, 2, 5},         {9, 5, std::nullopt}, {1e30, 1, 5},      {-0.5, 1, 0},
        {inf, 1, std::nullopt}, {-inf, 1, std::nullopt}, {std::nan(""), 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(onion_skin::countChange(c.typed, c.stored), c.stores) << c.typed << " over " << c.stored;
}

// Reads through getOpacity, so the tests speak in signed offsets instead of list indices. Offset 0
// is left out, as it belongs to neither the before nor the after list.
std::map<int64_t, float> opacities(const OnionSkin& s) {
    std::map<int64_t, float> out;
    for (int64_t d = -5; d <= 5; ++d)
        if (d != 0) out[d] = s.getOpacity(d);
    return out;
}

TEST(OnionSkinCountTest, LinkedOpacitiesFollowByDistanceAndStayWithinZeroAndOne) {
    struct Case {
        const char* name;
        bool linked;
        float start, neighbour;  // every opacity, then offset -1's
        int64_t offset;
        float to;
        std::map<int64_t, float> expected;
    };
    // A linked change is added to each opacity, a quarter of it less for every step between the
    // two distances, whichever side they are on. In the first case offset -2 moves by 0.2, so 2
    // also gains 0.2, the offsets at distance 1 and 3 gain 0.15, distance 4 gains 0.1 and distance
    // 5 gains 0.05. Since the change is added to each one's own value, a neighbour at 0.9 gaining
    // 0.375 has to stop at 1.
    const Case cases[] = {
        {"a quarter less per step", true, 0.5f, 0.5f, -2, 0.7f,
         {{-5, 0.55f}, {-4, 0.6f}, {-3, 0.65f}, {-2, 0.7f}, {-1, 0.65f},
          {1, 0.65f}, {2, 0.7f}, {3, 0.65f}, {4, 0.6f}, {5, 0.55f}}},
        {"a neighbour stops at 1", true, 0.5f, 0.9f, -2, 1.0f,
         {{-5, 0.625f}, {-4, 0.75f}, {-3, 0.875f}, {-2, 1.0f}, {-1, 1.0f},
          {1, 0.875f}, {2, 1.0f}, {3, 0.875f}, {4, 0.75f}, {5, 0.625f}}},
        {"a neighbour stops at 0", true, 0.5f, 0.1f, 2, 0.0f,
         {{-5, 0.375f}, {-4, 0.25f}, {-3, 0.125f}, {-2, 0.0f}, {-1, 0.0f},
          {1, 0.125f}, {2, 0.0f}, {3, 0.125f}, {4, 0.25f}, {5, 0.375f}}},
        {"unlinked moves one", false, 0.5f, 0.5f, 3, 0.1f,
         {{-5, 0.5f}, {-4, 0.5f}, {-3, 0.5f}, {-2, 0.5f}, {-1, 0.5f},
          {1, 0.5f}, {2, 0.5f}, {3, 0.1f}, {4, 0.5f}, {5, 0.5f}}},
    };
    for (const Case& c : cases) {
        OnionSkin s;
        s.linkOpacitySliders = c.linked;
        s.beforeOpacities = s.afterOpacities = std::vector<float>(5, c.start);
        // Index 0 is the nearest copy, offset -1, so offset -n lives at index n - 1.
        s.beforeOpacities[0] = c.neighbour;
        onion_skin::applyOpacity(s, c.offset, c.to);
        const auto got = opacities(s);
        for (const auto& [d, v] : c.expected) EXPECT_NEAR(got.at(d), v, 1e-5) << c.name << ", offset " << d;
    }
    // Offset -3 would be index 2, past the end of this one-entry list; the call must neither write
    // there nor grow the list.
    OnionSkin shortList;
    shortList.beforeOpacities = {0.5f};
    onion_skin::applyOpacity(shortList, -3, 0.9f);
    EXPECT_EQ(shortList.beforeOpacities.size(), 1u) << "no entry is added to a short list";
}

class OnionSkinSettingsTest : public test::TimelinePanelFixture {
protected:
    // Long-presses the timeline's onion-skin button and answers the popover shown.
    OnionSkinViewController* openPopover() {
        ui::View* button = find("timeline.onionSkin");
        EXPECT_TRUE(button);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded and null returned; callers assert on the result before using it.
        if (!button) return nullptr;
        const graphics::Point at =
            button->convertToView(graphics::Point{button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::began, at, ui::mediaTime());
        // The touch is held between began and ended long enough to count as a long press. The
        // second wait gives the popover time to appear before it is looked for.
        wait(0.8);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, at, ui::mediaTime());
        wait(0.5);
        window->update();
        ui::View* root = find("timeline/onionSkin");
        EXPECT_TRUE(root) << "the onion-skin popover";
        if (!root) return nullptr;
        // The raw pointer does not keep the controller alive, so it is good only while the popover
        // exists.
        return dynamic_cast<OnionSkinViewController*>(root->viewController().get());
    }
    // Takes the focus, sets the text and gives the focus up, in the order of a real edit, so that
    // what the field does at the end of editing runs as well.
    static void type(LabelledSlider& field, const std::string& text) {
        field.input()->becomeFirstResponder();
        field.input()->setText(text);
        field.input()->resignFirstResponder();
    }
    // Writing through this reference goes past the popover's handlers, so neither its controls nor
    // the preferences hear of it. The tests use it to arrange a starting state.
    OnionSkin& settings() { return editor().mutableEditState().onionSkin; }
    // Returns its own copy, so it has to be called again after each change.
    std::optional<OnionSkin> preferred() { return editor().engine()->preferences()->onionSkin(); }
};

TEST_F(OnionSkinSettingsTest, TheButtonsPopoverEditsTheProjectsSettingsAndThePreferences) {
    open();
    show({1280, 760});
    const bool clipOnionSkin = editor().perClipEditState().onionSkinEnabled;
    OnionSkinViewController* popover = openPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(editor().perClipEditState().onionSkinEnabled, clipOnionSkin) << "a long press does not toggle";
    // Taken once the popover is open and compared at the very end, so it covers every edit in
    // between.
    const size_t steps = editor().history()->undoStack().size();
    // A known count above 0 makes the later -3 a real change. The direct write does not reach the
    // field, hence the refresh.
    settings().before = 2;
    popover->previousSlider()->refresh();

    LabelledSlider& next = *popover->nextSlider();
    type(next, "9");
    EXPECT_EQ(settings().after, 5) << "clamped to the most copies drawn";
    EXPECT_EQ(next.input()->text(), "5");
    type(*popover->previousSlider(), "-3");
    EXPECT_EQ(settings().before, 0);
    type(*popover->previousSlider(), "2.9");
    EXPECT_EQ(settings().before, 2);
    // The refused text must not stay in the field either, which goes back to showing the stored 2.
    type(*popover->previousSlider(), "nan");
    EXPECT_EQ(settings().before, 2) << "not a number";
    EXPECT_EQ(popover->previousSlider()->input()->text(), "2");
    ASSERT_TRUE(preferred());
    EXPECT_EQ(preferred()->before, 2);
    EXPECT_EQ(preferred()->after, 5);

    popover->modeControl()->onValueChanged(OnionSkin::Mode::frames);
    EXPECT_EQ(settings().mode, OnionSkin::Mode::frames);
    EXPECT_EQ(popover->previousSlider()->label()->text(), "Previous Frames");
    popover->modeControl()->onValueChanged(OnionSkin::Mode::drawings);
    EXPECT_EQ(popover->nextSlider()->label()->text(), "Next Drawings");

    // Linked sliders move together; the link's own toggle waits for the next change to reach the
    // preferences.
    settings().beforeOpacities = settings().afterOpacities = std::vector<float>(5, 0.5f);
    settings().linkOpacitySliders = true;
    // The change is +0.2 at distance 2. Offset 2 mirrors it to 0.7, offset -5 is three steps away
    // and gets 0.05, and offset 1 is one step away and gets 0.15.
    popover->sliders().at(-2)->onValueChanged({0.7f, ContinuousInputState::ended});
    EXPECT_NEAR(settings().getOpacity(2), 0.7f, 1e-5);
    EXPECT_NEAR(settings().getOpacity(-5), 0.55f, 1e-5);
    EXPECT_NEAR(popover->sliders().at(1)->value(), 0.65f, 1e-5) << "the sliders show the new values";
    popover->opacityLinkButton()->onPress();
    EXPECT_FALSE(settings().linkOpacitySliders);
    EXPECT_TRUE(preferred()->linkOpacitySliders);
    // The loop press stores the settings as a whole, so the link state switched off just before
    // reaches the preferences with it.
    popover->loopButton()->onPress();
    EXPECT_TRUE(settings().loop);
    EXPECT_FALSE(preferred()->linkOpacitySliders);
    EXPECT_TRUE(preferred()->loop);
    popover->tintControl()->onValueChanged(OnionSkin::TintMode::originalColor);
    EXPECT_EQ(preferred()->tintMode, OnionSkin::TintMode::originalColor);

    EXPECT_EQ(editor().history()->undoStack().size(), steps) << "onion-skin edits stay outside the undo history";
}

TEST_F(OnionSkinSettingsTest, OutOfPegsButtonsEditThroughTheTransformTool) {
    open();
    show({1280, 760});
    OnionSkinViewController* popover = openPopover();
    ASSERT_TRUE(popover);
    const auto tool = std::dynamic_pointer_cast<TransformTool>(editor().editor()->getTool(ToolType::transform));
    ASSERT_TRUE(tool) << "the editor holds its transform tool";
    // Onion skin and out-of-pegs start switched off, with a transform already at offset -1, so
    // that one press has each of these to change.
    PerClipEditState state = editor().perClipEditState();
    state.onionSkinEnabled = false;
    editor().setPerClipEditState(state);
    settings().outOfPegsEnabled = false;
    settings().beforeOutOfPegTransforms[0] = AffineTransform::identity;

    // The key 2 is a signed offset, the second copy after the drawing; getOutOfPegTransform and
    // the tool's edit index use the same numbering.
    popover->outOfPegButtons().at(2)->onPress();
    EXPECT_TRUE(settings().outOfPegsEnabled);
    EXPECT_FALSE(settings().beforeOutOfPegTransforms[0]) << "the others are cleared";
    EXPECT_EQ(settings().getOutOfPegTransform(2), AffineTransform::identity);
    EXPECT_TRUE(editor().perClipEditState().onionSkinEnabled);
    EXPECT_EQ(tool->editOutOfPegTransformAtIndex, 2);
    EXPECT_EQ(editor().editor()->selectedTool(), ToolType::transform);

    // A second press on the same button removes its transform and ends the tool's edit, but leaves
    // out-of-pegs enabled. The separate button below switches that off.
    popover->outOfPegButtons().at(2)->onPress();
    EXPECT_FALSE(settings().getOutOfPegTransform(2));
    EXPECT_FALSE(tool->editOutOfPegTransformAtIndex);
    EXPECT_TRUE(settings().outOfPegsEnabled);

    popover->outOfPegEnabledDisabledButton()->onPress();
    EXPECT_FALSE(settings().outOfPegsEnabled);
}

// The settings reach the preferences file with the project's save, python3's json reads them
// there, and the next launch's load hands them to the projects it creates.
TEST_F(OnionSkinSettingsTest, TheSavedPreferencesHoldTheSettingsForTheNextLaunch) {
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "needs python3";
    open();
    show({1280, 760});
    OnionSkinViewController* popover = openPopover();
    ASSERT_TRUE(popover);
    type(*popover->nextSlider(), "3");
    popover->modeControl()->onValueChanged(OnionSkin::Mode::frames);
    popover->loopButton()->onPress();
    popover->tintControl()->onValueChanged(OnionSkin::TintMode::originalColor);
    ASSERT_TRUE(editor().saveUnsavedChanges());

    const std::filesystem::path file = Preferences::fileURL();
    // The loop flag is read with a default, so a file without that key prints False and fails as a
    // readable mismatch instead of a Python exception.
    const std::string script =
        "import json, sys\n"
        "o = json.load(open(sys.argv[1]))['oS']\n"
        "print(o['a'], o['m'], o['t'], o.get('l', False))\n";
    std::string out;
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(file.string()), &out), 0) << out;
    // True is how Python prints a JSON boolean, so a loop flag saved as the number 1 would fail
    // here.
    EXPECT_EQ(out, "3 1 1 True\n");

    std::unique_ptr<Preferences> next;
    // The callback fills a local by reference and the result is checked on the next line without
    // waiting, so load has to call it before returning.
    Preferences::load(file, [&](std::unique_ptr<Preferences> loaded) { next = std::move(loaded); });
    ASSERT_TRUE(next);
    const std::optional<OnionSkin> stored = next->onionSkin();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->after, 3);
    EXPECT_EQ(stored->mode, OnionSkin::Mode::frames);
    EXPECT_TRUE(stored->loop);
    EXPECT_EQ(stored->tintMode, OnionSkin::TintMode::originalColor);
    // This test never edits the opacities, so the comparison shows that untouched lists are saved
    // too. It is exact, so the floats must come back without rounding.
    EXPECT_EQ(stored->beforeOpacities, settings().beforeOpacities);
}

TEST_F(OnionSkinSettingsTest, ThePopoverIsDrawnInBothThemes) {
    open();
    show();
    // The popover alone, at its own size, so that the whole of it shows.
    auto popover = std::make_shared<OnionSkinViewController>();
    // Set before the popover becomes a window's root, so that its view already has the timeline
    // when it loads.
    popover->timeline = timeline;
    settings().outOfPegsEnabled = true;
    settings().afterOutOfPegTransforms[1] = AffineTransform::identity;
    settings().loop = true;
    // The fixture's window gives up its root before it is replaced by one of exactly the popover's
    // size.
    window->setRootViewController(nullptr);
    window = std::make_shared<ui::Window>(graphics::Size{OnionSkinViewController::WIDTH, OnionSkinViewController::HEIGHT}, 1);
    window->setRootViewController(popover);
    for (const auto& [name, theme] : {std::pair{"onion-skin-settings-light", Theme::light},
                                      std::pair{"onion-skin-settings-dark", Theme::dark}}) {
        // The theme has to change first, because the background below is read from the current
        // colours; in the other order each picture would get the previous theme's panel colour.
        setCurrentTheme(theme);
        popover->view()->setBackgroundColor(theme::colors().panelBackground);  // the popover's own
        picture(name, theme);
    }
}

}  // namespace
}  // namespace pemlark
