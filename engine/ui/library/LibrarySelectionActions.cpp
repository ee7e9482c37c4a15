/*
 * Acts on the items selected in the library's grid: inserts, opens, renames, duplicates and
 * deletes them, and offers keys for some of this. The grid's selection is made of ids, which are
 * looked up among the library's assets to get the entries to work on. Clips and media then go
 * through the open editor, projects through the project manager and textures through the brush
 * manager. Deleting clips and media happens at once inside one history group, while projects and
 * brush textures wait for a warning whose confirmation calls back into this class. Actions that
 * leave selection mode read the selection first.
 */
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibrarySelectionActions.hpp"
#include "engine/ui/library/LibraryViewController+Private.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/library/ProjectConfigurationViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <algorithm>
#include <chrono>

namespace pemlark {
namespace {

// Turns a library id back into the project's own audio handle, which the insert and delete actions
// are built from. Gives nothing when the project has no resources or does not list the id, and the
// callers then skip that item.
std::optional<AudioClipHandle> audioHandle(const Project& project, const GUID& id) {
    const std::shared_ptr<ProjectResources> resources = project.resources();
    if (!resources) return std::nullopt;
    for (const AudioClipHandle& audio : resources->audioClips.value())
        if (audio.id() == id) return audio;
    return std::nullopt;
}

// The video counterpart of audioHandle, with the same empty results.
std::optional<VideoClipHandle> videoHandle(const Project& project, const GUID& id) {
    const std::shared_ptr<ProjectResources> resources = project.resources();
    if (!resources) return std::nullopt;
    for (const VideoClipHandle& video : resources->videos.value())
        if (video.id() == id) return video;
    return std::nullopt;
}

}  // namespace

// Does nothing once the editor or its delegate has gone. Taking the editor weakly lets this run
// from a dismissal's completion without keeping the editor alive until then.
void openClipInEditor(const AnimationClipHandle& clip, const std::weak_ptr<AnimationEditor>& editor) {
    const auto e = editor.lock();
    if (!e) return;
    if (const auto d = e->delegate()) d->edit(clip, true, 1, Transform(), std::nullopt);
}

// An animation is wrapped from its id alone, so it needs no project and is not looked up in one.
// Video and audio must be found among the project's resources, and a handle of another sort, such
// as a project, gives nothing.
std::optional<InsertResourceAction> insertActionFor(const LibraryResourceHandle& handle, const Project* project) {
    if (handle.kind == LibraryResourceHandle::Kind::animation)
        return InsertResourceAction{"action.insert_symbol", AnimationClipHandle{handle.id}};
    if (!project) return std::nullopt;
    if (handle.type == LibraryItemType::videoClip)
        if (const auto video = videoHandle(*project, handle.id))
            return InsertResourceAction{"action.insert_symbol", *video};
    if (handle.type == LibraryItemType::audioClip)
        if (const auto audio = audioHandle(*project, handle.id))
            return InsertResourceAction{"action.insert_audio", InsertResourceAction::Audio{*audio, false}};
    return std::nullopt;
}

// --- Selection ----------------------------------------------------------------------------------

std::optional<AssetEntry> LibrarySelectionActions::selectedEntry() const {
    const auto grid = mScreen.collectionView();
    if (!grid || grid->secondarySelection().empty()) return std::nullopt;
    // With several items selected only the first one the selection yields counts. The entry is
    // returned as a copy, so it stays usable after selection mode is left or the list reloads.
    const GUID& first = *grid->secondarySelection().begin();
    for (const AssetEntry& e : mScreen.library().assets)
        if (e.id() == first) return e;
    return std::nullopt;
}

// The selection is the outer loop, so the result follows its order, while selectedEntries()
// follows the list's. With assets A, B, C and a selection that yields C then A, this gives C, A
// and selectedEntries() gives A, C. An id with no asset is left out.
std::vector<AssetEntry> LibrarySelectionActions::selectedEntriesInSelectionOrder() const {
    std::vector<AssetEntry> entries;
    const auto grid = mScreen.collectionView();
    if (!grid) return entries;
    for (const GUID& id : grid->secondarySelection())
        for (const AssetEntry& e : mScreen.library().assets)
            if (e.id() == id) {
                entries.push_back(e);
                break;
            }
    return entries;
}

// The pointers reach into the library's own assets, so use them before a reload or another change
// to that list. Code that needs the entries for longer has to copy them, as deleteSelectedItems
// does.
std::vector<const AssetEntry*> LibrarySelectionActions::selectedEntries() const {
    std::vector<const AssetEntry*> selected;
    const auto grid = mScreen.collectionView();
    if (!grid) return selected;
    for (const AssetEntry& e : mScreen.library().assets)
        if (grid->secondarySelection().contains(e.id())) selected.push_back(&e);
    return selected;
}

bool LibrarySelectionActions::selectionIncludesCorruptedProject() const {
    if (!mScreen.engine()) return false;
    // Taken once as a copy, so each selected id is checked against the same state of the set. An
    // empty selection gives false.
    const std::unordered_set<GUID> corrupted = mScreen.engine()->projectManager()->library().corruptedProjects.value();
    const auto selected = selectedEntries();
    return std::any_of(selected.begin(), selected.end(), [&](const AssetEntry* e) { return corrupted.contains(e->id()); });
}

// --- Expansion and deletion ---------------------------------------------------------------------

void LibrarySelectionActions::deleteProjectsAndFolders(const std::vector<std::shared_ptr<Project>>& projects,
                                                     const std::vector<GUID>& corruptedProjectIds,
                                                     const std::vector<GUID>& folderIds) {
    if (!mScreen.engine()) return;
    const std::shared_ptr<ProjectManager>& library = mScreen.engine()->projectManager();
    // Intact projects arrive as objects and damaged ones as bare ids, but both end in the same
    // deletion by id. A null project is skipped.
    for (const std::shared_ptr<Project>& project : projects)
        if (project) library->library().deleteProject(project->id());
    for (const GUID& id : corruptedProjectIds) library->library().deleteProject(id);
    if (!folderIds.empty()) {
        // The folders go in a single update and the metadata is written once after it. When no
        // folder was chosen, this method does not write it.
        library->library().folders.update([&](Folders& folders) {
            for (const GUID& id : folderIds) folders.remove(id);
        });
        library->library().saveProjectsLibraryMetadata();
    }
    mScreen.reload();
}

void LibrarySelectionActions::deleteBrushTextures(const std::vector<LibraryResourceHandle>& resources) {
    if (!mScreen.engine() || !mScreen.engine()->brushManager()) return;
    // The brush library unlists each texture it knows and deletes its image; an id that is not
    // one plain file name deletes no file.
    for (const LibraryResourceHandle& resource : resources) mScreen.engine()->brushManager()->deleteBrushTexture(resource.id);
    mScreen.reload();
}

// --- Insert, open, rename, duplicate ------------------------------------------------------------

void LibrarySelectionActions::insertSelectedResource() {
    const std::optional<AssetEntry> entry = selectedEntry();
    // Folders are turned away here, before the entry's resource is dereferenced below.
    if (!entry || entry->isFolder()) return;
    const auto d = mScreen.delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
    if (!editor || !mScreen.project()) return;
    const std::optional<InsertResourceAction> action = insertActionFor(*entry->resource, mScreen.project().get());
    if (!action) return;
    insertResource(*editor, *action);
    // Reached only when an insert action was found; each return above leaves the library open with
    // nothing inserted.
    mScreen.dismiss(true);
}

void LibrarySelectionActions::openSelectedItem() {
    const std::optional<AssetEntry> entry = selectedEntry();
    if (!entry || entry->isFolder()) return;
    const LibraryResourceHandle& handle = *entry->resource;
    const auto d = mScreen.delegate();
    if (handle.kind == LibraryResourceHandle::Kind::animation) {
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
        if (!editor) return;
        const std::weak_ptr<AnimationEditor> weakEditor = editor;
        // The clip is opened from the dismissal's completion, after this method has returned. The
        // closure therefore carries its own copy of the clip's handle and not a reference to the
        // local entry.
        mScreen.dismiss(true, [weakEditor, clip = AnimationClipHandle{handle.id}] {
            openClipInEditor(clip, weakEditor);
        });
        return;
    }
    // A video or audio item matches neither case, so opening it does nothing.
    if (handle.isProject() && d) d->didSelect(mScreen, handle);
}

void LibrarySelectionActions::renameSelectedItem() {
    const auto grid = mScreen.collectionView();
    std::optional<GUID> id;
    // Copied out before selection mode is left, since the selection need not survive that.
    if (grid && !grid->secondarySelection().empty()) id = *grid->secondarySelection().begin();
    mScreen.leaveSelectionMode();
    mScreen.reload();
    if (!id || !grid) return;
    // The cell is looked up after the reload, so the focus goes to the name field of the cell that
    // shows the item now. When the grid gives no such cell, the cast yields null and nothing is
    // focused.
    if (const auto cell = std::dynamic_pointer_cast<LibraryCell>(grid->cell(*id))) cell->nameInput()->becomeFirstResponder();
}

void LibrarySelectionActions::duplicateSelectedItem() {
    const std::optional<AssetEntry> entry = selectedEntry();
    if (!entry) return;
    mScreen.leaveSelectionMode();
    duplicate(*entry);
}

// Tells four cases apart: a folder in project mode, a folder elsewhere, a project, and an
// animation clip. Any other item, such as audio, falls through to the last reload without being
// copied, as does a clip when there is no editor.
void LibrarySelectionActions::duplicate(const AssetEntry& entry) {
    if (!mScreen.engine()) return;
    const auto d = mScreen.delegate();
    if (entry.isFolder()) {
        if (mScreen.libraryMode() == LibraryMode::project) {
            mScreen.engine()->projectManager()->duplication().duplicateProjectFolder(entry.folder,
                                                              std::make_shared<ViewControllerPresenter>(mScreen.weak_from_this()));
            mScreen.reload();
            return;
        }
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
        if (!editor) return;
        const std::optional<bool> leftOut = duplicateClipsAndFolders(*editor, entry.folder);
        // The result has three states. No value skips both the notice and the reload, false only
        // reloads, and true also shows a notice that some content was left out.
        if (leftOut && *leftOut) {
            auto alert = ui::AlertController::make(localized("alert.folder_duplicate.title"),
                                                   localized("alert.folder_duplicate.message"),
                                                   ui::AlertControllerStyle::alert);
            // The notice closes itself after two seconds. The timer holds it weakly, so if the
            // user has closed it and it is gone by then, the timer does nothing.
            const std::weak_ptr<ui::AlertController> weakAlert = alert;
            dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(2000), [weakAlert] {
                if (const auto a = weakAlert.lock()) a->dismiss(true);
            });
            Alert::presentOrNotify(alert, mScreen, true);
        }
        if (leftOut) mScreen.reload();
        return;
    }
    const LibraryResourceHandle& handle = *entry.resource;
    if (handle.isProject()) {
        // The list is reloaded both right after the call and when the duplication reports back, so
        // a copy that finishes later still appears. The callback ignores the id it is given and
        // reloads even when there is none.
        const std::weak_ptr<LibraryViewController> weak = mScreen.self();
        mScreen.engine()->projectManager()->duplication().duplicateProject(handle.id, std::make_shared<ViewControllerPresenter>(mScreen.weak_from_this()),
                                                    true, [weak](std::optional<GUID>) {
                                                        if (const auto s = weak.lock()) s->reload();
                                                    });
        mScreen.reload();
        return;
    }
    if (handle.kind == LibraryResourceHandle::Kind::animation) {
        if (const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr) {
            auto action = std::make_shared<DuplicateAnimationClipAction>(AnimationClipHandle{handle.id}, true);
            (void)duplicateAnimationClip(*editor, action);
        }
    }
    mScreen.reload();
}

