// Commands on whole clips of the project (adding, editing another clip,
// duplicating clips and folders, deleting clips, audio and video), switching the edited clip
// inside a step, the crop of every clip, folder and project edits, and the records' handlers.
#include "engine/editor/commands/Clips.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {

// --- Records -------------------------------------------------------------------------------

void disposeClipOfRecord(const AnimationClipHandle& clip, const UndoDisposeContext& context) {
    // Both the texture ownerships and the registration live in the resources, so without them
    // there is nothing to release.
    if (!context.resources) return;
    // The clip has to be loaded because texture owners are keyed by layer id, and those ids are
    // known only from its layers. Layers of other types are passed over.
    if (context.animationClips)
        if (const auto loaded = context.animationClips->get(clip, context.projectId))
            for (const auto& [id, layer] : loaded->layers)
                if (layer->type() == LayerType::pixel)
                    context.resources->removeSharedOwner({SharedTexture::Owner::OwnerType::layer, id});
    context.resources->remove(clip);
}

EditClipAction::EditClipAction(std::string localizationKey, AnimationClipHandle clip, Perform perform)
    : clip(std::move(clip)), perform(std::move(perform)), mLocalizationKey(std::move(localizationKey)) {}

// The generic edit is absent when perform never ran, for instance because the clip was refused as
// unreadable.
void EditClipAction::dispose(const UndoDisposeContext& context) {
    if (edit) edit->dispose(context);
}

// While the addition is in effect the clip belongs to the project, so discarding the record must
// leave it alone.
void AddAnimationClipAction::dispose(const UndoDisposeContext& context) {
    if (newClipHandle && isUndone) disposeClipOfRecord(*newClipHandle, context);
}

// The mirror of the addition: an undone deletion has given the clip back to the project, so only
// one still in effect releases it.
void DeleteAnimationClipAction::dispose(const UndoDisposeContext& context) {
    if (!isUndone) disposeClipOfRecord(clipHandle, context);
}

// The pointer leads into this record's own optional, so it is valid only as long as the record
// lives and the handle stays set.
const ResourceHandle* DeleteAudioVideoClipAction::handle() const {
    if (audioClipHandle) return &*audioClipHandle;
    if (videoClipHandle) return &*videoClipHandle;
    return nullptr;
}

void DeleteAudioVideoClipAction::dispose(const UndoDisposeContext& context) {
    if (isUndone || !context.resources) return;
    if (audioClipHandle) context.resources->remove(*audioClipHandle);
    else if (videoClipHandle) context.resources->remove(*videoClipHandle);
}

namespace {

std::shared_ptr<ProjectResources> clipsResourcesOf(const Project& project) {
    return project.resources();
}

// Puts an item back into its folder when that folder still exists.
void clipsAddToFolder(ProjectResources& resources, const GUID& item, const std::optional<GUID>& folder) {
    // The folder may have gone since the record was made; the item is then left without being
    // added to a folder.
    if (folder && resources.folders.getFolder(*folder)) resources.folders.add(item, *folder);
}

// Takes an item out of its folder; the folder it was in, if any.
std::optional<GUID> clipsTakeOutOfFolder(ProjectResources& resources, const GUID& item) {
    const auto parent = resources.folders.parentFolders.find(item);
    if (parent == resources.folders.parentFolders.end()) return std::nullopt;
    // The id is copied out first, because the removal changes the map that the iterator points
    // into.
    GUID folder = parent->second;
    resources.folders.removeFromParentFolder(item);
    return folder;
}

// Edits a copy of the scene list and hands it back through setScenes. An id that is not among the
// scenes leaves the list as it was.
void clipsRemoveScene(Project& project, const GUID& id) {
    auto scenes = project.scenes();
    std::erase_if(scenes, [&](const AnimationClipHandle& h) { return h.id == id; });
    project.setScenes(std::move(scenes));
}

}  // namespace

// --- Refusals ----------------------------------------------------------------------------------

