/*
 * Feeds one collection view from the screen's flat list of assets, where folders and resources
 * stand side by side. Ids, cells and taps look their entry up again by index through entryAt, so
 * no entry is kept here between calls. Taps change the selection, open a folder, or hand the
 * resource to the screen's delegate or editor. Scrolls and reloads are bracketed by a begin and an
 * end on the thumbnail manager, which have to stay paired. Grid sizes and gaps follow from the
 * library mode and the view's width.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryDataSource.hpp"
#include "engine/ui/library/LibraryViewController+Private.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/NamedResource.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/ui/core/Responder.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

int64_t LibraryDataSource::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    return int64_t(mScreen.library().assets.size());
}

GUID LibraryDataSource::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const AssetEntry* entry = entryAt(mScreen.library(), indexPath.item);
    return entry ? entry->id() : GUID();
}

std::shared_ptr<CollectionViewProCell> LibraryDataSource::collectionViewProCellForItemAt(
    CollectionViewPro& collectionView, PMIndexPath indexPath) {
    // The static cast checks nothing, so the reuse identifier "cell" has to stand for LibraryCell
    // wherever cells are registered on this grid.
    auto cell = std::static_pointer_cast<LibraryCell>(collectionView.dequeueReusableCell("cell", indexPath));
    cell->delegate = mScreen.cellActions();
    cell->engine = mScreen.engine();
    // A reused cell can still carry the handle of the entry it showed before. Clearing it up front
    // means that the early returns for a missing entry and for a folder leave no stale handle
    // behind.
    cell->resourceHandle.reset();
    cell->cellLayoutMode = mScreen.options().cellLayoutMode;
    cell->applyCellLayoutMode();
    const AssetEntry* entry = entryAt(mScreen.library(), indexPath.item);
    if (!entry) return cell;
    cell->setAccessibilityIdentifier("library/item/" + entry->id().text());
    if (entry->isFolder()) {
        if (const Folder* folder = mScreen.library().folders.getFolder(entry->folder)) {
            cell->configure(*folder);
            // In the effects list folders serve as group headers, and sizeForItem gives these rows
            // 30 points instead of 40.
            if (mScreen.libraryMode() == LibraryMode::effects && mScreen.options().cellLayoutMode == LibraryCell::CellLayoutMode::list)
                cell->applyEffectsGroupHeaderStyle();
        }
        return cell;
    }
    const LibraryResourceHandle& handle = *entry->resource;
    cell->resourceHandle = handle;
    cell->folder.reset();
    if (!mScreen.engine()) return cell;
    if (handle.kind == LibraryResourceHandle::Kind::animation) {
        if (mScreen.project())
            if (const auto clip = mScreen.engine()->animationClips()->get(AnimationClipHandle{handle.id}, mScreen.project()->id(), nullptr))
                cell->configure(*clip, mScreen.project()->id());
        return cell;
    }
    switch (handle.type) {
        case LibraryItemType::effect:
            if (handle.effectType) cell->configure(*handle.effectType);
            break;
        case LibraryItemType::frameMarker:
            if (mScreen.inputs().markerClip && mScreen.inputs().projectId && handle.marker)
                cell->configure(*handle.marker, mScreen.inputs().markerClip->id, *mScreen.inputs().projectId);
            break;
        case LibraryItemType::brushTexture:
            if (const auto texture = mScreen.engine()->brushManager()->getBrushTexture(handle.id, indexPath.item))
                cell->configure(*texture);
            break;
        case LibraryItemType::project: {
            const ProjectLibrary& library = mScreen.engine()->projectManager()->library();
            // Corrupted ids are caught before the lookup in projectsById and get their own look.
            // whyUnreadable may have no answer; the cell is then told that the package is not of a
            // later version and has no name.
            if (library.isCorruptedProject(handle.id)) {
                const std::optional<ProjectLibrary::UnreadablePackage> why = library.whyUnreadable(handle.id);
                cell->configureCorruptedProject({handle.id, why && why->ofALaterVersion, why ? why->name : std::nullopt});
                break;
            }
            const ProjectLibrary::ProjectsCollection projects = library.projects.value();
            if (const auto found = projects.projectsById.find(handle.id); found != projects.projectsById.end())
                cell->configure(*found->second);
            break;
        }
        case LibraryItemType::audioClip:
        case LibraryItemType::videoClip:
            // Both media types share this branch because the clip's real class, found by the
            // casts, decides which configure runs, not handle.type.
            if (mScreen.project())
                withMediaClip(*mScreen.engine(), *mScreen.project(), handle, [&](NamedResource& clip) {
                    if (const auto* audio = dynamic_cast<const AudioClip*>(&clip)) cell->configure(*audio);
                    else if (const auto* video = dynamic_cast<const VideoClip*>(&clip)) cell->configure(*video);
                });
            break;
        default:
            break;
    }
    return cell;
}

void LibraryDataSource::collectionViewProRefreshCell(CollectionViewPro&, CollectionViewProCell& cell) {
    auto* library = dynamic_cast<LibraryCell*>(&cell);
    const AssetEntry* entry = entryAt(mScreen.library(), cell.indexPath.item);
    if (!library || !entry || !entry->isFolder()) return;
    if (const Folder* folder = mScreen.library().folders.getFolder(entry->folder)) library->configure(*folder);
}

void LibraryDataSource::collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) {
    const AssetEntry* entry = entryAt(mScreen.library(), cell.indexPath.item);
    if (!entry) return;
    // Ctrl+click toggles the entry, entering selection mode where the screen has one.
    const GUID id = cell.id;
    // Selection mode is turned on first, then the tapped cell is selected, and the reload comes
    // last so that the cells are drawn for the new state. Brush textures allow this even where the
    // screen does not allow editing.
    if (!mScreen.inSelectionMode() && (cell.tapModifierFlags() & ui::KEY_MODIFIER_COMMAND) && (mScreen.libraryMode() == LibraryMode::brushTexture || mScreen.allowsEditing())) {
        mScreen.toggleSelectionMode();
        collectionView.selectCell(id, true);
        mScreen.reload();
        return;
    }
    // In selection mode a tap never opens or picks anything: it flips the cell's membership in the
    // secondary selection, for folders as well as resources.
    if (mScreen.inSelectionMode()) {
        if (collectionView.secondarySelection().contains(id)) collectionView.deselectCell(id);
        else collectionView.selectCell(id, true);
        mScreen.reload();
        return;
    }
    if (entry->isFolder()) {
        if (mScreen.libraryMode() != LibraryMode::effects) mScreen.openFolder(entry->folder);
        return;
    }
    // Taken by value, because the calls below run delegate and editor code that may change the
    // list entry points into.
    const LibraryResourceHandle handle = *entry->resource;
    const auto d = mScreen.delegate();
    const std::optional<int64_t> type = d ? d->getResourceTypeForSelection(mScreen) : std::nullopt;
    // With no requested type, or with projects requested, the library works as a browser: a
    // project goes to the delegate and anything else is meant for the open clip. For any other
    // type it works as a picker, and a resource that does not match is ignored.
    if (!type || *type == LibraryItemType::project) {
        if (handle.isProject()) {
            if (d) d->didSelect(mScreen, handle);
            return;
        }
        // Into the open clip: a clip or a video as a symbol, a sound on an audio layer; then the
        // library closes in every case.
        if (const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr)
            if (const std::optional<InsertResourceAction> action = insertActionFor(handle, mScreen.project().get()))
                insertResource(*editor, *action);
        mScreen.dismiss(true);
        return;
    }
    if (handle.kind == LibraryResourceHandle::Kind::resource && handle.type == *type) {
        // type can hold a value only if d was there to give it, so d needs no test from here on.
        d->didSelect(mScreen, handle);
        if (*type == LibraryItemType::brushTexture && !mScreen.inSelectionMode()) mScreen.dismiss(true);
    } else if (handle.kind == LibraryResourceHandle::Kind::animation && *type == LibraryItemType::animationClip) {
        d->didSelect(mScreen, handle);
    }
}

// Begin and end both choose the store from the current mode, so the mode must not change between
// the two, or the end would go to a store that was not begun. Effects take part in neither;
// projects and markers share the clip store.
void LibraryDataSource::beginThumbnailDefinition() {
    if (!mScreen.engine() || !mScreen.engine()->thumbnailManager()) return;
    ThumbnailManager& thumbnails = *mScreen.engine()->thumbnailManager();
    if (mScreen.libraryMode() == LibraryMode::brushTexture) thumbnails.brushTextureThumbnails.beginDefiningActiveThumbnails();
    else if (mScreen.libraryMode() != LibraryMode::effects) thumbnails.clipThumbnails.beginDefiningActiveThumbnails();
}

void LibraryDataSource::endThumbnailDefinition() {
    if (!mScreen.engine() || !mScreen.engine()->thumbnailManager()) return;
    ThumbnailManager& thumbnails = *mScreen.engine()->thumbnailManager();
    if (mScreen.libraryMode() == LibraryMode::brushTexture) thumbnails.endDefiningActiveBrushTextureThumbnails();
    else if (mScreen.libraryMode() != LibraryMode::effects) thumbnails.endDefiningActiveClipThumbnails();
}

void LibraryDataSource::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) { beginThumbnailDefinition(); }
void LibraryDataSource::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) { endThumbnailDefinition(); }
void LibraryDataSource::collectionViewProWillReloadData(CollectionViewPro&) { beginThumbnailDefinition(); }
void LibraryDataSource::collectionViewProDidReloadData(CollectionViewPro&) { endThumbnailDefinition(); }

double LibraryDataSource::availableGridWidth() const {
    const auto grid = mScreen.collectionView();
    const double width = mScreen.view()->bounds().size.width;
    return grid ? width - grid->contentInset.left - grid->contentInset.right : width;
}

// Picks a column count, then divides what the 20 point gaps leave and rounds down. Counts are
// tried downwards from the most that fit at the minimum width; one above the nominal count is
// taken if its gaps still reach 20, otherwise the nominal count wins. For projects with 1080
// available in a 1100 view, 4 is tried at 250 each: (1080 - 1000) / 3 is about 26.7, so the cells
// become (1080 - 60) / 4 = 255 wide. With 1000 available the gap is 0, and the nominal 3 columns
// give 320.
double LibraryDataSource::gridItemWidth(LibraryMode mode, double available, double viewWidth) {
    const double nominal = mode == LibraryMode::project ? PROJECT_CELL_WIDTH : CLIP_CELL_WIDTH;
    // No room yet: one nominal column.
    if (!(available > 0)) return nominal;
    double minimum = viewWidth > 1100 ? 280 : 250;
    if (!(available > minimum)) minimum = available;
    const auto most = int64_t(std::floor(available / minimum));
    const auto nominalColumns = int64_t(std::floor(available / std::min(nominal, available)));
    int64_t columns = 1;
    for (int64_t n = most; n >= 1; --n) {
        if (n <= nominalColumns) {
            columns = nominalColumns;
            break;
        }
        // n - 1 is never 0 here: nominalColumns is at least 1, since nominal is capped at
        // available, so n = 1 has already gone into the branch above.
        if ((available - minimum * double(n)) / double(n - 1) >= MIN_ITEM_SPACING) {
            columns = n;
            break;
        }
    }
    return std::floor((available - double(columns - 1) * MIN_ITEM_SPACING) / double(columns));
}

// Spreads the leftover width over the gaps of the n cells that fit in a row. If a gap would come
// out under 20, one cell is dropped: 170 wide cells in 700 points fit 4 with gaps of about 6.7, so
// the result is the gap for 3, (700 - 510) / 2 = 95.
double LibraryDataSource::gridItemSpacing(double itemWidth, double available) {
    if (!(itemWidth > 0) || !(available > 0)) return 0;
    const auto n = int64_t(std::floor(available / itemWidth));
    if (n <= 1) return 0;
    const double spacing = (available - itemWidth * double(n)) / double(n - 1);
    if (spacing >= MIN_ITEM_SPACING) return spacing;
    // Dropping a cell from a pair leaves a single column, which has no gap to size and would
    // divide by zero below.
    if (n - 1 < 2) return 0;
    return (available - itemWidth * double(n - 1)) / double(n - 2);
}

double LibraryDataSource::contentWidth(CollectionFlowLayout&) {
    const auto grid = mScreen.collectionView();
    return grid ? grid->bounds().size.width : mScreen.view()->bounds().size.width;
}

graphics::Size LibraryDataSource::sizeForItem(PMIndexPath indexPath) {
    const auto grid = mScreen.collectionView();
    if (mScreen.options().cellLayoutMode == LibraryCell::CellLayoutMode::list) {
        const double width = grid ? grid->bounds().size.width : mScreen.view()->bounds().size.width;
        if (mScreen.libraryMode() != LibraryMode::effects) return {width, 50};
        const AssetEntry* entry = entryAt(mScreen.library(), indexPath.item);
        return {width, entry && entry->isFolder() ? 30.0 : 40.0};
    }
    switch (mScreen.libraryMode()) {
        case LibraryMode::brushTexture: return {170, 200};
        case LibraryMode::marker:
        case LibraryMode::effects: return {80, 100};
        case LibraryMode::project:
        case LibraryMode::clip: break;
    }
    if (!grid) return {mScreen.libraryMode() == LibraryMode::project ? PROJECT_CELL_WIDTH : CLIP_CELL_WIDTH, GRID_CELL_HEIGHT};
    return {gridItemWidth(mScreen.libraryMode(), availableGridWidth(), mScreen.view()->bounds().size.width), GRID_CELL_HEIGHT};
}

double LibraryDataSource::rowSpacing(CollectionFlowLayout&) {
    if (mScreen.options().cellLayoutMode == LibraryCell::CellLayoutMode::list) return 0;
    return mScreen.libraryMode() == LibraryMode::marker ? 20 : 40;
}

double LibraryDataSource::rowSpacingBefore(PMIndexPath indexPath, CollectionFlowLayout&) {
    if (indexPath.item <= 0) return 0;
    const AssetEntry* before = entryAt(mScreen.library(), indexPath.item - 1);
    const AssetEntry* at = entryAt(mScreen.library(), indexPath.item);
    if (!before || !at) return 0;
    return before->isFolder() != at->isFolder() ? 4 : 0;
}

double LibraryDataSource::itemSpacing(CollectionFlowLayout&) {
    if (mScreen.options().cellLayoutMode == LibraryCell::CellLayoutMode::list) return 0;
    if (mScreen.libraryMode() == LibraryMode::marker) return 15;
    if (mScreen.library().assets.empty()) return 0;
    // The first item stands for all of them, since outside the list layout sizeForItem depends on
    // the mode and the view but not on the index.
    return gridItemSpacing(sizeForItem({0, 0}).width, availableGridWidth());
}

}  // namespace pemlark
