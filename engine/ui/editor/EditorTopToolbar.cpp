/*
 * Builds the strip along the top of the editor: a main toolbar and, at its right, an expanding bar
 * with the option buttons whose conditions currently hold. The items are stored and refresh turns
 * them into what is shown: it filters them, adds up the bar's width and decides where the main
 * toolbar ends. Opening or closing the bar asks the editor for a refresh and shifts the bottom
 * constraints handed out earlier. Instances come from make, which finishes the setup that the
 * constructor cannot do.
 */
#include "engine/ui/editor/EditorTopToolbar.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>

namespace pemlark {

std::shared_ptr<EditorTopToolbar> EditorTopToolbar::make(graphics::Rect frame) {
    auto toolbar = std::make_shared<EditorTopToolbar>(frame);
    // Separate from the constructor because setUp calls shared_from_this, which throws until a
    // shared_ptr owns the object.
    toolbar->setUp();
    return toolbar;
}

EditorTopToolbar::EditorTopToolbar(graphics::Rect frame) : ui::View(frame) {}

EditorTopToolbar::~EditorTopToolbar() = default;

void EditorTopToolbar::setUp() {
    mMainToolbar = Toolbar::make(Toolbar::Direction::horizontal);
    mMainToolbar->layoutMargins = {};
    const std::shared_ptr<ui::View>& main = mMainToolbar->view();
    main->setBackgroundColor(theme::colors().background_2);
    addSubview(main);
    main->setFrame({{0, 0}, {frame().size.width, HEIGHT}});
    main->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Named for the state of the expanding bar: mHidden ends the main toolbar at this view's right
    // edge, mVisible at the bar's left edge. The bar starts hidden, so this one is activated at
    // first and refresh switches between them.
    mHidden = main->rightAnchor().constraint(rightAnchor());
    ui::LayoutConstraint::activate({main->topAnchor().constraint(topAnchor()),
                                    main->leftAnchor().constraint(leftAnchor()),
                                    main->heightAnchor().constraintEqualToConstant(HEIGHT), mHidden});

    mExpandingToolbar = ExpandingToolbar::make({{0, 0}, {EXPANDING_TOOLBAR_WIDTH, HEIGHT}});
    mExpandingToolbar->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mExpandingToolbar);
    mWidth = mExpandingToolbar->widthAnchor().constraintEqualToConstant(EXPANDING_TOOLBAR_WIDTH);
    ui::LayoutConstraint::activate({mExpandingToolbar->topAnchor().constraint(topAnchor()),
                                    mExpandingToolbar->rightAnchor().constraint(rightAnchor()),
                                    mExpandingToolbar->heightAnchor().constraintEqualToConstant(HEIGHT), mWidth});
    mExpandingToolbar->setHidden(true);
    const std::weak_ptr<EditorTopToolbar> weak = std::static_pointer_cast<EditorTopToolbar>(shared_from_this());
    // Captures weakly because this view owns the bar; a strong capture in the bar's callback would
    // form a cycle and neither would be freed.
    mExpandingToolbar->onExpansionChanged = [weak] {
        if (const auto self = weak.lock()) self->expansionChanged();
    };
    mVisible = main->rightAnchor().constraint(mExpandingToolbar->leftAnchor());
    mExpandingToolbarConstraints = {mWidth};
}

void EditorTopToolbar::expansionChanged() {
    if (const auto controller = editorViewController.lock())
        if (const auto editor = controller->editor()) {
            editor->setNeedsRefresh(RefreshFlags::changeUILayout);
            editor->setNeedsRefresh(RefreshFlags::changeToolbarExpansion);
        }
    const bool expanded = mExpandingToolbar->isExpanded();
    // Computed from the stored constant and not from the current one, so repeated calls do not add
    // up: a constraint made with 8 goes to 8 + EXPANSION_OFFSET and back to 8.
    for (const ExpandingBottomConstraint& entry : mBottomConstraints)
        entry.constraint->setConstant(entry.constant + (expanded ? EXPANSION_OFFSET : 0));
}

void EditorTopToolbar::configure(std::vector<std::shared_ptr<ToolbarItemGroup>> mainItems,
                                 std::vector<ExpandingTopToolbarItem> expandingToolbarItems) {
    mMainToolbar->setGroups(std::move(mainItems));
    mItems = std::move(expandingToolbarItems);
    refresh();
}

bool EditorTopToolbar::isCompact() const {
    // Without a threshold the toolbar is not compact at any width.
    return compactModeWidthThreshold && frame().size.width < *compactModeWidthThreshold;
}

