// AnimationEditor: construction, the current frame, the selection, the render data and refresh.
#include "engine/editor/AnimationEditor.hpp"

#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/LayersBelowCache.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Whether the clip is a scene of the project that has no file in its package.
bool isSceneWithoutFile(const Project& project, const AnimationClipHandle& handle) {
    const std::vector<AnimationClipHandle>& scenes = project.scenes();
    // A clip that is not among the project's scenes is not covered here, so setUp goes on to add a
    // new scene for it instead of a placeholder.
    if (std::find(scenes.begin(), scenes.end(), handle) == scenes.end()) return false;
    // Both ids have to give a file name before a path is built from them. An id that gives none
    // answers false.
    if (!FileIO::fileNameForId(handle.id.text()) || !FileIO::fileNameForId(project.id().text())) return false;
    return !FileIO::fileExists(
        ProjectSaves::currentPath(ProjectPaths::pathForAnimation(handle.id, project.id()), project.id()));
}

}  // namespace

std::shared_ptr<AnimationEditor> AnimationEditor::make(std::shared_ptr<Project> project,
                                                       const std::shared_ptr<ui::ViewController>& viewController,
                                                       std::shared_ptr<Canvas> canvas,
                                                       std::shared_ptr<EditorEngine> engine,
                                                       const std::shared_ptr<ProjectEditContext>& editContext,
                                                       Options options) {
    // The controller and the three shared objects are used without further null checks from here
    // on, so a missing one ends the creation at once.
    if (!viewController) fatalError("AnimationEditor: no hosting view controller");
    if (!project || !canvas || !engine) fatalError("AnimationEditor: no project, canvas or engine");
    // Creation has two steps because setUp calls weak_from_this, which yields an empty pointer
    // until a shared_ptr owns the editor. That is not yet so inside the constructor.
    auto editor = std::make_shared<AnimationEditor>(Passkey{}, std::move(project), std::move(canvas), std::move(engine),
                                                    std::move(options));
    editor->setUp(viewController, editContext);
    return editor;
}

// Only stores what it is given and creates the internals. The clip, the render data and the inner
// Editor do not exist until setUp has run, so an editor must come from make.
AnimationEditor::AnimationEditor(Passkey, std::shared_ptr<Project> project, std::shared_ptr<Canvas> canvas,
                                 std::shared_ptr<EditorEngine> engine, Options options)
    : mEngine(std::move(engine)),
      mProject(std::move(project)),
      mCanvas(std::move(canvas)),
      mOptions(std::move(options)),
      mInternals(std::make_unique<AnimationEditorInternals>()) {}

AnimationEditorInternals::AnimationEditorInternals() : layersBelow(std::make_unique<LayersBelowCache>()) {}
// Defined here, where LayersBelowCache is a complete type, as std::unique_ptr needs that to delete
// it.
AnimationEditorInternals::~AnimationEditorInternals() = default;

AnimationEditor::~AnimationEditor() {
    // Disposes only if nobody did so before. Weak pointers to this editor have already expired at
    // this point, so callbacks that lock one find nothing.
    if (!mIsDisposed) endEditingCurrentClipAndDispose();
}

// Frame and selection live in the project's edit state and not in the editor, so whoever shares
// the project sees the same values.
const ProjectEditState& AnimationEditor::editState() const { return mProject->editState(); }
ProjectEditState& AnimationEditor::mutableEditState() { return mProject->mutableEditState(); }

const std::shared_ptr<dispatch::MainTask>& AnimationEditor::currentAsyncEditTask() const {
    return mInternals->currentAsyncEditTask;
}

std::shared_ptr<ProjectResources> AnimationEditor::projectResources() const {
    return mProject->resources();
}

