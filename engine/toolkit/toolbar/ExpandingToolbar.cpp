#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/StackView.hpp"

namespace pemlark {

ExpandingView::ExpandingView(graphics::Rect frame) : ui::View(frame), mStackView(std::make_shared<ui::StackView>()) {
    mStackView->setAxis(ui::LayoutAxis::horizontal);
    mStackView->setAlignment(ui::StackViewAlignment::center);
}

ExpandingView::~ExpandingView() = default;

std::shared_ptr<ExpandingToolbar> ExpandingToolbar::make(graphics::Rect frame) {
    return std::make_shared<ExpandingToolbar>(frame);
}

ExpandingToolbar::ExpandingToolbar(graphics::Rect frame) : ui::View(frame) {
    setBackgroundColor(theme::colors().background_2);
}

ExpandingToolbar::~ExpandingToolbar() = default;

double ExpandingToolbar::disclosureWidth() const {
    if (!expandable) return 0;
    return compactMode ? COMPACT_DISCLOSURE_WIDTH : preferredDisclosureWidth;
}

void ExpandingToolbar::removeAllItems() {
    if (mContainer)
        for (const auto& item : mItems) mContainer->stackView()->removeArrangedSubview(*item);
    for (const auto& item : mItems) item->removeFromSuperview();
    mItems.clear();
}

void ExpandingToolbar::addItems(const std::vector<std::shared_ptr<ExpandingToolbarItem>>& items) {
    if (!mContainer) {
        mContainer = std::make_shared<ExpandingView>(graphics::Rect{{0, 0}, bounds().size});
        addSubview(mContainer);
        ui::fill(shared_from_this(), mContainer);
        mContainer->addSubview(mContainer->stackView());
        ui::fill(mContainer, mContainer->stackView(), {0, disclosureWidth(), 0, RIGHT_LAYOUT_MARGIN});
    }
    for (const auto& item : items) {
        mItems.push_back(item);
        mContainer->stackView()->addArrangedSubview(item);
        item->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto width = item->widthAnchor().constraintEqualToConstant(item->width());
        width->identifier = "expandingItemWidth";
        ui::LayoutConstraint::activate({width, item->heightAnchor().constraintEqualToConstant(40)});
    }
}

void ExpandingToolbar::setSpacing(double spacing, const ExpandingToolbarItem& after) {
    if (mContainer) mContainer->stackView()->setCustomSpacing(spacing, after);
}

void ExpandingToolbar::refresh() {
    if (mContainer) mContainer->stackView()->setSpacing(defaultSpacing());
    for (const auto& item : mItems) {
        item->compactMode = compactMode;
        for (const auto& constraint : item->constraints())
            if (constraint->identifier == "expandingItemWidth") constraint->setConstant(item->width());
        if (item->onRefreshContents) item->onRefreshContents();
    }
}

void ExpandingToolbar::setExpanded(bool expanded) {
    if (expanded == mExpanded || !expandable) return;
    mExpanded = expanded;
    if (onExpansionChanged) onExpansionChanged();
}

bool ExpandingToolbar::pointInside(graphics::Point p, const ui::Event* event) const {
    if (!mContainer) return false;
    return mContainer->pointInside(convertToView(p, mContainer.get()), event);
}

}  // namespace pemlark
