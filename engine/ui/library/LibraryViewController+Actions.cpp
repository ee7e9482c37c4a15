// LibraryViewController: new projects and clips, the selection toolbar's actions and deletion.
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/ui/library/LibraryViewController+Private.hpp"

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

// Finds the project's own handle for an audio id by walking its list, as the library's handle
// carries only an id and a type. Empty when the project has no resources or no longer lists the
// id; callers treat both as nothing to do.
std::optional<AudioClipHandle> audioHandle(const Project& project, const GUID& id) {
    const std::shared_ptr<ProjectResources> resources = project.resources();
    if (!resources) return std::nullopt;
    for (const AudioClipHandle& audio : resources->audioClips.value())
        if (audio.id() == id) return audio;
    return std::nullopt;
}

// The counterpart for videos, with the same two ways to come back empty.
std::optional<VideoClipHandle> videoHandle(const Project& project, const GUID& id) {
    const std::shared_ptr<ProjectResources> resources = project.resources();
    if (!resources) return std::nullopt;
    for (const VideoClipHandle& video : resources->videos.value())
        if (video.id() == id) return video;
    return std::nullopt;
}

}  // namespace

// Runs as the completion of the library's dismissal, when the editor may already have been closed.
// For that reason it takes a weak pointer and does nothing if the editor or its delegate is gone.
void openClipInEditor(const AnimationClipHandle& clip, const std::weak_ptr<AnimationEditor>& editor) {
    const auto e = editor.lock();
    if (!e) return;
    if (const auto d = e->delegate()) d->edit(clip, true, 1, Transform(), std::nullopt);
}

// Maps a library entry to the insertion it stands for. An animation clip needs nothing but its id
// and works with a null project; video and audio must be found in the project, so for them a null
// project or an unknown id gives no action. Clips and videos share the symbol action name, while
// audio has one of its own.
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

std::optional<AssetEntry> LibraryViewController::selectedEntry() const {
    const auto grid = collectionView();
    // The test for an empty selection must come before begin() is dereferenced. The result is also
    // empty when the selected id has no entry in the loaded library.
    if (!grid || grid->secondarySelection().empty()) return std::nullopt;
    const GUID& first = *grid->secondarySelection().begin();
    for (const AssetEntry& e : mLibrary.assets)
        if (e.id() == first) return e;
    return std::nullopt;
}

// Goes through the ids first and looks each one up, which gives the order of the selection set and
// not that of the list. Ids without an entry are dropped, so the result can be shorter than the
// selection. The entries are copies and stay valid after a reload.
std::vector<AssetEntry> LibraryViewController::selectedEntriesInSelectionOrder() const {
    std::vector<AssetEntry> entries;
    const auto grid = collectionView();
    if (!grid) return entries;
    for (const GUID& id : grid->secondarySelection())
        for (const AssetEntry& e : mLibrary.assets)
            if (e.id() == id) {
                entries.push_back(e);
                break;
            }
    return entries;
}

// Looks only at the first id of the selection, so for several entries the answer says nothing
// about the rest.
bool LibraryViewController::isSelectedItemFolder() const {
    const auto grid = collectionView();
    return grid && !grid->secondarySelection().empty() &&
           mLibrary.folders.getFolder(*grid->secondarySelection().begin()) != nullptr;
}

// One corrupted project among the selected ones is enough. Outside project mode, or without an
// engine or a grid, the answer is false.
bool LibraryViewController::isAnySelectedProjectCorrupted() const {
    if (mLibraryMode != LibraryMode::project || !mEngine) return false;
    const auto grid = collectionView();
    if (!grid) return false;
    return mEngine->projectManager()->corruptedProjects.read([&](const std::unordered_set<GUID>& corrupted) {
        return std::any_of(grid->secondarySelection().begin(), grid->secondarySelection().end(),
                           [&](const GUID& id) { return corrupted.contains(id); });
    });
}

