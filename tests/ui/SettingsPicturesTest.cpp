// The settings sheet drawn over the editor screen: every tab in light and dark at 700 × 700, the
// compact layout 560 wide, the sheet focused on the fill group and the pressure-curve page, each
// compared with its golden picture (tolerance of testkit::expectGoldenPicture: 0.5 % of the
// pixels may differ by more than 24 of 255).
#include "tests/ui/SettingsTestSupport.hpp"

#include "engine/ui/settings/BrushPressureCurveSubInspector.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

namespace pemlark::editorscreentest {
namespace {

using SettingsPicturesTest = SettingsFixture;

// The window around a 700 × 700 sheet, and around one 560 wide.
constexpr graphics::Size WIDE_WINDOW{760, 760};
constexpr graphics::Size NARROW_WINDOW{600, 760};

TEST_F(SettingsPicturesTest, EveryTabInLightAndDarkAndTheCompactLayout) {
    test::useProgramLook();
    struct Case {
        const char* name;
        Tab tab;
        graphics::Size window;
    };
    std::vector<Case> cases;
    const char* names[] = {"general", "tools", "import", "appearance", "gestures", "keyboard", "backup", "info"};
    for (size_t i = 0; i < Preferences::settingsTabAllCases.size(); ++i)
        cases.push_back({names[i], Preferences::settingsTabAllCases[i], WIDE_WINDOW});
    cases.push_back({"general-compact", Tab::general, NARROW_WINDOW});
    cases.push_back({"tools-compact", Tab::tools, NARROW_WINDOW});
    for (const Case& c : cases)
        for (const Theme theme : {Theme::light, Theme::dark}) {
            const std::string name =
                std::string("settings-") + c.name + (theme == Theme::light ? "-light" : "-dark");
            SCOPED_TRACE(name);
            preferences().setSettingsTab(c.tab);
            show(c.window);
            setTheme(theme);
            settle(12);
            const std::vector<std::byte> png = writePNG(name);
            ASSERT_FALSE(png.empty());
            testkit::expectGoldenPicture("settings", name, png);
            closeSheet();
        }
}

TEST_F(SettingsPicturesTest, TheFillGroupInFocusAndThePressureCurvePage) {
    test::useProgramLook();
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const std::string suffix = theme == Theme::light ? "-light" : "-dark";
        preferences().setSettingsTab(Tab::tools);
        show(WIDE_WINDOW, S::fillToolSectionTitle());
        setTheme(theme);
        settle(12);
        testkit::expectGoldenPicture("settings", "settings-fill-focus" + suffix, writePNG("settings-fill-focus" + suffix));

        closeSheet();
        show(WIDE_WINDOW);
        setTheme(theme);
        preferences().setCustomBrushPressureCurve(CubicSplineControlCurve{{{0, 0}, {0.3f, 0.6f}, {0.7f, 0.75f}, {1, 1}}});
        const auto& row = control<SubInspectorControl>(Tab::tools, "settings.brush.pressure_curve");
        const auto page = row.createSubInspector();
        page->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
        // As wide as the inspector it is pushed in.
        page->setPreferredContentSize({S::PREFERRED_SIDE - S::TAB_WIDTH, S::PREFERRED_SIDE});
        sheet->present(page, false);
        settle(12);
        testkit::expectGoldenPicture("settings", "settings-pressure-curve" + suffix,
                                     writePNG("settings-pressure-curve" + suffix));
        preferences().setCustomBrushPressureCurve(std::nullopt);
        closeSheet();
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