void AnimationEditor::setUp(const std::shared_ptr<ui::ViewController>& viewController,
                            const std::shared_ptr<ProjectEditContext>& editContext) {
    mEditContext = editContext;
    mParentViewController = viewController;
    // Without an edit context mHistory stays as it was constructed, and the steps below that need
    // a history are skipped when there is none.
    if (editContext) mHistory = editContext->history;
    mServices = editorRenderDataServices(*mEngine, projectResources());
    ProjectEditState& state = mutableEditState();
    AnimationClipManager& clips = *mEngine->animationClips();

    // The clip.
    AnimationClipHandle handle;
    // The clip named in the options wins, then the one selected last, then the first scene. If
    // none applies the handle keeps its default value.
    if (mOptions.clipHandle) handle = *mOptions.clipHandle;
    else if (state.selectedClip) handle = AnimationClipHandle{*state.selectedClip};
    else if (!mProject->scenes().empty()) handle = mProject->scenes().front();
    // A handle with an empty id is not looked up, and the clip stays null for the fallbacks that
    // follow.
    mCurrentClip = handle.id.text().empty() ? nullptr : clips.get(handle, mProject->id());
    if (!mCurrentClip && isSceneWithoutFile(*mProject, handle)) {
        // A scene whose file is gone stays, as a placeholder that tells it; unedited, it is not
        // written.
        mCurrentClip = AnimationClipLoader::createPlaceholder(handle);
        mCurrentClip->damageFoundOnLoad.push_back("clip database: the file is missing");
        mCurrentClip->setLastPersistedDate(Date::now());
        clips.add(mCurrentClip);
    }
    // The last resort, for an empty project or a clip that could not be found and is no scene
    // without a file. After this line the rest of the class uses mCurrentClip without checking it.
    if (!mCurrentClip) mCurrentClip = mProject->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips);
    // The clip in use is the selected one, also when a new scene stands in for a lost clip.
    state.selectedClip = mCurrentClip->id();

    mPlaybackController = std::make_shared<AnimationPlaybackController>(mProject, mCurrentClip, mCanvas, mEngine,
                                                                        mOptions.playbackThread);

    // The clip's timeline state, the default of a traditional clip where it has none; then the
    // render data of the frame.
    const PerClipEditState& perClip = state.perClipState.try_emplace(mCurrentClip->id()).first->second;
    // The onion skin settings are shared by all clips in the edit state, while the switch is kept
    // per clip. An empty optional therefore means switched off for this clip.
    std::optional<OnionSkin> onionSkin;
    if (perClip.onionSkinEnabled) onionSkin = state.onionSkin;
    // Effects are asked for as on, because mEditor, which knows the real setting, is created
    // further down. currentRenderData and refresh compare the two later and fetch another set if
    // they differ.
    mRenderData = mEngine->renderDataSets()->get(
        RenderDataSetHandle{mCurrentClip->id(), state.currentFrame, false, onionSkin, true});

    // A selection that was stored earlier may name a layer this clip does not have. The last layer
    // of the order replaces it, and an empty order leaves the selection alone.
    if (!state.selectedAnimationLayer || !mCurrentClip->layers.contains(*state.selectedAnimationLayer)) {
        if (!mCurrentClip->data.animationLayerOrder.empty())
            state.selectedAnimationLayer = mCurrentClip->data.animationLayerOrder.back();
    }

    EditorOptions editorOptions;
    editorOptions.features = EditorFeature{15};
    // Without a frame in the options the host view's present bounds are used.
    editorOptions.initialViewControllerFrame =
        mOptions.initialEditorFrame ? mOptions.initialEditorFrame : std::optional(viewController->view()->bounds());
    editorOptions.autoFitCanvas = true;
    editorOptions.showRightToolbar = true;
    editorOptions.topToolbarIsExpandable = true;
    editorOptions.forcedFullscreenModeAllowed = true;
    editorOptions.tryToSelectLayerForBrushWithType = mOptions.tryToSelectLayerForBrushWithType;
    editorOptions.ownedByAnimationEditor = true;
    editorOptions.history = mHistory;
    editorOptions.customToolbarGroup = mOptions.customToolbarGroup;
    // Pixel layers take the clip's resolution, so this has to wait until the clip is settled.
    editorOptions.pixelLayerSize = Int2{mCurrentClip->resolution.width, mCurrentClip->resolution.height};
    editorOptions.pixelFormat = mProject->pixelFormat();

    const auto history = this->history();
    if (history) {
        // The history comes from the edit context and can still hold callbacks registered by
        // someone else. They are cleared before registerUndoRedoCallbacks adds the ones of this
        // editor.
        history->deregisterAllCallbacks();
        // Edits still open in the history are flushed before the new Editor exists, so they do not
        // run on into the work on this clip.
        if (history->currentEditContext() && history->shouldAutoFlushAfterClipChangeDuringEdit)
            history->flushCurrentEdits();
    }

    mEditor = Editor::make(mEngine, mCanvas, mCurrentClip->getLayerResolver(), projectResources(),
                           std::move(editorOptions), mEngine->preferences()->editorState());
    registerWithThumbnails(*this);
    // Registered once mEditor exists, since an undo flushes the active tool and requests a refresh
    // through it.
    if (history) registerUndoRedoCallbacks(*this);
    updateAudioActivation(*this);

    mInternals->renderDelegate = std::make_shared<AnimationEditorRenderDelegate>(weak_from_this());
    mInternals->playbackDelegate = std::make_shared<AnimationEditorPlaybackDelegate>(weak_from_this());
    // The delegates and the back link are set before the timeline is built and the first refresh
    // runs, so that both can reach this editor.
    mEditor->setDelegate(mInternals->renderDelegate);
    mEditor->setAnimationEditor(weak_from_this());
    mPlaybackController->setDelegate(mInternals->playbackDelegate);
    mCanvas->setDelegate(mEditor->canvasDelegate());
    mCanvas->setRenderTimerEnabled(true);
    mCanvas->setPixelFormat(mProject->pixelFormat());

    // The Editor's view fills the host's.
    const std::shared_ptr<EditorScreen>& editorController = mEditor->viewController();
    viewController->addChild(editorController);
    viewController->view()->addSubview(editorController->view());
    ui::fill(viewController->view(), editorController->view());
    editorController->didMoveToParent(viewController.get());

    mTimeline = editorController->addTimeline(*this);
    // The refresh below already needs the group states in their present form, so the older
    // collapsed states are converted here, before the layout.
    state.updateGroupLayerCollapsedStatesFromLegacyCollapsedStates(*mCurrentClip);
    editorController->layoutIfNeeded();
    if (mTimeline) mTimeline->layoutIfNeeded();

    // Nothing has been shown yet, so every flag is raised and the refresh is run at once instead
    // of waiting for the next one.
    mEditor->setNeedsRefresh(RefreshFlags::all);
    mEditor->refresh();

    // The observers and the timer below capture this weak pointer; a strong one would keep the
    // editor alive through its own internals.
    std::weak_ptr<AnimationEditor> weakSelf = weak_from_this();
    mInternals->observations.add(mEngine->resourceManager()->notifications().on<ResourceHandlePtr>(
        std::string(ResourceManager::RESOURCE_FINISHED_LOADING_NOTIFICATION), [weakSelf](ResourceHandlePtr resource) {
            const auto self = weakSelf.lock();
            if (!self) return;
            // A frame drawn while the resource was loading may not show it.
            internalsOf(*self).layersBelow->drop();
            // The cache is dropped for any finished resource, but only a video frame asks for a
            // new render here, and not during playback.
            if (!resource || resource->type() != ResourceType::videoFrame || isPlaying(*self)) return;
            self->setNeedsRender();
        }));
    for (std::string_view name : {EditorNotifications::DID_UNDO, EditorNotifications::DID_REDO}) {
        // An undo or redo alters the clip just as an edit does, so its modification date moves
        // forward and not back.
        mInternals->observations.add(mEditor->notifications().on(std::string(name), [weakSelf] {
            if (const auto self = weakSelf.lock()) markClipModified(*self, *self->mCurrentClip);
        }));
    }

    mInternals->backupTimer = ui::Timer::scheduledTimer(BACKUP_TIMER_INTERVAL, true, [weakSelf](ui::Timer&) {
        const auto self = weakSelf.lock();
        if (!self) return;
        // Each tick of the repeating timer adds one to a counter kept in the project, so the count
        // goes on from the project's value when another editor opens it.
        self->mProject->setMinutesOpenSinceLastBackupNotification(
            self->mProject->minutesOpenSinceLastBackupNotification() + 1);
        showBackupNotificationIfNeeded(*self);
    });
}



