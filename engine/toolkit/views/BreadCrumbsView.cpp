/*
 * Shows two names with an arrow between them and reports presses on either half to a delegate.
 * build creates the views once, with transparent-to-layout roles split in two: labels and arrow
 * are placed by frames, the two buttons by constraints that follow the arrow. refresh then pulls
 * the texts and the maximum width from the delegate, has layout compute the frames and applies
 * them. Nothing here watches for changes, so refresh has to run again whenever a name, the maximum
 * or one of the public measures changes.
 */
#include "engine/toolkit/views/BreadCrumbsView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/VisualEffectView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double CRUMBS_PLATE_CORNER_RADIUS = 8;
constexpr double CRUMBS_NAME_FONT_SIZE = 17;
constexpr double CRUMBS_PRESSED_ALPHA = 0.5;

}  // namespace

// Building is a separate step because build calls shared_from_this, which works only once a
// shared_ptr owns the bar, so not yet in the constructor.
std::shared_ptr<BreadCrumbsView> BreadCrumbsView::make(graphics::Rect frame) {
    auto bar = std::make_shared<BreadCrumbsView>(Passkey{}, frame);
    bar->build();
    return bar;
}

BreadCrumbsView::BreadCrumbsView(Passkey, graphics::Rect frame) : ui::View(frame) {}

// The order of adding is the stacking order: the plate at the back, then the names and the arrow,
// and the buttons in front of them all to take the touches.
void BreadCrumbsView::build() {
    const auto self = std::static_pointer_cast<BreadCrumbsView>(shared_from_this());
    auto plate = std::make_shared<ui::VisualEffectView>(ui::BlurEffect::make(ui::BlurEffectStyle::systemMaterial));
    plate->layer().setCornerRadius(CRUMBS_PLATE_CORNER_RADIUS);
    plate->setClipsToBounds(true);
    addSubview(plate);
    ui::fill(self, plate);

    auto previous = std::make_shared<ui::Label>(graphics::Rect{{spacing, 0}, {0, 0}});
    auto current = std::make_shared<ui::Label>();
    auto arrow = std::make_shared<ui::ImageView>(graphics::Rect{{0, 0}, {arrowWidth, height}});
    addSubview(previous);
    addSubview(current);
    addSubview(arrow);
    arrow->setContentMode(ui::ContentMode::scaleAspectFill);
    arrow->setImage(Icon::layer_controls_closed_arrow.image());
    arrow->setTintColor(theme::colors().foreground_60);
    for (ui::Label* label : {previous.get(), current.get()}) {
        label->setFont(theme::sized(theme::fontPrimary(), CRUMBS_NAME_FONT_SIZE));
        label->setTextColor(theme::colors().formLabelColor);
        label->setNumberOfLines(2);
    }
    // These members are weak: the bar's subviews keep the labels and the arrow alive, and users of
    // the members lock them first.
    mPreviousNameLabel = previous;
    mCurrentNameLabel = current;
    mArrowImageView = arrow;

    // The halves meet under the arrow's centre; each dims its name while pressed.
    const auto makeHalf = [this](const std::weak_ptr<ui::Label>& name, void (BreadCrumbsViewDelegate::*report)(BreadCrumbsView&),
                                 const char* id) {
        auto button = Button::make(ui::ButtonType::system);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        button->setAccessibilityIdentifier(id);
        // A shared pointer captured in the button's closures would form a cycle, since the bar
        // holds the button, and neither would be freed.
        BreadCrumbsView* bar = this;  // the bar owns its buttons
        button->onTouchDown = [name] {
            if (const auto l = name.lock()) l->setAlpha(CRUMBS_PRESSED_ALPHA);
        };
        button->onTouchMoveOutside = [name] {
            if (const auto l = name.lock()) l->setAlpha(1);
        };
        // The name gets its full alpha back before the report and even when the delegate is gone,
        // so it does not stay dimmed.
        button->onPress = [name, bar, report] {
            if (const auto l = name.lock()) l->setAlpha(1);
            if (const auto d = bar->delegate.lock()) ((*d).*report)(*bar);
        };
        addSubview(button);
        return button;
    };
    mPreviousButton = makeHalf(mPreviousNameLabel, &BreadCrumbsViewDelegate::didSelectPreviousName, "breadcrumbs.previous");
    mCurrentButton = makeHalf(mCurrentNameLabel, &BreadCrumbsViewDelegate::didSelectCurrentName, "breadcrumbs.current");
    // Both inner edges hang on the arrow's centre, so the split between the halves moves with the
    // arrow frame that refresh sets, without new constraints.
    ui::LayoutConstraint::activate({
        mPreviousButton->leftAnchor().constraint(leftAnchor()),
        mPreviousButton->topAnchor().constraint(topAnchor()),
        mPreviousButton->bottomAnchor().constraint(bottomAnchor()),
        mPreviousButton->rightAnchor().constraint(arrow->centerXAnchor()),
        mCurrentButton->leftAnchor().constraint(arrow->centerXAnchor()),
        mCurrentButton->topAnchor().constraint(topAnchor()),
        mCurrentButton->bottomAnchor().constraint(bottomAnchor()),
        mCurrentButton->rightAnchor().constraint(rightAnchor()),
    });
}

BreadCrumbsView::Layout BreadCrumbsView::layout(double previousWidth, double currentWidth, double maximumWidth) const {
    // Four spacings are the two end margins and the gaps on either side of the arrow. With the
    // default measures a maximum of 258 leaves 258 - 48 - 10 = 200 for the names.
    const double available = maximumWidth - 4 * spacing - arrowWidth;
    double wp = previousWidth, wc = currentWidth;
    if (wp + wc > available) {
        // Widths 150 and 80 exceed a room of 200; 80 is under half, so it stays whole and the
        // first name gets 120. The arrow then starts at 144, the second name at 166, and the bar
        // is 258 wide. A name shortened here still keeps more than half of the room.
        if (wp < available / 2) wc = available - wp;
        else if (wc < available / 2) wp = available - wc;
    }
    Layout l;
    l.previous = {{spacing, 0}, {wp, height}};
    l.arrow = {{wp + 2 * spacing, 0}, {arrowWidth, height}};
    l.current = {{l.arrow.maxX() + spacing, 0}, {wc, height}};
    l.size = {wp + 4 * spacing + arrowWidth + wc, height};
    return l;
}

void BreadCrumbsView::refresh() {
    const auto d = delegate.lock();
    const auto previous = mPreviousNameLabel.lock();
    const auto current = mCurrentNameLabel.lock();
    const auto arrow = mArrowImageView.lock();
    if (!d || !previous || !current || !arrow) return;
    // The texts have to be set before the labels are measured below, or the frames would fit the
    // old names.
    previous->setText(d->getPreviousName(*this));
    current->setText(d->getCurrentName(*this));
    const double maximum = d->getMaxWidth(*this);
    // Each name's one-line width, whatever width a previous refresh left the label.
    constexpr graphics::Size UNBOUNDED{1e9, 1e9};
    const Layout l = layout(previous->sizeThatFits(UNBOUNDED).width, current->sizeThatFits(UNBOUNDED).width, maximum);
    previous->setFrame(l.previous);
    arrow->setFrame(l.arrow);
    current->setFrame(l.current);
    setFrame({frame().origin, l.size});
}

}  // namespace pemlark
