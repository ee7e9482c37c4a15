/*
 * Turns a drag in either pane into a typed handle, and a finished drop into one move call on the
 * brush manager. The start of a drag wraps a collection or brush handle in a std::any; the
 * proposal and the drop later ask which of the two types it holds, and that type together with the
 * pane picks the move. The screen is locked on use, so once it is gone no drag starts and nothing
 * is moved.
 */
#include "engine/ui/brushes/BrushLibraryDragAndDrop.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushLibraryItems.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"

#include <any>

namespace pemlark {
namespace {

const CollectionDragItem* onlyDragItem(const CollectionDragSession& session) {
    return session.dragItems.size() == 1 ? session.dragItems.front().get() : nullptr;
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so callers can
// try one handle type after the other. The result points into the item's own data and must not
// outlive it.
template <class H>
const H* payloadOf(const CollectionDragItem* item) {
    if (!item || !item->data) return nullptr;
    return std::any_cast<H>(&item->data->data);
}

}  // namespace

// Panes are told apart by address. With the screen gone the answer is false, the same as for the
// brushes pane, so callers that need the screen lock it themselves.
bool BrushLibraryDragAndDrop::isCollectionsPane(const CollectionViewPro& collectionView) const {
    const auto screen = mScreen.lock();
    return screen && screen->collectionSelectionView().get() == &collectionView;
}

std::shared_ptr<DragData> BrushLibraryDragAndDrop::collectionViewProDragDataFor(CollectionViewPro& collectionView,
                                                                               CollectionViewProCell& cell,
                                                                               graphics::Point) {
    const auto screen = mScreen.lock();
    const auto screens = screen ? screen->engine.lock() : nullptr;
    if (!screens) return nullptr;
    ResourceManager& resources = *screens->resourceManager();
    const int64_t index = cell.indexPath.item;
    if (isCollectionsPane(collectionView)) {
        const std::vector<BrushCollectionHandle> list = screen->collections();
        // The cell's index is checked against the list as it is now: with 3 collections, 0 to 2
        // pass, while -1 or 3 starts no drag.
        if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
        const BrushCollectionHandle& handle = list[static_cast<size_t>(index)];
        if (!brushes::collectionItem(resources, handle.id()).name) return nullptr;
        // The std::any holds exactly a BrushCollectionHandle here and a BrushSettingsHandle below.
        // payloadOf matches the exact type, so changing what is stored means changing what
        // applyDrop asks for.
        return std::make_shared<DragData>(std::any(handle));
    }
    const std::vector<BrushSettingsHandle> list = screen->selectedCollectionBrushes();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    const BrushSettingsHandle& handle = list[static_cast<size_t>(index)];
    if (!brushes::brushItem(resources, handle.id()).name) return nullptr;
    return std::make_shared<DragData>(std::any(handle));
}

std::shared_ptr<CollectionViewPro> BrushLibraryDragAndDrop::collectionViewProOtherDropDelegateForDragLocation(
    CollectionViewPro& collectionView, graphics::Point location, ui::View& view) {
    const auto screen = mScreen.lock();
    if (!screen || isCollectionsPane(collectionView)) return nullptr;
    const auto collections = screen->collectionSelectionView();
    if (!collections) return nullptr;
    // The location is in the given view's coordinates and has to be converted before it can be
    // compared with the collections pane's bounds.
    const graphics::Point p = collections->convertFromView(location, &view);
    const graphics::Rect b = collections->bounds();
    // The right and bottom edges are excluded: with an origin of 0 and a width of 200, 199.5 is
    // inside and 200 is not. A point on the border between the panes thus goes to the brushes
    // pane.
    if (p.x >= b.origin.x && p.x < b.origin.x + b.size.width && p.y >= b.origin.y && p.y < b.origin.y + b.size.height)
        return collections;
    return screen->brushSelectionView();
}

std::shared_ptr<CollectionViewDropProposal> BrushLibraryDragAndDrop::collectionViewProDropProposalFor(
    CollectionViewPro& collectionView, CollectionViewProCell&, CollectionDragSession& session) {
    const CollectionDragItem* first = session.dragItems.empty() ? nullptr : session.dragItems.front().get();
    // A brush over the collections pane goes into a row; other cases, an empty session included,
    // get a gap between rows. Just the first item is looked at, since applyDrop turns down
    // sessions of several items.
    if (isCollectionsPane(collectionView) && payloadOf<BrushSettingsHandle>(first))
        return std::make_shared<CollectionViewInsertIntoProposal>();
    return std::make_shared<CollectionViewInsertAtProposal>(CollectionViewInsertAtProposal::Axis::vertical);
}

bool BrushLibraryDragAndDrop::applyDrop(CollectionViewPro& collectionView, const CollectionDragSession& session,
                                        const std::optional<GUID>& destination, CollectionViewDropIntent intent) {
    const auto screen = mScreen.lock();
    const auto screens = screen ? screen->engine.lock() : nullptr;
    const CollectionDragItem* item = onlyDragItem(session);
    if (!screens || !item) return false;
    BrushManager& manager = *screens->brushManager();
    ResourceManager& resources = *screens->resourceManager();
    const int64_t offset = intent == CollectionViewDropIntent::insertAt ? 0 : 1;
    if (isCollectionsPane(collectionView)) {
        if (const auto* collection = payloadOf<BrushCollectionHandle>(item))
            return manager.moveCollection(*collection, destination, offset);
        // In this pane the destination is a collection's id, so it becomes the target collection
        // and no brush is named as the place within it. Without a destination there is no target,
        // and the result is false.
        if (const auto* brush = payloadOf<BrushSettingsHandle>(item); brush && destination)
            return manager.moveBrush(*brush, BrushCollectionHandle(*destination), std::nullopt, 0, resources);
        return false;
    }
    // A collection dropped here has no brush payload and changes nothing. Otherwise the
    // destination is a brush's id, and the target is the collection the tool state has selected.
    const auto* brush = payloadOf<BrushSettingsHandle>(item);
    const std::optional<BrushToolState> state = screen->toolState();
    if (!brush || !state) return false;
    return manager.moveBrush(*brush, state->selectedBrushCollection, destination, offset, resources);
}

void BrushLibraryDragAndDrop::collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                                              CollectionViewProDropCoordinator& coordinator) {
    (void)applyDrop(collectionView, coordinator.dragSession, coordinator.destinationCellId, coordinator.dropIntent);
    // The library has been changed by now, or the move refused; the coordinator finishes the drop
    // either way, unless one was already initiated.
    if (coordinator.didInitiateDrop) return;
    if (coordinator.dropIntent == CollectionViewDropIntent::insertInto)
        coordinator.dropIntoHoveringCell();
    else
        coordinator.dropToPlaceholder();
}

}  // namespace pemlark