// Frame

int64_t AnimationEditor::currentFrame() const { return mProject->editState().currentFrame; }

void AnimationEditor::setCurrentFrame(int64_t frame) {
    // Frames count from 1, so 0 or -3 becomes 1. There is no upper limit here, and a frame past
    // the end of the clip is accepted.
    const int64_t newFrame = std::max<int64_t>(frame, 1);
    ProjectEditState& state = mutableEditState();
    const int64_t oldFrame = state.currentFrame;
    if (newFrame != oldFrame) {
        // The tool and the pending merge are dealt with while currentFrame still has the old
        // value, because their work belongs to the frame being left.
        if (const auto& tool = mEditor->activeTool()) tool->currentFrameWillChange();
        performPendingAutoMerge(*mEditor);
    }
    state.currentFrame = newFrame;
    const bool playing = isPlaying(*this);
    // Selecting the same layer again looks up the drawing exposed at the new frame, so the frame
    // must be stored first. It also runs when the frame is unchanged, and it clears the secondary
    // selection. Playback leaves the selection alone.
    if (state.selectedAnimationLayer && !playing) selectLayer(*this, *state.selectedAnimationLayer, true);
    if (newFrame == oldFrame) return;
    updateRenderDataHandle();
    const auto& audio = AudioManager::shared();
    if (!playing && audio->isActive()) {
        const double fps = mCurrentClip->data.fps;
        // The frame rate is a divisor below, so zero, negative and non-finite rates skip the
        // audio.
        if (fps > 0 && std::isfinite(fps)) {
            // One frame's worth of sound is requested: at 24 frames per second that is 1/24, about
            // 0.042 seconds.
            mCanvas->setNeedsAudio(1 / fps);
            mCanvas->setNextAudioPlayCursor(
                audioStartSample(double(newFrame), audio->outputSettings().samplingRate, fps));
        }
    }
    mEditor->setNeedsRefresh(RefreshFlags::changeFrame);
    setNeedsRender();
}

