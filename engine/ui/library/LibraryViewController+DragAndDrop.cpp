// LibraryViewController: entries dragged into folders and out of them. Hovering 1.8 s over a
// folder opens it, over the title button leaves the open folder; the target blinks in the last
// 0.8 s. A drop on a folder moves the entries in, a drop of items on an item makes a folder of
// them, any other drop moves them into the folder shown.
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"

#include <any>
#include <chrono>
#include <cmath>

namespace pemlark {
namespace {

// The selection a drag that began in selection mode put aside, for a cancel to restore.
struct PreviousCellSelectionState {
    // Empty when no cell was primary; a cancel then deselects whatever is primary by that time.
    std::optional<GUID> primarySelection;
    std::unordered_set<GUID> secondarySelection;
};

// Seconds on the dispatch clock. Only differences between two readings are used, so its zero point
// does not matter.
double secondsNow() { return std::chrono::duration<double>(dispatch::now()).count(); }

}  // namespace

// Gives the blink's opacity for the time left, or nothing before the blink window opens. With a
// window of 0.8 s, 1.0 s left gives t = -0.2 and no value; at 0.8 s left t is 0, phase 0 is even
// and the view dims to 0.5, and the next phase is odd and gives 1.0.
std::optional<double> LibraryViewController::flickerAlpha(double timeLeft) {
    const double t = FLICKER_WINDOW - timeLeft;
    if (t < 0) return std::nullopt;
    return int64_t(std::floor(t / FLICKER_PHASE)) % 2 == 1 ? 1.0 : 0.5;
}

bool LibraryViewController::canDragAndDrop() {
    return (mLibraryMode == LibraryMode::project || mLibraryMode == LibraryMode::clip) && allowsEditing();
}

// Safe to repeat: each call sets or clears the delegates and the long press together, so a grid
// that loses editing rights also stops starting drags.
void LibraryViewController::updateDragAndDrop() {
    const auto grid = collectionView();
    if (!grid) return;
    if (canDragAndDrop()) {
        grid->dragDelegate = std::static_pointer_cast<CollectionViewProDragDelegate>(self());
        grid->dropDelegate = std::static_pointer_cast<CollectionViewProDropDelegate>(self());
        grid->dragAndDropOptions().longPressDuration = LONG_PRESS_DURATION;
    } else {
        grid->dragDelegate.reset();
        grid->dropDelegate.reset();
        grid->dragAndDropOptions().longPressDuration = std::nullopt;
    }
}

// --- Drag start and cancel ----------------------------------------------------------------------

std::shared_ptr<DragData> LibraryViewController::collectionViewProDragDataFor(CollectionViewPro&,
                                                                              CollectionViewProCell& cell,
                                                                              graphics::Point) {
    // The cell's index path may lag behind a rebuilt library, so the entry found there must also
    // carry the cell's id. Without a match no drag data is returned.
    const AssetEntry* entry = entryAt(cell.indexPath.item);
    if (!entry || entry->id() != cell.id) return nullptr;
    return std::make_shared<DragData>(std::any(LibraryDragData{*entry}));
}

void LibraryViewController::collectionViewProWillBeginDragWith(CollectionViewPro& grid, CollectionDragSession& session) {
    if (mInSelectionMode) {
        // Saved before leaveSelectionMode, which clears both selections. The type stored here is
        // the one the cancel handler casts to.
        session.localData = PreviousCellSelectionState{grid.primarySelection(), grid.secondarySelection()};
        leaveSelectionMode();
        reload();
    }
    // Keeps a sheet from being swiped away during the drag. Both the cancel and the drop set it
    // back to false.
    isModalInPresentation = true;
}

void LibraryViewController::collectionViewProDidCancelDragWith(CollectionViewPro& grid, CollectionDragSession* session) {
    isModalInPresentation = false;
    cancelDragAndDropInOutFolderTimer();
    if (!session) return;
    // The pointer form of any_cast gives null for a drag begun outside selection mode, and the
    // selection is then left as it is.
    const auto* saved = std::any_cast<PreviousCellSelectionState>(&session->localData);
    if (!saved) return;
    const PreviousCellSelectionState state = *saved;
    if (state.primarySelection) {
        grid.selectCell(*state.primarySelection, false);
    } else {
        if (const auto primary = grid.primarySelection()) grid.deselectCell(*primary);
        grid.resetSecondarySelection();
    }
    grid.setSecondarySelection(state.secondarySelection);
    // Set directly, since toggleSelectionMode would clear the selection just restored.
    mInSelectionMode = true;
    reload();
}

// --- Hover machinery ----------------------------------------------------------------------------

std::optional<double> LibraryViewController::hoverTimeLeft() const {
    // No value means no hover is armed. The result can go below zero when the main queue runs the
    // timer block late.
    if (!mHoverFireTime) return std::nullopt;
    return *mHoverFireTime - secondsNow();
}

void LibraryViewController::cancelDragAndDropInOutFolderTimer() {
    // The block already queued stays in the queue; the new generation number makes it return
    // without acting when it runs.
    ++mHoverGeneration;
    mHoverFireTime.reset();
    if (mFlickerTimer) {
        mFlickerTimer->invalidate();
        mFlickerTimer.reset();
    }
    // The blink may have stopped at 0.5, so full opacity is restored before the view is forgotten.
    if (const auto view = mFlickerView.lock()) view->setAlpha(1);
    mFlickerView.reset();
}

void LibraryViewController::scheduleHoverTimer(std::function<void(LibraryViewController&)> fire) {
    // Taking a new number also disowns an earlier block. If a hover armed as 4 is replaced by 5,
    // the block holding 4 finds 5 and does nothing.
    const uint64_t generation = ++mHoverGeneration;
    mHoverFireTime = secondsNow() + HOVER_DURATION;
    const std::weak_ptr<LibraryViewController> weak = self();
    dispatch::Queue::main().asyncAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(HOVER_DURATION)),
        [weak, generation, fire = std::move(fire)] {
            const auto s = weak.lock();
            if (!s || s->mHoverGeneration != generation || !s->mHoverFireTime) return;
            // The fire time is still set while the action runs, so hover handling called from its
            // reload sees a timer armed and starts no second one. The cancel afterwards ends the
            // blink.
            fire(*s);
            s->cancelDragAndDropInOutFolderTimer();
        });
}

