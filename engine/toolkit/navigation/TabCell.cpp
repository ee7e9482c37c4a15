/*
 * Draws one row of a tab list and adapts it, as rows are pooled, to the tab it currently stands
 * for. build makes the views once; configure sets a tab's content and creates the constraints that
 * need the owner's options; refreshLayout, which relies on those constraints, switches between
 * wide and compact and swaps the supplementary view. The constraints stay in mConstraints across
 * reuse, and whether imageViewCenterX is active is the record of the current layout that both
 * methods read. Selection only recolours, through setSelected and updateAppearance.
 */
#include "engine/toolkit/navigation/TabCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/layout/LayoutConstraints.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <optional>

namespace pemlark {
namespace {

constexpr double TAB_LABEL_RIGHT_INSET = 10;
// Compact rows: the icon's centre and the name's band, as fractions of tabHeight; the name's
// font as a fraction of the configured one.
constexpr double TAB_COMPACT_ICON_CENTER = 0.4;
constexpr double TAB_COMPACT_LABEL_TOP = 0.6;
// Wide rows: the icon's centre, as a fraction of tabHeight.
constexpr double TAB_ICON_CENTER = 0.5;
constexpr double TAB_COMPACT_LABEL_BOTTOM_INSET = 2;
constexpr double TAB_COMPACT_FONT_FACTOR = 0.7;
// A name wider than its row is drawn smaller, down to this fraction of its font, rather than cut.
constexpr double TAB_NAME_MINIMUM_SCALE = 0.8;
constexpr float TAB_SUPPLEMENTARY_END_PRIORITY = ui::LayoutPriority::required - 1;

// Callers pass the configured font, not the label's, so repeated switches do not shrink it
// further; 16 points gives 11.2.
std::shared_ptr<const text::PlatformFont> tabCompactFont(const text::PlatformFont& font) {
    return font.withSize(font.pointSize() * TAB_COMPACT_FONT_FACTOR);
}

// Constraints are made on demand, so one may be null here: a row that has not yet shown an icon
// has no imageViewLeft.
void tabSetActive(const std::shared_ptr<ui::LayoutConstraint>& c, bool active) {
    if (c) c->setActive(active);
}

// The row's tab and views, once all are there.
struct ShownTab {
    // A borrowed pointer to the owner's tab, not to be kept beyond the call; the views beside it
    // are held strongly meanwhile.
    const TabbedViewController::Tab* tab;
    std::shared_ptr<ui::ImageView> image;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::View> container;
};
// Empty when the owner gives no tab for the index or a view is gone; callers then leave the row as
// it is.
std::optional<ShownTab> shownTab(const TabCell& cell, const TabbedViewController& owner, int64_t index) {
    ShownTab shown{owner.tab(index), cell.imageView(), cell.label(), cell.container()};
    if (!shown.tab || !shown.image || !shown.label || !shown.container) return std::nullopt;
    return shown;
}

}  // namespace

TabCell::TabCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

std::shared_ptr<TabCell> TabCell::make() {
    auto cell = std::make_shared<TabCell>();
    cell->setUp();
    cell->build();
    return cell;
}

void TabCell::build() {
    auto plain = std::make_shared<ui::View>();
    plain->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto [view, wrapper] = AnimatedPressView::wrap(plain);
    wrapper->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(wrapper);
    ui::LayoutConstraint::activate({
        wrapper->leftAnchor().constraint(leftAnchor()),
        wrapper->rightAnchor().constraint(rightAnchor()),
        wrapper->topAnchor().constraint(topAnchor()),
        wrapper->bottomAnchor().constraint(bottomAnchor()),
    });
    // The cell refers to its views weakly: the view tree owns them, so each must be added to its
    // parent before the local reference goes.
    mContainer = view;

    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::scaleAspectFit);
    image->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(image);
    mImageView = image;

    auto label = std::make_shared<ui::Label>();
    label->setFont(theme::sized(theme::fontPrimary(), 16));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(TAB_NAME_MINIMUM_SCALE);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(label);
    mLabel = label;
    updateAppearance();
}

// With a highlight view the colour goes there and covers just the name's band; otherwise it fills
// the container. The second argument has no effect.
void TabCell::setSelected(bool selected, bool) {
    const auto highlight = mOptionalHighlightView.lock();
    const auto container = mContainer.lock();
    ui::View* target = highlight ? highlight.get() : container.get();
    if (target) target->setBackgroundColor(selected ? theme::colors().accent_2 : ui::Color::clear());
    // The container may still be coloured from before the highlight existed.
    if (highlight && container) container->setBackgroundColor(ui::Color::clear());
    mIsSelected = selected;
    updateAppearance();
}

void TabCell::refresh() { updateAppearance(); }