void refuseUnreadableResource(AnimationEditor& editor, std::string_view what, const GUID& id) {
    logWrite(LogHandle::defaultLog(), LogType::error,
             std::string("AnimationEditor: the ") + std::string(what) + " " + id.text() +
                 " cannot be read; the command is refused");
    const auto alert = ui::AlertController::make(localized("alert.error.resource_unreadable.title"),
                                                 localized("alert.error.resource_unreadable.message"),
                                                 ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, {}});
    // Without a view controller there is nowhere to present the alert, and the log entry is the
    // only trace.
    if (const auto view = editor.editor()->viewController()) Alert::presentOrNotify(alert, *view, true);
}

// --- Commands ----------------------------------------------------------------------------------

std::shared_ptr<AddAnimationClipAction> addClip(AnimationEditor& editor,
                                                std::shared_ptr<AddAnimationClipAction> action) {
    const auto history = editor.history();
    const auto resources = editor.projectResources();
    if (history) {
        history->beginEdits();
        history->setEditName(AddAnimationClipAction::LOCALIZATION_KEY);
    }
    // Three cases meet here. An undone record brings its existing clip back; a record without a
    // handle makes a clip; a record whose clip exists and is not undone skips both branches and
    // only gets its folder and history entry.
    if (action->newClipHandle && action->isUndone) {
        // The undo only marked the clip as deleted, so the same clip returns with its id and
        // content, and later records that name it still find it.
        resources->unmarkAsDeleted(*action->newClipHandle);
        if (!action->config) {
            auto scenes = editor.project()->scenes();
            // A restored scene goes to the end: with scenes A and B, redoing the addition of C
            // gives A, B, C.
            scenes.push_back(*action->newClipHandle);
            editor.project()->setScenes(std::move(scenes));
        }
    } else if (!action->newClipHandle) {
        std::shared_ptr<AnimationClip> clip;
        if (const auto& config = action->config) {
            // The configured clip gets a fresh id and is not put into the project's scenes, which
            // is why undo touches the scene list only for records without a configuration.
            clip = AnimationClipManager::makeClip(GUID(), config->name, config->fps, config->resolution, false, true);
            editor.engine()->animationClips()->add(clip);
            // The workflow and frame rate of the configuration are stored under the new clip's id,
            // as its own edit state.
            editor.project()->mutableEditState().perClipState[clip->id()] = pemlark::perClipEditState(config->workflow,
                                                                                               config->fps);
        } else {
            // The workflow of the first scene when it has a stored state, else the current one's.
            std::optional<PerClipEditState> workflowState;
            const auto& scenes = editor.project()->scenes();
            // The stored state is used only when the first scene is not the clip being edited and
            // can be loaded. If A is first and B is being edited, A's stored workflow is taken; if
            // A itself is being edited, the editor's live state is.
            if (!scenes.empty() && scenes.front().id != editor.currentClip()->id() &&
                editor.engine()->animationClips()->get(scenes.front(), editor.project()->id()))
                if (const auto stored = editor.project()->editState().perClipState.find(scenes.front().id);
                    stored != editor.project()->editState().perClipState.end())
                    workflowState = stored->second;
            // Also reached when the project has no scenes left, as happens when deleteClip has
            // just removed the last one.
            if (!workflowState) workflowState = editor.perClipEditState();
            clip = editor.project()->addScene(std::nullopt, workflowState->defaultWorkflow, true,
                                              *editor.engine()->animationClips());
        }
        // Keeping the handle is what makes a redo restore this clip instead of making a second
        // one.
        action->newClipHandle = clip->getHandle();
        resources->add(*action->newClipHandle);
    }
    // Runs for new and restored clips alike, since undo takes the clip out of its folder.
    if (action->newClipHandle) clipsAddToFolder(*resources, action->newClipHandle->id, action->folderId);
    if (history) history->appendAction(action);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    // Cleared only now because the branch above tests it. From here on, discarding the record no
    // longer frees the clip.
    action->isUndone = false;
    if (history) history->endEdits();
    return action;
}

