// The settings sheet on a real window under a virtual X server, driven by xdotool as a user does:
// Ctrl+, opens it, the keyboard tab records Ctrl+K for the export, the general tab's effect quality
// list picks Medium and its back button leaves the row reading it, the appearance tab switches to
// light and its background grid on (the canvas draws the grid's lines), Escape closes it and the
// preferences file holds both (python3 reads it). Opened again on a new editor screen: the sheet
// shows the appearance tab, light, and Ctrl+K exports.
// Screenshots of each step are written where PEMLARK_UI_SCREEN_DIR points.
#include "tests/ui/EditorWindowTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/SettingsOptions.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

namespace pemlark::editorscreentest {
namespace {

constexpr graphics::Size SETTINGS_WINDOW{1280, 800};

class SettingsWindowTest : public EditorWindowFixture {
protected:
    SettingsWindowTest() : EditorWindowFixture("settings", SETTINGS_WINDOW, "settings-session-") {}
    [[nodiscard]] std::shared_ptr<SettingsViewController> sheet() const {
        return std::dynamic_pointer_cast<SettingsViewController>(screen->presentedViewController());
    }
    void clickAt(graphics::Point p) { xdotool("mousemove --sync " + windowArgument() + coordinates(p) + " click 1"); }
    void clickTab(Preferences::SettingsTab tab) {
        ui::View* cell = find("tabbedViewController.tab." + SettingsViewController::tabId(tab).text());
        ASSERT_TRUE(cell);
        clickAt(centreOf(*cell));
        turn(10);
    }
    void shot(const std::string& name) {
        test::writeWindowPicture(*window, test::pictureFolder(pictures.path()), "settings-session-" + name);
    }
    void keys(const std::string& keys) {
        ASSERT_TRUE(session->pressKeys(keys));
        turn(10);
    }
};

TEST_F(SettingsWindowTest, XdotoolSwitchesToLightRecordsAShortcutAndBothSurviveAReopening) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ASSERT_TRUE(openOnDisplay());
    Preferences& preferences = *engine->preferences();

    keys("ctrl+comma");
    ASSERT_TRUE(turnUntil([&] { return sheet() && sheet()->finishedInitializing(); })) << "Ctrl+, opens the sheet";
    turn(20);
    shot("1-opened");

    clickTab(Preferences::SettingsTab::keyboard);
    // The export's row is further down: the wheel brings it into view.
    const std::string exportId = "inspector.shortcut_" + std::to_string(int64_t(KeyboardShortcutEditorAction::export_));
    const graphics::Point overInspector = centreOf(*sheet()->tabbedInspector());
    for (int i = 0; i < 40; ++i) {
        ui::View* row = find(exportId);
        if (row && centreOf(*row).y > 0 && centreOf(*row).y < overInspector.y) break;
        ASSERT_TRUE(session->scroll(overInspector, 2));
        turn(5);
    }
    turn(20);
    ui::View* exportRow = find(exportId);
    ASSERT_TRUE(exportRow);
    clickAt(centreOf(*exportRow));
    keys("ctrl+k");
    const KeyboardShortcut ctrlK{KeyboardModifierKey::command, "k"};
    ASSERT_TRUE(turnUntil([&] { return preferences.customShortcuts().contains(KeyboardShortcutEditorAction::export_); }));
    EXPECT_EQ(preferences.customShortcuts().at(KeyboardShortcutEditorAction::export_), ctrlK);
    shot("2-recorded");

    // The general tab's effect quality: Medium picked in its list, which stays open for another
    // pick, and the list left by its back button: the row reads Medium.
    clickTab(Preferences::SettingsTab::general);
    const std::string qualityId = "inspector.effect_render_quality";
    for (int i = 0; i < 40; ++i) {
        ui::View* row = find(qualityId);
        const double y = row ? centreOf(*row).y : overInspector.y * 2;
        if (y > 0 && y < overInspector.y) break;
        ASSERT_TRUE(session->scroll(overInspector, y > 0 ? 2 : -2));
        turn(5);
    }
    turn(20);
    ui::View* qualityRow = find(qualityId);
    ASSERT_TRUE(qualityRow);
    clickAt(centreOf(*qualityRow));
    const std::string medium = "dropdown.item." + description(EffectRenderQuality::medium);
    ASSERT_TRUE(turnUntil([&] { return find(medium) != nullptr; })) << "the list shows";
    turn(40);
    ui::View* mediumRow = find(medium);
    ASSERT_TRUE(mediumRow);
    clickAt(centreOf(*mediumRow));
    ASSERT_TRUE(turnUntil([&] { return preferences.effectRenderQuality() == EffectRenderQuality::medium; }));
    const std::shared_ptr<PropertyInspectorView> inspector = sheet()->tabbedInspector()->inspectorView();
    ASSERT_TRUE(inspector);
    const NavigationController& navigation = *inspector->navigationController();
    ASSERT_EQ(navigation.viewControllers().size(), 2u) << "the list stays";
    ASSERT_TRUE(navigation.backButton());
    clickAt(centreOf(*navigation.backButton()));
    ASSERT_TRUE(turnUntil([&] { return navigation.viewControllers().size() == 1 && find(medium) == nullptr; }))
        << "the back button leaves the list";
    turn(40);
    ASSERT_TRUE(sheet());
    const auto qualityCell = std::dynamic_pointer_cast<DropDownControlCell>(
        inspector->inspector()->collectionView()->cell(GUID(std::string("effect_render_quality"))));
    ASSERT_TRUE(qualityCell && qualityCell->valueLabel());
    EXPECT_EQ(qualityCell->valueLabel()->text(), description(EffectRenderQuality::medium)) << "the row reads the pick";
    shot("2b-effect-quality");