void TabCell::updateAppearance() {
    const auto& c = theme::colors();
    const auto owner = tabbedViewController.lock();
    const ui::Color color = mIsSelected ? c.selectedForeground : c.foreground;
    const double opacity = mIsSelected ? 1 : owner ? owner->options.tabOpacityWhenNotSelected : 1;
    if (const auto image = mImageView.lock()) {
        image->setTintColor(color);
        image->setAlpha(opacity);
    }
    if (const auto label = mLabel.lock()) {
        label->setTextColor(color);
        label->setAlpha(opacity);
    }
}

// Fills the row for one tab and makes the constraints it lacks. On a pooled row in the compact
// layout, the left constraints are created or replaced but left inactive, ready for refreshLayout
// to turn on. The supplementary view is left to refreshLayout.
void TabCell::configure(TabbedViewController& owner, int64_t index) {
    const std::optional<ShownTab> row = shownTab(*this, owner, index);
    if (!row) return;
    const auto& [tab, image, label, container] = *row;
    const TabbedViewController::Options& o = owner.options;
    image->setImage(tab->icon);
    label->setText(tab->name);
    Constraints& k = mConstraints;
    // A pooled row still in its compact layout keeps the compact font: refreshLayout only
    // switches layouts, it does not re-apply one.
    const bool compactActive = k.imageViewCenterX && k.imageViewCenterX->isActive();
    label->setFont(compactActive && o.font ? tabCompactFont(*o.font) : o.font);
    container->layer().setCornerRadius(o.cornerRadius);
    setAccessibilityIdentifier("tabbedViewController.tab." + tab->id.text());

    // A pooled row keeps one label-left constraint: the one for its current tab, active unless
    // the row is in its compact layout.
    const auto replaceLabelLeft = [&](std::shared_ptr<ui::LayoutConstraint> next, bool followsIcon) {
        // Off before the new one goes on, or two left edges would hold the label at once.
        tabSetActive(k.labelLeft, false);
        k.labelLeft = std::move(next);
        k.labelLeftFollowsIcon = followsIcon;
        tabSetActive(k.labelLeft, !compactActive);
    };
    if (tab->icon) {
        image->setHidden(false);
        // Made once, with the options in force at the row's first icon, and reused for later tabs.
        if (!k.imageViewLeft) {
            k.imageViewLeft = image->leftAnchor().constraint(container->leftAnchor(), o.iconMargin);
            k.imageViewCenterY = image->centerYAnchor().constraint(container->topAnchor(), o.tabHeight * TAB_ICON_CENTER);
            ui::LayoutConstraint::activate({
                image->widthAnchor().constraintEqualToConstant(o.iconSize),
                image->heightAnchor().constraintEqualToConstant(o.iconSize),
                k.imageViewCenterY,
            });
            tabSetActive(k.imageViewLeft, !compactActive);
        }
        // Replaced only when the label's anchor changes kind. With iconMargin 10, iconSize 20 and
        // labelLeftMargin 6, the name starts at 10 + 20 + 16 = 46 beside an icon and at 16 without
        // one.
        if (!k.labelLeft || !k.labelLeftFollowsIcon)
            replaceLabelLeft(label->leftAnchor().constraint(image->rightAnchor(), o.iconMargin + o.labelLeftMargin), true);
    } else {
        image->setHidden(true);
        if (!k.labelLeft || k.labelLeftFollowsIcon)
            replaceLabelLeft(label->leftAnchor().constraint(container->leftAnchor(), o.iconMargin + o.labelLeftMargin),
                             false);
    }
    if (!k.labelTop) {
        k.labelTop = label->topAnchor().constraint(container->topAnchor());
        // Measured from the container's top, not its bottom, so a row made taller by a
        // supplementary view keeps its name within the first tabHeight points.
        k.labelBottom = label->bottomAnchor().constraint(container->topAnchor(), o.tabHeight);
        ui::LayoutConstraint::activate({
            k.labelTop,
            k.labelBottom,
            label->rightAnchor().constraint(container->rightAnchor(), -TAB_LABEL_RIGHT_INSET),
        });
    }
}

