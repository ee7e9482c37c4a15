/*
 * Turns a blur style into a translucent background colour and keeps a content view in front of it.
 * Setting the effect paints the view itself; the content view is attached on first use or when the
 * view joins a superview, whichever comes first.
 */
#include "platform/ui/controls/VisualEffectView.hpp"

namespace pemlark::ui {

namespace {

// Light and dark grounds of the materials and their opacity per style.
constexpr double LIGHT = 0.97, DARK = 0.12;

Color material(double lightAlpha, double darkAlpha) {
    return Color::pair(Color::white(LIGHT, lightAlpha), Color::white(DARK, darkAlpha));
}

}  // namespace

// Styles built by material change with the interface style; the last three do not. Two pairs share
// a fill: regular with systemMaterial, and prominent with systemThickMaterial.
Color BlurEffect::fill() const {
    switch (mStyle) {
    case BlurEffectStyle::systemUltraThinMaterial: return material(0.35, 0.35);
    case BlurEffectStyle::systemThinMaterial: return material(0.55, 0.55);
    case BlurEffectStyle::systemMaterial:
    case BlurEffectStyle::regular: return material(0.72, 0.72);
    case BlurEffectStyle::systemThickMaterial:
    case BlurEffectStyle::prominent: return material(0.88, 0.88);
    case BlurEffectStyle::systemChromeMaterial: return material(0.8, 0.8);
    case BlurEffectStyle::extraLight: return Color::white(1, 0.8);
    case BlurEffectStyle::light: return Color::white(LIGHT, 0.6);
    case BlurEffectStyle::dark: return Color::white(DARK, 0.6);
    }
    return Color::clear();
}

VisualEffectView::VisualEffectView(std::shared_ptr<const BlurEffect> effect, graphics::Rect frame)
    : View(frame), mContentView(std::make_shared<View>(graphics::Rect{{0, 0}, frame.size})) {
    mContentView->setAutoresizingMask(AUTORESIZING_FLEXIBLE_WIDTH | AUTORESIZING_FLEXIBLE_HEIGHT);
    setEffect(std::move(effect));
}

const std::shared_ptr<View>& VisualEffectView::contentView() {
    // The content view joins once the view is owned (addSubview needs the view's pointer).
    if (mContentView->superview().get() != this && !weak_from_this().expired()) {
        // The view may have been resized before the content view joined, when nothing kept their
        // sizes in step.
        mContentView->setFrame({{0, 0}, bounds().size});
        addSubview(mContentView);
    }
    return mContentView;
}

void VisualEffectView::didMoveToSuperview() { (void)contentView(); }

void VisualEffectView::setEffect(std::shared_ptr<const BlurEffect> effect) {
    mEffect = std::move(effect);
    // Without an effect the background is removed, not left at the old fill.
    setBackgroundColor(mEffect ? std::optional<Color>(mEffect->fill()) : std::nullopt);
}

}  // namespace pemlark::ui
