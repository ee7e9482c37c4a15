#pragma once
// The editor of one open project: it keeps the clip being edited with its current frame and
// selection (stored in the project's edit state), the render data of the frame on screen, the
// clip's tool host (the Editor) and playback controller and the backup timer, and turns the
// Editor's refresh reasons into updates of all of these. The editor screen makes one for the
// clip it opens or enters and disposes it when that clip is left; the editor owns its Editor and
// playback controller, and holds the screen, the edit context and the history weakly.
//
// This class keeps the editor's state and life; its own families (selection, playback, render,
// life cycle, undo) and the editing commands are free functions taking the editor first, one
// header per family (AnimationEditorPlayback.hpp, ...; editor/commands/ for the commands:
// addLayer(editor, action), ...). The state the families keep in the editor is
// AnimationEditorInternals (AnimationEditor+Private.hpp); the Editor and the playback controller
// reach the editor through delegates that family makes.
//
// Main thread only. The audio output is switched on the background queue and outdated resource
// loads are cancelled on the user-initiated queue.
//
//   AnimationEditor.cpp            construction, frame, selection, render data, refresh
//   AnimationEditor+Render.cpp     the editor frame and the enclosing clips behind a symbol
//   AnimationEditor+Lifecycle.cpp  saving, disposal, background, audio, clipboard, thumbnails
//   AnimationEditor+Playback.cpp   playback and moving the playhead by drawings
//   AnimationEditor+Undo.cpp       the undo and redo of snapshot edits
#include "engine/canvas/Forward.hpp"
#include "engine/core/Forward.hpp"
#include "engine/editor/AnimationEditorDelegate.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/render/Forward.hpp"
#include "engine/toolkit/Forward.hpp"
#include "platform/dispatch/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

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

struct AnimationEditorInternals;

class AnimationEditor final : public std::enable_shared_from_this<AnimationEditor> {
    struct Passkey {};

public:
    using Options = AnimationEditorOptions;

    // The hosting view controller is required. Opens the options' clip, else the edit state's
    // selected clip, else the first scene; a clip that cannot be loaded is replaced by a new scene.
    static std::shared_ptr<AnimationEditor> make(std::shared_ptr<Project> project,
                                                 const std::shared_ptr<ui::ViewController>& viewController,
                                                 std::shared_ptr<Canvas> canvas, std::shared_ptr<EditorEngine> engine,
                                                 const std::shared_ptr<ProjectEditContext>& editContext, Options options);
    AnimationEditor(Passkey, std::shared_ptr<Project> project, std::shared_ptr<Canvas> canvas,
                    std::shared_ptr<EditorEngine> engine, Options options);
    // Disposes the editor first when that has not happened.
    ~AnimationEditor();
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
    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] bool isDisposed() const { return mIsDisposed; }
    [[nodiscard]] const ProjectEditState& editState() const;
    // The state for writing: the editor and its commands write it; the screens call a command.
    [[nodiscard]] ProjectEditState& mutableEditState();
    [[nodiscard]] const RenderDataServices& renderDataServices() const { return mServices; }
    [[nodiscard]] std::shared_ptr<ProjectResources> projectResources() const;
    // The asynchronous edit running now (a merge or rasterizing behind a progress screen); none
    // between them.
    [[nodiscard]] const std::shared_ptr<dispatch::MainTask>& currentAsyncEditTask() const;

    // --- Frame (AnimationEditor.cpp; the selection: AnimationEditorSelection.hpp) -------------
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

    // --- Saving and disposal (AnimationEditor+Lifecycle.cpp; the rest of the life cycle:
    // AnimationEditorLifecycle.hpp) --------------------------------------------------------------
    // Nothing while the edit context disables saving. True when the save succeeded.
    bool saveUnsavedChanges();
    // saveUnsavedChanges with the save's outcome: why it failed (logged once), or cancelled
    // while the edit context disables saving (nothing was saved). Each save made, not a skipped
    // one, is told to the delegate (projectSaveDidEnd).
    Status trySave();
    void endEditingCurrentClipAndDispose();

private:
    // What the command families need of the private state (AnimationEditor+Private.hpp).
    friend struct AnimationEditorAccess;

    void setUp(const std::shared_ptr<ui::ViewController>& viewController,
               const std::shared_ptr<ProjectEditContext>& editContext);
    // The steps of setEditorActive without the early return.
    void applyEditorActive(bool active);

    std::weak_ptr<AnimationEditorDelegate> mDelegate;
    std::shared_ptr<EditorEngine> mEngine;
    std::shared_ptr<Project> mProject;
    std::shared_ptr<AnimationClip> mCurrentClip;
    std::shared_ptr<RenderDataSet> mRenderData;
    std::shared_ptr<AnimationPlaybackController> mPlaybackController;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<Editor> mEditor;
    std::shared_ptr<TimelineScreen> mTimeline;
    std::weak_ptr<ProjectEditContext> mEditContext;
    std::weak_ptr<ui::ViewController> mParentViewController;
    std::weak_ptr<HistoryManager> mHistory;
    Options mOptions;
    bool mIsDisposed = false;
    RenderDataServices mServices;
    // The state of the families (AnimationEditor+Private.hpp).
    std::unique_ptr<AnimationEditorInternals> mInternals;
};

}  // namespace pemlark