// Expects configure to have run for this row. The layout switch is skipped when the row already
// has the wanted mode; the supplementary view and the selection are looked at on each call.
void TabCell::refreshLayout(const TabbedViewController& owner, int64_t index) {
    const std::optional<ShownTab> row = shownTab(*this, owner, index);
    if (!row) return;
    const auto& [tab, image, label, container] = *row;
    const TabbedViewController::Options& o = owner.options;
    Constraints& k = mConstraints;
    if (owner.compactMode()) {
        if (!k.imageViewCenterX) {
            k.imageViewCenterX = image->centerXAnchor().constraint(container->centerXAnchor());
            k.labelCenterX = label->centerXAnchor().constraint(container->centerXAnchor());
        }
        if (!k.imageViewCenterX->isActive()) {
            // The left constraints go off before the centre ones go on, as both together would
            // over-constrain the horizontal position.
            tabSetActive(k.imageViewLeft, false);
            tabSetActive(k.labelLeft, false);
            tabSetActive(k.labelCenterX, true);
            tabSetActive(k.imageViewCenterX, true);
            // With a tabHeight of 60 the icon centres at 24 and the name's band runs from 36 to
            // 58; the wide layout uses 30, and 0 to 60.
            if (k.imageViewCenterY) k.imageViewCenterY->setConstant(o.tabHeight * TAB_COMPACT_ICON_CENTER);
            if (k.labelTop) k.labelTop->setConstant(o.tabHeight * TAB_COMPACT_LABEL_TOP);
            if (k.labelBottom) k.labelBottom->setConstant(o.tabHeight - TAB_COMPACT_LABEL_BOTTOM_INSET);
            if (o.font) label->setFont(tabCompactFont(*o.font));
            label->setNumberOfLines(o.allowMultilineTabLabels ? 2 : 1);
            label->setAdjustsFontSizeToFitWidth(true);
            label->setTextAlignment(ui::TextAlignment::center);
        }
    } else if (k.imageViewCenterX && k.imageViewCenterX->isActive()) {
        tabSetActive(k.imageViewCenterX, false);
        tabSetActive(k.labelCenterX, false);
        tabSetActive(k.imageViewLeft, true);
        tabSetActive(k.labelLeft, true);
        if (k.imageViewCenterY) k.imageViewCenterY->setConstant(o.tabHeight * TAB_ICON_CENTER);
        if (k.labelTop) k.labelTop->setConstant(0);
        if (k.labelBottom) k.labelBottom->setConstant(o.tabHeight);
        label->setFont(o.font);
        label->setNumberOfLines(1);
        label->setTextAlignment(ui::TextAlignment::left);
    }

    const auto shown = mSupplementaryView.lock();
    if (shown != tab->supplementaryView) {
        if (shown) shown->removeFromSuperview();
        mSupplementaryView.reset();
        if (const auto& extra = tab->supplementaryView) {
            container->addSubview(extra);
            mSupplementaryView = extra;
            // Below the name's band, across the row to its bottom; a row too small for the view's
            // least size (a narrowed column) lets it run on under the clip rather than its own
            // insets give way.
            extra->setTranslatesAutoresizingMaskIntoConstraints(false);
            auto right = extra->rightAnchor().constraint(container->rightAnchor());
            auto bottom = extra->bottomAnchor().constraint(container->bottomAnchor());
            right->setPriority(TAB_SUPPLEMENTARY_END_PRIORITY);
            bottom->setPriority(TAB_SUPPLEMENTARY_END_PRIORITY);
            ui::LayoutConstraint::activate({extra->leftAnchor().constraint(container->leftAnchor()), right,
                                            extra->topAnchor().constraint(container->topAnchor(), o.tabHeight), bottom});
            container->setClipsToBounds(true);
            // Made once and kept for later tabs. It lies at index 0, behind the name and the
            // supplementary view, and is tabHeight high: in a 160-point row with tabHeight 60,
            // selection colours 0 to 60 and the supplementary view takes 60 to 160.
            if (!o.highlightBeneathSupplementaryView && !mOptionalHighlightView.lock()) {
                auto highlight = std::make_shared<ui::View>();
                highlight->setTranslatesAutoresizingMaskIntoConstraints(false);
                highlight->layer().setCornerRadius(container->layer().cornerRadius());
                container->insertSubview(highlight, 0);
                ui::LayoutConstraint::activate({
                    highlight->leftAnchor().constraint(leftAnchor()),
                    highlight->rightAnchor().constraint(rightAnchor()),
                    highlight->topAnchor().constraint(topAnchor()),
                    highlight->heightAnchor().constraintEqualToConstant(o.tabHeight),
                });
                mOptionalHighlightView = highlight;
            }
        } else {
            container->setClipsToBounds(false);
        }
    }
    // Repaints with the current state, which moves the colour to a highlight view made just above.
    setSelected(mIsSelected, false);
}

// False only for a tap inside the supplementary view when the options keep such taps from changing
// the tab; with no known tap location the tap selects.
bool TabCell::tapSelects(const TabbedViewController& owner) const {
    const auto extra = mSupplementaryView.lock();
    if (!extra || owner.options.changeTabAfterTappingSupplementaryView) return true;
    const std::optional<graphics::Point> at = getTapLocation();
    if (!at) return true;
    const graphics::Point p = convertToView(*at, extra.get());
    const graphics::Size s = extra->bounds().size;
    // The right and bottom edges count as outside. For a 200 by 100 view starting at y 60, a tap
    // at y 90 in the row converts to 30 and is inside; one at y 40 converts to -20 and selects.
    return !(p.x >= 0 && p.y >= 0 && p.x < s.width && p.y < s.height);
}

}  // namespace pemlark
