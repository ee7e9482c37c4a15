#pragma once
// The editor of one open project: it keeps the clip being edited with its current frame and
// selection (stored in the project's edit state), the render data of the frame on screen, the
// clip's tool host (the Editor) and playback controller and the backup timer, and turns the
// Editor's refresh reasons into updates of all of these. The editor screen makes one for the
// clip it opens or enters and disposes it when that clip is left; the editor owns its Editor and
// playback controller, and holds the screen, the edit context and the history weakly.
//
// This class keeps the editor's state and life; the editing commands are free functions taking
// the editor first, one header per family in editor/commands/ (addLayer(editor, action), ...).
//
// Main thread only. The audio output is switched on the background queue and outdated resource
// loads are cancelled on the user-initiated queue.
//
//   AnimationEditor.cpp            construction, frame, selection, render data, refresh
//   AnimationEditor+Render.cpp     the editor frame and the enclosing clips behind a symbol
//   AnimationEditor+Lifecycle.cpp  saving, disposal, background, audio, clipboard, thumbnails
//   AnimationEditor+Playback.cpp   playback and moving the playhead by drawings
//   AnimationEditor+Undo.cpp       the undo and redo of snapshot edits
#include "engine/core/Forward.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/model/Forward.hpp"
#include "engine/toolkit/Forward.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/render/Forward.hpp"
#include "platform/dispatch/Forward.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class ProjectEditorServices;

// The editor screen as the animation editor sees it.
class AnimationEditorDelegate {
public:
    virtual ~AnimationEditorDelegate() = default;
    // Opens another clip (see ProjectEditContext's edit stack).
    virtual void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
                      const Transform& newWorldToCanvas, const std::optional<EditStackParentContext>& parentContext) = 0;
    virtual void openSettings(const std::optional<std::string>& focusOnGroupWithTitle) { (void)focusOnGroupWithTitle; }
    virtual void openExportDialog() {}
    virtual void openLibrary() {}
    // The screen's services to the project manager (its backup reminder); none by default.
    [[nodiscard]] virtual std::shared_ptr<ProjectEditorServices> projectEditorServices() { return nullptr; }
    // After each save of the project the editor made: its success, or why it failed.
    virtual void projectSaveDidEnd(const Status& saved) { (void)saved; }
};

// AnimationEditor.Options; create() gives every field empty.
struct AnimationEditorOptions {
    std::optional<AnimationClipHandle> clipHandle;  // none: the project's selected clip
    std::function<void(LayerType)> tryToSelectLayerForBrushWithType;
    std::optional<graphics::Rect> initialEditorFrame;  // none: the bounds of the hosting view
    // Handed to the Editor's options.
    std::shared_ptr<ToolbarItemGroup> customToolbarGroup;
    // Off: playback advances only by advanceFrame() (no real-time thread).
    bool playbackThread = true;

    static AnimationEditorOptions create() { return {}; }
};