// Empties both selections of the grid, so callers must read what they need beforehand, as the
// rename, duplicate and delete actions do. It neither reloads nor refreshes anything; that is left
// to the caller.
void LibraryViewController::leaveSelectionMode() {
    mInSelectionMode = false;
    if (const auto grid = collectionView()) {
        if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
        grid->resetSecondarySelection();
    }
}

// --- Expansion and deletion ---------------------------------------------------------------------

void LibraryViewController::deleteProjectsAndFolders(const std::vector<std::shared_ptr<Project>>& projects,
                                                     const std::vector<GUID>& corruptedProjectIds,
                                                     const std::vector<GUID>& folderIds) {
    if (!mEngine) return;
    const std::shared_ptr<ProjectManager>& library = mEngine->projectManager();
    // Works on what was collected before the confirmation was shown. Corrupted projects come as
    // bare ids because the manager has no project object for them, and both kinds end in the same
    // deleteProject call.
    for (const std::shared_ptr<Project>& project : projects)
        if (project) library->deleteProject(project->id());
    for (const GUID& id : corruptedProjectIds) library->deleteProject(id);
    // All folders are removed in one update, and the library's metadata is saved once after it.
    // Without folders both are skipped, so deleting projects alone does not write the metadata
    // from here.
    if (!folderIds.empty()) {
        library->folders.update([&](Folders& folders) {
            for (const GUID& id : folderIds) folders.remove(id);
        });
        library->saveProjectsLibraryMetadata();
    }
    reload();
}

void LibraryViewController::deleteBrushTextures(const std::vector<LibraryResourceHandle>& resources) {
    if (!mEngine || !mEngine->brushManager()) return;
    // The brush library unlists each texture it knows and deletes its image; an id that is not
    // one plain file name deletes no file.
    for (const LibraryResourceHandle& resource : resources) mEngine->brushManager()->deleteBrushTexture(resource.id);
    // One reload after the loop covers the whole batch.
    reload();
}

// --- The add menu and pickers -------------------------------------------------------------------

std::shared_ptr<ActionsPopover> LibraryViewController::makeAddMenu() {
    // Row height and width are the same 50 and 280 that LibraryToolbars uses for its icon menus,
    // but they are written out here, so changing one place does not change the other.
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 50;
    menu->options.width = 280;
    menu->options.accessibilityId = "library/add";
    const std::weak_ptr<LibraryViewController> weak = self();
    menu->addGroupIfNotEmpty({{localized("library.create_clip"), Icon::general_add.image(), [weak] {
                                   if (const auto s = weak.lock()) s->newItems().configureNewClip();
                               }}});
    // The import rows form a second group, apart from creating a clip. Their closures hold the
    // screen weakly, so a menu left open does not keep it alive.
    menu->addGroupIfNotEmpty({{localized("library.import_from_photos"), Icon::general_image.image(),
                               [weak] {
                                   if (const auto s = weak.lock()) s->presentPhotosPicker(true);
                               }},
                              {localized("library.import_from_files"), Icon::layer_controls_folder.image(), [weak] {
                                   if (const auto s = weak.lock()) s->presentDocumentPicker();
                               }}});
    return menu;
}

std::shared_ptr<ActionsPopover> LibraryViewController::makeImportMenu() {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 50;
    menu->options.width = 280;
    menu->options.accessibilityId = "library/import";
    const std::weak_ptr<LibraryViewController> weak = self();
    // The same two import rows as in the add menu, without the row that creates a clip.
    menu->addGroupIfNotEmpty({{localized("library.import_from_photos"), Icon::general_image.image(),
                               [weak] {
                                   if (const auto s = weak.lock()) s->presentPhotosPicker(true);
                               }},
                              {localized("library.import_from_files"), Icon::layer_controls_folder.image(), [weak] {
                                   if (const auto s = weak.lock()) s->presentDocumentPicker();
                               }}});
    return menu;
}

