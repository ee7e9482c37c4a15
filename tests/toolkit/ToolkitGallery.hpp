/*
 * Builds a window that shows five widgets in four forced states, and switches its theme later.
 * makeGallery goes column by column; the column number is the state throughout, for the title, the
 * position, the identifier and the branches that force the look. cell turns column and row into a
 * frame, and place applies it, names the view and adds it to the root. The popover comes last
 * because its source is looked up by one of those names. Colours are read while building, so a
 * later change of theme goes through setTheme.
 */
#pragma once
// The widget gallery: each widget of the toolkit at rest, pressed, selected and disabled, in
// rows under column titles, with a popover open over the last row. For the headless pictures, the
// benchmarks and the session under Xvfb; views are found by their accessibility identifiers
// ("gallery.<widget>.<state>").
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <array>
#include <memory>
#include <string>

namespace pemlark::gallery {

// The order is tied to makeGallery, which tests for columns 1, 2 and 3 as pressed, selected and
// disabled.
inline constexpr std::array<const char*, 4> STATES{"rest", "pressed", "selected", "disabled"};
inline constexpr double COLUMN_WIDTH = 220, ROW_HEIGHT = 70, LEFT = 20, TOP = 50;
// 920 by 550: two margins and four columns across; the top strip, five rows and 150 more down,
// which leaves room under the last row for the popover's 100-high content.
inline constexpr graphics::Size SIZE{LEFT * 2 + COLUMN_WIDTH * 4, TOP + ROW_HEIGHT * 5 + 150};

struct Gallery {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<Popover> popover;
};

// Starts 10 in from the column's edge and is centred in the row's height: a 160 × 44 button in
// column 1, row 0 lies at (250, 63), from 20 + 220 + 10 and 50 + (70 - 44) / 2.
inline graphics::Rect cell(int column, int row, graphics::Size size) {
    return {{LEFT + COLUMN_WIDTH * column + 10, TOP + ROW_HEIGHT * row + (ROW_HEIGHT - size.height) / 2}, size};
}

// column must be 0 to 3, since it indexes STATES unchecked; a frame the view had before is
// replaced.
inline void place(ui::View& root, const std::shared_ptr<ui::View>& view, const std::string& name, int column, int row,
                  graphics::Size size) {
    view->setFrame(cell(column, row, size));
    view->setAccessibilityIdentifier("gallery." + name + "." + STATES[size_t(column)]);
    root.addSubview(view);
}

// Built under the theme in force; switch with setTheme.
inline Gallery makeGallery(double scale = 1) {
    Gallery g;
    g.window = std::make_shared<ui::Window>(SIZE, scale);
    g.root = std::make_shared<ui::ViewController>();
    g.window->setRootViewController(g.root);
    ui::View& root = *g.root->view();
    root.setFrame({{0, 0}, SIZE});
    root.setBackgroundColor(theme::colors().background_1);
    const auto& c = theme::colors();
    for (int column = 0; column < 4; ++column) {
        auto title = std::make_shared<ui::Label>();
        title->setText(STATES[size_t(column)]);
        stylePropertyCellHeadingLabel(*title, false);
        title->setFrame({{LEFT + COLUMN_WIDTH * column + 10, 14}, {COLUMN_WIDTH - 20, 24}});
        root.addSubview(title);

        auto button = Button::make(ui::ButtonType::custom);
        button->setTitle("Export");
        styleCTAButton(*button);
        button->pressBackgroundColor = c.accent_2;
        place(root, button, "button", column, 0, {160, 44});
        // No touch is sent, so the pressed look is set by hand: the flag, and the press colour as
        // background.
        if (column == 1) {
            button->setHighlighted(true);
            button->setBackgroundColor(button->pressBackgroundColor);
        }
        if (column == 2) button->setSelected(true);
        if (column == 3) button->setEnabled(false);

        auto slider = Slider::make();
        styleSlider(*slider);
        slider->setValue(0.35f + 0.1f * float(column));
        place(root, slider, "slider", column, 1, {190, 40});
        if (column == 1) {
            slider->setDefaultThumbSize(slider->draggedThumbSize);  // as a drag shows it
            slider->setHighlighted(true);
        }
        if (column == 2) slider->setSelected(true);
        if (column == 3) {
            slider->setEnabled(false);
            slider->setAlpha(0.4);
        }

        auto triangle = DisclosureTriangleView::make();
        place(root, triangle, "triangle", column, 2, {40, 40});
        if (column == 1) triangle->button()->setHighlighted(true);
        if (column == 2) triangle->set(true, false, false);
        if (column == 3) {
            triangle->button()->setEnabled(false);
            triangle->setAlpha(0.4);
        }

        auto swatch = std::make_shared<ColorButtonView>(graphics::Rect{{0, 0}, {40, 40}});
        place(root, swatch, "colorButton", column, 3, {40, 40});
        swatch->colorView()->setBackgroundColor(ui::Color(0.9, 0.35, 0.2, column == 1 ? 0.5 : 1));
        if (column == 2) swatch->setGradient({RGBAColor(0.2f, 0.5f, 1, 1), RGBAColor(1, 0.8f, 0.1f, 0.4f)});
        if (column == 3) swatch->setAlpha(0.4);

        auto row = ListCellView::make({{0, 0}, {200, 44}});
        row->label()->setText("Duplicate layer");
        row->label()->setTextColor(column == 2 ? c.selectedForeground : c.foreground);
        row->imageView()->setImage(ui::Image::named("general/close_button")->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
        row->imageView()->setTintColor(c.foreground_60);
        place(root, row, "listCell", column, 4, {200, 44});
        if (column == 1) row->setBackgroundColor(row->touchDownHighlightColor);
        if (column == 2) row->setSelected(true);
        if (column == 3) row->setAlpha(0.4);
    }

    // A popover below the first list row's source: a titled panel of two rows.
    auto content = std::make_shared<ui::ViewController>();
    content->setPreferredContentSize({240, 100});
    for (int i = 0; i < 2; ++i) {
        // Rows at y 10 and 54, each 44 high: the second ends at 98, just inside the content height
        // of 100.
        auto item = ListCellView::make({{0, 10.0 + 44 * i}, {240, 44}});
        item->label()->setText(i == 0 ? "Copy" : "Delete");
        item->label()->setTextColor(i == 0 ? c.foreground : c.destructive);
        item->setAccessibilityIdentifier(std::string("gallery.popover.") + (i == 0 ? "copy" : "delete"));
        content->view()->addSubview(item);
    }
    g.popover = std::make_shared<Popover>(content);
    // Found by the name that place gave it, so the loop above must have run first.
    g.popover->sourceView = root.find("gallery.listCell.rest");
    g.popover->options.permittedArrowDirections = {PopoverArrowDirection::up};
    present(*g.root, g.popover, false);
    g.window->update();
    return g;
}

// The theme in force, the window's style and every refreshed colour.
inline void setTheme(Gallery& g, Theme theme) {
    // The refresh is given only the root controller, so the theme and the window's style are set
    // before it. setCurrentTheme takes no gallery: the change holds for other readers of the
    // current theme too.
    setCurrentTheme(theme);
    g.window->setOverrideUserInterfaceStyle(uiStyle(theme));
    applyThemeForTraitCollection(*g.root);
    g.window->update();
}

}  // namespace pemlark::gallery