class AnimationEditor final : public EditorDelegate,
                              public AnimationPlaybackControllerDelegate,
                              public std::enable_shared_from_this<AnimationEditor> {
    struct Passkey {};

public:
    using Options = AnimationEditorOptions;
    static constexpr int64_t MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES = 1000;
    static constexpr double BACKUP_TIMER_INTERVAL = 60;  // seconds

    // The hosting view controller is required. Opens the options' clip, else the edit state's
    // selected clip, else the first scene; a clip that cannot be loaded is replaced by a new scene.
    static std::shared_ptr<AnimationEditor> make(std::shared_ptr<Project> project,
                                                 const std::shared_ptr<ui::ViewController>& viewController,
                                                 std::shared_ptr<Canvas> canvas, std::shared_ptr<EditorEngine> engine,
                                                 const std::shared_ptr<ProjectEditContext>& editContext, Options options);
    AnimationEditor(Passkey, std::shared_ptr<Project> project, std::shared_ptr<Canvas> canvas,
                    std::shared_ptr<EditorEngine> engine, Options options);
    // Disposes the editor first when that has not happened.
    ~AnimationEditor() override;
    AnimationEditor(const AnimationEditor&) = delete;
    AnimationEditor& operator=(const AnimationEditor&) = delete;

    [[nodiscard]] const std::shared_ptr<EditorEngine>& engine() const { return mEngine; }
    [[nodiscard]] const std::shared_ptr<Project>& project() const { return mProject; }
    [[nodiscard]] const std::shared_ptr<AnimationClip>& currentClip() const { return mCurrentClip; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<Editor>& editor() const { return mEditor; }
    [[nodiscard]] const std::shared_ptr<AnimationPlaybackController>& playbackController() const {
        return mPlaybackController;
    }
    [[nodiscard]] const std::shared_ptr<TimelineScreen>& timeline() const { return mTimeline; }
    [[nodiscard]] std::shared_ptr<ProjectEditContext> editContext() const { return mEditContext.lock(); }
    [[nodiscard]] std::shared_ptr<HistoryManager> history() const { return mHistory.lock(); }
    [[nodiscard]] std::shared_ptr<ui::ViewController> parentViewController() const { return mParentViewController.lock(); }
    [[nodiscard]] std::shared_ptr<AnimationEditorDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationEditorDelegate> delegate) { mDelegate = std::move(delegate); }
    // Shows the backup reminder on the delegate's screen when the project manager finds it due.
    void showBackupNotificationIfNeeded();
    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] bool isDisposed() const { return mIsDisposed; }
    [[nodiscard]] const std::shared_ptr<ui::Timer>& backupTimer() const { return mBackupTimer; }
    [[nodiscard]] std::optional<int64_t> previousFrameBeforePlay() const { return mPreviousFrameBeforePlay; }
    [[nodiscard]] const std::unordered_map<GUID, GUID>& selectedDrawingLayersPerDrawing() const {
        return mSelectedDrawingLayersPerDrawing;
    }
    [[nodiscard]] const std::optional<AffineTransform>& selectedLayerParentToWorldForRendering() const {
        return mSelectedLayerParentToWorldForRendering;
    }
    [[nodiscard]] const ProjectEditState& editState() const;
    // The state for writing: the editor and its commands write it; the screens call a command.
    [[nodiscard]] ProjectEditState& mutableEditState();
    [[nodiscard]] const RenderDataServices& renderDataServices() const { return mServices; }
    [[nodiscard]] std::shared_ptr<ProjectResources> projectResources() const;
    // The asynchronous edit running now (a merge or rasterizing behind a progress screen); none
    // between them.
    [[nodiscard]] const std::shared_ptr<dispatch::MainTask>& currentAsyncEditTask() const {
        return mCurrentAsyncEditTask;
    }

    // --- Frame and selection (AnimationEditor.cpp) --------------------------------------------
    [[nodiscard]] int64_t currentFrame() const;
    // At least 1; see the class's frame change.
    void setCurrentFrame(int64_t frame);
    // The frame counted from the selected drawing's start; without one, from 1 when the drawing
    // layer and the animation layer are both absent or the same, else none.
    [[nodiscard]] std::optional<int64_t> currentLocalFrame() const;
    // The current clip's state, stored (the default of a traditional clip) when the clip is
    // opened; written through setPerClipEditState and the timeline's commands.
    [[nodiscard]] const PerClipEditState& perClipEditState() const;
    void setPerClipEditState(PerClipEditState state);
    void selectLayer(const GUID& id, bool resetSecondarySelection);
    void selectDrawingLayer(const GUID& id);
    void selectAllLayers(const AnimationDrawing& drawing);
    [[nodiscard]] std::shared_ptr<BaseLayer> getSelectedAnimationLayer() const;
    void updateEditorSelectedLayer();
    bool rememberSelectedDrawingLayer();
    // The drawing of the layer exposed at the frame: walking the drawings in order, the first
    // that ends at or after it, unless one starting after it comes first.
    [[nodiscard]] std::shared_ptr<AnimationDrawing> exposedDrawing(const StandardAnimationLayer& layer, int64_t frame) const;

    // --- Render data and refresh (AnimationEditor.cpp) ------------------------------------------
    [[nodiscard]] RenderDataSet& renderData() { return currentRenderData(); }
    RenderDataSet& currentRenderData();
    // The set of the current frame as it is, not brought up to date.
    [[nodiscard]] RenderDataSet& renderDataSet() const { return *mRenderData; }
    void updateRenderDataHandle();
    void setNeedsRender();
    void refresh(RefreshFlags flags);
    void refreshAfterEditorRefresh(RefreshFlags flags);
    void onDidAddUndoableAction();
    void setEditorActive(bool active);
    void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
              const std::optional<EditStackParentContext>& parentContext);
    void focus(const BaseLayer& layer);

    // --- Frame rendering (AnimationEditor+Render.cpp) -------------------------------------------
    [[nodiscard]] AnimationRenderContext makeEditorRenderContext() const;
    CanvasDelegateRenderResultInfo editorRender(
        Canvas& canvas, RenderQueue& queue,
        const std::optional<AnimationRenderOverride>& layerRenderOverride) override;
    void renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context, RenderMode renderMode,
                                                  RenderQueue& queue) override;
    [[nodiscard]] std::shared_ptr<AnimationDrawing> getDrawing(Editor& editor) override;
    [[nodiscard]] std::optional<AffineTransform> selectedAnimationLayerParentToWorld();
    // Whether a frame puts back the pixels that an earlier frame drew for the layers below the
    // selected one, where they are the same (LayersBelowCache.hpp); on by default. Off, every
    // frame draws every layer, and the kept pixels are neither used nor changed.
    void setReusesLayersBelow(bool reuse) { mReusesLayersBelow = reuse; }
    // The frames that put the kept pixels back so far.
    [[nodiscard]] int64_t framesReusingLayersBelow() const;

    // --- Saving and life cycle (AnimationEditor+Lifecycle.cpp) ----------------------------------
    // Nothing while the edit context disables saving. True when the save succeeded.
    bool saveUnsavedChanges();
    // saveUnsavedChanges with the save's outcome: why it failed (logged once), or cancelled
    // while the edit context disables saving (nothing was saved). Each save made, not a skipped
    // one, is told to the delegate (projectSaveDidEnd).
    Status trySave();
    // Ends what the active tool holds open past a lift (a drawn shape awaiting its edit) as a step
    // of its own, before a close saves: once the screens are gone there is nothing to record it.
    void endHeldEdits();
    void endEditingCurrentClipAndDispose();
    void onEnterBackground();
    void onReenterForeground();
    void updateAudioActivation();
    // Whether the clip, or a symbol's clip inside it not yet visited, holds video or needs audio.
    [[nodiscard]] bool hasVideoOrAudio(const AnimationClip& clip, const std::unordered_set<GUID>& visitedClipIds) const;
    // The content age of a drawing or timeline group, for its thumbnail.
    [[nodiscard]] Date lastModifiedDateForClipThumbnail(const DrawingOrGroup& item, const AnimationClip& clip) const;
    // When the system pasteboard changed since last looked at (or there is no edit context), the
    // new change count is kept and a pasteboard holding images empties the in-app clipboard.
    void clearClipboardIfSystemPasteboardChanged();
    // Gives back the clipboard's texture ownerships, resets the temporary clipboard folder and
    // empties the clipboard.
    void clearClipboard();

    // --- Playback (AnimationEditor+Playback.cpp) ------------------------------------------------
    [[nodiscard]] bool isPlaying() const;
    void startPlayback();
    void stopPlayback();
    void goToPreviousDrawing();
    void goToNextDrawing();
    void goToLastFrame();
    // The clip's last globally visible frame.
    [[nodiscard]] int64_t lastFrame();
    void playbackControllerDidBeginPlaying() override;
    void playbackControllerDidStop() override;
    void playbackControllerDidChange(int64_t currentFrame) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    void tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) override;
    // A drawing of the selected frame-by-frame layer at the current frame, as an undoable step;
    // with a placeholder the drawing holds it, else nothing. None when the layer has a drawing
    // exposed there.
    std::shared_ptr<AnimationDrawing> addDrawingAtCurrentFrame(const GUID& layerId,
                                                               const std::shared_ptr<PlaceholderLayer>& placeholder);