void LibraryViewController::presentDocumentPicker() {
    // The types offered follow the library's mode, so the picker lets the user choose only what
    // that mode can import. The chosen files go to mImport, which is set as the delegate, and do
    // not pass through this class.
    auto picker = ui::DocumentPickerViewController::forOpening(LibraryImport::acceptedTypeIdentifiers(mLibraryMode), true);
    picker->setDelegate(mImport);
    picker->allowsMultipleSelection = true;
    present(picker, true);
}

void LibraryViewController::presentPhotosPicker(bool multipleSelection) {
    // Passes 0 when several photos may be chosen and 1 when only one may; both menus ask for
    // several.
    auto picker = std::make_shared<ui::PhotoPickerViewController>(multipleSelection ? 0 : 1);
    const std::weak_ptr<LibraryViewController> weak = self();
    // The picker may outlast the library screen, hence the weak pointer: files picked after the
    // screen is gone are ignored. The importer receives them here, as it does for the document
    // picker.
    picker->onPicked = [weak](const std::vector<std::filesystem::path>& files) {
        if (const auto s = weak.lock()) s->importer()->pickerDidFinishPicking(files);
    };
    present(picker, true);
}

// --- Insert, open, rename, duplicate ------------------------------------------------------------

void LibraryViewController::insertSelectedResource() {
    const std::optional<AssetEntry> entry = selectedEntry();
    // Has to precede the use of entry->resource below, since a folder entry is described by its
    // folder and not by a resource.
    if (!entry || entry->isFolder()) return;
    const auto d = delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
    // Insertion needs an open editor and a project. In each failing case the method returns before
    // dismiss, so the library stays open and the selection is kept.
    if (!editor || !mProject) return;
    const std::optional<InsertResourceAction> action = insertActionFor(*entry->resource, mProject.get());
    if (!action) return;
    // The insertion comes before the dismissal, and only a resource that could be resolved closes
    // the screen.
    insertResource(*editor, *action);
    ui::ViewController::dismiss(true);
}

// An animation clip is opened in the editor and a project is passed to the delegate; other
// resources, such as audio, match neither branch and nothing happens. Folders are turned away at
// the start.
void LibraryViewController::openSelectedItem() {
    const std::optional<AssetEntry> entry = selectedEntry();
    if (!entry || entry->isFolder()) return;
    const LibraryResourceHandle& handle = *entry->resource;
    const auto d = delegate();
    if (handle.kind == LibraryResourceHandle::Kind::animation) {
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
        if (!editor) return;
        const std::weak_ptr<AnimationEditor> weakEditor = editor;
        // The clip opens in the completion, once the library has gone, so that the editor does not
        // change clips underneath it. The closure copies the clip's handle because the local entry
        // no longer exists by then, and it holds the editor weakly.
        ui::ViewController::dismiss(true, [weakEditor, clip = AnimationClipHandle{handle.id}] {
            openClipInEditor(clip, weakEditor);
        });
        return;
    }
    // Closing or replacing the screen is left to the delegate; this branch does not dismiss it.
    if (handle.isProject() && d) d->didSelect(*this, handle);
}

void LibraryViewController::renameSelectedItem() {
    const auto grid = collectionView();
    std::optional<GUID> id;
    // The id is copied before selection mode is left, because leaveSelectionMode() empties the set
    // that the iterator points into.
    if (grid && !grid->secondarySelection().empty()) id = *grid->secondarySelection().begin();
    leaveSelectionMode();
    reload();
    if (!id || !grid) return;
    // The cell is fetched only after the reload, so that the focus goes to the cell now on show.
    // If the grid has no cell for the id, or the cell is of another class, the cast gives null and
    // renaming does not start.
    if (const auto cell = std::dynamic_pointer_cast<LibraryCell>(grid->cell(*id))) cell->nameInput()->becomeFirstResponder();
}