    clickTab(Preferences::SettingsTab::appearance);
    const auto& groups = sheet()->tabbedInspector()->tabs.at(SettingsViewController::tabId(Preferences::SettingsTab::appearance));
    const auto* themeRow = groups.front().controls.front().as<SegmentControl>();
    ASSERT_TRUE(themeRow);
    const auto& labels = themeRow->control->segmentLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1]->text(), localized("settings.theme.light"));
    // The inspector may keep the keyboard tab's scroll: the wheel goes back up first.
    for (int i = 0; i < 40 && centreOf(*labels[1]).y < centreOf(*sheet()->tabbedInspector()).y - 200; ++i) {
        ASSERT_TRUE(session->scroll(centreOf(*sheet()->tabbedInspector()), -2));
        turn(5);
    }
    turn(20);
    shot("3-appearance");
    clickAt(centreOf(*labels[1]));
    ASSERT_TRUE(turnUntil([] { return currentTheme() == Theme::light; })) << "the app turns light at once";
    EXPECT_EQ(preferences.appearance().theme, Theme::light);
    turn(20);
    shot("4-light");

    // The background grid switched on: its switch, the third row of the group.
    const GUID gridRowId = groups.front().controls.at(2).id();
    const auto gridRow = inspector->inspector()->collectionView()->cell(gridRowId);
    ASSERT_TRUE(gridRow);
    ui::View* gridSwitch = ui::test::findViewByAccessibilityIdentifier(*gridRow, "inspector.toggle");
    ASSERT_TRUE(gridSwitch);
    clickAt(centreOf(*gridSwitch));
    ASSERT_TRUE(turnUntil([&] { return preferences.appearance().backgroundGrid; })) << "the switch turns the grid on";

    keys("Escape");
    if (sheet()) screen->dismiss(false);
    ASSERT_TRUE(turnUntil([&] { return !sheet(); }));
    // The canvas draws the grid's lines behind the page: the first column is a line, a shade off
    // the backdrop beside it.
    turn(20);
    {
        const Texture& target = *screen->canvas()->renderTarget().texture;
        const std::vector<std::byte> bytes = Texture::getPixelData(target, std::nullopt, 0);
        const size_t bpp = gpu::bytesPerPixel(target.pixelFormat());
        const auto green = [&](int64_t x, int64_t y) {
            return gpu::readTexel(target.pixelFormat(), bytes.data() + size_t(y * target.size().x + x) * bpp).g;
        };
        EXPECT_GT(std::abs(green(0, 40) - green(5, 40)), 0.04f) << "a grid line down the first column";
        EXPECT_NEAR(green(5, 40), green(6, 40), 1e-3f) << "the backdrop between the lines";
    }
    shot("5-closed");

    // What a relaunch reads: the file the closing sheet wrote.
    bool read = false;
    Preferences::load([&](std::unique_ptr<Preferences> loaded) {
        read = true;
        EXPECT_EQ(loaded->appearance().theme, Theme::light);
        EXPECT_EQ(loaded->settingsTab(), Preferences::SettingsTab::appearance);
        EXPECT_EQ(loaded->customShortcuts().at(KeyboardShortcutEditorAction::export_), ctrlK);
    });
    EXPECT_TRUE(read);
    // Read independently: the theme's raw number (light 1) and the export's shortcut (raw 38 in
    // the flat list of action and shortcut; Ctrl is the command modifier 1).
    std::string out;
    EXPECT_EQ(test::runShell("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); c=d['cS']; "
                             "i=c.index(38); print(d['ap']['th'], c[i+1]['m'], c[i+1]['c'])\" " +
                                 test::shellQuoted(Preferences::fileURL().string()),
                             &out),
              0)
        << out;
    EXPECT_EQ(out, "1 1 k\n");

    // A new editor screen on the same preferences: the sheet opens on the appearance tab, light,
    // and the recorded shortcut exports.
    closeOnDisplay();
    ASSERT_TRUE(openOnDisplay());
    keys("ctrl+comma");
    ASSERT_TRUE(turnUntil([&] { return sheet() && sheet()->finishedInitializing(); }));
    EXPECT_EQ(sheet()->tabbedViewController()->selectedTabId(),
              SettingsViewController::tabId(Preferences::SettingsTab::appearance));
    EXPECT_EQ(currentTheme(), Theme::light);
    turn(20);
    shot("6-reopened");
    screen->dismiss(false);
    ASSERT_TRUE(turnUntil([&] { return !sheet(); }));
    const int64_t exports = screen->projectActions().exportRequests();
    keys("ctrl+k");
    EXPECT_TRUE(turnUntil([&] { return screen->projectActions().exportRequests() == exports + 1; })) << "Ctrl+K exports";
}

}  // namespace
}  // namespace pemlark::editorscreentest