// Expects scheduleHoverTimer to have run first: the blink reads its phase from the hover's fire
// time and leaves the view alone when there is none.
void LibraryViewController::startDragAndDropFlicker(const std::shared_ptr<ui::View>& view) {
    if (const auto previous = mFlickerView.lock()) previous->setAlpha(1);
    mFlickerView = view;
    if (mFlickerTimer) mFlickerTimer->invalidate();
    const std::weak_ptr<LibraryViewController> weak = self();
    const std::weak_ptr<ui::View> weakView = view;
    mFlickerTimer = RenderTimer::make(FLICKER_FPS, nullptr, [weak, weakView] {
        const auto s = weak.lock();
        const auto v = weakView.lock();
        if (!s || !v) return;
        const std::optional<double> left = s->hoverTimeLeft();
        if (!left) return;
        // With a 1.8 s hover and a 0.8 s window, the first second yields no alpha and the view
        // keeps its opacity.
        if (const std::optional<double> alpha = flickerAlpha(*left)) v->setAlpha(*alpha);
    });
}

// --- Proposals ----------------------------------------------------------------------------------

std::shared_ptr<CollectionViewDropProposal> LibraryViewController::collectionViewProDropProposalFor(
    CollectionViewPro&, CollectionViewProCell& cell, CollectionDragSession& session) {
    const AssetEntry* entry = entryAt(cell.indexPath.item);
    if (entry && entry->isFolder()) {
        const auto flicker = mFlickerView.lock();
        // Moving straight from one folder to another cancels the first hover here, which clears
        // mHoverFireTime and lets the next check arm the new folder.
        if (flicker && flicker.get() != &cell) cancelDragAndDropInOutFolderTimer();
        // This runs again while the drag hovers, so a timer already armed is left to run down. A
        // folder that is itself being dragged does not open.
        if (!mHoverFireTime && !session.holds(entry->folder)) {
            scheduleHoverTimer([folder = entry->folder](LibraryViewController& s) { s.openFolder(folder); });
            startDragAndDropFlicker(std::static_pointer_cast<ui::View>(cell.shared_from_this()));
        }
    } else if (const auto flicker = mFlickerView.lock(); flicker && flicker != titleLabelButton()) {
        // Off a folder cell; a pending leave armed on the title button goes on.
        cancelDragAndDropInOutFolderTimer();
    }
    // A dragged entry cannot be dropped onto itself. Other cells accept an insertion, items as
    // well as folders, and the drop decides what that means.
    if (session.holds(cell.id)) return std::make_shared<CollectionViewForbiddenProposal>();
    return std::make_shared<CollectionViewInsertIntoProposal>();
}

