/*
 * Entries gather in one list and become rows only when refresh copies the unhidden ones into a
 * second list and reloads the collection view. The layout, the item count, the row identities and
 * the cells all read that second list, so they agree with one another between refreshes. Adding,
 * removing or hiding a view therefore changes no row until the next refresh. The layout finds the
 * stack through a weak pointer and yields nothing once the stack is gone.
 */
#include "engine/toolkit/views/FlowStackView.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <string>

namespace pemlark {
namespace {

std::string stackSizeText(graphics::Size s) {
    return "(" + std::to_string(s.width) + ", " + std::to_string(s.height) + ")";
}

}  // namespace

// Uses the same width rule as performLayout, the row's own or else the list's; change both
// together, or the reported size and the laid-out frame will differ.
graphics::Size FlowStackLayout::sizeForItem(PMIndexPath indexPath) {
    const auto stack = stackView.lock();
    const auto view = collectionView();
    if (!stack || !view) return {};
    const auto& rows = stack->visibleArrangedViews();
    if (indexPath.item < 0 || indexPath.item >= int64_t(rows.size())) return {};
    const auto& row = rows[size_t(indexPath.item)];
    return {row.width.value_or(view->bounds().size.width), row.height};
}

void FlowStackLayout::performLayout(Layout& layout) {
    const auto stack = stackView.lock();
    const auto view = collectionView();
    if (!stack || !view) return;
    const double width = view->bounds().size.width;
    const auto& rows = stack->visibleArrangedViews();
    // One section holds every row, which is why the index paths below have section 0.
    layout.itemsPerSection = std::vector<int64_t>{int64_t(rows.size())};
    double y = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const graphics::Size size{row.width.value_or(width), row.height};
        // A row's own gap wins even for the first row, while the shared spacing starts at the
        // second. With spacing 8 and heights 40 and 30, the rows start at 0 and 48 and the content
        // is 78 high; a gap of 5 on the first row makes that 5, 53 and 83.
        const double gap = row.spacingBefore ? *row.spacingBefore : i > 0 ? stack->spacing : 0;
        const PMIndexPath ip{int64_t(i), 0};
        // Only a warning: the row keeps its full width and runs past the content width, which
        // stays that of the list.
        if (width < size.width)
            Logger::shared().warning("The cell at index path " + ip.description() + " is larger (" +
                                     stackSizeText(size) + ") than the layout width " + std::to_string(width));
        y += gap;
        layout.itemAttributes.push_back({ip, {{0, y}, size}, 1});
        y += size.height;
    }
    layout.sectionFrames = {{{0, 0}, {width, y}}};
    layout.contentSize = {width, y};
}

std::shared_ptr<FlowStackView> FlowStackView::make(graphics::Rect frame) {
    auto stack = std::make_shared<FlowStackView>(Passkey{}, frame);
    auto layout = std::make_unique<FlowStackLayout>();
    // Set before the move below, which hands the layout over to the collection view.
    layout->stackView = stack;
    stack->mCollectionView =
        CollectionViewPro::make(stack->bounds(), std::move(layout), std::make_unique<CollectionFadeAnimation>());
    stack->mCollectionView->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->addSubview(stack->mCollectionView);
    stack->mCollectionView->dataSource = stack;
    stack->mCollectionView->registerCell<CollectionViewProCell>(CELL);
    ui::fill(stack, stack->mCollectionView);
    return stack;
}

FlowStackView::FlowStackView(Passkey, graphics::Rect frame) : ui::View(frame) {}

// Without a scroll view this answers false, and the setter does nothing.
bool FlowStackView::alwaysBounce() const {
    const auto scroll = mCollectionView->scrollView();
    return scroll && scroll->alwaysBounceVertical();
}

void FlowStackView::setAlwaysBounce(bool bounce) {
    if (const auto scroll = mCollectionView->scrollView()) scroll->setAlwaysBounceVertical(bounce);
}

// The view must not be null, because refresh dereferences it. Adding a view twice makes two rows
// with separate identities, but only the cell filled last can show it.
void FlowStackView::addArrangedSubview(const std::shared_ptr<ui::View>& view, double height,
                                       std::optional<double> width, std::optional<double> spacingBefore,
                                       bool refresh) {
    mArrangedViews.push_back({view, GUID(), width, height, spacingBefore});
    if (refresh) this->refresh(false);
}

// Matches by address. The row list still holds its copy of the entry, which keeps the view alive
// until the next refresh.
void FlowStackView::removeArrangedSubview(const ui::View& view) {
    const auto it = std::find_if(mArrangedViews.begin(), mArrangedViews.end(),
                                 [&](const ArrangedSubview& a) { return a.view.get() == &view; });
    if (it != mArrangedViews.end()) mArrangedViews.erase(it);
}

void FlowStackView::refresh(bool animated) {
    // Filled before the reload, which asks for the new rows. The copies keep their ids, so a row
    // that stays visible is recognised as the same one.
    mVisibleArrangedViews.clear();
    for (const ArrangedSubview& a : mArrangedViews)
        if (!a.view->isHidden()) mVisibleArrangedViews.push_back(a);
    mCollectionView->reloadData(animated);
}

int64_t FlowStackView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    return int64_t(mVisibleArrangedViews.size());
}

GUID FlowStackView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    if (indexPath.item < 0 || indexPath.item >= int64_t(mVisibleArrangedViews.size())) return GUID();
    return mVisibleArrangedViews[size_t(indexPath.item)].id;
}

std::shared_ptr<CollectionViewProCell> FlowStackView::collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                    PMIndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCell(CELL, indexPath);
    if (indexPath.item < 0 || indexPath.item >= int64_t(mVisibleArrangedViews.size())) return cell;
    // A reused cell may still hold an earlier row's view. The local pointer keeps the view alive
    // while its removal changes the list being read.
    while (!cell->subviews().empty()) {
        const std::shared_ptr<ui::View> last = cell->subviews().back();
        last->removeFromSuperview();
    }
    const std::shared_ptr<ui::View>& view = mVisibleArrangedViews[size_t(indexPath.item)].view;
    // The view may still sit in another cell that showed it earlier, so it leaves that one first.
    view->removeFromSuperview();
    cell->addSubview(view);
    ui::fill(cell, view);
    return cell;
}

}  // namespace pemlark
