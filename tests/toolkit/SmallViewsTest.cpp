// The disclosure triangle, the colour button, the list cell and the theme's style functions.
#include "engine/toolkit/controls/SmallViews.hpp"

#include "TouchWindow.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using ui::TouchPhase;

// Covers both ways of changing the state: set() with these arguments turns the view at once and
// tells no one, while a tap reports the new state.
TEST(DisclosureTriangle, SetTurnsAQuarterAndTapsToggleWithTheirNotices) {
    toolkittest::TouchWindow screen;
    auto triangle = DisclosureTriangleView::make();
    triangle->setFrame({{100, 100}, {40, 40}});
    screen.window->addSubview(triangle);
    std::vector<bool> heard;
    triangle->valueDidChange = [&](bool open) { heard.push_back(open); };
    triangle->set(true, false, false);
    EXPECT_TRUE(triangle->isOpen());
    // For a rotation, b is the sine of the angle, so 1 means 90 degrees.
    EXPECT_NEAR(triangle->transform().b, 1, 1e-12) << "a quarter turn at once";
    EXPECT_TRUE(heard.empty());
    // Closed again, so that the first tap opens and the second closes, which gives the notices
    // true and false in that order.
    triangle->set(false, false, false);
    screen.window->update();
    // The clock is not run between the two taps, so the second turn begins without waiting for the
    // first to finish.
    for (int i = 0; i < 2; ++i) {
        screen.touch(TouchPhase::began, {120, 120});
        screen.touch(TouchPhase::ended, {120, 120});
    }
    // Time for the turns to end. The transform is only then compared with the closed one, where a,
    // the cosine of the angle, is 1.
    screen.clock.advance(1s);
    dispatch::drainMainQueue();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(triangle->isOpen());
    EXPECT_NEAR(triangle->transform().a, 1, 1e-9) << "back to closed, the second turn replacing the first";
}

TEST(ColorButton, RoundAtEveryWidthWithOneGradientLayer) {
    test::useProgramLook();  // its checker pattern is one of the bundle's drawings
    auto button = std::make_shared<ColorButtonView>(graphics::Rect{{0, 0}, {40, 40}});
    // The radius is half the width and is right from construction on, before any layout. After a
    // new frame it follows at the next layout: 60 gives 30.
    EXPECT_EQ(button->layer().cornerRadius(), 20);
    EXPECT_EQ(button->colorView()->layer().cornerRadius(), 20);
    button->setFrame({{0, 0}, {60, 60}});
    button->layoutIfNeeded();
    EXPECT_EQ(button->layer().cornerRadius(), 30);
    EXPECT_EQ(button->colorView()->layer().cornerRadius(), 30);
    button->setGradient({RGBAColor(1, 0, 0, 1), RGBAColor(0, 0, 1, 0.5f)});
    const auto first = button->gradientLayer();
    ASSERT_TRUE(first);
    // A second gradient replaces the colours in the existing layer, so the count stays at two
    // instead of growing to four, and no layers pile up behind each other.
    button->setGradient({RGBAColor(0, 1, 0, 1), RGBAColor(0, 0, 0, 1)});
    EXPECT_EQ(button->gradientLayer(), first) << "reused";
    EXPECT_EQ(first->colors().size(), 2u);
}

// The cell saves its background when it first highlights and puts it back when the highlight ends,
// unless it is selected at that moment.
TEST(ListCell, HighlightsWhileTouchedAndKeepsItWhenSelected) {
    toolkittest::TouchWindow screen;
    auto cell = ListCellView::make({{0, 0}, {200, 44}});
    cell->label()->setText("Duplicate");
    screen.window->addSubview(cell);
    const ui::Color ground(0.1, 0.2, 0.3);
    cell->setBackgroundColor(ground);
    screen.touch(TouchPhase::began, {50, 20});
    EXPECT_EQ(cell->backgroundColor(), cell->touchDownHighlightColor);
    screen.touch(TouchPhase::ended, {50, 20});
    EXPECT_EQ(cell->backgroundColor(), ground);

    // White is set after the cell has already saved the first background. The saved one is not
    // refreshed, so deselecting brings back the earlier colour.
    cell->setBackgroundColor(ui::Color(1, 1, 1));
    cell->setSelected(true);
    screen.touch(TouchPhase::began, {50, 20});
    screen.touch(TouchPhase::ended, {50, 20});
    EXPECT_EQ(cell->backgroundColor(), cell->selectionHighlightColor) << "selected keeps the highlight";
    cell->setSelected(false);
    EXPECT_EQ(cell->backgroundColor(), ground) << "the first saved background, not the later one";
    screen.window->update();
    // The column's width is taken from the cell's height of 44.
    EXPECT_EQ(cell->imageView()->frame().size, (graphics::Size{44, 44})) << "a square icon column";
}