// --- Keys ---------------------------------------------------------------------------------------

std::vector<ui::KeyCommand> LibrarySelectionActions::keyCommands() {
    std::vector<ui::KeyCommand> commands;
    // Outside selection mode no command is offered, so the screen does not claim Delete, F2 or
    // Escape there.
    if (!mScreen.inSelectionMode()) return commands;
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    const auto command = [&](std::string_view input, const char* item, std::function<void(LibraryViewController&)> act) {
        ui::KeyCommand made;
        made.input = std::string(input);
        made.repeats = false;
        // The screen and its toolbar button are looked up when the key is pressed, not when the
        // commands are made, so the key follows the button's state at that moment. The item name
        // is captured as a plain pointer, so it must be a string that outlives the command, like
        // the literals below.
        made.handler = [weak, item, act = std::move(act)] {
            const auto s = weak.lock();
            if (!s) return;
            // As the toolbar's button: only while it is enabled.
            if (item)
                if (const auto button = s->toolbars().item(item); !button || !button->type.button ||
                                                              !button->type.button->isEnabled())
                    return;
            act(*s);
        };
        commands.push_back(std::move(made));
    };
    command(ui::KEY_INPUT_DELETE, "editor.delete", [](LibraryViewController& s) { s.selectionActions().deleteSelectedItems(); });
    // The function key prefix followed by 2 stands for F2.
    command(std::string(ui::KEY_INPUT_FUNCTION_PREFIX) + "2", "editor.rename",
            [](LibraryViewController& s) { s.selectionActions().renameSelectedItem(); });
    // The null item skips the toolbar check, so Escape works whatever state the buttons are in.
    command(ui::KEY_INPUT_ESCAPE, nullptr, [](LibraryViewController& s) { s.toggleSelectionMode(); });
    return commands;
}

