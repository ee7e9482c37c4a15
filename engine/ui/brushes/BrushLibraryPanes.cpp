/*
 * Answers both panes' requests for counts, ids and cells from the screen's current lists and keeps
 * no list of its own. The pane's address decides between collections and brushes. Cells are filled
 * from items read through the resource manager, and a tap hands the cell's id back to the screen,
 * which acts on it. The scroll and reload callbacks open and close the screen's thumbnail
 * definition in pairs.
 */
#include "engine/ui/brushes/BrushLibraryPanes.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushCell.hpp"
#include "engine/ui/brushes/BrushCollectionCell.hpp"
#include "engine/ui/brushes/BrushLibraryItems.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "platform/ui/controls/ImageView.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// The item at the index path, none outside the list.
template <class T>
std::optional<T> itemAt(const std::vector<T>& list, PMIndexPath indexPath) {
    // For a list of 4, indices 0 to 3 give an item. The item is returned by value because callers
    // pass temporary lists that end with the calling statement.
    if (indexPath.item < 0 || static_cast<size_t>(indexPath.item) >= list.size()) return std::nullopt;
    return list[static_cast<size_t>(indexPath.item)];
}

}  // namespace

bool BrushLibraryPanes::isCollectionsPane(const CollectionViewPro& collectionView) const {
    const auto screen = mScreen.lock();
    return screen && screen->collectionSelectionView().get() == &collectionView;
}

// The section is ignored: whichever is asked for, the count is that of the pane's whole list. A
// missing screen counts as empty.
int64_t BrushLibraryPanes::collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t) {
    const auto screen = mScreen.lock();
    if (!screen) return 0;
    return static_cast<int64_t>(isCollectionsPane(collectionView) ? screen->collections().size()
                                                                  : screen->selectedCollectionBrushes().size());
}

// The ids returned here are those of the handles, the same ids that reload selects by and that
// taps look up. They must come from the same lists as the count and the cells, or an index would
// stand for different items.
GUID BrushLibraryPanes::collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) {
    const auto screen = mScreen.lock();
    if (screen && isCollectionsPane(collectionView)) {
        if (const auto handle = itemAt(screen->collections(), indexPath)) return handle->id();
    } else if (screen) {
        if (const auto handle = itemAt(screen->selectedCollectionBrushes(), indexPath)) return handle->id();
    }
    // Matches no item.
    return GUID();
}

std::shared_ptr<CollectionViewProCell> BrushLibraryPanes::collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                      PMIndexPath indexPath) {
    const auto screen = mScreen.lock();
    const auto screens = screen ? screen->engine.lock() : nullptr;
    if (isCollectionsPane(collectionView)) {
        auto cell = collectionView.dequeueReusableCell(std::string(BrushLibraryViewController::COLLECTION_CELL), indexPath);
        const auto row = std::static_pointer_cast<BrushCollectionCell>(cell);
        // Without screen, engine or a valid index there is nothing to fill in, yet the dequeued
        // cell is still returned, so the pane gets a cell for its index path.
        const auto handle = screen && screens ? itemAt(screen->collections(), indexPath) : std::nullopt;
        if (!handle) return cell;
        const brushes::CollectionItem item = brushes::collectionItem(*screens->resourceManager(), handle->id());
        // Text and image are both set for an unavailable collection too, as a reused cell may
        // still show the row it had before.
        row->label()->setText(item.name.value_or(std::string()));
        row->icon()->setImage(item.name ? Icon{item.icon}.image() : nullptr);
        row->setAccessibilityIdentifier("brush_library/collection/" + handle->id().text());
        return cell;
    }
    auto cell = collectionView.dequeueReusableCell(std::string(BrushLibraryViewController::BRUSH_CELL), indexPath);
    const auto tile = std::static_pointer_cast<BrushCell>(cell);
    const auto handle = screen && screens ? itemAt(screen->selectedCollectionBrushes(), indexPath) : std::nullopt;
    if (!handle) return cell;
    const brushes::BrushItem item = brushes::brushItem(*screens->resourceManager(), handle->id());
    // Set ahead of the availability check, so that unavailable tiles have their screen, engine and
    // identifier as well.
    tile->selectionViewController = screen;
    tile->engine = screens;
    tile->setAccessibilityIdentifier("brush_library/brush/" + handle->id().text());
    if (!item.name) {
        // A reused tile may still carry another brush, so its handles, text, image and mode are
        // each cleared or reset before it is returned.
        tile->brushHandle.reset();
        tile->thumbHandle.reset();
        tile->label()->setText("");
        tile->imageView()->setImage(nullptr);
        tile->setBrushMode(BrushMode::pixel);
        return cell;
    }
    tile->brushHandle = *handle;
    // The thumbnail is passed on as a handle derived from the brush's; no image is set here for an
    // available brush.
    tile->thumbHandle = BrushThumbnail::handle(*handle);
    tile->label()->setText(*item.name);
    tile->setBrushMode(item.mode);
    return cell;
}

void BrushLibraryPanes::collectionViewProRefreshCell(CollectionViewPro& collectionView, CollectionViewProCell& cell) {
    if (isCollectionsPane(collectionView)) return;
    // Just the brushes pane's primary selection is read again, which spares a resource capture for
    // the other tiles.
    if (collectionView.primarySelection() != cell.id) return;
    const auto screen = mScreen.lock();
    const auto screens = screen ? screen->engine.lock() : nullptr;
    const auto handle = screen && screens ? itemAt(screen->selectedCollectionBrushes(), cell.indexPath) : std::nullopt;
    auto* tile = dynamic_cast<BrushCell*>(&cell);
    if (!handle || !tile) return;
    const brushes::BrushItem item = brushes::brushItem(*screens->resourceManager(), handle->id());
    // An unavailable brush leaves the tile's last mode in place; the name and thumbnail are not
    // touched by a refresh.
    if (item.name) tile->setBrushMode(item.mode);
}

void BrushLibraryPanes::collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) {
    const auto screen = mScreen.lock();
    if (!screen) return;
    // Shared ownership keeps the cell alive through the handler, which may open a menu on it and
    // then reloads both panes.
    const std::shared_ptr<ui::View> view = cell.shared_from_this();
    if (isCollectionsPane(collectionView))
        screen->didTapCollection(cell.id, view);
    else
        screen->didTapBrush(cell.id, view);
}

// Scrolling either pane opens the same brush-thumbnail definition, which the matching did-scroll
// callback closes. An opening without its closing would leave the pass unfinished.
void BrushLibraryPanes::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) {
    if (const auto screen = mScreen.lock()) screen->beginThumbnailDefinition();
}

void BrushLibraryPanes::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) {
    if (const auto screen = mScreen.lock()) screen->endThumbnailDefinition();
}

// Reloads are bracketed like scrolls, so cells filled in between fall within one definition pass.
void BrushLibraryPanes::collectionViewProWillReloadData(CollectionViewPro&) {
    if (const auto screen = mScreen.lock()) screen->beginThumbnailDefinition();
}

void BrushLibraryPanes::collectionViewProDidReloadData(CollectionViewPro&) {
    if (const auto screen = mScreen.lock()) screen->endThumbnailDefinition();
}

}  // namespace pemlark