void LibraryViewController::duplicateSelectedItem() {
    // The entry is a copy, so it remains usable after the selection has been cleared. With no
    // entry found the method returns and selection mode stays on.
    const std::optional<AssetEntry> entry = selectedEntry();
    if (!entry) return;
    leaveSelectionMode();
    duplicate(*entry);
}

// Chooses between four paths: a folder in project mode goes to the project manager, a folder in
// another mode to the editor, a project to the manager and an animation clip to the editor. Other
// resources, such as a video, are not copied and only reach the reload at the end.
void LibraryViewController::duplicate(const AssetEntry& entry) {
    if (!mEngine) return;
    const auto d = delegate();
    if (entry.isFolder()) {
        if (mLibraryMode == LibraryMode::project) {
            mEngine->projectManager()->duplicateProjectFolder(entry.folder,
                                                              std::make_shared<ViewControllerPresenter>(weak_from_this()));
            reload();
            return;
        }
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
        if (!editor) return;
        // The result has three states. Empty means nothing is reloaded; false means the copy is
        // shown by a reload and no alert; true means the alert is shown as well, to say that
        // something was left out.
        const std::optional<bool> leftOut = duplicateClipsAndFolders(*editor, entry.folder);
        if (leftOut && *leftOut) {
            auto alert = ui::AlertController::make(localized("alert.folder_duplicate.title"),
                                                   localized("alert.folder_duplicate.message"),
                                                   ui::AlertControllerStyle::alert);
            const std::weak_ptr<ui::AlertController> weakAlert = alert;
            // The alert closes itself after 2000 ms. The timer holds it weakly, so an alert that
            // the user has already closed is not kept alive and the timer then does nothing.
            dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(2000), [weakAlert] {
                if (const auto a = weakAlert.lock()) a->dismiss(true);
            });
            Alert::presentOrNotify(alert, *this, true);
        }
        if (leftOut) reload();
        return;
    }
    const LibraryResourceHandle& handle = *entry.resource;
    if (handle.isProject()) {
        const std::weak_ptr<LibraryViewController> weak = self();
        // The copy may finish later than this call, so the list is reloaded again from the
        // callback. The weak pointer lets the screen be closed in the meantime.
        mEngine->projectManager()->duplicateProject(handle.id, std::make_shared<ViewControllerPresenter>(weak_from_this()),
                                                    true, [weak](std::optional<GUID>) {
                                                        if (const auto s = weak.lock()) s->reload();
                                                    });
        // This reload runs straight after the request, whether or not the copy is finished, and
        // the callback brings the final state.
        reload();
        return;
    }
    if (handle.kind == LibraryResourceHandle::Kind::animation) {
        // Without a delegate or an editor no clip is duplicated, and the method goes on to the
        // reload.
        if (const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr) {
            auto action = std::make_shared<DuplicateAnimationClipAction>(AnimationClipHandle{handle.id}, true);
            (void)duplicateAnimationClip(*editor, action);
        }
    }
    reload();
}

// --- Keys ---------------------------------------------------------------------------------------

