// AnimationEditor: saving, disposal, the app's background and foreground, the audio output, the
// clipboard check and the content age of thumbnails.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/LayersBelowCache.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/history/HistoryCutShort.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/Pasteboard.hpp"

#include <algorithm>

namespace pemlark {

// What the thumbnail refreshes read of the open clip's editor; nothing once the editor is gone.
class AnimationEditorThumbnailSource final : public ThumbnailEditor {
public:
    // The editor's internals own this object, so a strong pointer back to the editor would form a
    // cycle and keep both alive. Each method locks the pointer anew and gives an empty answer when
    // that fails.
    explicit AnimationEditorThumbnailSource(std::weak_ptr<AnimationEditor> editor) : mEditor(std::move(editor)) {}

    [[nodiscard]] std::shared_ptr<Project> project() const override {
        const auto editor = mEditor.lock();
        return editor ? editor->project() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<AnimationClip> currentClip() const override {
        const auto editor = mEditor.lock();
        return editor ? editor->currentClip() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<RenderDataSet> currentRenderData() const override {
        const auto editor = mEditor.lock();
        // A disposed editor may still exist while others hold it, so the lock alone is not enough
        // here. The editor's own currentRenderData is called first, with its result dropped, and
        // only then is the shared handle fetched.
        if (!editor || editor->isDisposed()) return nullptr;
        (void)editor->currentRenderData();
        return AnimationEditorAccess::renderDataHandle(*editor);
    }
    [[nodiscard]] const RenderDataServices& renderDataServices() const override {
        // The method returns a reference, so an object that outlives the call is needed for the
        // case where the editor is gone.
        static const RenderDataServices NONE;
        const auto editor = mEditor.lock();
        // The refreshes copy the services at once.
        return editor ? editor->renderDataServices() : NONE;
    }
    [[nodiscard]] bool isPlaying() const override {
        const auto editor = mEditor.lock();
        // The qualified name is needed: inside this class, plain isPlaying would find the method
        // itself and not the free function that takes an editor.
        return editor && pemlark::isPlaying(*editor);
    }

private:
    std::weak_ptr<AnimationEditor> mEditor;
};

// The editor must already be owned by a shared_ptr when this is called. In its constructor,
// weak_from_this would still be empty and the source would never reach the editor.
void registerWithThumbnails(AnimationEditor& editor) {
    const std::shared_ptr<ThumbnailManager>& thumbnails = editor.engine()->thumbnailManager();
    if (!thumbnails) return;
    AnimationEditorInternals& internals = internalsOf(editor);
    internals.thumbnailSource = std::make_shared<AnimationEditorThumbnailSource>(editor.weak_from_this());
    thumbnails->setAnimationEditor(internals.thumbnailSource);
}

const std::shared_ptr<ui::Timer>& backupTimer(const AnimationEditor& editor) { return internalsOf(editor).backupTimer; }

void showBackupNotificationIfNeeded(AnimationEditor& editor) {
    const std::shared_ptr<AnimationEditorDelegate> host = editor.delegate();
    // The services come from the delegate, so an editor without one shows no notification.
    std::shared_ptr<ProjectEditorServices> services = host ? host->projectEditorServices() : nullptr;
    const std::shared_ptr<EditorEngine>& engine = editor.engine();
    if (!services || !engine || !engine->projectManager()) return;
    engine->projectManager()->backups().showBackupNotificationIfNeeded(editor.project()->id(), services);
}

// A save that was refused because saving is off also counts as false; callers that need the reason
// use trySave.
bool AnimationEditor::saveUnsavedChanges() { return trySave().ok(); }

Status AnimationEditor::trySave() {
    // This exit comes before anything is flushed, and the delegate is not told about it.
    if (const auto context = editContext(); context && !context->savingEnabled)
        return Error::cancelled("Project " + mProject->id().text() + " is not saved now: saving is off");
    // Whatever the tool and the canvas still hold back is flushed first, so that it is part of
    // what gets saved.
    if (const auto& tool = mEditor->activeTool()) tool->flushTemporaryEdits();
    mCanvas->flush();
    mInternals->layersBelow->release(*mEngine->resourceManager());
    const std::shared_ptr<Preferences> preferences = mEngine->preferences();
    preferences->setEditorState(mEditor->getState());
    preferences->setDidUpdateEditorState(true);
    // The status is kept, not returned at once, because the steps below also run after a failed
    // save. A shortened history does not change it.
    Status saved = ProjectSaves::save(*mProject, mEngine->projectLibraryServices());
    // Dropped textures may leave the disk only once a save has recorded their absence.
    if (saved)
        if (const auto resources = projectResources())
            resources->texturesSafeToDelete.insert(resources->texturesToDelete.begin(), resources->texturesToDelete.end());
    // Pixels of undo steps that could not be written out of memory cost the steps that need them,
    // never the save. The save's outcome is told last: a failed save outweighs a shorter history.
    std::optional<HistoryCut> cut;
    if (const auto context = editContext(); context && context->history)
        cut = cutShortAtUnwrittenTextures(*context->history, *mEngine->resourceManager());
    if (const auto delegate = mDelegate.lock()) {
        if (cut) delegate->historyWasCutShort(*cut);
        delegate->projectSaveDidEnd(saved);
    }
    return saved;
}

void endHeldEdits(AnimationEditor& editor) {
    // A disposed editor has nothing left to end. Otherwise the active tool is brought to rest by
    // the same call that prepares it for an undo or redo.
    if (editor.isDisposed()) return;
    if (const auto& tool = editor.editor()->activeTool()) tool->prepareForUndoRedo();
}

void AnimationEditor::endEditingCurrentClipAndDispose() {
    // Makes a second call harmless. The flag is set only at the very end, so the steps in between
    // still work with an editor that counts as live. The method stores the editor state in the
    // preferences but does not call trySave.
    if (mIsDisposed) return;
    stopPlayback(*this);
    if (const auto& timer = mInternals->backupTimer) timer->invalidate();
    const std::shared_ptr<EditorScreen>& controller = mEditor->viewController();
    if (const auto reminder = controller->backupReminderView.lock()) reminder->removeFromSuperview();
    controller->backupReminderView.reset();
    if (const std::shared_ptr<ThumbnailManager>& thumbnails = mEngine->thumbnailManager())
        thumbnails->cancelAndReleaseAll();
    const std::shared_ptr<Preferences> preferences = mEngine->preferences();
    // The state is taken before the selection is cleared and the editor switched off below.
    preferences->setEditorState(mEditor->getState());
    preferences->setDidUpdateEditorState(true);

    ProjectEditState& state = mutableEditState();
    // Clearing the selected layer can affect these two fields, so they are remembered and put back
    // after the resources have been cleaned up.
    const std::optional<GUID> keptDrawingLayer = state.selectedDrawingLayer;
    const std::optional<GUID> keptEffect = state.selectedEffect;
    mEditor->setSelectedLayer(std::nullopt);
    if (mEditor->active()) applyEditorActive(false);

    mCanvas->flush();
    mInternals->layersBelow->release(*mEngine->resourceManager());
    // The delegate is cleared only if it is this editor's own canvas delegate or its playback
    // controller. If someone else has taken over the canvas in the meantime, their delegate stays.
    if (mCanvas->delegate() == std::static_pointer_cast<CanvasDelegate>(mEditor->canvasDelegate()) ||
        mCanvas->delegate() == std::static_pointer_cast<CanvasDelegate>(mPlaybackController))
        mCanvas->setDelegate({});
    // An empty callback keeps the canvas timer from calling into an editor that has ended.
    if (const auto& timer = mCanvas->updateTimer()) timer->setFire({});
    mCanvas->removeAllGizmos();
    if (const auto resources = projectResources())
        resources->cleanup(*mEngine->resourceManager(), *mEngine->animationClips(), state,
                           ProjectPaths::projectFolderPath(mProject->id()));
    state.selectedDrawingLayer = keptDrawingLayer;
    state.selectedEffect = keptEffect;
    mIsDisposed = true;
}

void onEnterBackground(AnimationEditor& editor) {
    // Without playback the audio stays as it is; with it, playback stops first and the output is
    // switched off afterwards.
    if (!isPlaying(editor)) return;
    stopPlayback(editor);
    AudioManager::shared()->deactivate();
}

void onReenterForeground(AnimationEditor& editor) {
    // Going to the background may have switched the audio off, and another app may have changed
    // the pasteboard, so both are checked again.
    updateAudioActivation(editor);
    clearClipboardIfSystemPasteboardChanged(editor);
}

void updateAudioActivation(AnimationEditor& editor) {
    const std::shared_ptr<AudioManager>& audio = AudioManager::shared();
    // The need is worked out on the calling thread and passed on as a plain bool, so the
    // background task does not touch the editor or the clip.
    const bool needed =
        audio->needsAudioRecording() || editor.currentClip()->needsAudio(*editor.engine()->animationClips(), editor.project()->id(), {});
    // Nothing is scheduled when the output is already in the wanted state.
    if (needed == audio->isActive()) return;
    std::weak_ptr<AudioManager> weakAudio = audio;
    Threads::async(Threads::background(), [weakAudio, needed] {
        const auto manager = weakAudio.lock();
        if (!manager) return;
        if (needed) manager->activate();
        else manager->deactivate();
    });
}

// Looks for video layers in the clip, then goes into the clips its symbols show, and finally asks
// the clip itself about audio.
bool hasVideoOrAudio(const AnimationEditor& editor, const AnimationClip& clip, const std::unordered_set<GUID>& visitedClipIds) {
    if (clip.layers.containsLayerOfType(LayerType::video)) return true;
    for (const auto& [id, layer] : clip.layers) {
        const auto* symbol = layerAs<SymbolLayer>(layer.get());
        if (!symbol) continue;
        const auto inner = editor.engine()->animationClips()->get(symbol->clip, editor.project()->id());
        // The visited set stops clips that contain each other. Starting at A with an empty set,
        // where A shows B and B shows A, the search goes through B and A once more and ends at the
        // second B. Each branch gets its own copy, so the same clip can be searched again through
        // a different symbol.
        if (!inner || visitedClipIds.contains(inner->id())) continue;
        std::unordered_set<GUID> visited = visitedClipIds;
        visited.insert(inner->id());
        if (hasVideoOrAudio(editor, *inner, visited)) return true;
    }
    return clip.needsAudio(*editor.engine()->animationClips(), editor.project()->id(), {});
}

Date lastModifiedDateForClipThumbnail(const AnimationEditor&, const DrawingOrGroup& item, const AnimationClip& clip) {
    // A group takes precedence over a drawing, and an item with neither counts as date zero.
    if (item.group) return item.group->getLastModifiedDateForThumbnail(*clip.getLayerResolver());
    if (!item.drawing) return Date(0);
    // The newest date wins, be it the drawing's own or that of a layer inside it, effects
    // included. A change to one nested layer is therefore enough to make the content count as
    // newer.
    Date latest = item.drawing->lastModifiedDate;
    for (const GUID& id : flatten(item.drawing->layers, clip, false))
        if (const auto layer = clip.layers[id]) latest = std::max(latest, layer->getLastModifiedDateForThumbnailWithEffects(clip));
    return latest;
}

void clearClipboardIfSystemPasteboardChanged(AnimationEditor& editor) {
    const ui::Pasteboard& pasteboard = ui::Pasteboard::general();
    const int64_t count = pasteboard.changeCount();
    const auto context = editor.editContext();
    // An unchanged count means the pasteboard was not written to since the last check, so the
    // editor's clipboard stays. Without a context there is no count to compare, and the check goes
    // on.
    if (context && context->lastPasteboardChangeCount == count) return;
    if (context) context->lastPasteboardChangeCount = count;
    // Only images replace the editor's clipboard. After text was copied elsewhere, the new count
    // is remembered but the clipboard is kept.
    if (pasteboard.hasImages()) clearClipboard(editor);
}

void clearClipboard(AnimationEditor& editor) {
    const auto context = editor.editContext();
    if (context) {
        // The owners are read from the clipboard, so they have to be removed before it is replaced
        // at the end.
        if (const auto resources = editor.projectResources())
            for (const SharedTexture::Owner& owner : context->clipboard.textureOwners())
                resources->removeSharedOwner(owner);
    }
    const std::filesystem::path& folder = ProjectPaths::tempClipboardDir();
    std::error_code error;
    // With the error code, exists does not throw and answers false on failure, which skips the
    // deletion. The folder is then created again, so it is there, but empty, for the next copy.
    // This happens even without an edit context.
    if (std::filesystem::exists(folder, error)) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
    (void)FileIO::createDirectory(folder);
    if (context) context->clipboard = Clipboard{};
}

}  // namespace pemlark
