/*
 * Answers the collection's drag and drop questions for one layer list. A lift packs the row's id
 * and parent into the drag data, hovering picks the receiving list and the intent, and the drop
 * reads that data back and hands the host a list of moves. Places count in the tree's sibling
 * order, which runs opposite to the list: a higher index is shown further up. Working them out
 * hides rows in the shared tree for a moment.
 */
#include "engine/ui/layers/LayersDragAndDrop.hpp"

#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"

#include <algorithm>
#include <any>

namespace pemlark {

CollectionViewDropProposalIntent GroupDropProposal::intent(graphics::Point location) const {
    if (location.y < 0.15) return CollectionViewDropProposalIntent::insertAt;
    if (location.y > 0.85) return CollectionViewDropProposalIntent::insertAfter;
    return CollectionViewDropProposalIntent::insertInto;
}

std::shared_ptr<DragData> LayersDragAndDrop::collectionViewProDragDataFor(CollectionViewPro&, CollectionViewProCell& cell,
                                                                   graphics::Point) {
    if (!mList.host().rows) return nullptr;
    if (const auto* row = dynamic_cast<LayerCell*>(&cell); row && row->nameField().isEditing()) return nullptr;
    const auto h = mList.rowsNow()->tree;
    if (!h) return nullptr;
    LayersView::DragAndDropInfo info;
    info.needsReopen = h->ignoreGroupCollapsedState() || !h->hierarchy().isCollapsed(cell.id);
    info.parentLayer = h->getParentNode(cell.id);
    info.layer = cell.id;
    return std::make_shared<DragData>(std::any(info));
}

std::optional<std::unordered_set<GUID>> LayersDragAndDrop::collectionViewProAssociatedCellIdsForDraggedCellWith(
    CollectionViewPro&, const GUID& id) {
    const auto h = mList.rowsNow()->tree;
    const auto index = h ? h->getIndex(id) : std::nullopt;
    if (!index) return std::nullopt;
    // The descendants follow their row without a gap, so a row at index 2 with a childCount of 3
    // brings along the rows 3, 4 and 5. The loop's second bound stops it at the end of the nodes.
    const int64_t n = h->nodes()[size_t(*index)].childCount;
    std::unordered_set<GUID> ids;
    for (int64_t i = *index + 1; i <= *index + n && i < int64_t(h->nodes().size()); ++i) ids.insert(h->nodes()[size_t(i)].id);
    if (ids.empty()) return std::nullopt;
    return ids;
}

void LayersDragAndDrop::collectionViewProWillBeginLiftWith(CollectionViewPro& view, CollectionDragSession& session) {
    for (const auto& item : session.dragItems) {
        const auto* info = item->data ? std::any_cast<LayersView::DragAndDropInfo>(&item->data->data) : nullptr;
        if (!info || !info->needsReopen) continue;
        // The arrow of an open group is reset on the cell alone; the tree's collapsed state stays
        // as it is.
        if (const auto cell = std::dynamic_pointer_cast<LayerCell>(view.cell(item->id))) {
            cell->disclosureArrow()->set(false, false, false);
            cell->disclosureArrow()->setTransform(graphics::AffineTransform::identity);
        }
    }
}

std::shared_ptr<CollectionViewPro> LayersDragAndDrop::collectionViewProOtherDropDelegateForDragLocation(CollectionViewPro&,
                                                                                               graphics::Point location,
                                                                                               ui::View& in) {
    const auto other = mList.otherLayersViewDropTarget.lock();
    if (!other) return nullptr;
    const graphics::Point p = other->convertFromView(location, &in);
    const graphics::Rect b = other->bounds();
    // Only x decides, so a drag above or below the other list still belongs to it. Outside its
    // width the drop stays with this list.
    if (p.x >= b.origin.x && p.x <= b.origin.x + b.size.width) return other->collectionView();
    return mList.collectionView();
}

std::optional<CollectionViewDropProposalIntent> LayersDragAndDrop::collectionViewProDropIntentForHoverAt(
    CollectionViewPro& view, graphics::Point location, CollectionDragSession&) {
    const auto scroll = view.scrollView();
    const graphics::Point p = scroll ? view.convertFromView(location, scroll.get()) : location;
    const graphics::Rect b = view.bounds();
    const auto inside = [&b](graphics::Point q) {
        return q.x >= b.origin.x && q.x < b.origin.x + b.size.width && q.y >= b.origin.y && q.y < b.origin.y + b.size.height;
    };
    if (inside(p)) return std::nullopt;
    const double minY = b.origin.y, maxY = b.origin.y + b.size.height;
    // The point is pulled to the nearest height within the list, to learn whether only its height
    // was outside. With y from 0 to 400, 430 becomes 399 and gives insertAfter, while -10 becomes
    // 0 and gives insertAt. A point beside the list stays outside and gets no intent. The inner
    // max keeps the clamp's limits in order for a list less than one unit high.
    const double y = std::clamp(p.y, minY, std::max(minY, maxY - 1));
    if (!inside({p.x, y})) return std::nullopt;
    return p.y < minY ? CollectionViewDropProposalIntent::insertAt : CollectionViewDropProposalIntent::insertAfter;
}

std::shared_ptr<CollectionViewDropProposal> LayersDragAndDrop::collectionViewProDropProposalFor(CollectionViewPro&,
                                                                                        CollectionViewProCell& cell,
                                                                                        CollectionDragSession&) {
    const auto all = mList.loadedRows();
    if (const LayerRow* row = all->row(cell.id); row && row->canHaveChildren) return std::make_shared<GroupDropProposal>();
    return std::make_shared<CollectionViewInsertAtProposal>(CollectionViewInsertAtProposal::Axis::vertical);
}

std::vector<LayersViewMoveItem> LayersDragAndDrop::moveItemsForDrop(const std::vector<std::shared_ptr<CollectionDragItem>>& items,
                                                             const std::optional<GUID>& destination,
                                                             CollectionViewDropIntent intent) {
    const auto all = mList.rowsNow();
    const auto& h = all->tree;
    if (!h) return {};
    std::vector<GUID> dragged;
    for (const auto& item : items) dragged.push_back(item->id);
    // Hidden rows do not count as siblings, so an index means the place once the dragged rows have
    // left. The tree is shared, so each path from here on has to reach unhideAll.
    h->hide(dragged);

    std::optional<GUID> parent;
    int64_t base = 0;
    const auto childCount = [&h](const GUID& id) { return int64_t(h->hierarchy().getChildren(id).size()); };
    if (intent == CollectionViewDropIntent::insertInto && destination) {
        parent = destination;
        base = childCount(*destination);
    } else if (destination) {
        const bool expanded = h->ignoreGroupCollapsedState() || !h->hierarchy().isCollapsed(*destination);
        const LayerRow* row = all->row(*destination);
        if (row && row->canHaveChildren && intent == CollectionViewDropIntent::insertAfter && expanded) {
            // Below an open group sit its children: the rows become its last children in tree
            // order, the first below it in the list.
            parent = destination;
            base = childCount(*destination);
        } else if (const auto description = h->getIndexDescription(*destination)) {
            parent = description->parent;
            // Above a row in the list is behind it in the tree. Next to a sibling at index 2,
            // insertAt gives 3, and insertAfter gives 2, which pushes that sibling up.
            base = description->siblingIndex + (intent == CollectionViewDropIntent::insertAt ? 1 : 0);
        } else {
            base = intent == CollectionViewDropIntent::insertAt ? 1 : 0;
        }
    }

    std::vector<std::shared_ptr<CollectionDragItem>> ordered = items;
    // The lowest row goes first, since indices grow upwards on screen. With a base of 2 and rows
    // dragged from items 1 and 4, item 4 gets 2 and item 1 gets 3, so they keep their order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a->sourceIndexPath.section > b->sourceIndexPath.section ||
               (a->sourceIndexPath.section == b->sourceIndexPath.section && a->sourceIndexPath.item > b->sourceIndexPath.item);
    });
    std::vector<LayersViewMoveItem> moves;
    for (const auto& item : ordered) {
        const auto* info = item->data ? std::any_cast<LayersView::DragAndDropInfo>(&item->data->data) : nullptr;
        if (!info) continue;
        // Counting the moves made, not the items seen, leaves no gap for an item without this
        // list's drag data.
        moves.push_back({info->layer, info->parentLayer, parent, base + int64_t(moves.size())});
    }
    h->unhideAll();
    return moves;
}

void LayersDragAndDrop::collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& coordinator) {
    const auto a = mList.actions();
    if (!a) return;
    const std::vector<LayersViewMoveItem> moves =
        moveItemsForDrop(coordinator.dragSession.dragItems, coordinator.destinationCellId, coordinator.dropIntent);
    // The host gets the moves before the drop is finished on screen. If the coordinator has
    // already started the drop, nothing more is asked of it.
    a->move(moves);
    if (coordinator.didInitiateDrop) return;
    if (coordinator.dropIntent == CollectionViewDropIntent::insertInto) coordinator.dropIntoHoveringCell();
    else coordinator.dropToPlaceholder();
}

}  // namespace pemlark
