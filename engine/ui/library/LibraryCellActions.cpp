/*
 * Turns a cell's long press or edited name into calls on the screen and the engine behind it. A
 * rename is sorted first by whether it carries a handle, then by the handle's kind, and last by
 * its type. No state is kept between calls and nothing is reported back, so a rename whose engine,
 * project, editor or clip is absent ends without effect.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryCellActions.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/NamedResource.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/ui/ScreensEngine.hpp"

namespace pemlark {

bool LibraryCellActions::inSelectionMode() const { return mScreen.inSelectionMode(); }

void LibraryCellActions::didLongPress(LibraryCell& cell) {
    if (!mScreen.allowsEditing()) return;
    const auto grid = mScreen.collectionView();
    // A press that has already grown into a drag must not also switch the screen to selection
    // mode.
    if (!grid || grid->hasDragSessionAndDragHasBegun()) return;
    mScreen.setInSelectionMode(true);
    grid->selectCell(cell.id, true);
    mScreen.reload();
}

void LibraryCellActions::didRename(const GUID& itemId, const std::optional<LibraryResourceHandle>& handle,
                                   const std::string& newName) {
    if (!mScreen.engine()) return;
    if (!handle) {
        // Without a handle the id can only mean a folder, and one the screen's library doesn't
        // know is ignored.
        if (!mScreen.library().folders.getFolder(itemId)) return;
        if (mScreen.libraryMode() == LibraryMode::project) {
            mScreen.engine()->projectManager()->library().renameFolder(itemId, newName);
        } else if (mScreen.libraryMode() == LibraryMode::clip) {
            const auto d = mScreen.delegate();
            // With no delegate the editor is null too, and the clip folder keeps its old name.
            if (const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr)
                renameLibraryFolder(*editor, itemId, newName);
        }
        return;
    }
    const std::shared_ptr<Project>& project = mScreen.project();
    // Kind is tested before type, so an animation never reaches the type checks below; its lookup
    // needs the open project's id.
    if (handle->kind == LibraryResourceHandle::Kind::animation) {
        if (project)
            if (const auto clip = mScreen.engine()->animationClips()->get(AnimationClipHandle{handle->id}, project->id(), nullptr))
                clip->setName(newName);
        return;
    }
    if (handle->type == LibraryItemType::project) {
        mScreen.engine()->projectManager()->library().renameProject(handle->id, newName);
    } else if (handle->type == LibraryItemType::brushTexture) {
        if (mScreen.engine()->brushManager()) mScreen.engine()->brushManager()->renameBrushTexture(handle->id, newName);
    } else if ((handle->type == LibraryItemType::audioClip || handle->type == LibraryItemType::videoClip) && project) {
        withMediaClip(*mScreen.engine(), *project, *handle, [&](NamedResource& clip) { clip.setName(newName); });
    }
}

}  // namespace pemlark