std::optional<int64_t> AnimationEditor::currentLocalFrame() const {
    const ProjectEditState& state = mProject->editState();
    if (state.selectedDrawing) {
        const auto drawing = mCurrentClip->getDrawing(*state.selectedDrawing);
        // The offset counts from 0 within the drawing: at frame 7, a drawing that starts at 5
        // gives 2. If the selected drawing is no longer in the clip, nothing is subtracted.
        return state.currentFrame - (drawing ? drawing->start : 0);
    }
    // Without a drawing, the selected layer is the animation layer itself and is taken to start at
    // frame 1, so frame 7 gives 6. Two empty selections also compare equal and take this path.
    if (state.selectedDrawingLayer == state.selectedAnimationLayer) return state.currentFrame - 1;
    return std::nullopt;
}

const PerClipEditState& AnimationEditor::perClipEditState() const {
    // A state dropped after the clip was opened (none of the editor's writes does) reads as the
    // default until it is set again.
    static const PerClipEditState fallback;
    const auto& perClip = editState().perClipState;
    const auto it = perClip.find(mCurrentClip->id());
    return it == perClip.end() ? fallback : it->second;
}

void AnimationEditor::setPerClipEditState(PerClipEditState state) {
    // Replaces the whole state of the clip, so a caller that changes one field has to start from a
    // copy of perClipEditState. No refresh is requested here; a changed onion skin switch takes
    // effect through refresh.
    mutableEditState().perClipState.insert_or_assign(mCurrentClip->id(), std::move(state));
}

// Selection

void selectLayer(AnimationEditor& editor, const GUID& id, bool resetSecondarySelection) {
    ProjectEditState& state = editor.mutableEditState();
    // Compared before the write below, as the choice of refresh flags at the end depends on the
    // old selection.
    const bool same = state.selectedAnimationLayer == id;
    state.selectedAnimationLayer = id;
    // Derives the drawing, the drawing layer and the inner Editor's layer from the animation layer
    // just stored.
    updateEditorSelectedLayer(editor);
    if (resetSecondarySelection) {
        state.secondarySelectedAnimationLayers.clear();
        state.secondarySelectedAnimationDrawings.clear();
        state.secondarySelectedDrawingLayers.clear();
        editor.editor()->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
    }
    editor.editor()->setNeedsRefresh(same ? RefreshFlags::changeSelection
                                  : RefreshFlags::changeSelection | RefreshFlags::changeAnimationLayer);
}