// Takes the clip out of its folder and the scene list and marks it as deleted, but keeps the
// resource so that undo can restore it. The final release happens in the record's dispose.
std::shared_ptr<DeleteAnimationClipAction> deleteClip(AnimationEditor& editor,
                                                      std::shared_ptr<DeleteAnimationClipAction> action) {
    const auto history = editor.history();
    const auto resources = editor.projectResources();
    if (history) {
        history->beginEdits();
        history->setEditName(DeleteAnimationClipAction::LOCALIZATION_KEY);
        // The deletion is recorded before addClip may append a replacement scene, so within the
        // group the replacement's record comes second.
        history->appendAction(action);
    }
    const GUID& id = action->clipHandle.id;
    // Asked before anything changes, because the answer decides at the end whether another clip
    // has to be opened.
    const bool wasCurrent = editor.currentClip()->id() == id;
    resources->markAsDeleted(action->clipHandle);
    // The folder is noted anew at each performance, so undo returns the clip to where it was at
    // the latest deletion.
    action->folderId = clipsTakeOutOfFolder(*resources, id);
    auto scenes = editor.project()->scenes();
    if (const auto it = std::find(scenes.begin(), scenes.end(), action->clipHandle); it != scenes.end()) {
        // The position is taken before the erase. Deleting B from A, B, C stores 1, and undo
        // inserts B at 1 again, between A and C.
        action->sceneIndex = it - scenes.begin();
        scenes.erase(it);
        editor.project()->setScenes(scenes);
        // A project always keeps a scene; a redo gets back the one its group made.
        if (!action->isUndone && scenes.empty())
            addClip(editor, std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt));
    }
    const auto self = editor.shared_from_this();  // opening another clip disposes this editor
    // Only deleting the clip being edited opens another one, the first remaining scene. If no
    // scene is left, or there is no delegate, nothing is opened.
    if (!editor.project()->scenes().empty() && wasCurrent)
        if (const auto d = editor.delegate())
            d->edit(editor.project()->scenes().front(), false, std::nullopt, Transform::identity, std::nullopt);
    // Must follow the test for an empty scene list above, which uses this flag to tell a redo from
    // a first run.
    action->isUndone = false;
    // The local shared pointer keeps the history usable here even though opening another clip may
    // have disposed of the editor.
    if (history) history->endEdits();
    return action;
}

// The clip counterpart without scenes or switching: the medium is marked as deleted and leaves its
// folder, while dispose does the actual removal.
std::shared_ptr<DeleteAudioVideoClipAction> deleteAudioVideoClip(
    AnimationEditor& editor, std::shared_ptr<DeleteAudioVideoClipAction> action) {
    const ResourceHandle* handle = action->handle();
    // A record without a handle returns before the group is opened, so no empty step arises.
    if (!handle) return action;
    const auto history = editor.history();
    const auto resources = editor.projectResources();
    if (history) {
        history->beginEdits();
        history->setEditName(action->localizationKey());
    }
    resources->markAsDeleted(*handle);
    action->isUndone = false;
    // Stored in the record for undo, which puts the medium back if that folder still exists.
    action->folderId = clipsTakeOutOfFolder(*resources, handle->id());
    if (history) {
        history->appendAction(action);
        history->endEdits();
    }
    return action;
}

// Works on a clip that may not be open in the editor, so it is loaded by handle. An unreadable
// clip is refused before the group opens, and nothing is recorded.
std::shared_ptr<EditClipAction> editClip(AnimationEditor& editor, std::shared_ptr<EditClipAction> action) {
    const auto clip = editor.engine()->animationClips()->get(action->clip, editor.project()->id());
    if (!clip) {
        refuseUnreadableResource(editor, "clip", action->clip.id);
        return action;
    }
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(action->localizationKey());
    }
    // A present edit means perform has already run. Replaying it keeps a redo from running the
    // callback again, which could, for instance, create new ids.
    if (action->edit) {
        redoGenericEditBody(editor, *action->edit, *clip);
    } else {
        auto edit = std::make_shared<GenericEdit>(action->localizationKey(), MergeId::none(), std::nullopt);
        action->perform(*clip, *edit);
        // Assigned only after perform has returned, so a record never holds an edit that perform
        // left half-filled by throwing.
        action->edit = std::move(edit);
    }
    // Marks the clip as changed on the first run and on redo alike.
    clip->setLastModifiedDate(Date::now());
    if (history) {
        // Nothing of this change belongs to the current clip's snapshot record.
        history->resetMergeData();
        history->appendAction(action);
        history->endEdits();
    }
    return action;
}

