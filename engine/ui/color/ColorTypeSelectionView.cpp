/*
 * Builds three round buttons and turns a press on one into a new colour for the panel. A press
 * reaches its handler through a weak pointer, checks the panel's present type, sets the new one
 * and clears the panel's edit data before the colour goes out through sendColor. A press doesn't
 * move the selection ring: refreshSelection draws it from the panel's state and has to be called
 * once that has changed. colorPicker is set from outside after make, and until then presses do
 * nothing.
 */
#include "engine/ui/color/ColorTypeSelectionView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/ui/color/ColorPickerTools.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

namespace {

constexpr double SIDE = 30;

// The gradient buttons need clips, because their square gradient sublayer would otherwise show
// past the rounded corners; the solid button has only a background colour, which follows the
// corner radius by itself.
std::shared_ptr<Button> roundButton(double x, bool clips) {
    auto button = Button::make(ui::ButtonType::system, graphics::Rect{{x, 0}, {SIDE, SIDE}});
    button->layer().setCornerRadius(SIDE / 2);
    if (clips) button->layer().setMasksToBounds(true);
    return button;
}

}  // namespace

std::shared_ptr<ColorTypeSelectionView> ColorTypeSelectionView::make(graphics::Rect frame) {
    auto view = std::make_shared<ColorTypeSelectionView>(frame);
    view->addSubview(view->mSolid);
    view->addSubview(view->mLinear);
    view->addSubview(view->mRadial);
    // The view owns the buttons and they own these closures, so a strong pointer here would form a
    // cycle and keep the view alive.
    std::weak_ptr<ColorTypeSelectionView> weak = view;
    view->mSolid->onPress = [weak] {
        if (const auto self = weak.lock()) self->solidPressed();
    };
    view->mLinear->onPress = [weak] {
        if (const auto self = weak.lock()) self->linearPressed();
    };
    view->mRadial->onPress = [weak] {
        if (const auto self = weak.lock()) self->radialPressed();
    };
    return view;
}

ColorTypeSelectionView::ColorTypeSelectionView(graphics::Rect frame)
    : ui::View(frame), mSolid(roundButton(0, false)), mLinear(roundButton(40, true)), mRadial(roundButton(80, true)),
      mLinearGradient(std::make_shared<ui::GradientLayer>()), mRadialGradient(std::make_shared<ui::GradientLayer>()) {
    mSolid->setBackgroundColor(theme::colors().foreground.withAlphaComponent(0.5));
    mSolid->setAccessibilityIdentifier("colorPicker/type/solid");
    mLinear->setAccessibilityIdentifier("colorPicker/type/linear");
    mRadial->setAccessibilityIdentifier("colorPicker/type/radial");
    const graphics::Rect bounds{{0, 0}, {SIDE, SIDE}};
    mLinearGradient->setFrame(bounds);
    mLinearGradient->setType(ui::GradientLayer::Type::axial);
    mLinearGradient->setStartPoint({0.5, 0});
    mLinearGradient->setEndPoint({0.5, 1});
    mLinear->layer().addSublayer(mLinearGradient);
    mRadialGradient->setFrame(bounds);
    mRadialGradient->setType(ui::GradientLayer::Type::radial);
    mRadialGradient->setStartPoint({0.5, 0.5});
    mRadialGradient->setEndPoint({1, 1});
    mRadial->layer().addSublayer(mRadialGradient);
    refreshTheme();
}

void ColorTypeSelectionView::refreshTheme() {
    const graphics::Color border = themeCGColor(theme::colors().foreground);
    for (const auto& button : {mSolid, mLinear, mRadial}) button->layer().setBorderColor(border);
    const std::vector<graphics::Color> colors{themeCGColor(theme::colors().foreground.withAlphaComponent(0.5)),
                                              themeCGColor(theme::colors().foreground.withAlphaComponent(0.1))};
    mLinearGradient->setColors(colors);
    mRadialGradient->setColors(colors);
}

void ColorTypeSelectionView::refreshSelection() {
    // All rings go first, so that a panel that is gone, or a gradient type without a gradient in
    // the colour info, leaves no button ringed.
    for (const auto& button : {mSolid, mLinear, mRadial}) button->layer().setBorderWidth(0);
    const auto picker = colorPicker.lock();
    if (!picker) return;
    if (picker->selectedColorType() == ColorPickerViewController::SelectedColorType::solid) {
        mSolid->layer().setBorderWidth(1);
        return;
    }
    const ColorInfo info = picker->getCurrentColorInfo();
    if (!info.gradient) return;
    (info.gradient->type == GradientType::radial ? mRadial : mLinear)->layer().setBorderWidth(1);
}

void ColorTypeSelectionView::solidPressed() {
    const auto picker = colorPicker.lock();
    if (!picker || picker->selectedColorType() != ColorPickerViewController::SelectedColorType::gradient) return;
    if (colorpickertools::selectedToolIs(*picker, ToolType::gradient)) colorpickertools::deactivateGradientTool(*picker);
    picker->setSelectedColorType(ColorPickerViewController::SelectedColorType::solid);
    std::optional<ColorEditData>& edit = picker->currentColorEditData();
    // edit refers to the panel's own field, so the colour has to be copied out before the reset;
    // the panel then holds no edit data when sendColor runs. Without edit data the solid colour is
    // black.
    const RGBAColor color = edit ? edit->rgba : RGBAColor::black;
    edit.reset();
    picker->sendColor({ColorInfo{color, std::nullopt}, ContinuousInputState::began | ContinuousInputState::ended});
}

void ColorTypeSelectionView::linearPressed() { gradientPressed(false); }
void ColorTypeSelectionView::radialPressed() { gradientPressed(true); }

void ColorTypeSelectionView::gradientPressed(bool radial) {
    const auto picker = colorPicker.lock();
    if (!picker) return;
    const GradientType type = radial ? GradientType::radial : GradientType::linear;
    // Pressing the type already in use changes nothing, so its stops survive; going from linear to
    // radial builds a fresh two-stop gradient and drops the stops of the old one.
    if (const ColorInfo info = picker->getCurrentColorInfo(); info.gradient && info.gradient->type == type) return;
    picker->setSelectedColorType(ColorPickerViewController::SelectedColorType::gradient);
    colorpickertools::deactivateGradientTool(*picker);
    std::optional<ColorEditData>& edit = picker->currentColorEditData();
    GradientFill fill;
    fill.type = type;
    fill.gradient.colors = {{edit ? edit->rgba : RGBAColor::black, 0}, {RGBAColor::black, 1}};
    const Rect r = picker->contentRectForNewGradient();
    // For a rectangle at (10, 20) of size 200 × 100, a linear gradient runs from (10, 20) to (210,
    // 120), corner to corner, and a radial one from the centre (110, 70) to that same far corner.
    fill.start = radial ? r.origin + r.size * 0.5f : r.origin;
    fill.end = r.origin + r.size;
    edit.reset();
    picker->sendColor({ColorInfo{std::nullopt, fill}, ContinuousInputState::began | ContinuousInputState::ended});
}

}  // namespace pemlark