std::optional<CollectionViewDropProposalIntent> LibraryViewController::collectionViewProDropIntentForHoverAt(
    CollectionViewPro& grid, graphics::Point location, CollectionDragSession&) {
    const std::shared_ptr<ui::ScrollView> scroll = grid.scrollView();
    const std::shared_ptr<Button> title = titleLabelButton();
    const std::shared_ptr<ui::View> flicker = mFlickerView.lock();
    if (title && scroll && !title->isHidden()) {
        // The title's frame is brought into the scroll view's coordinates, the space in which
        // location is given.
        const graphics::Rect frame = title->convertToView(title->bounds(), scroll.get());
        if (location.x >= frame.origin.x && location.y >= frame.origin.y &&
            location.x < frame.origin.x + frame.size.width && location.y < frame.origin.y + frame.size.height) {
            if (!mHoverFireTime) {
                scheduleHoverTimer([](LibraryViewController& s) { s.closeCurrentFolder(); });
                startDragAndDropFlicker(title);
            }
            return CollectionViewDropProposalIntent::forbidden;
        }
        // Off the title, only a hover that blinks the title is cancelled; one armed on a folder
        // cell goes on.
        if (flicker == title) cancelDragAndDropInOutFolderTimer();
    }
    if (!scroll) return std::nullopt;
    for (const auto& [id, cell] : grid.cells()) {
        if (!cell || cell->isHidden()) continue;
        const graphics::Point p = cell->convertFromView(location, scroll.get());
        const graphics::Size size = cell->bounds().size;
        const bool inside = p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height;
        if (!inside) {
            if (flicker == cell) cancelDragAndDropInOutFolderTimer();
            continue;
        }
        const AssetEntry* entry = entryAt(cell->indexPath.item);
        if (!entry || !entry->isFolder() || size.width <= 0 || size.height <= 0) return std::nullopt;
        // The position as a fraction of the cell: in a cell of 200 by 100, the point (50, 50)
        // gives rx 0.25 and ry 0.5. Near an edge the drop goes beside the folder and the pending
        // opening is cancelled; the middle leaves the intent open.
        const double rx = p.x / size.width, ry = p.y / size.height;
        const bool edge = rx < FOLDER_EDGE_BAND || rx > 1 - FOLDER_EDGE_BAND || ry < FOLDER_EDGE_BAND ||
                          ry > 1 - FOLDER_EDGE_BAND;
        if (edge) {
            cancelDragAndDropInOutFolderTimer();
            return CollectionViewDropProposalIntent::insertAt;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// --- Drop ---------------------------------------------------------------------------------------

void LibraryViewController::collectionViewProPerformDropWith(CollectionViewPro& grid,
                                                             CollectionViewProDropCoordinator& coordinator) {
    // Cancelled first, so that a folder does not open or close after the entries have been
    // dropped.
    cancelDragAndDropInOutFolderTimer();
    std::vector<AssetEntry> dropped;
    for (const std::shared_ptr<CollectionDragItem>& item : coordinator.dragSession.dragItems)
        if (item && item->data)
            if (const auto* data = std::any_cast<LibraryDragData>(&item->data->data)) dropped.push_back(data->asset);
    const bool into = coordinator.dropIntent == CollectionViewDropIntent::insertInto;
    // Holds its own copy of the innermost open folder's id, because the moves below reload and
    // replace mLibrary. Empty means the top level.
    const std::optional<GUID> shown =
        mLibrary.openFolders.openFolders.empty() ? std::nullopt : std::optional(mLibrary.openFolders.openFolders.back());
    const std::optional<GUID>& target = coordinator.destinationCellId;

    bool moved = false;
    if (into && target && mLibrary.folders.getFolder(*target)) {
        moveItems(dropped, *target);
        moved = true;
    } else if (into && target && grid.cell(*target)) {
        const AssetEntry* onto = entryAt(grid.cell(*target)->indexPath.item);
        bool itemsOnly = onto != nullptr && !dropped.empty();
        for (const AssetEntry& e : dropped) {
            const auto found = mLibrary.folders.parentFolders.find(e.id());
            const std::optional<GUID> parent =
                found == mLibrary.folders.parentFolders.end() ? std::nullopt : std::optional(found->second);
            // A new folder is made only when all dropped entries are items of the folder shown. An
            // item picked up at the top level and carried into a folder that opened on hover has
            // another parent, so it is simply moved into that folder.
            if (parent != shown || e.id() == *target || e.isFolder()) {
                itemsOnly = false;
                break;
            }
        }
        if (itemsOnly) {
            // Copied because createFolder reloads the library, after which the pointer may no
            // longer be valid.
            const AssetEntry targetEntry = *onto;
            if (const std::optional<GUID> folder = createFolder()) {
                std::vector<AssetEntry> entries = dropped;
                entries.push_back(targetEntry);
                moveItems(entries, *folder);
                // Looked up after moveItems, whose reload gives the grid the new folder's layout.
                if (const std::optional<graphics::Rect> frame = grid.cellAttributesFrame(*folder))
                    if (const auto scroll = grid.scrollView()) coordinator.dropIntoCellWithFrame(*frame, *scroll);
                moved = true;
            }
        }
    }
    // Also reached when no folder could be created, so the dropped entries still land in the
    // folder shown.
    if (!moved) moveItems(dropped, shown);

    if (!coordinator.didInitiateDrop) {
        if (into) coordinator.dropIntoHoveringCell();
        else coordinator.dropToPlaceholder();
    }
    isModalInPresentation = false;
}

}  // namespace pemlark