void selectDrawingLayer(AnimationEditor& editor, const GUID& id) {
    const auto layer = editor.currentClip()->layers[id];
    // Effects are not drawing layers, so the call leaves the selection untouched for them, as it
    // does for an unknown id.
    if (!layer || isEffect(layer->type())) return;
    ProjectEditState& state = editor.mutableEditState();
    // A layer inside a drawing first needs the animation layer that owns the drawing. That one is
    // selected only if it is not selected yet, while a layer outside any drawing is selected as an
    // animation layer itself.
    if (layer->drawingId) {
        if (const auto drawing = editor.currentClip()->getDrawing(*layer->drawingId);
            drawing && drawing->layerId && drawing->layerId != state.selectedAnimationLayer)
            selectLayer(editor, *drawing->layerId, true);
    } else {
        selectLayer(editor, id, true);
    }
    if (!state.secondarySelectedDrawingLayers.empty()) state.secondarySelectedDrawingLayers.clear();
    // This comes last because selectLayer picks a drawing layer of its own, which would otherwise
    // replace the requested one.
    editor.editor()->setSelectedLayer(id);
}

void selectAllLayers(AnimationEditor& editor, const AnimationDrawing& drawing) {
    const std::vector<GUID> layers = flatten(drawing.layers, *editor.currentClip(), false);
    if (layers.empty()) return;
    const GUID first = layers.front();
    // The frame moves into the drawing first, because selectLayer looks for the drawing exposed at
    // the current frame. Both ends belong to the drawing: one spanning 5 to 8 is left alone at
    // frame 8 and moves the frame to 5 from frame 9.
    if (editor.currentFrame() < drawing.start || editor.currentFrame() > drawing.end) editor.setCurrentFrame(drawing.start);
    if (drawing.layerId) selectLayer(editor, *drawing.layerId, true);
    ProjectEditState& state = editor.mutableEditState();
    // Filled after selectLayer, which clears the secondary sets. With layers A, B and C, A becomes
    // the primary selection and B and C the secondary one.
    state.secondarySelectedDrawingLayers = std::unordered_set<GUID>(layers.begin() + 1, layers.end());
    // The primary layer must not be in the secondary set as well, even if the flattened list names
    // it twice.
    state.secondarySelectedDrawingLayers.erase(first);
    editor.editor()->setSelectedLayer(first);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
}

std::shared_ptr<BaseLayer> getSelectedAnimationLayer(const AnimationEditor& editor) {
    // Null stands both for no selection and for an id the clip no longer has, so callers need a
    // single check.
    const auto& selected = editor.editState().selectedAnimationLayer;
    return selected ? editor.currentClip()->layers[*selected] : nullptr;
}

const std::unordered_map<GUID, GUID>& selectedDrawingLayersPerDrawing(const AnimationEditor& editor) {
    return internalsOf(editor).selectedDrawingLayersPerDrawing;
}

std::shared_ptr<AnimationDrawing> getSelectedDrawing(const AnimationEditor& editor) {
    const auto& selected = editor.editState().selectedDrawing;
    return selected ? editor.currentClip()->getDrawing(*selected) : nullptr;
}

std::shared_ptr<AnimationDrawing> exposedDrawing(const AnimationEditor& editor, const StandardAnimationLayer& layer,
                                                                  int64_t frame) {
    // Relies on the drawings being listed by ascending start, with both ends inclusive. With
    // drawings 1 to 4 and 8 to 10, frame 4 gives the first. Frame 6 passes the first, meets a
    // start of 8 and returns null without looking further.
    for (const GUID& id : layer.drawings) {
        const auto drawing = editor.currentClip()->getDrawing(id);
        if (!drawing) continue;
        if (drawing->start > frame) return nullptr;
        if (drawing->end >= frame) return drawing;
    }
    return nullptr;
}