// Makes the copy once and reuses it on redo. The source, and on redo the existing copy, are loaded
// before the group opens, so a refusal leaves the project and the history untouched.
std::shared_ptr<DuplicateAnimationClipAction> duplicateAnimationClip(
    AnimationEditor& editor, std::shared_ptr<DuplicateAnimationClipAction> action) {
    const auto clips = editor.engine()->animationClips();
    const auto source = clips->get(action->clipHandle, editor.project()->id());
    if (!source) {
        refuseUnreadableResource(editor, "clip", action->clipHandle.id);
        return action;
    }
    std::shared_ptr<AnimationClip> copy;
    if (action->newClipHandle) {
        copy = clips->get(*action->newClipHandle, editor.project()->id());
        if (!copy) {
            refuseUnreadableResource(editor, "clip", action->newClipHandle->id);
            return action;
        }
    }
    const auto history = editor.history();
    const auto resources = editor.projectResources();
    if (history) {
        history->beginEdits();
        history->setEditName(DuplicateAnimationClipAction::LOCALIZATION_KEY);
    }
    // The editor's pending work is committed and drawn before the source is read.
    const bool wasActive = editor.editor()->active();
    // The active state is switched off for the flush and restored straight after, but only if the
    // editor was active to begin with.
    if (wasActive) AnimationEditorAccess::applyEditorActive(editor, false);
    editor.canvas()->flush();
    if (wasActive) AnimationEditorAccess::applyEditorActive(editor, true);

    // Has to be noted now, since copy is set in both cases once the branch below is done.
    const bool justMade = !copy;
    if (copy) {
        // The earlier copy still holds its content, so it only has to be unmarked; duplicate is
        // not called again further down.
        resources->unmarkAsDeleted(*action->newClipHandle);
    } else {
        std::string name = source->name();
        // With a localized postfix of "copy", a clip named "Walk" becomes "Walk copy". Clips
        // copied as part of a folder keep their plain name.
        if (action->shouldPostfixName) name.append(" ").append(localized("action.duplicate_item.postfix"));
        // The new clip starts out with a new id and the source's frame rate and resolution. Its
        // content follows in source->duplicate, after it has been registered.
        copy = std::make_shared<AnimationClip>(GUID(), std::move(name), source->data.fps, source->resolution);
        clips->add(copy);
        action->newClipHandle = copy->getHandle();
        resources->add(*action->newClipHandle);
    }
    // Appended before the content is copied, so whatever duplicate records through the history it
    // is given comes after this record. That history may be null.
    if (history) history->appendAction(action);
    if (justMade) source->duplicate(*copy, *editor.project(), history.get());
    // The copy joins the source's folder, if there is one. The folder id is passed as a fresh GUID
    // because add may change the map the iterator points into.
    if (const auto parent = resources->folders.parentFolders.find(source->id());
        parent != resources->folders.parentFolders.end())
        resources->folders.add(copy->id(), GUID(parent->second));
    auto scenes = editor.project()->scenes();
    if (const auto it = std::find(scenes.begin(), scenes.end(), action->clipHandle); it != scenes.end()) {
        // Undo reads this flag to decide whether the copy must leave the scene list.
        action->clipIsScene = true;
        // The copy is placed directly behind its source: duplicating A in A, B gives A, the copy,
        // B. For the last scene the position is the end of the list.
        scenes.insert(it + 1, copy->getHandle());
        editor.project()->setScenes(std::move(scenes));
    }
    if (history) history->endEdits();
    return action;
}