std::vector<ui::KeyCommand> LibraryViewController::keyCommands() {
    std::vector<ui::KeyCommand> commands;
    // Outside selection mode no commands are given, so Delete and Escape keep whatever meaning
    // they have elsewhere.
    if (!mInSelectionMode) return commands;
    const std::weak_ptr<LibraryViewController> weak = self();
    // Builds one command whose handler runs long after this method has returned. The item key is
    // captured as a bare pointer, so it must be a string literal or otherwise outlive the command.
    // The input text is copied into the command, which is why a temporary string can be passed in.
    const auto command = [&](std::string_view input, const char* item, std::function<void(LibraryViewController&)> act) {
        ui::KeyCommand made;
        made.input = std::string(input);
        // Holding the key down must not fire the action again and again, above all for delete.
        made.repeats = false;
        made.handler = [weak, item, act = std::move(act)] {
            const auto s = weak.lock();
            if (!s) return;
            // As the toolbar's button: only while it is enabled.
            if (item)
                if (const auto button = s->toolbarItem(item); !button || !button->type.button ||
                                                              !button->type.button->isEnabled())
                    return;
            act(*s);
        };
        commands.push_back(std::move(made));
    };
    // The toolbar's enabled state is the only gate here: the handler stops when the item is
    // missing, has no button or is disabled. This is how the rules in LibraryToolbars::build()
    // hold for the keys too, for example that a corrupted project cannot be renamed with F2.
    command(ui::KEY_INPUT_DELETE, "editor.delete", [](LibraryViewController& s) { s.deleteSelectedItems(); });
    command(std::string(ui::KEY_INPUT_FUNCTION_PREFIX) + "2", "editor.rename",
            [](LibraryViewController& s) { s.renameSelectedItem(); });
    // A null item skips the button test, since leaving selection mode is always allowed.
    command(ui::KEY_INPUT_ESCAPE, nullptr, [](LibraryViewController& s) { s.toggleSelectionMode(); });
    return commands;
}

// --- Delete -------------------------------------------------------------------------------------

void LibraryViewController::deleteSelectedItems() {
    // Collected in the order of the library and not of the selection: with assets A, B, C and both
    // C and A selected, the result is A, C. The copies must be made before leaveSelectionMode()
    // clears the selection.
    std::vector<AssetEntry> entries;
    if (const auto grid = collectionView())
        for (const AssetEntry& e : mLibrary.assets)
            if (grid->secondarySelection().contains(e.id())) entries.push_back(e);
    leaveSelectionMode();
    deleteEntries(entries);
}