void updateEditorSelectedLayer(AnimationEditor& editor) {
    ProjectEditState& state = editor.mutableEditState();
    const auto animationLayer = getSelectedAnimationLayer(editor);
    // The animation layer and the current frame are the inputs; the drawing and the drawing layer
    // follow from them. With no animation layer in the clip both are cleared.
    if (animationLayer) {
        std::shared_ptr<AnimationDrawing> drawing;
        if (const auto* standard = layerAs<StandardAnimationLayer>(animationLayer.get()))
            drawing = exposedDrawing(editor, *standard, state.currentFrame);
        state.selectedDrawing = drawing ? std::optional(drawing->id()) : std::nullopt;
        if (drawing) {
            // The selected drawing was written just above, so this succeeds only if the present
            // drawing layer lies in that drawing. The user's choice is then kept and recorded.
            // Otherwise the layer remembered for the drawing is tried, then the last one in its
            // list.
            if (!rememberSelectedDrawingLayer(editor)) {
                const auto& rememberedLayers = internalsOf(editor).selectedDrawingLayersPerDrawing;
                const auto remembered = rememberedLayers.find(drawing->id());
                const auto rememberedLayer =
                    remembered == rememberedLayers.end() ? nullptr : editor.currentClip()->layers[remembered->second];
                // The remembered layer may have been deleted or moved to another drawing since it
                // was recorded, so its drawing is checked again.
                if (rememberedLayer && rememberedLayer->drawingId == drawing->id())
                    state.selectedDrawingLayer = rememberedLayer->id();
                else
                    state.selectedDrawingLayer =
                        drawing->layers.empty() ? std::nullopt : std::optional(drawing->layers.back());
            }
        } else {
            // A layer that is not of the standard type is edited directly and stands as its own
            // drawing layer. A standard layer with no drawing at this frame has nothing to draw
            // on.
            state.selectedDrawingLayer = animationLayer->type() != LayerType::standard
                                             ? std::optional(animationLayer->id())
                                             : std::nullopt;
        }
    } else {
        state.selectedDrawing.reset();
        state.selectedDrawingLayer.reset();
    }
    const std::optional<GUID> drawingLayer = state.selectedDrawingLayer;
    // The inner Editor is given only ids that exist in the clip; anything else reaches it as no
    // selection.
    editor.editor()->setSelectedLayer(drawingLayer && editor.currentClip()->layers.contains(*drawingLayer) ? drawingLayer
                                                                                             : std::nullopt);
    if (state.selectedEffect) {
        // An effect stays selected while its target is the animation layer or the drawing layer.
        // It is deselected once the selection has moved away from both.
        if (const auto effect = editor.currentClip()->layers[*state.selectedEffect];
            effect && effect->effectTargetId && effect->effectTargetId != state.selectedAnimationLayer &&
            effect->effectTargetId != state.selectedDrawingLayer)
            state.selectedEffect.reset();
    }
}

bool rememberSelectedDrawingLayer(AnimationEditor& editor) {
    const ProjectEditState& state = editor.editState();
    if (!state.selectedDrawingLayer || !state.selectedDrawing) return false;
    const auto layer = editor.currentClip()->layers[*state.selectedDrawingLayer];
    // A pair is recorded only if the layer really belongs to the selected drawing. The false
    // result tells updateEditorSelectedLayer to choose a layer for it.
    if (!layer || layer->drawingId != state.selectedDrawing) return false;
    const GUID& drawing = *state.selectedDrawing;
    AnimationEditorInternals& internals = internalsOf(editor);
    auto existing = internals.selectedDrawingLayersPerDrawing.find(drawing);
    if (existing != internals.selectedDrawingLayersPerDrawing.end()) {
        // An update keeps the drawing's place in the order, so entries leave by when they were
        // first recorded and not by when they were last used.
        existing->second = *state.selectedDrawingLayer;
        return true;
    }
    // The oldest entry leaves first.
    if (int64_t(internals.selectedDrawingLayersPerDrawing.size()) > MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES &&
        !internals.selectedDrawingLayerOrder.empty()) {
        internals.selectedDrawingLayersPerDrawing.erase(internals.selectedDrawingLayerOrder.front());
        internals.selectedDrawingLayerOrder.erase(internals.selectedDrawingLayerOrder.begin());
    }
    // The map and the order list must name the same drawings, so each insertion and each removal
    // touches both.
    internals.selectedDrawingLayersPerDrawing.emplace(drawing, *state.selectedDrawingLayer);
    internals.selectedDrawingLayerOrder.push_back(drawing);
    return true;
}