// --- Delete -------------------------------------------------------------------------------------

void LibrarySelectionActions::deleteSelectedItems() {
    // Copies are collected here, not the pointers of selectedEntries(), because selection mode is
    // left before the entries are used.
    std::vector<AssetEntry> entries;
    if (const auto grid = mScreen.collectionView())
        for (const AssetEntry& e : mScreen.library().assets)
            if (grid->secondarySelection().contains(e.id())) entries.push_back(e);
    mScreen.leaveSelectionMode();
    deleteEntries(entries);
}

// The mode decides the route. Brush textures and projects are only gathered here and deleted once
// the warning is confirmed; clips and media are deleted before this returns, with the history as
// the way back.
void LibrarySelectionActions::deleteEntries(const std::vector<AssetEntry>& entries) {
    if (entries.empty() || !mScreen.engine()) return;
    const CollectedLibraryItems collected = collectResourcesAndFolders(mScreen.library(), entries);
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    switch (mScreen.libraryMode()) {
        case LibraryMode::brushTexture: {
            // The answer comes after this method has returned, so the closure owns a copy of the
            // resources and holds the screen weakly.
            Alert::deleteWarning(localized("alert.delete_warning.item.selected_textures"), std::nullopt, &mScreen,
                                 [weak, resources = collected.resources] {
                                     if (const auto s = weak.lock()) s->selectionActions().deleteBrushTextures(resources);
                                 });
            return;
        }
        case LibraryMode::clip:
        case LibraryMode::marker:
        case LibraryMode::effects: {
            const auto d = mScreen.delegate();
            const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
            const std::shared_ptr<Project> project = mScreen.project();
            if (!editor || !project) return;
            const std::shared_ptr<ProjectResources> resources = editor->projectResources();
            if (!resources) return;
            const std::shared_ptr<HistoryManager> history = editor->history();
            // Groups the deletions and the folder record below into one edit. The checks that can
            // return early all come before this line, so each beginEdits is matched by the
            // endEdits at the end of the case; a new early return in between would leave the group
            // open.
            if (history) history->beginEdits();
            // Copied before the first deletion, so the record made below also covers any change
            // the deletions themselves make to the folders.
            const Folders before = resources->folders;
            for (const LibraryResourceHandle& h : collected.resources) {
                if (h.kind == LibraryResourceHandle::Kind::animation) {
                    (void)deleteClip(*editor, std::make_shared<DeleteAnimationClipAction>(AnimationClipHandle{h.id}));
                } else if (h.type == LibraryItemType::videoClip) {
                    // Looked up at its turn in the loop, so an item the project no longer lists is
                    // skipped.
                    if (const auto video = videoHandle(*project, h.id))
                        (void)deleteAudioVideoClip(*editor, std::make_shared<DeleteAudioVideoClipAction>(*video));
                } else if (h.type == LibraryItemType::audioClip) {
                    if (const auto audio = audioHandle(*project, h.id))
                        (void)deleteAudioVideoClip(*editor, std::make_shared<DeleteAudioVideoClipAction>(*audio));
                }
            }
            for (const GUID& id : collected.folders) resources->folders.remove(id);
            // The folders were removed directly and not through an action, so this record gives
            // the history both states. With folders A and B and only A deleted, the old state
            // holds A and B and the new one B. It is appended even when no folder was chosen, and
            // the folder stack is the same on both sides because this method does not move it.
            auto record = std::make_shared<FolderEditAction>();
            record->oldFolders = before;
            record->newFolders = resources->folders;
            record->oldFolderStack = resources->folderStack;
            record->newFolderStack = resources->folderStack;
            if (history) history->appendAction(record);
            if (const std::shared_ptr<Editor>& host = editor->editor()) {
                // The canvas may be showing something just deleted, so the editor is refreshed and
                // a new render asked for.
                host->setNeedsRefresh(RefreshFlags::modifyAnimation);
                if (host->canvas()) host->canvas()->setNeedsRender(std::nullopt, true, true);
            }
            mScreen.reload();
            if (history) history->endEdits();
            return;
        }
        case LibraryMode::project: break;
    }

    // Project mode: the projects the library knows, the folders and the damaged projects.
    const std::shared_ptr<ProjectManager>& library = mScreen.engine()->projectManager();
    std::vector<std::shared_ptr<Project>> projects;
    std::vector<GUID> corrupted;
    // The matches are copied out inside read(), so the warning can be built afterwards without
    // access to the shared collection. An id the library does not list is passed over.
    library->library().projects.read([&](const ProjectLibrary::ProjectsCollection& listed) {
        for (const LibraryResourceHandle& h : collected.resources)
            if (const auto found = listed.projectsById.find(h.id); found != listed.projectsById.end())
                projects.push_back(found->second);
    });
    library->library().corruptedProjects.read([&](const std::unordered_set<GUID>& damaged) {
        for (const LibraryResourceHandle& h : collected.resources)
            if (damaged.contains(h.id)) corrupted.push_back(h.id);
    });
    // Two projects, one folder and one damaged project make 4 and get the general wording; a
    // single item is described by itself. The total is 0 when none of the collected ids is known
    // and no folder was collected, and then no warning appears.
    const size_t total = projects.size() + collected.folders.size() + corrupted.size();
    if (total == 0) return;
    std::string description;
    if (total > 1) {
        description = localized("alert.delete_warning.item.selected_projects");
    } else if (!projects.empty()) {
        description = projects.front()->name();
    } else if (!collected.folders.empty()) {
        const Folder* folder = mScreen.library().folders.getFolder(collected.folders.front());
        description = folder ? folder->name : std::string();
    } else {
        // Only the id was gathered for a damaged project, so its text stands in for a name.
        description = corrupted.front().text();
    }
    // The closure shares ownership of the projects and copies the ids, so what gets deleted is
    // what was gathered for this warning, even if the selection changes before the answer.
    Alert::deleteWarning(description, std::nullopt, &mScreen,
                         [weak, projects, corrupted, folders = collected.folders] {
                             if (const auto s = weak.lock()) s->selectionActions().deleteProjectsAndFolders(projects, corrupted, folders);
                         });
}

}  // namespace pemlark
