/*
 * Shows two overlapping round swatches and turns taps and a sideways drag into calls on a weakly
 * held delegate. Colours flow one way: refresh() asks the delegate for them and for the selected
 * slot, then repaints the swatches through setColor(). A drag runs from dragBegan() through
 * dragMoved() to dragEnded(), which lets animate() slide the swatches home or across; the delegate
 * hears of a swap only when that slide reaches its end. Both classes must be built with make(),
 * which adds the subviews and connects the gestures.
 */
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/animation/ViewAnimator.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>

namespace pemlark {

// MARK: CircleColorView

std::shared_ptr<CircleColorView> CircleColorView::make(graphics::Rect frame) {
    auto view = std::make_shared<CircleColorView>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->mColorView);
    view->addSubview(view->mButton);
    return view;
}

CircleColorView::CircleColorView(graphics::Rect frame)
    : ui::View(frame),
      mColorView(std::make_shared<ui::View>(graphics::Rect{{0, 0}, frame.size})),
      mButton(Button::make(ui::ButtonType::system, graphics::Rect{{0, 0}, frame.size})) {
    layer().setCornerRadius(frame.width() / 2);
    setBackgroundColor(theme::colors().background_2);
    mColorView->setBackgroundColor(Pattern::checker_pattern().withAlphaComponent(0.3));
    mColorView->layer().setCornerRadius(frame.width() / 2);
    mColorView->setClipsToBounds(true);
    mColorView->setUserInteractionEnabled(false);
}

void CircleColorView::ensureCheckerPatternView() {
    if (mChecker) return;
    mChecker = std::make_shared<ui::View>(bounds());
    mChecker->setBackgroundColor(Pattern::checker_pattern().withAlphaComponent(0.2));
    mChecker->layer().setCornerRadius(bounds().width() / 2);
    mChecker->setClipsToBounds(true);
    mChecker->setUserInteractionEnabled(false);
    // Index 0 puts the checkerboard under mColorView, so it shows through a translucent colour and
    // not over it.
    insertSubview(mChecker, 0);
}

void CircleColorView::ensureGradientLayer() {
    if (mGradient) return;
    mGradient = std::make_shared<ui::GradientLayer>();
    // These points are where the diagonal of the unit square crosses its inscribed circle: (1 -
    // 0.7071) / 2 = 0.1465, and 1 - 0.1465 = 0.8535. The end colours so fall on the rim and not in
    // the corners that the rounding cuts off.
    mGradient->setStartPoint({0.1465, 0.1465});
    mGradient->setEndPoint({0.8535, 0.8535});
    mGradient->setCornerRadius(bounds().width() / 2);
    mColorView->layer().addSublayer(mGradient);
}

// A gradient wins when both kinds are set, and a colour with neither leaves the swatch as it was.
// The checkerboard and the gradient layer are made on first need and then kept: an opaque colour
// covers the former, but the latter has to be hidden, since it lies above the background of
// mColorView.
void CircleColorView::setColor(const ColorInfo& color) {
    if (!color.gradient && !color.rgba) return;
    if (!color.gradient) {
        if (color.rgba->a < 1) ensureCheckerPatternView();
        if (mGradient) mGradient->setHidden(true);
        mColorView->setBackgroundColor(ui::Color(graphicsColor(*color.rgba)));
        return;
    }
    ensureGradientLayer();
    ensureCheckerPatternView();
    mGradient->setHidden(false);
    std::vector<graphics::Color> colors;
    for (const GradientColor& stop : color.gradient->gradient.colors) colors.push_back(graphicsColor(stop.color));
    if (colors.empty()) colors.push_back(graphicsColor(RGBAColor::black));  // a gradient without stops
    mGradient->setColors(std::move(colors));
    mGradient->setFrame(bounds());
    // An earlier solid colour would otherwise show through translucent stops.
    mColorView->setBackgroundColor(ui::Color::clear());
}

// MARK: PrimarySecondaryColorsView

std::shared_ptr<PrimarySecondaryColorsView> PrimarySecondaryColorsView::make(graphics::Rect frame) {
    auto view = std::make_shared<PrimarySecondaryColorsView>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->mRight);
    // mLeft goes in last and so lies on top where the two overlap, from x = 26 to 40 at rest.
    view->addSubview(view->mLeft);
    std::weak_ptr<PrimarySecondaryColorsView> weak = view;
    view->mLeft->button()->onPress = [weak] {
        const auto self = weak.lock();
        if (const auto owner = self ? self->delegate.lock() : nullptr) owner->selectPrimaryColorSlot();
    };
    view->mRight->button()->onPress = [weak] {
        const auto self = weak.lock();
        if (const auto owner = self ? self->delegate.lock() : nullptr) owner->selectSecondaryColorSlot();
    };
    view->mPan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        const auto self = weak.lock();
        if (!self || self->mRight->isHidden()) return;
        // Measured in this view and not in mLeft, which moves with the drag and would carry the
        // origin along.
        const double x = rec.location(self.get()).x;
        using State = ui::GestureRecognizer::State;
        if (rec.state() == State::began)
            self->dragBegan(x);
        else if (rec.state() == State::changed)
            self->dragMoved(x);
        else
            self->dragEnded(x);
    });
    view->mPan->doesNotGenerateHistoryEdits();
    view->mLeft->addGestureRecognizer(view->mPan);
    return view;
}