void EditorTopToolbar::refresh() {
    mMainToolbar->refresh();
    // Turns off implicit animations while widths and constraints change. The commit at the end has
    // to be reached, so an early return must not be added in between.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    ExpandingToolbar& bar = *mExpandingToolbar;
    const bool compact = isCompact();
    bar.compactMode = compact;
    double width = BASE_WIDTH;
    if (bar.expandable) width = compact ? COMPACT_EXPANDABLE_BASE_WIDTH : bar.preferredDisclosureWidth + 50 + 19;

    std::vector<const ExpandingTopToolbarItem*> visible;
    for (const ExpandingTopToolbarItem& item : mItems)
        if (!item.condition || item.condition()) visible.push_back(&item);

    // The bar keeps its items when they are the ones shown already (a refresh for the frame or
    // the selection): taking them out and back would lay the whole window out again.
    std::vector<std::shared_ptr<ExpandingToolbarItem>> buttons;
    for (const ExpandingTopToolbarItem* item : visible)
        buttons.insert(buttons.end(), item->buttons.begin(), item->buttons.end());
    // Compares the button pointers in order, so the same buttons in another order count as a
    // change. Spacings and width are still worked out below when nothing changed, since compact
    // mode or a preferred width may have.
    const bool sameItems = buttons == bar.items();
    if (!sameItems) bar.removeAllItems();
    const double defaultSpacing = compact ? COMPACT_SPACING : bar.preferredDefaultSpacing;
    for (size_t i = 0; i < visible.size(); ++i) {
        const ExpandingTopToolbarItem& item = *visible[i];
        const bool last = i + 1 == visible.size();
        if (!sameItems) bar.addItems(item.buttons);
        for (const auto& button : item.buttons) {
            const double preferred = button->dynamicPreferredWidth ? button->dynamicPreferredWidth() : button->preferredWidth;
            width += preferred * (compact ? button->compactWidthFactor : 1);
        }
        int64_t counted = 0;
        if (item.spacings)
            for (const auto& [index, spacing] : *item.spacings) {
                if (index < 0 || size_t(index) >= item.buttons.size()) continue;
                // Nothing follows the last button of the last item, so its spacing is not counted
                // in the width.
                if (last && size_t(index) + 1 == item.buttons.size()) continue;
                const double used = compact ? COMPACT_SPACING : spacing;
                bar.setSpacing(used, *item.buttons[size_t(index)]);
                width += used;
                ++counted;
            }
        // Gaps without a spacing of their own get the default. A last item of three buttons has 2
        // gaps; with one custom spacing the width grows by that spacing and one default. Before
        // another item the same three buttons have 3 gaps, the third leading to the next item. The
        // max covers a last item without buttons, where the count is -1.
        const int64_t gaps = int64_t(item.buttons.size()) - (last ? 1 : 0);
        width += double(std::max<int64_t>(0, gaps - counted)) * defaultSpacing;
    }
    mWidth->setConstant(width);
    const bool hidden = visible.empty();
    bar.setHidden(hidden);
    if (hidden)
        ui::LayoutConstraint::deactivate(mExpandingToolbarConstraints);
    else
        ui::LayoutConstraint::activate(mExpandingToolbarConstraints);
    mVisible->setActive(!hidden);
    mHidden->setActive(hidden);
    if (!hidden) {
        bar.refresh();
        bar.setNeedsLayout();
        bar.layoutIfNeeded();
    }
    ui::Transaction::commit();
}

std::shared_ptr<ui::LayoutConstraint> EditorTopToolbar::expandingBottomConstraint(ui::LayoutYAxisAnchor anchor,
                                                                                 double constant) {
    // Returned inactive, for the caller to activate. The list shares ownership, so the constraint
    // lives at least as long as this toolbar.
    std::shared_ptr<ui::LayoutConstraint> constraint = anchor.constraint(bottomAnchor(), constant);
    mBottomConstraints.push_back({constraint, constant});
    return constraint;
}

bool EditorTopToolbar::pointInside(graphics::Point p, const ui::Event* event) const {
    const std::shared_ptr<ui::View>& main = mMainToolbar->view();
    // This view's own bounds are not consulted: a point counts if the main toolbar or the visible
    // bar's container claims it. A container reaching below the strip can thus still be pressed,
    // and points that neither claims pass to what lies beneath.
    if (main->pointInside(convertToView(p, main.get()), event)) return true;
    const std::shared_ptr<ExpandingView>& container = mExpandingToolbar->container();
    if (!mExpandingToolbar->superview() || mExpandingToolbar->isHidden() || !container) return false;
    return container->pointInside(convertToView(p, container.get()), event);
}

}  // namespace pemlark
