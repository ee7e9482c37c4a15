#include "engine/toolkit/popovers/ActionsPopover.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/ScrollView.hpp"

#include <algorithm>

namespace pemlark {
namespace {

constexpr double TITLE_HEIGHT = 20;
constexpr double DESCRIPTION_GAP = 2;
constexpr double DESCRIPTION_HEIGHT = 20;
constexpr double ROW_SIDE_MARGIN_WITHOUT_ICON = 8;

// Taps on a row reach the menu through the row's index.
class ActionRow final : public ListCellView {
public:
    using ListCellView::ListCellView;
    static std::shared_ptr<ActionRow> make(graphics::Rect frame) {
        auto row = std::make_shared<ActionRow>(frame);
        row->buildStack();
        return row;
    }
    std::function<void()> onTap;

    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override {
        ListCellView::touchesEnded(touches, event);
        if (!onTap || touches.empty()) return;
        const graphics::Point p = touches.front()->location(this);
        if (p.x >= 0 && p.y >= 0 && p.x < bounds().size.width && p.y < bounds().size.height) onTap();
    }
};

}  // namespace

void ActionsPopover::addGroupIfNotEmpty(std::vector<Action> group) {
    if (!group.empty()) actions.push_back({std::move(group)});
}

double ActionsPopover::headerHeight() const {
    if (!options.title) return 0;
    double h = options.titleInset + TITLE_HEIGHT;
    if (options.description) h += options.titleInset + DESCRIPTION_HEIGHT + DESCRIPTION_GAP;
    return h;
}

graphics::Size ActionsPopover::menuSize() const {
    size_t count = 0;
    for (const Group& g : actions) count += g.actions.size();
    const double gaps = double(std::max<int64_t>(0, int64_t(actions.size()) - 1));
    return {options.width, headerHeight() + options.topInset + options.bottomInset +
                               (options.separatorHeight + 2 * options.separatorPadding) * gaps +
                               options.actionHeight * double(count)};
}

ActionsPopover::MenuLayout ActionsPopover::menuLayout() const {
    MenuLayout layout;
    double y = 0;  // the list's content starts below its top inset
    for (size_t g = 0; g < actions.size(); ++g) {
        for (size_t i = 0; i < actions[g].actions.size(); ++i) {
            layout.rows.push_back({{0, y}, {options.width, options.actionHeight}});
            y += options.actionHeight;
        }
        if (g + 1 < actions.size()) {
            layout.separators.push_back({{0, y + options.separatorPadding}, {options.width, options.separatorHeight}});
            y += options.separatorHeight + 2 * options.separatorPadding;
        }
    }
    return layout;
}

std::shared_ptr<ui::View> ActionsPopover::loadView() {
    modalPresentationStyle = ui::ModalPresentationStyle::popover;
    setPreferredContentSize(menuSize());
    auto view = std::make_shared<ui::View>();
    if (options.accessibilityId) view->setAccessibilityIdentifier(*options.accessibilityId);
    const auto& c = theme::colors();
    const double header = headerHeight();
    if (options.title) {
        auto title = std::make_shared<ui::Label>();
        title->setText(localized(*options.title));
        title->setFont(options.titleFont ? options.titleFont : theme::sized(theme::fontPrimarySemibold(), 19));
        title->setTextColor(options.titleColor.value_or(c.foreground));
        title->setTextAlignment(options.textAlignment);
        title->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(title);
        ui::LayoutConstraint::activate({
            title->heightAnchor().constraintEqualToConstant(TITLE_HEIGHT),
            title->topAnchor().constraint(view->topAnchor(), options.titleInset),
            title->leftAnchor().constraint(view->leftAnchor(), options.titleInset),
            title->rightAnchor().constraint(view->rightAnchor(), -options.titleInset),
        });
        if (options.description) {
            auto description = std::make_shared<ui::Label>();
            description->setText(localized(*options.description));
            description->setFont(options.descriptionFont ? options.descriptionFont : theme::sized(theme::fontPrimary(), 14));
            description->setTextColor(options.descriptionColor.value_or(c.foreground_80));
            description->setTextAlignment(options.textAlignment);
            description->setNumberOfLines(2);
            description->setTranslatesAutoresizingMaskIntoConstraints(false);
            view->addSubview(description);
            ui::LayoutConstraint::activate({
                description->heightAnchor().constraintEqualToConstant(DESCRIPTION_HEIGHT),
                description->topAnchor().constraint(title->bottomAnchor(), DESCRIPTION_GAP),
                description->leftAnchor().constraint(view->leftAnchor(), options.titleInset),
                description->rightAnchor().constraint(view->rightAnchor(), -options.titleInset),
            });
        }
        if (options.showTitleSeparator) {
            auto line = std::make_shared<ui::View>();
            line->setBackgroundColor(c.separator);
            line->setTranslatesAutoresizingMaskIntoConstraints(false);
            view->addSubview(line);
            ui::LayoutConstraint::activate({
                line->heightAnchor().constraintEqualToConstant(options.separatorHeight),
                line->leftAnchor().constraint(view->leftAnchor()),
                line->rightAnchor().constraint(view->rightAnchor()),
                line->centerYAnchor().constraint(view->topAnchor(), header + options.separatorPadding),
            });
        }
    }
    mList = ui::ScrollView::make({});
    mList->setBackgroundColor(ui::Color::clear());
    mList->setAlwaysBounceVertical(false);
    mList->setContentInset({options.topInset, 0, options.bottomInset, 0});
    view->addSubview(mList);
    ui::fill(view, mList, {header, 0, 0, 0});
    return view;
}

void ActionsPopover::viewDidLayoutSubviews() {
    if (mDidPerformInitialLayout) return;
    mDidPerformInitialLayout = true;
    reloadRows();
}

void ActionsPopover::reloadRows() {
    for (const auto& row : mRows) row->removeFromSuperview();
    mRows.clear();
    const MenuLayout layout = menuLayout();
    const auto& c = theme::colors();
    const ui::Color tint = options.tintColor.value_or(c.foreground);
    size_t k = 0;
    for (size_t g = 0; g < actions.size(); ++g)
        for (size_t i = 0; i < actions[g].actions.size(); ++i, ++k) {
            auto row = ActionRow::make(layout.rows[k]);
            row->setBackgroundColor(ui::Color::clear());
            mList->addSubview(row);
            const std::weak_ptr<ActionsPopover> weak = std::static_pointer_cast<ActionsPopover>(shared_from_this());
            row->onTap = [weak, g, i] {
                if (const auto self = weak.lock()) self->tap(g, i);
            };
            mRows.push_back(row);
        }
    k = 0;
    for (size_t g = 0; g < actions.size(); ++g)
        for (size_t i = 0; i < actions[g].actions.size(); ++i, ++k) {
            const Action& action = actions[g].actions[i];
            ListCellView& row = *mRows[k];
            row.label()->setText(localized(action.title));
            row.label()->setFont(options.font ? options.font : theme::fontPrimary());
            row.label()->setTextColor(tint);
            row.label()->setTextAlignment(options.textAlignment);
            row.label()->setAdjustsFontSizeToFitWidth(true);
            row.label()->setMinimumScaleFactor(0.5);
            row.imageView()->setImage(action.icon);
            row.imageView()->setHidden(!action.icon);
            row.imageView()->setTintColor(tint);
            row.setAccessibilityIdentifier("actions." + action.title);
            const double side = action.icon ? 0 : ROW_SIDE_MARGIN_WITHOUT_ICON;
            row.setStackMargins({0, side, 0, side});
        }
    for (const graphics::Rect& r : layout.separators) {
        auto line = std::make_shared<ui::View>(r);
        line->setBackgroundColor(c.separator);
        mList->addSubview(line);
    }
    const graphics::Size size = menuSize();
    mList->setContentSize({size.width, layout.rows.empty() ? 0 : layout.rows.back().maxY()});
}

void ActionsPopover::tap(size_t group, size_t index) {
    if (group >= actions.size() || index >= actions[group].actions.size()) return;
    if (const auto& press = actions[group].actions[index].onPress) press();
    if (auto* popover = dynamic_cast<Popover*>(view()->superview().get())) popover->dismiss(true);
    else dismiss(true);
}

std::shared_ptr<Popover> present(ui::ViewController& presenter, const std::shared_ptr<ActionsPopover>& menu,
                                 const std::shared_ptr<ui::View>& source, std::optional<graphics::Rect> sourceRect,
                                 std::vector<PopoverArrowDirection> arrowDirections, bool onlyPresentIfNotEmpty) {
    if (!menu) return nullptr;
    const bool empty = std::all_of(menu->actions.begin(), menu->actions.end(),
                                   [](const ActionsPopover::Group& g) { return g.actions.empty(); });
    if (onlyPresentIfNotEmpty && empty) return nullptr;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = source;
    popover->sourceRect = sourceRect;
    popover->options.consumesTapForDismiss = true;
    popover->options.permittedArrowDirections = std::move(arrowDirections);
    popover->options.dismissAnimatedOnTap = true;
    popover->options.backgroundColor = menu->options.backgroundColor;
    popover->options.parentSafeAreaOverride = menu->options.parentSafeAreaOverride;
    present(presenter, popover, true);
    return popover;
}

}  // namespace pemlark