// Brush textures and projects are deleted only after a confirmation. The editor's modes delete at
// once, with the changes recorded in the editor's history. An empty list ends here, before an
// alert could be shown for nothing.
void LibraryViewController::deleteEntries(const std::vector<AssetEntry>& entries) {
    if (entries.empty() || !mEngine) return;
    // Splits the chosen entries into resources and folder ids, which all branches below work from.
    const CollectedLibraryItems collected = collectResourcesAndFolders(mLibrary, entries);
    const std::weak_ptr<LibraryViewController> weak = self();
    switch (mLibraryMode) {
        case LibraryMode::brushTexture: {
            // The closure takes its own copy of the resources, because it runs when the user
            // confirms and the collected items are gone by then.
            Alert::deleteWarning(localized("alert.delete_warning.item.selected_textures"), std::nullopt, this,
                                 [weak, resources = collected.resources] {
                                     if (const auto s = weak.lock()) s->deleteBrushTextures(resources);
                                 });
            return;
        }
        case LibraryMode::clip:
        case LibraryMode::marker:
        case LibraryMode::effects: {
            const auto d = delegate();
            const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
            const std::shared_ptr<Project> project = mProject;
            // All the early returns of this branch come before beginEdits(), so that each
            // beginEdits() is matched by the endEdits() at the bottom. A new return placed in
            // between would leave the group open.
            if (!editor || !project) return;
            const std::shared_ptr<ProjectResources> resources = editor->projectResources();
            if (!resources) return;
            const std::shared_ptr<HistoryManager> history = editor->history();
            // Groups the clip deletions and the folder change in the history, so that they belong
            // together as one step.
            if (history) history->beginEdits();
            // A copy by value, taken before any clip or folder is removed. The history record
            // needs the old folders, and a reference would show the new ones.
            const Folders before = resources->folders;
            // Animation clips are deleted by id alone. Video and audio are first looked up in the
            // project, and one that is no longer there is skipped without stopping the rest.
            for (const LibraryResourceHandle& h : collected.resources) {
                if (h.kind == LibraryResourceHandle::Kind::animation) {
                    (void)deleteClip(*editor, std::make_shared<DeleteAnimationClipAction>(AnimationClipHandle{h.id}));
                } else if (h.type == LibraryItemType::videoClip) {
                    if (const auto video = videoHandle(*project, h.id))
                        (void)deleteAudioVideoClip(*editor, std::make_shared<DeleteAudioVideoClipAction>(*video));
                } else if (h.type == LibraryItemType::audioClip) {
                    if (const auto audio = audioHandle(*project, h.id))
                        (void)deleteAudioVideoClip(*editor, std::make_shared<DeleteAudioVideoClipAction>(*audio));
                }
            }
            // Folders go after the resources have been deleted. They are changed directly and not
            // through a command, which is why the record below is filled in by hand.
            for (const GUID& id : collected.folders) resources->folders.remove(id);
            auto record = std::make_shared<FolderEditAction>();
            record->oldFolders = before;
            record->newFolders = resources->folders;
            // This delete does not touch the folder stack, so the old and new values are the same.
            record->oldFolderStack = resources->folderStack;
            record->newFolderStack = resources->folderStack;
            if (history) history->appendAction(record);
            if (const std::shared_ptr<Editor>& host = editor->editor()) {
                // Tells the editor that the animation has changed and asks the canvas, if there is
                // one, to render again, so that deleted clips disappear from the picture as well.
                host->setNeedsRefresh(RefreshFlags::modifyAnimation);
                if (host->canvas()) host->canvas()->setNeedsRender(std::nullopt, true, true);
            }
            reload();
            // Closes the group after the record has been appended, so the folder change falls
            // inside it.
            if (history) history->endEdits();
            return;
        }
        case LibraryMode::project: break;
    }

    // Project mode: the projects the library knows, the folders and the damaged projects.
    const std::shared_ptr<ProjectManager>& library = mEngine->projectManager();
    std::vector<std::shared_ptr<Project>> projects;
    std::vector<GUID> corrupted;
    // Keeps the projects the manager knows and holds them by shared pointer, so they stay alive
    // while the alert waits. Handles that match no listed project are dropped here and may still
    // match the corrupted ids below.
    library->projects.read([&](const ProjectManager::ProjectsCollection& listed) {
        for (const LibraryResourceHandle& h : collected.resources)
            if (const auto found = listed.projectsById.find(h.id); found != listed.projectsById.end())
                projects.push_back(found->second);
    });
    library->corruptedProjects.read([&](const std::unordered_set<GUID>& damaged) {
        for (const LibraryResourceHandle& h : collected.resources)
            if (damaged.contains(h.id)) corrupted.push_back(h.id);
    });
    // Counts the projects, folders and corrupted projects together to choose the text of the
    // alert. One folder and one project make 2 and get the general wording; a single item is
    // called by its own name. A total of 0 shows no alert.
    const size_t total = projects.size() + collected.folders.size() + corrupted.size();
    if (total == 0) return;
    std::string description;
    if (total > 1) {
        description = localized("alert.delete_warning.item.selected_projects");
    } else if (!projects.empty()) {
        description = projects.front()->name();
    } else if (!collected.folders.empty()) {
        const Folder* folder = mLibrary.folders.getFolder(collected.folders.front());
        // A folder id that the loaded library does not know gives an empty description, and the
        // alert is still shown.
        description = folder ? folder->name : std::string();
    } else {
        // With a total of 1 and the other two lists empty, the corrupted list must hold the one
        // item, so front() is valid. Its id serves as the name because there is no project object
        // to ask for one.
        description = corrupted.front().text();
    }
    // The lists are copied into the closure, as it runs only on confirmation. If the screen has
    // been closed by then, nothing is deleted.
    Alert::deleteWarning(description, std::nullopt, this,
                         [weak, projects, corrupted, folders = collected.folders] {
                             if (const auto s = weak.lock()) s->deleteProjectsAndFolders(projects, corrupted, folders);
                         });
}

}  // namespace pemlark