private:
    // What the command families need of the private state (AnimationEditor+Private.hpp).
    friend struct AnimationEditorAccess;

    void setUp(const std::shared_ptr<ui::ViewController>& viewController,
               const std::shared_ptr<ProjectEditContext>& editContext);
    [[nodiscard]] std::optional<OnionSkin> onionSkinForRenderData();
    // How many of the clip's top-level layers from the bottom the frame may keep (the layers
    // below the selected one and the clipping run it is in): 0 without a selected layer, with
    // video layers, or where a tool draws content outside the selected layer.
    [[nodiscard]] size_t layersBelowToKeep(const AnimationRenderContext& animation) const;
    // Registers the undo and redo of the snapshot edits and of the command families' records.
    void registerUndoRedoCallbacks();
    // Registers the editor with the engine's thumbnail manager, whose refreshes then read its clip.
    void registerWithThumbnails();
    // The steps of setEditorActive without the early return.
    void applyEditorActive(bool active);
    // Sets the modified date of the current clip (and the clip of a history step).
    void markClipModified(AnimationClip& clip);

    std::weak_ptr<AnimationEditorDelegate> mDelegate;
    std::shared_ptr<EditorEngine> mEngine;
    std::shared_ptr<Project> mProject;
    std::shared_ptr<AnimationClip> mCurrentClip;
    std::shared_ptr<RenderDataSet> mRenderData;
    std::optional<int64_t> mPreviousFrameBeforePlay;
    std::unordered_map<GUID, GUID> mSelectedDrawingLayersPerDrawing;
    std::vector<GUID> mSelectedDrawingLayerOrder;  // the map's keys, oldest entry first
    std::shared_ptr<AnimationPlaybackController> mPlaybackController;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<Editor> mEditor;
    std::shared_ptr<TimelineScreen> mTimeline;
    std::weak_ptr<ProjectEditContext> mEditContext;
    std::weak_ptr<ui::ViewController> mParentViewController;
    std::shared_ptr<ui::Timer> mBackupTimer;
    std::weak_ptr<HistoryManager> mHistory;
    Options mOptions;
    AutoremovedObservers mObservations;
    std::optional<AffineTransform> mSelectedLayerParentToWorldForRendering;
    std::unique_ptr<LayersBelowCache> mLayersBelow;
    bool mReusesLayersBelow = true;
    bool mIsDisposed = false;
    RenderDataServices mServices;
    std::shared_ptr<dispatch::MainTask> mCurrentAsyncEditTask;
    // The editor as the thumbnail manager sees it; the manager holds it weakly from construction
    // until the clip is left (AnimationEditor+Lifecycle.cpp).
    class ThumbnailSource;
    std::shared_ptr<ThumbnailSource> mThumbnailSource;
};

}  // namespace pemlark
