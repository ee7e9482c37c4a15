/*
 * Runs a drag over the library grid from lift to drop. update attaches the screen's drag object to
 * the grid as both delegates, and the grid then calls in with the dragged cell, the hover position
 * and the drop. A hover is a delayed block plus a blink timer: scheduleHover arms it, cancelHover
 * ends it, and a generation counter tells a late block that it has been overtaken. The selection
 * put aside at the start travels in the session, so a cancel can restore it; a drop does not bring
 * it back.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryDragAndDrop.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/render/RenderTimer.hpp"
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
struct LibraryDragSelectionState {
    std::optional<GUID> primarySelection;
    std::unordered_set<GUID> secondarySelection;
};

double libraryDragSecondsNow() { return std::chrono::duration<double>(dispatch::now()).count(); }

}  // namespace

std::optional<double> LibraryDragAndDrop::flickerAlpha(double timeLeft) {
    const double t = FLICKER_WINDOW - timeLeft;
    if (t < 0) return std::nullopt;
    return int64_t(std::floor(t / FLICKER_PHASE)) % 2 == 1 ? 1.0 : 0.5;
}

bool LibraryDragAndDrop::canDragAndDrop() const {
    return (mScreen.libraryMode() == LibraryMode::project || mScreen.libraryMode() == LibraryMode::clip) && mScreen.allowsEditing();
}

void LibraryDragAndDrop::update() {
    const auto grid = mScreen.collectionView();
    if (!grid) return;
    if (canDragAndDrop()) {
        grid->dragDelegate = mScreen.dragAndDrop();
        grid->dropDelegate = mScreen.dragAndDrop();
        grid->dragAndDropOptions().longPressDuration = LONG_PRESS_DURATION;
    } else {
        grid->dragDelegate.reset();
        grid->dropDelegate.reset();
        grid->dragAndDropOptions().longPressDuration = std::nullopt;
    }
}

// --- Drag start and cancel ----------------------------------------------------------------------

std::shared_ptr<DragData> LibraryDragAndDrop::collectionViewProDragDataFor(CollectionViewPro&,
                                                                           CollectionViewProCell& cell,
                                                                           graphics::Point) {
    const AssetEntry* entry = entryAt(mScreen.library(), cell.indexPath.item);
    // The index path can lag behind a changed list, so the id is compared too; a mismatch gives no
    // drag data rather than the wrong entry.
    if (!entry || entry->id() != cell.id) return nullptr;
    return std::make_shared<DragData>(std::any(LibraryDragData{*entry}));
}

void LibraryDragAndDrop::collectionViewProWillBeginDragWith(CollectionViewPro& grid, CollectionDragSession& session) {
    if (mScreen.inSelectionMode()) {
        // Read before selection mode is left, as leaving it may clear what is to be saved.
        session.localData = LibraryDragSelectionState{grid.primarySelection(), grid.secondarySelection()};
        mScreen.leaveSelectionMode();
        mScreen.reload();
    }
    // Stays set for the length of the drag. Both the cancel and the drop reset it, and any other
    // way of ending a drag would have to do so too.
    mScreen.isModalInPresentation = true;
}

void LibraryDragAndDrop::collectionViewProDidCancelDragWith(CollectionViewPro& grid, CollectionDragSession* session) {
    mScreen.isModalInPresentation = false;
    cancelHover();
    if (!session) return;
    const auto* saved = std::any_cast<LibraryDragSelectionState>(&session->localData);
    if (!saved) return;
    const LibraryDragSelectionState state = *saved;
    if (state.primarySelection) {
        grid.selectCell(*state.primarySelection, false);
    } else {
        if (const auto primary = grid.primarySelection()) grid.deselectCell(*primary);
        grid.resetSecondarySelection();
    }
    grid.setSecondarySelection(state.secondarySelection);
    mScreen.setInSelectionMode(true);
    mScreen.reload();
}

// --- Hover machinery ----------------------------------------------------------------------------

std::optional<double> LibraryDragAndDrop::hoverTimeLeft() const {
    if (!mHoverFireTime) return std::nullopt;
    return *mHoverFireTime - libraryDragSecondsNow();
}

void LibraryDragAndDrop::cancelHover() {
    // A block already queued is not withdrawn; moving the generation on makes it return without
    // firing.
    ++mHoverGeneration;
    mHoverFireTime.reset();
    if (mFlickerTimer) {
        mFlickerTimer->invalidate();
        mFlickerTimer.reset();
    }
    // The blink may have stopped in its dim phase, so the view is put back to full alpha.
    if (const auto view = mFlickerView.lock()) view->setAlpha(1);
    mFlickerView.reset();
}

void LibraryDragAndDrop::scheduleHover(std::function<void(LibraryViewController&)> fire) {
    // Also overtakes a hover already pending: if that was generation 5, this one is 6, and the
    // older block finds the mismatch when it runs.
    const uint64_t generation = ++mHoverGeneration;
    mHoverFireTime = libraryDragSecondsNow() + HOVER_DURATION;
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    dispatch::Queue::main().asyncAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(HOVER_DURATION)),
        [weak, generation, fire = std::move(fire)] {
            const auto s = weak.lock();
            if (!s) return;
            LibraryDragAndDrop& dnd = *s->dragAndDrop();
            if (dnd.mHoverGeneration != generation || !dnd.mHoverFireTime) return;
            fire(*s);
            // Run after fire, since the hover is spent: this stops the blink and clears the fire
            // time, which lets the next target be armed.
            dnd.cancelHover();
        });
}

void LibraryDragAndDrop::startFlicker(const std::shared_ptr<ui::View>& view) {
    if (const auto previous = mFlickerView.lock()) previous->setAlpha(1);
    mFlickerView = view;
    if (mFlickerTimer) mFlickerTimer->invalidate();
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    const std::weak_ptr<ui::View> weakView = view;
    // The timer runs from the moment the hover is armed, but for the first 1.8 - 0.8 = 1 second
    // flickerAlpha gives nothing and the view is left alone. The screen is held weakly because it
    // owns this object and thereby the timer, so a strong hold would form a ring.
    mFlickerTimer = RenderTimer::make(FLICKER_FPS, nullptr, [weak, weakView] {
        const auto s = weak.lock();
        const auto v = weakView.lock();
        if (!s || !v) return;
        const std::optional<double> left = s->dragAndDrop()->hoverTimeLeft();
        if (!left) return;
        if (const std::optional<double> alpha = flickerAlpha(*left)) v->setAlpha(*alpha);
    });
}

// --- Proposals ----------------------------------------------------------------------------------

std::shared_ptr<CollectionViewDropProposal> LibraryDragAndDrop::collectionViewProDropProposalFor(
    CollectionViewPro&, CollectionViewProCell& cell, CollectionDragSession& session) {
    const AssetEntry* entry = entryAt(mScreen.library(), cell.indexPath.item);
    if (entry && entry->isFolder()) {
        const auto flicker = mFlickerView.lock();
        if (flicker && flicker.get() != &cell) cancelHover();
        // A hover already armed is left to run, as arming it again on each call would keep pushing
        // its 1.8 s back. A folder that is itself being dragged is not opened.
        if (!mHoverFireTime && !session.holds(entry->folder)) {
            scheduleHover([folder = entry->folder](LibraryViewController& s) { s.openFolder(folder); });
            startFlicker(std::static_pointer_cast<ui::View>(cell.shared_from_this()));
        }
    } else if (const auto flicker = mFlickerView.lock(); flicker && flicker != mScreen.header().titleLabelButton()) {
        // Off a folder cell; a pending leave armed on the title button goes on.
        cancelHover();
    }
    if (session.holds(cell.id)) return std::make_shared<CollectionViewForbiddenProposal>();
    return std::make_shared<CollectionViewInsertIntoProposal>();
}

std::optional<CollectionViewDropProposalIntent> LibraryDragAndDrop::collectionViewProDropIntentForHoverAt(
    CollectionViewPro& grid, graphics::Point location, CollectionDragSession&) {
    const std::shared_ptr<ui::ScrollView> scroll = grid.scrollView();
    const std::shared_ptr<Button> title = mScreen.header().titleLabelButton();
    const std::shared_ptr<ui::View> flicker = mFlickerView.lock();
    if (title && scroll && !title->isHidden()) {
        // location is in the scroll view's space, so the title's frame is brought there too before
        // the two are compared.
        const graphics::Rect frame = title->convertToView(title->bounds(), scroll.get());
        if (location.x >= frame.origin.x && location.y >= frame.origin.y &&
            location.x < frame.origin.x + frame.size.width && location.y < frame.origin.y + frame.size.height) {
            if (!mHoverFireTime) {
                scheduleHover([](LibraryViewController& s) { s.closeCurrentFolder(); });
                startFlicker(title);
            }
            return CollectionViewDropProposalIntent::forbidden;
        }
        if (flicker == title) cancelHover();
    }
    if (!scroll) return std::nullopt;
    for (const auto& [id, cell] : grid.cells()) {
        if (!cell || cell->isHidden()) continue;
        const graphics::Point p = cell->convertFromView(location, scroll.get());
        const graphics::Size size = cell->bounds().size;
        const bool inside = p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height;
        if (!inside) {
            if (flicker == cell) cancelHover();
            continue;
        }
        const AssetEntry* entry = entryAt(mScreen.library(), cell->indexPath.item);
        if (!entry || !entry->isFolder() || size.width <= 0 || size.height <= 0) return std::nullopt;
        const double rx = p.x / size.width, ry = p.y / size.height;
        // On a folder 200 wide, x below 40 or above 160 is edge, a place beside the folder, and
        // the hover is cancelled so that the folder does not open. The middle gives no intent;
        // arming a folder's hover is left to collectionViewProDropProposalFor.
        const bool edge = rx < FOLDER_EDGE_BAND || rx > 1 - FOLDER_EDGE_BAND || ry < FOLDER_EDGE_BAND ||
                          ry > 1 - FOLDER_EDGE_BAND;
        if (edge) {
            cancelHover();
            return CollectionViewDropProposalIntent::insertAt;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// --- Drop ---------------------------------------------------------------------------------------

void LibraryDragAndDrop::collectionViewProPerformDropWith(CollectionViewPro& grid,
                                                          CollectionViewProDropCoordinator& coordinator) {
    // Done first, or a pending hover could open or leave a folder after the entries have landed.
    cancelHover();
    std::vector<AssetEntry> dropped;
    for (const std::shared_ptr<CollectionDragItem>& item : coordinator.dragSession.dragItems)
        if (item && item->data)
            if (const auto* data = std::any_cast<LibraryDragData>(&item->data->data)) dropped.push_back(data->asset);
    const bool into = coordinator.dropIntent == CollectionViewDropIntent::insertInto;
    const std::optional<GUID> shown =
        mScreen.library().openFolders.openFolders.empty() ? std::nullopt : std::optional(mScreen.library().openFolders.openFolders.back());
    const std::optional<GUID>& target = coordinator.destinationCellId;

    bool moved = false;
    if (into && target && mScreen.library().folders.getFolder(*target)) {
        mScreen.moveItems(dropped, *target);
        moved = true;
    } else if (into && target && grid.cell(*target)) {
        const AssetEntry* onto = entryAt(mScreen.library(), grid.cell(*target)->indexPath.item);
        bool itemsOnly = onto != nullptr && !dropped.empty();
        // A new folder is made only if each dropped entry is a plain item, lies in the folder on
        // screen and is not the target itself. An entry missing from parentFolders counts as top
        // level, so it matches an empty shown. One failure sends the whole drop to the plain move
        // below.
        for (const AssetEntry& e : dropped) {
            const auto found = mScreen.library().folders.parentFolders.find(e.id());
            const std::optional<GUID> parent =
                found == mScreen.library().folders.parentFolders.end() ? std::nullopt : std::optional(found->second);
            if (parent != shown || e.id() == *target || e.isFolder()) {
                itemsOnly = false;
                break;
            }
        }
        if (itemsOnly) {
            // Copied before createFolder, which changes the library that onto points into.
            const AssetEntry targetEntry = *onto;
            if (const std::optional<GUID> folder = mScreen.createFolder()) {
                std::vector<AssetEntry> entries = dropped;
                entries.push_back(targetEntry);
                mScreen.moveItems(entries, *folder);
                if (const std::optional<graphics::Rect> frame = grid.cellAttributesFrame(*folder))
                    if (const auto scroll = grid.scrollView()) coordinator.dropIntoCellWithFrame(*frame, *scroll);
                moved = true;
            }
        }
    }
    // Reached also when createFolder gave nothing, so the entries are then moved to the folder
    // shown.
    if (!moved) mScreen.moveItems(dropped, shown);

    // dropIntoCellWithFrame may have started the drop already; the flag keeps a second one from
    // being started.
    if (!coordinator.didInitiateDrop) {
        if (into) coordinator.dropIntoHoveringCell();
        else coordinator.dropToPlaceholder();
    }
    mScreen.isModalInPresentation = false;
}

}  // namespace pemlark