// Copies a folder with everything below it as one step. The result is empty when the folder does
// not exist, true when some item could not be copied because it is neither a folder nor a clip,
// and false otherwise.
std::optional<bool> duplicateClipsAndFolders(AnimationEditor& editor, const GUID& folderId) {
    const auto resources = editor.projectResources();
    // A full copy of the tree, kept as the old side of the record written at the end.
    const Folders before = resources->folders;
    if (!before.getFolder(folderId)) return std::nullopt;
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName("duplicate folder");
    }
    // Copied by value because each duplicated clip is registered in the resources while the loop
    // runs.
    const std::unordered_set<AnimationClipHandle> animations = resources->animations.value();
    bool leftOut = false;
    // Each entry pairs the folder that will receive the copy with the original item still to be
    // copied.
    std::vector<std::pair<std::optional<GUID>, GUID>> work;
    {
        // The top copy goes into the original's own parent and so becomes its sibling; a folder
        // without a parent gives a copy without one.
        const auto parent = before.parentFolders.find(folderId);
        work.emplace_back(parent == before.parentFolders.end() ? std::nullopt : std::optional<GUID>(parent->second),
                          folderId);
    }
    // Folder F holds G and audio a, and G holds clip c. F is copied and queues G and a; a comes
    // off first and sets leftOut; G is copied into the new F and queues c; c is duplicated into
    // the new G. The result is true. A folder's copy thus exists before its children need it.
    while (!work.empty()) {
        auto [parent, item] = std::move(work.back());
        work.pop_back();
        if (const Folder* folder = resources->folders.getFolder(item)) {
            Folder copy = *folder;
            copy.id = GUID();
            // The copied list still names the original children. It is emptied and refilled as the
            // copies are added one by one.
            copy.children.clear();
            // Only the top folder gets the postfix; nested folders keep their names.
            if (item == folderId) {
                copy.name.push_back(' ');
                copy.name.append(localized("action.duplicate_item.postfix"));
            }
            // Taken before the add below, which may move the stored folders and leave the pointer
            // dangling.
            const std::vector<GUID> children(folder->children.begin(), folder->children.end());
            // Read before the copy is moved away in the next line.
            const GUID copyId = copy.id;
            resources->folders.add(std::move(copy));
            if (parent) resources->folders.add(copyId, *parent);
            for (const GUID& child : children) work.emplace_back(copyId, child);
        } else if (animations.contains(AnimationClipHandle{item})) {
            // Each clip goes through the ordinary command and so appends its own record inside
            // this group.
            const auto duplicate = duplicateAnimationClip(
                editor, std::make_shared<DuplicateAnimationClipAction>(AnimationClipHandle{item}, false));
            // The command placed the copy in its source's folder; this assigns it to the copied
            // folder instead. A refused duplicate has no handle and is passed over.
            if (duplicate->newClipHandle && parent) resources->folders.add(duplicate->newClipHandle->id, *parent);
        } else {
            leftOut = true;
        }
    }
    // Written after the clip records, so its new side holds the finished tree, including the
    // folder positions of the copied clips.
    auto record = std::make_shared<FolderEditAction>();
    record->oldFolders = before;
    record->newFolders = resources->folders;
    // The open-folder path is the same on both sides, because copying does not navigate.
    record->oldFolderStack = resources->folderStack;
    record->newFolderStack = resources->folderStack;
    if (history) history->appendAction(record);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
    if (history) history->endEdits();
    return leftOut;
}

namespace {

// One change to the open project's library folders as one undoable step: the tree before and
// after, the open-folder path unchanged. False when the project has no resources.
bool editLibraryFolders(AnimationEditor& editor, const std::function<void(Folders&)>& change) {
    // The shared path of the three folder commands below. Without a history the change is still
    // made, only not undoable.
    const std::shared_ptr<ProjectResources> resources = editor.projectResources();
    if (!resources) return false;
    const std::shared_ptr<HistoryManager> history = editor.history();
    if (history) history->beginEdits();
    // Must be copied before the callback runs, as the callback edits the live tree in place.
    const Folders before = resources->folders;
    change(resources->folders);
    auto record = std::make_shared<FolderEditAction>();
    record->oldFolders = before;
    record->newFolders = resources->folders;
    record->oldFolderStack = resources->folderStack;
    record->newFolderStack = resources->folderStack;
    if (history) {
        history->appendAction(record);
        history->endEdits();
    }
    return true;
}

}  // namespace

// The callback runs before editLibraryFolders returns, so capturing id by reference holds. The
// result stays empty when the project has no resources.
std::optional<GUID> createLibraryFolder(AnimationEditor& editor, const std::optional<GUID>& parent) {
    std::optional<GUID> id;
    editLibraryFolders(editor, [&](Folders& folders) { id = folders.createFolder(std::nullopt, parent); });
    return id;
}