PrimarySecondaryColorsView::PrimarySecondaryColorsView(graphics::Rect frame)
    : ui::View(frame), mLeft(CircleColorView::make(PRIMARY_REST)), mRight(CircleColorView::make(SECONDARY_REST)) {
    setAccessibilityIdentifier("colorPicker/swatches");
    mLeft->setAccessibilityIdentifier("colorPicker/swatches/primary");
    mRight->setAccessibilityIdentifier("colorPicker/swatches/secondary");
}

void PrimarySecondaryColorsView::refresh() {
    const auto owner = delegate.lock();
    if (!owner) return;
    mLeft->setColor(owner->getPrimaryColorForDisplay());
    const std::optional<ColorInfo> secondary = owner->getSecondaryColor();
    mRight->setHidden(!secondary);
    if (secondary) mRight->setColor(*secondary);
    const bool primary = owner->getSelectedColorSlot() == SelectedColorSlot::primary;
    for (const auto& [swatch, selected] : {std::pair{mLeft, primary}, std::pair{mRight, !primary}}) {
        swatch->layer().setBorderWidth(selected ? 2 : 0);
        swatch->layer().setBorderColor(selected ? graphics::Color::white() : graphics::Color{0, 0, 0, 0});
    }
}

void PrimarySecondaryColorsView::stopAnimator() {
    if (mAnimator) mAnimator->stopAnimation(true);
    mAnimator.reset();
}

void PrimarySecondaryColorsView::dragBegan(double touchX) {
    // The offset has to be read before the frames go back to rest. With mLeft at x = 10 and a
    // touch at 22 it is 12, and dragMoved(22) then puts the swatch back at 10, so it does not jump
    // under the finger.
    mDragOffset = touchX - mLeft->frame().minX();
    stopAnimator();
    mLeft->setFrame(PRIMARY_REST);
    mRight->setFrame(SECONDARY_REST);
    dragMoved(touchX);
}

void PrimarySecondaryColorsView::dragMoved(double touchX) {
    // The swatch travels from 0 to 26: with an offset of 12, a touch at 50 asks for 38 and gets
    // 26.
    const double x = std::clamp(touchX - mDragOffset, 0.0, SECONDARY_REST.minX());
    graphics::Rect f = mLeft->frame();
    mLeft->setFrame({{x, f.minY()}, f.size});
}

void PrimarySecondaryColorsView::dragEnded(double touchX) {
    dragMoved(touchX);
    // The midpoint is 26 / 2 = 13, and the comparison is strict: a release at exactly 13 slides
    // back.
    animate(mLeft->frame().minX() > SECONDARY_REST.minX() / 2);
}

void PrimarySecondaryColorsView::animate(bool swap) {
    stopAnimator();
    std::weak_ptr<PrimarySecondaryColorsView> weak =
        std::static_pointer_cast<PrimarySecondaryColorsView>(shared_from_this());
    mAnimator = ViewAnimator::make(ANIMATION_DURATION, ui::AnimationCurve::easeOut, [weak, swap] {
        const auto self = weak.lock();
        if (!self) return;
        self->mLeft->setFrame(swap ? SECONDARY_REST : PRIMARY_REST);
        self->mRight->setFrame(swap ? PRIMARY_REST : SECONDARY_REST);
    });
    if (swap) {
        mAnimator->animator().addCompletion([weak](ui::AnimatingPosition position) {
            const auto self = weak.lock();
            // A slide stopped short of its end must not swap the colours.
            if (!self || position != ui::AnimatingPosition::end) return;
            // The order keeps the picture steady: the delegate swaps first, then the frames return
            // to rest, and refresh() gives each swatch the colour that has just slid into its
            // place.
            if (const auto owner = self->delegate.lock()) owner->swapColors();
            self->mLeft->setFrame(PRIMARY_REST);
            self->mRight->setFrame(SECONDARY_REST);
            self->refresh();
        });
    }
    mAnimator->add(std::make_shared<ViewAnimatorGroup>());
    mAnimator->startAnimation();
}

}  // namespace pemlark