// Render data

void AnimationEditor::updateRenderDataHandle() {
    // Frame, onion skin and effects together identify a render data set, so this has to run after
    // any of them changes. It only fetches the set; currentRenderData brings it up to date.
    const std::optional<OnionSkin> onionSkin = onionSkinForRenderData(*this);
    mRenderData = mEngine->renderDataSets()->get(
        RenderDataSetHandle{mCurrentClip->id(), currentFrame(), false, onionSkin, effectsEnabled(*mEditor)});
}

RenderDataSet& AnimationEditor::currentRenderData() {
    // The effects setting can change without a refresh in between, so it is compared on each call
    // before the set is used.
    if (mRenderData->effects() != effectsEnabled(*mEditor)) updateRenderDataHandle();
    // Each call brings the set up to date. The returned reference follows mRenderData, so it
    // should be asked for again after a frame change and not kept.
    mRenderData->updateIfNecessary(mServices, mProject->id(), {}, editState().selectedAnimationLayer);
    return *mRenderData;
}

void AnimationEditor::setNeedsRender() { mCanvas->setNeedsRender(std::nullopt, true, true); }

// Refresh

void AnimationEditor::refresh(RefreshFlags flags) {
    if (flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::addLayer)) updateAudioActivation(*this);
    // An undo or an edit can take away the selected layer or change which drawing is exposed, so
    // the selection is derived again. That path already remembers the drawing layer, which is why
    // the plain change of layer is an alternative to it.
    if (flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation)) updateEditorSelectedLayer(*this);
    else if (flags.contains(RefreshFlags::changeDrawingLayer)) rememberSelectedDrawingLayer(*this);

    const bool effectsChanged = effectsEnabled(*mEditor) != mRenderData->effects();
    if (flags.contains(RefreshFlags::onionSkinChanged) || effectsChanged) {
        const std::optional<OnionSkin>& o = mRenderData->onionSkin();
        const OnionSkin& e = editState().onionSkin;
        const bool switchOn = perClipEditState().onionSkinEnabled;
        // True also when the render data has no onion skin. The field comparison in the last
        // branch can therefore read o without a check of its own.
        const bool modeOff = !o || o->mode != e.mode;
        RenderDataSetManager& sets = *mEngine->renderDataSets();
        // The switch and the render data disagree. Switching on finds no onion skin, so modeOff
        // holds and the cache is cleared. Switching off with an unchanged mode keeps the cache and
        // only fetches another set.
        if (switchOn != o.has_value()) {
            if (modeOff) sets.clearCache();
            updateRenderDataHandle();
        } else if (modeOff) {
            sets.clearCache();
            updateRenderDataHandle();
        } else if (o->order != e.order || o->loop != e.loop || o->before != e.before || o->after != e.after ||
                   effectsChanged) {
            updateRenderDataHandle();
        }
    }
    if (flags.contains(RefreshFlags::changeFrame) && !isPlaying(*this)) {
        // The task runs on another thread and may start late, so it holds the manager weakly and
        // does nothing if that is gone.
        std::weak_ptr<ResourceManager> manager = mEngine->resourceManager();
        Threads::async(Threads::userInitiated(), [manager] {
            if (const auto m = manager.lock()) m->cancelOutdatedResourceLoadingTasks();
        });
    }
}