TEST(ThemeStyles, FixedSettingsFromTheTheme) {
    test::useProgramLook();
    auto slider = Slider::make({{0, 0}, {200, 40}});
    // A highlighted slider counts as being in use. Styling it then stores the new default size of
    // 12 but leaves the visible thumb at 30; styling it again at rest applies the size.
    slider->setHighlighted(true);
    styleSlider(*slider);
    EXPECT_EQ(slider->thumb()->frame().size, (graphics::Size{30, 30})) << "not at rest: only the sizes are stored";
    EXPECT_EQ(slider->defaultThumbSize(), (graphics::Size{12, 12}));
    slider->setHighlighted(false);
    styleSlider(*slider);
    EXPECT_EQ(slider->thumb()->frame().size, (graphics::Size{12, 12}));
    EXPECT_EQ(slider->tintColor(), theme::colors().slider);

    auto cta = Button::make();
    // Styling has to cope with a button that has no title yet; the shape and colours are set all
    // the same.
    styleCTAButton(*cta);  // no title
    EXPECT_EQ(cta->layer().cornerRadius(), 8);
    EXPECT_EQ(cta->backgroundColor(), theme::colors().accent_3);
    EXPECT_EQ(cta->tintColor(), theme::colors().selectedForeground_90);

    struct Case {
        graphics::Size size;
        double radius;
    };
    // The radius is 4 but no more than half the shorter side: a width of 6 allows 3, a 40-point
    // square gets the full 4, and an empty cell gets 0.
    for (const Case& c : {Case{{6, 50}, 3}, Case{{40, 40}, 4}, Case{{0, 0}, 0}}) {
        ui::View cell(graphics::Rect{{0, 0}, c.size});
        styleDrawingCellCornerRadius(cell);
        EXPECT_EQ(cell.layer().cornerRadius(), c.radius);
    }

    EXPECT_EQ(canvasClearColor(Theme::light), RGBAColor(180 / 255.0f, 180 / 255.0f, 180 / 255.0f, 1));
    EXPECT_EQ(canvasClearColor(Theme::dark), RGBAColor(20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1));

    // The program's theme and the view's own style are set against each other. The border has to
    // come out dark, which shows that it is resolved from the current theme and not from the view.
    setCurrentTheme(Theme::dark);
    ui::View panel;
    panel.setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::light);
    styleLikePopover(panel);
    EXPECT_EQ(panel.layer().borderColor(),
              theme::colors().separator.resolved({.userInterfaceStyle = ui::UserInterfaceStyle::dark}));
    EXPECT_EQ(panel.layer().cornerRadius(), 14);
}

TEST(ThemeStyles, TextsTitlesAndTheHelpMenu) {
    test::useProgramLook();
    // The current theme is shared by the whole program and another test sets it to dark, so this
    // one chooses its own.
    setCurrentTheme(Theme::light);
    ui::TextField field;
    styleFormLabel(field);
    EXPECT_EQ(field.font()->pointSize(), 14);
    EXPECT_EQ(field.textColor(), theme::colors().formLabelColor);

    auto onboarding = ui::TextView::make({{0, 0}, {300, 100}});
    styleOnboardingDescriptionLabel(*onboarding);
    EXPECT_EQ(onboarding->font()->pointSize(), 18);
    EXPECT_EQ(onboarding->textColor(), theme::colors().foreground_70);
    EXPECT_EQ(onboarding->textContainerInset(), (ui::EdgeInsets{0, 0, 0, 0}));

    // Styled before or after its title is set, the title shows in the large font.
    for (const bool titledFirst : {true, false}) {
        // A new button for each pass, so that no font set in the first order can help the second.
        ui::PushButton button;
        if (titledFirst) button.setTitle("Projects");
        styleLargeTitleLabel(button);
        if (!titledFirst) button.setTitle("\u2039 Folder");
        EXPECT_EQ(button.contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::left);
        EXPECT_EQ(button.titleColor(), theme::colors().foreground);
        EXPECT_EQ(button.titleLabel()->font()->pointSize(), 34) << titledFirst;
        EXPECT_EQ(button.titleLabel()->font()->fontName(), theme::fontPrimaryBold()->fontName()) << titledFirst;
    }

    ui::ViewController sheet;
    styleFormSheet(sheet);
    EXPECT_EQ(sheet.modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
    // Stops the test here if there is no controller, since the next line dereferences it.
    ASSERT_NE(sheet.sheetPresentationController(), nullptr);
    EXPECT_EQ(sheet.sheetPresentationController()->preferredCornerRadius, 10);

    EXPECT_EQ(theme::drawingBackgroundPatternFirstFrame(), Pattern::light_checker_pattern_image());
    // Comparing the addresses of two calls shows that they return one shared colour and do not
    // build a new one each time.
    EXPECT_EQ(&theme::drawingBackgroundPattern(), &theme::drawingBackgroundPattern());
    EXPECT_EQ(theme::drawingBackgroundPattern().patternImage(), Pattern::light_checker_pattern_image());
    EXPECT_DOUBLE_EQ(theme::drawingBackgroundPattern().resolved({}).alpha, 0.3);

    // The action needs no handler, as it is only styled and never run.
    SwipeAction swipe("Delete", nullptr);
    styleSwipeAction(swipe);
    EXPECT_EQ(swipe.font->pointSize(), 12);
    EXPECT_EQ(swipe.font->fontName(), theme::fontPrimarySemibold()->fontName());

    ActionsPopover help;
    styleHelpActions(help);
    EXPECT_EQ(help.options.width, 300);
    EXPECT_EQ(help.options.actionHeight, 50);
    EXPECT_EQ(help.options.textAlignment, ui::TextAlignment::center);
    EXPECT_TRUE(help.options.showTitleSeparator);
    EXPECT_EQ(help.options.titleFont->pointSize(), 15);
    EXPECT_EQ(help.options.backgroundColor, theme::colors().background_4);
    // The title is filled in after styling, and the menu keeps its fixed width of 300 however
    // short the title is.
    help.options.title = "Help";
    EXPECT_EQ(help.menuSize().width, 300);
}

}  // namespace
}  // namespace pemlark
