#include "engine/toolkit/views/BreadCrumbsView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"

#include <algorithm>

namespace pemlark {

std::shared_ptr<BreadCrumbsView> BreadCrumbsView::make(graphics::Rect frame) {
    auto view = std::make_shared<BreadCrumbsView>(Passkey{}, frame);
    const std::weak_ptr<BreadCrumbsView> weak = view;
    view->mPreviousButton->setOnPress([weak] {
        const auto self = weak.lock();
        if (const auto d = self ? self->delegate.lock() : nullptr) d->didSelectPreviousName(*self);
    });
    view->mCurrentButton->setOnPress([weak] {
        const auto self = weak.lock();
        if (const auto d = self ? self->delegate.lock() : nullptr) d->didSelectCurrentName(*self);
    });
    view->addSubview(view->mPreviousButton);
    view->addSubview(view->mCurrentButton);
    return view;
}

BreadCrumbsView::BreadCrumbsView(Passkey, graphics::Rect frame)
    : ui::View(frame), mPreviousButton(Button::make(ui::ButtonType::system)),
      mCurrentButton(Button::make(ui::ButtonType::system)) {
    setBackgroundColor(theme::colors().background_1);
    layer().setCornerRadius(height / 2);
}

void BreadCrumbsView::refresh() {
    const auto d = delegate.lock();
    if (!d) return;
    mPreviousButton->setTitleText(d->getPreviousName(*this) + "  ›");
    mCurrentButton->setTitleText(d->getCurrentName(*this));
    const double half = std::max(0.0, d->getMaxWidth(*this)) / 2;
    mPreviousButton->setFrame({{0, 0}, {half, height}});
    mCurrentButton->setFrame({{half, 0}, {half, height}});
    setFrame({frame().origin, {2 * half, height}});
}

}  // namespace pemlark
