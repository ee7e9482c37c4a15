// The theme's cases, palette, fonts and refresh walk, and the touch validity of UIGlobals.
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/core/UIGlobals.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pemlark {
namespace {

const ui::TraitCollection DARK{.userInterfaceStyle = ui::UserInterfaceStyle::dark};
const ui::TraitCollection LIGHT{.userInterfaceStyle = ui::UserInterfaceStyle::light};

// Turns an sRGB channel in 0 to 1 into linear light. Dark values lie on a straight line, the rest
// on a power curve.
double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The weights add up to 1, so white gives 1 and black 0. Alpha is ignored, so this suits opaque
// colours only.
double luminance(const graphics::Color& c) {
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}
// The order of the arguments does not matter. Equal colours give 1, and black on white gives (1 +
// 0.05) / (0 + 0.05) = 21.
double contrast(const graphics::Color& a, const graphics::Color& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Theme, CasesRawValuesAndNames) {
    EXPECT_EQ(THEME_ALL_CASES[0], Theme::dark);
    EXPECT_EQ(THEME_ALL_CASES[1], Theme::light);
    EXPECT_EQ(themeFromRaw(1), Theme::light);
    // Two is the first raw value past the cases and gives no theme instead of a wrong one.
    EXPECT_EQ(themeFromRaw(2), std::nullopt);
    EXPECT_EQ(uiStyle(Theme::dark), ui::UserInterfaceStyle::dark);
    EXPECT_EQ(uiStyle(Theme::light), ui::UserInterfaceStyle::light);
    EXPECT_STREQ(themeDisplayNameKey(Theme::light), "settings.theme.light");
}

TEST(Theme, AFirstStartTakesTheDesktopsDarkStyleWhereItHasOne) {
    EXPECT_EQ(themeForDesktopColorScheme(1), Theme::dark);
    EXPECT_EQ(themeForDesktopColorScheme(2), Theme::light);
    EXPECT_EQ(themeForDesktopColorScheme(0), std::nullopt) << "no preference: the default stays";
    EXPECT_EQ(themeForDesktopColorScheme(std::nullopt), std::nullopt) << "no portal";
}

TEST(Theme, NamedColoursComeFromTheTableAndAMissingOneIsMagenta) {
    const auto magenta = theme::missingAssetColor().resolved(DARK);
    EXPECT_EQ(magenta, (graphics::Color{1, 0, 1, 1}));
    EXPECT_EQ(theme::assetColor("No Such Colour").resolved(LIGHT), magenta);
    // Compares addresses, because two separate palettes with equal colours would pass a comparison
    // by value.
    EXPECT_TRUE(&theme::colors() == &theme::colors()) << "made once";
    // A misspelt or missing name raises no error and only turns magenta, so each name is looked up
    // here.
    for (const char* name : {"Accent 1", "Accent 2", "Accent 3", "Accent 4", "Destructive", "Foreground",
                             "Selected Foreground", "Background 0", "Background 1", "Background 2", "Background 3",
                             "Background 4"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(theme::assetColor(name).resolved(DARK), magenta) << "the table holds it";
    }
    EXPECT_NE(theme::colors().foreground.resolved(DARK), theme::colors().foreground.resolved(LIGHT));
}

TEST(Theme, DerivedAndPairColours) {
    const auto& c = theme::colors();
    const auto fgDark = c.foreground.resolved(DARK);
    EXPECT_DOUBLE_EQ(c.foreground_70.resolved(LIGHT).alpha, 0.7);
    EXPECT_EQ(c.foreground_70.resolved(LIGHT).red, c.foreground.resolved(LIGHT).red);
    // The number in a name is a percentage, so 2 means an alpha of 0.02 and not 0.2.
    EXPECT_DOUBLE_EQ(c.foreground_2.resolved(DARK).alpha, 0.02);
    // Resolved under light on purpose, since under dark an ordinary foreground would pass as well.
    EXPECT_EQ(c.foregroundDark.resolved(LIGHT), fgDark) << "fixed to the dark appearance";
    EXPECT_DOUBLE_EQ(c.foregroundDark_90.resolved(LIGHT).alpha, 0.9);
    // A pair gives its dark member under dark, its light one otherwise (unspecified included).
    EXPECT_EQ(c.slider.resolved(DARK), fgDark);
    EXPECT_EQ(c.slider.resolved(LIGHT), (graphics::Color{0.3, 0.3, 0.3, 1}));
    EXPECT_EQ(c.slider.resolved({}), (graphics::Color{0.3, 0.3, 0.3, 1}));
    EXPECT_EQ(c.segmentedControlBackground.resolved(DARK), (graphics::Color{0.22, 0.22, 0.22, 1}));
    EXPECT_EQ(c.transformLayerCellBackground.resolved(LIGHT), (graphics::Color{0, 0, 0, 0}));
    EXPECT_EQ(c.retimingHandleStroke.resolved(DARK), (graphics::Color{0.15, 0.15, 0.15, 1}));
    EXPECT_EQ(c.audioMeterRed.resolved(DARK), (graphics::Color{244 / 255.0, 103 / 255.0, 103 / 255.0, 1}));
    EXPECT_EQ(c.gizmoDark.resolved(LIGHT), c.gizmoDark.resolved(DARK)) << "fixed, not a pair";
    // This constant holds floats, so it is compared with a float quotient and a float tolerance.
    EXPECT_FLOAT_EQ(theme::gizmoDarkRGB.r(), 24 / 255.0f);
}

TEST(Theme, SnappingLinesHaveOneColourInBothThemesAndThePrimaryFontIsRegular) {
    for (const Theme t : THEME_ALL_CASES) {
        // The current theme is shared by the whole program, so the tests that change it put dark
        // back afterwards.
        setCurrentTheme(t);
        EXPECT_EQ(themeSnappingLineColor(), RGBColor(0.96f, 0.33f, 0.27f));
    }
    setCurrentTheme(Theme::dark);
    ASSERT_TRUE(theme::fontPrimary());
    EXPECT_EQ(theme::fontPrimary()->pointSize(), 16);
    const auto sized = themeFontPrimary(12);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->pointSize(), 12);
    // Comparing font names shows that a new size keeps the weight, which the point size alone
    // would not.
    EXPECT_EQ(sized->fontName(), theme::fontPrimary()->fontName()) << "regular, not medium";
    EXPECT_NE(theme::fontPrimaryBold()->fontName(), theme::fontPrimary()->fontName());
}

// The ratio of 4.5 is the WCAG minimum for normal text at level AA. Foreground is checked on the
// five backgrounds, and selected foreground on accents 2 and 3, in both styles, so changing one
// palette colour can fail several pairs.
TEST(Theme, TextStaysReadableOnEveryGroundInBothStyles) {
    const auto& c = theme::colors();
    for (const auto& traits : {DARK, LIGHT}) {
        SCOPED_TRACE(traits == DARK ? "dark" : "light");
        for (const auto* ground : {&c.background_0, &c.background_1, &c.background_2, &c.background_3, &c.background_4})
            EXPECT_GE(contrast(c.foreground.resolved(traits), ground->resolved(traits)), 4.5);
        for (const auto* accent : {&c.accent_2, &c.accent_3})
            EXPECT_GE(contrast(c.selectedForeground.resolved(traits), accent->resolved(traits)), 4.5);
    }
}

TEST(Theme, FixedColoursResolveUnderTheThemeInForce) {
    const auto& c = theme::colors();
    setCurrentTheme(Theme::dark);
    // The call takes no traits, so the same pair must give its dark member now and its light one
    // after the theme changes.
    EXPECT_EQ(themeCGColor(c.slider), c.foreground.resolved(DARK));
    setCurrentTheme(Theme::light);
    EXPECT_EQ(themeCGColor(c.slider), (graphics::Color{0.3, 0.3, 0.3, 1}));
    setCurrentTheme(Theme::dark);
}

// Counts its refreshes, in the walk's order.
template <class Base>
class Refreshing : public Base, public ThemeRefreshing {
public:
    // The log is not owned and must outlive the object. Base is built by its default constructor,
    // so only bases that have one fit.
    explicit Refreshing(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    void refreshTheme() override { mLog->push_back(mName); }

private:
    std::vector<std::string>* mLog;
    std::string mName;
};

TEST(Theme, TheWalkRefreshesControllersAndTheViewsBelowTheirRootsThenPostsOnce) {
    std::vector<std::string> log;
    auto root = std::make_shared<Refreshing<ui::ViewController>>(&log, "root");
    auto child = std::make_shared<Refreshing<ui::ViewController>>(&log, "child");
    auto presented = std::make_shared<Refreshing<ui::ViewController>>(&log, "presented");
    // The child is added, then its view, and only then is it told of its parent, which is the
    // order UIKit asks of a container.
    root->addChild(child);
    root->view()->addSubview(child->view());
    child->didMoveToParent(root.get());
    auto deep = std::make_shared<Refreshing<ui::View>>(&log, "deep");
    // This view does not refresh itself, so reaching the one inside it shows that the walk goes on
    // below such views.
    auto plain = std::make_shared<ui::View>();
    plain->addSubview(deep);
    child->view()->addSubview(plain);
    // Added after the child's view yet logged before "deep", which lies two levels further down.
    root->view()->addSubview(std::make_shared<Refreshing<ui::View>>(&log, "own"));
    // The presented controller is missing from the expected log, so the walk does not reach it
    // from its presenter.
    root->present(presented, false);

    int posted = 0;
    // Declared after the counter, so the observer that refers to the counter is removed before the
    // counter goes.
    AutoremovedObservers observers;
    observers.add(themeNotifications().on(std::string(THEME_DID_CHANGE_NOTIFICATION), [&] { ++posted; }));
    const size_t calls = applyThemeForTraitCollection(*root);
    // The child's tree lies in the root's view too, so its views are visited through both.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "own", "deep", "child", "deep"}));
    // The result counts calls and not objects. It is 5 here, with "deep" counted twice, although
    // the notification is posted once.
    EXPECT_EQ(calls, log.size());
    EXPECT_EQ(posted, 1);
    root->dismiss(false);
}

TEST(UIGlobals, FingerContactsAboveTheLimitDoNotCount) {
    struct Case {
        const char* label;
        std::optional<double> limit;
        double radius;
        bool valid;
    };
    // A limit below 40 is raised to 40, so with 30 a radius of 35 passes and 45 does not. The
    // limit itself still counts as valid: 65 passes at 65, and 65.5 fails.
    const Case cases[] = {
        {"no limit", std::nullopt, 200, true},      {"under the floor of 40", 30.0, 35, true},
        {"over the floor", 30.0, 45, false},        {"at the limit", 65.0, 65, true},
        {"just over the limit", 65.0, 65.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UIGlobals::setTouchMajorRadiusLimit(c.limit);
        EXPECT_EQ(UIGlobals::isValidTouch(c.radius), c.valid);
    }
    // The limit is static and would otherwise carry over into tests that run later.
    UIGlobals::setTouchMajorRadiusLimit(std::nullopt);
}

}  // namespace
}  // namespace pemlark
