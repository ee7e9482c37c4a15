/*
 * Paints a control's current fill on a swatch and lets the colour picker edit it through the
 * control's own callbacks; the row stores no colour. The swatch is the content of a one-item
 * toolbar, so the toolbar handles the press and asks the row for the popover. build must come
 * before refresh, which uses the toolbar and the swatch unchecked. A picked colour goes to the
 * control's onChange and does not touch the swatch, which is repainted from the control at a later
 * refresh.
 */
#include "engine/ui/inspector/ColorControlCell.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

void ColorControlCell::build() {
    InspectorControlCell::build();
    auto swatch = std::make_shared<ColorButtonView>(graphics::Rect{{10, 10}, {30, 30}});
    swatch->setUserInteractionEnabled(false);
    swatch->setAccessibilityIdentifier("inspector.color.swatch");
    mColorButtonView = swatch;
    // The cell owns the toolbar, which holds the item and this closure; a strong capture would be
    // a cycle that keeps the cell alive.
    const std::weak_ptr<ColorControlCell> weak = std::static_pointer_cast<ColorControlCell>(shared_from_this());
    ToolbarItem::ButtonOptions options;
    options.if_ = &ToolbarItem::True;
    options.popover = [weak]() -> std::optional<ToolbarItem::PopoverContent> {
        const auto self = weak.lock();
        return self ? self->makeColorPickerPopover() : std::nullopt;
    };
    auto item = ToolbarItem::buttonView(swatch, options);
    mToolbar = Toolbar::make(Toolbar::Direction::vertical);
    mToolbar->layoutMargins = {};
    mToolbar->view()->setBackgroundColor(ui::Color::clear());
    mToolbar->setGroups({ToolbarItemGroup::make({}, {item})});
    addSubview(mToolbar->view());
}

void ColorControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<ColorControl>(any);
    if (const auto l = label()) l->setText(mControl->label);
}

void ColorControlCell::refresh() {
    InspectorControlCell::refresh();
    const graphics::Size size = bounds().size;
    // Right-aligned and vertically centred: in a cell 320 wide and 60 high the square starts at x
    // = 320 - 50 - 8 = 262 and y = (60 - 50) / 2 = 5.
    mToolbar->view()->setFrame({{size.width - SWATCH_BOX - SWATCH_RIGHT_GAP, (size.height - SWATCH_BOX) / 2},
                                {SWATCH_BOX, SWATCH_BOX}});
    const auto& items = mToolbar->groups().front()->items;
    // A button of zero width has not been laid out yet. Testing for that spares the toolbar a
    // refresh each time the row refreshes. Taking the front group relies on build having set
    // exactly one.
    if (!items.empty() && items.front()->type.button && items.front()->type.button->frame().size.width == 0)
        mToolbar->refresh();
    if (!mControl || !mControl->current) return;
    const Fill fill = mControl->current();
    if (const GradientFill* gradient = fill.asGradient()) {
        // The swatch gets the stops' colours in order, without their positions.
        std::vector<RGBAColor> stops;
        for (const GradientColor& stop : gradient->gradient.colors) stops.push_back(stop.color);
        mColorButtonView->setGradient(stops);
    } else if (const RGBAColor* color = fill.asColor()) {
        mColorButtonView->colorView()->setBackgroundColor(ui::Color(color->r(), color->g(), color->b(), color->a));
        // A swatch that showed a gradient before would otherwise keep its colours along with the
        // new plain one.
        if (const auto layer = mColorButtonView->gradientLayer()) layer->setColors({});
    }
}

std::optional<ToolbarItem::PopoverContent> ColorControlCell::makeColorPickerPopover() {
    const auto owner = inspector.lock();
    const auto d = inspectorDelegate();
    const auto engine = d ? d->getEngine() : nullptr;
    if (!owner || !inspectorView() || !engine) return std::nullopt;
    const auto e = d->getEditor();
    const auto animationEditor = e ? e->animationEditor() : nullptr;
    // The row may be given another control while the picker is open. The id noted here lets a
    // later pick be matched against the control shown by then; without a control it is empty and
    // picks are dropped.
    mControlIdWhenColorPickerWasOpened = mControl ? std::optional<GUID>(mControl->id) : std::nullopt;
    // The picker holds the row weakly, through a proxy: it reaches nothing once the row is gone.
    const auto proxy = std::make_shared<ColorPickerProxy>(
        std::weak_ptr<ColorPickerDelegate>(std::static_pointer_cast<ColorControlCell>(shared_from_this())));
    auto picker = std::make_shared<ColorPickerViewController>(
        proxy, animationEditor ? animationEditor->editContext() : nullptr, engine);
    picker->editor = e;
    Popover::Options options;
    if (e && e->viewController()) options.popoverLayoutMargins = e->viewController()->colorPickerPopoverMargins();
    options.consumesTapForDismiss = false;
    options.presentAsNativePopover = mControl && mControl->presentAsNativePopover;
    return ToolbarItem::PopoverContent{owner, picker, options};
}

ColorInfo ColorControlCell::getPrimaryColor() {
    ColorInfo info;
    if (!mControl || !mControl->current) return info;
    const Fill fill = mControl->current();
    if (const GradientFill* gradient = fill.asGradient()) info.gradient = *gradient;
    else if (const RGBAColor* color = fill.asColor()) info.rgba = *color;
    return info;
}

void ColorControlCell::colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) {
    // Ids are compared by their text. A mismatch drops the pick, so it cannot change the value of
    // a control the picker was not opened for.
    if (!mControl || !mControlIdWhenColorPickerWasOpened || mControl->id.text() != mControlIdWhenColorPickerWasOpened->text())
        return;
    // A plain colour wins over a gradient. With neither, the current value is sent back unchanged,
    // so the handler still learns the gesture's state; without a current value it gets opaque
    // black.
    Fill fill = color.currentValue.rgba       ? Fill::color(*color.currentValue.rgba)
                : color.currentValue.gradient ? Fill::gradient(*color.currentValue.gradient)
                : mControl->current           ? mControl->current()
                                              : Fill::color(RGBAColor{0, 0, 0, 1});
    if (mControl->onChange) mControl->onChange({std::move(fill), color.state});
}

bool ColorControlCell::colorPickerCanSelectTransparency() { return mControl && mControl->canSelectAlpha; }

bool ColorControlCell::colorPickerCanSelectGradient() { return mControl && mControl->canSelectGradient; }

Rect ColorControlCell::getContentRectForNewGradient() {
    if (mControl && mControl->getContentBounds) return mControl->getContentBounds();
    return Rect({0, 0}, {100, 100});
}

}  // namespace pemlark