// Looks the folder up in the live tree; an unknown id renames nothing, and the name is stored as
// it is given.
void renameLibraryFolder(AnimationEditor& editor, const GUID& id, const std::string& name) {
    editLibraryFolders(editor, [&](Folders& folders) {
        if (auto it = folders.folders.find(id); it != folders.folders.end()) it->second.name = name;
        folders.changeFlags.markUpdated(id);
    });
}

// All ids move within one callback, so a single undo brings the whole selection back.
void moveLibraryItems(AnimationEditor& editor, const std::vector<GUID>& ids, const std::optional<GUID>& toFolder) {
    editLibraryFolders(editor, [&](Folders& folders) { folders.move(ids, toFolder); });
}

// Performs the switch but appends nothing to the history itself. The change of clip goes through
// the history's delegate; without an edit context, history or delegate the call has no effect
// beyond noting the old clip.
std::shared_ptr<SwitchToClip> switchToClip(AnimationEditor& editor, std::shared_ptr<SwitchToClip> action) {
    // Set once, so a redo cannot overwrite the clip that undo has to return to.
    if (!action->oldClipId) action->oldClipId = editor.currentClip()->id();
    // Already on the wanted clip: on a first run the old and new ids are then equal, and undo
    // finds nothing to switch either.
    if (editor.currentClip()->id() == action->newClipId) return action;
    if (const auto context = editor.editContext())
        if (const auto history = context->history)
            if (const auto d = history->delegate()) d->switchToClipBeforeUndoRedo(action->newClipId);
    return action;
}

// --- Handlers ----------------------------------------------------------------------------------

namespace {

// The crop in one direction: every cropped clip, the editor's canvas and the project to size.
void clipsApplyCrop(AnimationEditor& self, CropAction& action, bool redo) {
    // Cropping 1920 by 1080 to 800 by 600 applies 800 by 600 on redo and the stored 1920 by 1080
    // on undo. Everything below uses this one size.
    const Resolution size = redo ? Resolution{action.crop.cropRect.size.x, action.crop.cropRect.size.y}
                                 : action.oldResolution;
    const auto& editor = self.editor();
    const bool wasActive = editor->active();
    // The editor is inactive while textures, clips and canvas change size, and is put back into
    // its former state at the end.
    if (wasActive) self.setEditorActive(false);
    const auto resources = clipsResourcesOf(*self.project());
    // Redo shifts the shared textures before the sizes change, and undo shifts them back after the
    // sizes are restored, so the two directions mirror each other.
    if (redo)
        for (const auto& shift : action.textureShifts) resources->shiftSharedTexture(shift.owner, shift.newArea);
    for (const auto& handle : action.croppedClips) {
        // A clip that cannot be read keeps its size; loading caches it.
        if (const auto clip = self.engine()->animationClips()->get(handle, self.project()->id())) {
            clip->resolution = size;
            clip->setLastModifiedDate(Date::now());
        }
    }
    // The open editor keeps its own pixel size, canvas bounds and view transform, so these have to
    // follow the clips.
    setPixelLayerSize(*editor, Int2{size.width, size.height});
    editor->canvas()->setBaseWorldBounds(Rect{{0, 0}, {float(size.width), float(size.height)}});
    updateTransformToFit(*editor);
    // The project keeps its resolution unless the record says that the crop covers it too; undo
    // obeys the same flag.
    if (action.changeProjectResolution) self.project()->setResolution(size);
    if (!redo)
        for (const auto& shift : action.textureShifts) resources->shiftSharedTexture(shift.owner, shift.oldArea);
    self.setEditorActive(wasActive);
}

}  // namespace