void AnimationEditor::refreshAfterEditorRefresh(RefreshFlags flags) {
    // What an undo, a font, a changed layer list, lock, visibility, effect, onion skin or
    // hierarchy changes may not show in the render data's marks of changed layers.
    constexpr RefreshFlags KEPT = RefreshFlags::changeFrame | RefreshFlags::modifyAnimation |
                                  RefreshFlags::modifyLayerProperty | RefreshFlags::changeUILayout |
                                  RefreshFlags::addOrRemoveUndoableAction | RefreshFlags::changeToolState |
                                  RefreshFlags::changeTool | RefreshFlags::changeSelection |
                                  RefreshFlags::changeSelectionArea | RefreshFlags::endContinuousInteraction |
                                  RefreshFlags::changedPlaybackState | RefreshFlags::changeDrawingGuideState |
                                  RefreshFlags::changeAnimationLayer | RefreshFlags::changeDrawingLayer |
                                  RefreshFlags::changeSecondarySelection | RefreshFlags::changeProperty |
                                  RefreshFlags::changeTimelineLayout | RefreshFlags::changeToolbarExpansion |
                                  RefreshFlags::groupCollapseChanged | RefreshFlags::changeTimelineZoom |
                                  RefreshFlags::changedSelectedBrush | RefreshFlags::changedAutoShapeState |
                                  RefreshFlags::changeKeyframingMode;
    // One flag outside KEPT is enough to drop the cache. changeFrame alone leaves no bits and
    // keeps it, while changeFrame with undoOrRedo leaves the undo bit and drops it. A flag added
    // later drops the cache until it is listed in KEPT.
    if ((flags.rawValue & ~KEPT.rawValue) != 0) mInternals->layersBelow->drop();
    // setUp may have ended without a timeline, so its creation is tried again on each refresh
    // until there is one.
    if (!mTimeline) mTimeline = mEditor->viewController()->addTimeline(*this);
    else mTimeline->refresh(flags);
    // An edit of the clip queues every thumbnail on screen for a check.
    if (const std::shared_ptr<ThumbnailManager>& thumbnails = mEngine->thumbnailManager())
        thumbnails->refreshAfterEditorRefresh();
    if (const auto resources = projectResources())
        resources->cleanup(*mEngine->resourceManager(), *mEngine->animationClips(), mutableEditState(),
                           ProjectPaths::projectFolderPath(mProject->id()));
}

void AnimationEditor::onDidAddUndoableAction() {
    markClipModified(*this, *mCurrentClip);
    // The cached data describes the clip before this action, so it must not be used after it.
    mCurrentClip->cachedData.reset();
    mEditor->setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
    const auto& controller = mEditor->viewController();
    // Cancels both tap recognizers, so that a tap begun before this action does not finish as an
    // undo or redo on the changed history. The recognizers are held weakly and may be gone.
    for (const auto& weak : {controller->undoTapRec, controller->redoTapRec})
        if (const auto recognizer = weak.lock()) recognizer->setState(ui::GestureRecognizer::State::cancelled);
}

void AnimationEditor::applyEditorActive(bool active) {
    // Read before anything changes, so that the comparison at the end can tell whether the switch
    // altered the picture.
    const bool before = effectsEnabled(*mEditor);
    // The changing mark covers the whole switch. The tool is put away or brought up and pending
    // merges are done inside it, before the active flag takes its new value.
    setChangingActiveState(*mEditor, true);
    if (!active) {
        mEditor->deactivateActiveTool();
        performPendingAutoMerge(*mEditor);
    } else {
        mEditor->activateSelectedTool();
    }
    setActiveFlag(*mEditor, active);
    setChangingActiveState(*mEditor, false);
    if (effectsEnabled(*mEditor) != before) setNeedsRender();
}

void AnimationEditor::setEditorActive(bool active) {
    // Repeating the present state does nothing, so the tool is not deactivated or activated twice.
    if (mEditor->active() == active) return;
    applyEditorActive(active);
}

void AnimationEditor::edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
                           const std::optional<EditStackParentContext>& parentContext) {
    // Opening another clip is left to the delegate, and without one the call has no effect. The
    // clip is passed on with an identity transform.
    if (const auto d = delegate()) d->edit(clip, pushOnStack, newFrame, Transform::identity, parentContext);
}

void focus(AnimationEditor& editor, const BaseLayer& layer) {
    // Asking for the render data here also updates it, so the bounds are those of the layer as it
    // now stands at the current frame.
    BoundsQueryContext context(*editor.currentClip(), editor.currentRenderData(), editor.project()->id());
    context.parentClipIds = {editor.currentClip()->id()};
    context.projectResources = editor.projectResources().get();
    context.services = &editor.renderDataServices();
    // A layer without bounds leaves the view where it is.
    if (const auto bounds = layer.calculateBoundsInWorldSpace(context, std::nullopt))
        bringIntoView(*editor.editor(), *bounds, true);
}

}  // namespace pemlark