namespace {

using ClipsWeakEditor = std::weak_ptr<AnimationEditor>;

// The undo handler of records of class R: the body runs while the editor lives.
template <class R, class F>
void clipsOnUndo(HistoryManager& history, const ClipsWeakEditor& weakSelf, EditorActionType type, F body) {
    // The type number must match the one the record reports through ClipRecord::type. The record
    // serves both sides, so the same object is returned for redo, even when the editor is gone and
    // the body was skipped.
    history.register_(int64_t(type), HistoryManager::wrapU<R>([weakSelf, body](const std::shared_ptr<R>& r) {
                          if (const auto self = weakSelf.lock()) body(*self, r);
                          return std::shared_ptr<RedoableAction>(r);
                      }));
}

// The redo twin. The commands' return values are dropped, because the record itself goes back as
// the undo record.
template <class R, class F>
void clipsOnRedo(HistoryManager& history, const ClipsWeakEditor& weakSelf, EditorActionType type, F body) {
    history.register_(int64_t(type), HistoryManager::wrapR<R>([weakSelf, body](const std::shared_ptr<R>& r) {
                          if (const auto self = weakSelf.lock()) body(*self, r);
                          return std::shared_ptr<UndoableAction>(r);
                      }));
}

}  // namespace

// Connects each record type with its two directions. Undo bodies are written out here, while most
// redo bodies call the command again, which recognises a repeat by the state kept in the record.
void registerClipHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    // Handlers outlive this call inside the history, so they hold the editor weakly and do not
    // extend its life.
    const ClipsWeakEditor weakSelf = editor.weak_from_this();
    HistoryManager& h = *history;

    clipsOnUndo<AddAnimationClipAction>(h, weakSelf, EditorActionType::addClip, [](AnimationEditor& self, const auto& r) {
             // Without a handle no clip was made, so there is nothing to take back.
             if (!r->newClipHandle) return;
             const auto resources = clipsResourcesOf(*self.project());
             // Marked, not removed: redo needs the clip again, and only dispose frees it.
             resources->markAsDeleted(*r->newClipHandle);
             if (r->folderId && resources->folders.getFolder(*r->folderId))
                 resources->folders.removeFromParentFolder(r->newClipHandle->id);
             // Only additions without a configuration made a scene, so only those have a scene
             // entry to drop.
             if (!r->config) clipsRemoveScene(*self.project(), r->newClipHandle->id);
             self.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
             // Read in two places: addClip uses it to restore the clip on redo, and dispose uses
             // it to free the clip when the record is discarded.
             r->isUndone = true;
         });
    clipsOnRedo<AddAnimationClipAction>(h, weakSelf, EditorActionType::addClip,
                                        [](AnimationEditor& self, const auto& r) { addClip(self, r); });

    clipsOnUndo<DeleteAnimationClipAction>(h, weakSelf, EditorActionType::deleteClip, [](AnimationEditor& self, const auto& r) {
             const auto resources = clipsResourcesOf(*self.project());
             resources->unmarkAsDeleted(r->clipHandle);
             // Empty when the clip was not a scene at deletion; the scene list then stays as it
             // is.
             if (r->sceneIndex) {
                 auto scenes = self.project()->scenes();
                 // The index is capped at the current length. A stored index of 2 with one scene
                 // left inserts at 1, the end, instead of past it.
                 scenes.insert(scenes.begin() + std::min<int64_t>(*r->sceneIndex, int64_t(scenes.size())), r->clipHandle);
                 self.project()->setScenes(std::move(scenes));
             }
             clipsAddToFolder(*resources, r->clipHandle.id, r->folderId);
             // From now on discarding the record leaves the clip in the project, and deleteClip
             // takes a repeat for a redo.
             r->isUndone = true;
         });
    clipsOnRedo<DeleteAnimationClipAction>(h, weakSelf, EditorActionType::deleteClip,
                                           [](AnimationEditor& self, const auto& r) { deleteClip(self, r); });

    // Reverses the mark and the folder removal; media have no place in the scene list to restore.
    clipsOnUndo<DeleteAudioVideoClipAction>(h, weakSelf, EditorActionType::deleteAudioVideoClip, [](AnimationEditor& self, const auto& r) {
             const ResourceHandle* handle = r->handle();
             if (!handle) return;
             const auto resources = clipsResourcesOf(*self.project());
             resources->unmarkAsDeleted(*handle);
             clipsAddToFolder(*resources, handle->id(), r->folderId);
             r->isUndone = true;
         });
    clipsOnRedo<DeleteAudioVideoClipAction>(
        h, weakSelf, EditorActionType::deleteAudioVideoClip,
        [](AnimationEditor& self, const auto& r) { deleteAudioVideoClip(self, r); });

    // Only the copy is withdrawn and the source is not touched. The copy stays available under its
    // mark, which lets redo bring it back without duplicating the content again.
    clipsOnUndo<DuplicateAnimationClipAction>(h, weakSelf, EditorActionType::duplicateClip, [](AnimationEditor& self, const auto& r) {
             if (!r->newClipHandle) return;
             const auto resources = clipsResourcesOf(*self.project());
             resources->markAsDeleted(*r->newClipHandle);
             resources->folders.removeFromParentFolder(r->newClipHandle->id);
             // Uses the flag noted at duplication, since a copy of a clip that is not a scene was
             // never inserted.
             if (r->clipIsScene) clipsRemoveScene(*self.project(), r->newClipHandle->id);
         });
    clipsOnRedo<DuplicateAnimationClipAction>(
        h, weakSelf, EditorActionType::duplicateClip,
        [](AnimationEditor& self, const auto& r) { duplicateAnimationClip(self, r); });

    clipsOnUndo<EditClipAction>(h, weakSelf, EditorActionType::editClip, [](AnimationEditor& self, const auto& r) {
             // editClip fills the edit before it appends the record, so an undo without one means
             // the history is broken, and going on would lose the change silently.
             if (!r->edit) fatalError("EditClipAction: a clip edit undone without its generic edit");
             const auto clip = self.engine()->animationClips()->get(r->clip, self.project()->id());
             // Later records build on this step being reversed, so a clip that cannot be loaded
             // ends the program here, unlike in editClip, where it is merely refused.
             if (!clip) fatalError("Clip for editClip could not be loaded!");
             undoGenericEditBody(self, *r->edit, *clip);
         });
    clipsOnRedo<EditClipAction>(h, weakSelf, EditorActionType::editClip,
                                [](AnimationEditor& self, const auto& r) { editClip(self, r); });

    clipsOnUndo<SwitchToClip>(h, weakSelf, EditorActionType::switchToClip, [](AnimationEditor& self, const auto& r) {
             // Nothing to do when no old clip was noted or when it is already the one being
             // edited.
             if (!r->oldClipId || self.currentClip()->id() == *r->oldClipId) return;
             if (const auto context = self.editContext())
                 if (const auto h = context->history)
                     if (const auto d = h->delegate()) d->switchToClipBeforeUndoRedo(*r->oldClipId);
         });
    clipsOnRedo<SwitchToClip>(h, weakSelf, EditorActionType::switchToClip,
                              [](AnimationEditor& self, const auto& r) { switchToClip(self, r); });

    // Both directions share one function; the last argument selects the old size or the cropped
    // one.
    clipsOnUndo<CropAction>(h, weakSelf, EditorActionType::crop, [](AnimationEditor& self, const auto& r) { clipsApplyCrop(self, *r, false); });
    clipsOnRedo<CropAction>(h, weakSelf, EditorActionType::crop, [](AnimationEditor& self, const auto& r) { clipsApplyCrop(self, *r, true); });

    // Replaces tree and open-folder path together, since a path kept from the other state could
    // name folders the tree no longer has.
    const auto swapFolders = [](AnimationEditor& self, const Folders& folders, const FolderStack& stack) {
        const auto resources = clipsResourcesOf(*self.project());
        resources->folders.replaceContents(folders);
        resources->folderStack = stack;
        self.editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
    };
    // The helper is captured by value because it is a local of this function, and the handlers run
    // after it has returned.
    clipsOnUndo<FolderEditAction>(h, weakSelf, EditorActionType::folderEdit, [swapFolders](AnimationEditor& self, const auto& r) {
             swapFolders(self, r->oldFolders, r->oldFolderStack);
         });
    clipsOnRedo<FolderEditAction>(h, weakSelf, EditorActionType::folderEdit, [swapFolders](AnimationEditor& self, const auto& r) {
             swapFolders(self, r->newFolders, r->newFolderStack);
         });
}

}  // namespace pemlark
