#pragma once
// The editor of one open project: it keeps the clip being edited with its current frame and
// selection (stored in the project's edit state), the render data of the frame on screen, the
// clip's tool host (the Editor) and playback controller and the backup timer, and turns the
// Editor's refresh reasons into updates of all of these. The editor screen makes one for the
// clip it opens or enters and disposes it when that clip is left; the editor owns its Editor and
// playback controller, and holds the screen, the edit context and the history weakly.
//
// Main thread only. The audio output is switched on the background queue and outdated resource
// loads are cancelled on the user-initiated queue.
//
//   AnimationEditor.cpp            construction, frame, selection, render data, refresh
//   AnimationEditor+Render.cpp     the editor frame and the enclosing clips behind a symbol
//   AnimationEditor+Lifecycle.cpp  saving, disposal, background, audio, clipboard, thumbnails
//   AnimationEditor+Playback.cpp   playback and moving the playhead by drawings
//   AnimationEditor+Permissions.cpp  refused edits and their alert, layer visibility and lock
//   AnimationEditor+Picking.cpp    layers under a screen point
//   AnimationEditor+Undo.cpp       the undo and redo of snapshot edits
//   AnimationEditor+VectorGroups.cpp  which groups can become one vector layer
//   AnimationEditor+Keyframes.cpp  adding, deleting and looping keyframes of timeline rows
//   AnimationEditor+KeyframeMoves.cpp  keyframe drags on the timeline
//   AnimationEditor+GroupRetiming.cpp  moving a group's frame range with its content
//   AnimationEditor+Symbols.cpp    symbols made from layers or a drawing, a symbol's clip replaced
//   AnimationEditor+Layers.cpp     adding and deleting layers
//   AnimationEditor+Effects.cpp    adding and deleting effects
//   AnimationEditor+Clips.cpp      adding, editing, duplicating and deleting clips; their records
//   AnimationEditor+Resources.cpp  inserting library resources and imported assets
//   AnimationEditor+Markers.cpp    frame markers, the fill reference and the thumbnail frame
//   AnimationEditor+Drawings.cpp   adding, splitting, extending and duplicating drawings
//   AnimationEditor+DrawingEdits.cpp  reversing, looping, deleting and clearing drawings
//   AnimationEditor+DrawingRetime.cpp  retiming drawing edges and group keyframes
//   AnimationEditor+DrawingMoves.cpp  planning and applying drags of drawings
//   AnimationEditor+Pivot.cpp      pivots re-centred on the layer's content
//   AnimationEditor+MoveLayers.cpp moving layers among groups, drawings and the timeline
//   AnimationEditor+DuplicateLayers.cpp  duplicating layers, their visibility and lock
//   AnimationEditor+FrameRate.cpp  the clip's frame rate as an undoable step
//   AnimationEditor+Hierarchy.cpp  re-parenting in the transform and bone hierarchies
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/Editor.hpp"
#include "engine/editor/LayerRecords.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/RefreshFlags.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/FrameMarker.hpp"
#include "engine/model/AnimationClip.hpp"
#include "engine/model/AnimationClipHandle.hpp"
#include "engine/model/LayerType.hpp"
#include "engine/model/ProjectEditState.hpp"
#include "engine/model/RenderDataServices.hpp"
#include "engine/model/UpdateContexts.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark {

class AddAnimationClipAction;
class BaseLayer;
class CreateSymbolFromDrawingAction;
class CreateSymbolFromLayersAction;
class DeleteAnimationClipAction;
class DeleteAudioVideoClipAction;
class DuplicateAnimationClipAction;
class EditClipAction;
class GenericEdit;
class AddDrawingAction;
class AnyProjectEditAction;
class BaseLayer;
class DrawingsMoveData;
class FlattenedHierarchy;
class ChangeFPSAction;
class GroupLayer;
class SwitchToClip;
class HistoryManager;
class KeyframesMoveData;
class PlaceholderLayer;
class Project;
class ProjectResources;
class RenderDataSet;
class StandardAnimationLayer;
class TimelineViewController;
struct DeleteDrawingAction;
struct ExtendDrawingAction;
struct LayerRenderContext;
struct MoveKeyframesAction;
struct ReplaceSymbolClipAction;
struct MoveDrawingsAction;
struct RetimeDrawingAction;
struct ReverseDrawingsAction;
template <class V>
struct ProjectProperty;
struct TransformUpdateAfterLayerHierarchyChange;

namespace ui {
class Timer;
class ViewController;
}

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
};

// AnimationEditor.Options; create() gives every field empty.
struct AnimationEditorOptions {
    std::optional<AnimationClipHandle> clipHandle;  // none: the project's selected clip
    std::function<void(LayerType)> tryToSelectLayerForBrushWithType;
    std::optional<graphics::Rect> initialEditorFrame;  // none: the bounds of the hosting view
    // Off: playback advances only by advanceFrame() (no real-time thread).
    bool playbackThread = true;

    static AnimationEditorOptions create() { return {}; }
};

// Why an edit of a layer is refused.
struct DisallowedLayerEditInfo {
    enum class LayerKind : int64_t { animationLayer = 0, contentLayer = 1 };
    enum class Reason : int64_t { locked = 0, hidden = 1 };

    LayerKind kind = LayerKind::animationLayer;
    Reason reason = Reason::locked;
    GUID id;
    LayerType type = LayerType::standard;

    bool operator==(const DisallowedLayerEditInfo&) const = default;
};

class AnimationEditor final : public EditorDelegate,
                              public AnimationPlaybackControllerDelegate,
                              public std::enable_shared_from_this<AnimationEditor> {
    struct Passkey {};

public:
    using Options = AnimationEditorOptions;
    using DisallowedLayerEditInfo = pemlark::DisallowedLayerEditInfo;

    static constexpr int64_t MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES = 1000;
    static constexpr double BACKUP_TIMER_INTERVAL = 60;  // seconds
    static constexpr int64_t PICK_WINDOW_SIZE = 20;      // pixels on each axis of the id pass's read-back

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
    [[nodiscard]] const std::shared_ptr<TimelineViewController>& timeline() const { return mTimeline; }
    [[nodiscard]] std::shared_ptr<ProjectEditContext> editContext() const { return mEditContext.lock(); }
    [[nodiscard]] std::shared_ptr<HistoryManager> history() const { return mHistory.lock(); }
    [[nodiscard]] std::shared_ptr<ui::ViewController> parentViewController() const { return mParentViewController.lock(); }
    [[nodiscard]] std::shared_ptr<AnimationEditorDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationEditorDelegate> delegate) { mDelegate = std::move(delegate); }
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
    [[nodiscard]] ProjectEditState& editState();
    [[nodiscard]] const RenderDataServices& renderDataServices() const { return mServices; }

    // --- Frame and selection (AnimationEditor.cpp) --------------------------------------------
    [[nodiscard]] int64_t currentFrame() const;
    // At least 1; see the class's frame change.
    void setCurrentFrame(int64_t frame);
    // The frame counted from the selected drawing's start; without one, from 1 when the drawing
    // layer and the animation layer are both absent or the same, else none.
    [[nodiscard]] std::optional<int64_t> currentLocalFrame() const;
    // The current clip's state; a missing one is stored (the default of a traditional clip) first.
    PerClipEditState& perClipEditState();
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
    // Adds a frame-by-frame layer on top and selects it (a measuring aid).
    void benchmark_addAnimationLayer();

    // --- Frame rendering (AnimationEditor+Render.cpp) -------------------------------------------
    [[nodiscard]] AnimationRenderContext makeEditorRenderContext() const;
    CanvasDelegateRenderResultInfo editorRender(
        Canvas& canvas, RenderQueue& queue,
        const std::optional<AnimationRenderContext::RenderOverride>& layerRenderOverride) override;
    void renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context, RenderMode renderMode,
                                                  RenderQueue& queue) override;
    [[nodiscard]] std::shared_ptr<AnimationDrawing> getDrawing(Editor& editor) override;
    [[nodiscard]] std::optional<AffineTransform> selectedAnimationLayerParentToWorld();

    // --- Saving and life cycle (AnimationEditor+Lifecycle.cpp) ----------------------------------
    // Nothing while the edit context disables saving. True when the save succeeded.
    bool saveUnsavedChanges();
    void endEditingCurrentClipAndDispose();
    void onEnterBackground();
    void onReenterForeground();
    void updateAudioActivation();
    // Whether the clip, or a symbol's clip inside it not yet visited, holds video or needs audio.
    [[nodiscard]] bool hasVideoOrAudio(const AnimationClip& clip, const std::unordered_set<GUID>& visitedClipIds) const;
    // The content age of a drawing or timeline group, for its thumbnail.
    [[nodiscard]] Date lastModifiedDateForClipThumbnail(const DrawingOrGroup& item, const AnimationClip& clip) const;
    // Empties the in-app clipboard.
    void clearClipboard();
    // When the system pasteboard changed since last looked at (or there is no edit context), the
    // new change count is kept and a pasteboard holding images empties the in-app clipboard.
    void clearClipboardIfSystemPasteboardChanged();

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

    // --- Edit permissions (AnimationEditor+Permissions.cpp) -------------------------------------
    [[nodiscard]] std::optional<DisallowedLayerEditInfo> disallowedEditInfo(const std::optional<GUID>& animationLayer,
                                                                           const std::optional<GUID>& drawingLayer,
                                                                           bool checkHidden) const;
    void showDisallowedLayerEditAlert(const DisallowedLayerEditInfo& info);

    // --- Vector groups (AnimationEditor+VectorGroups.cpp) ---------------------------------------
    // Whether a group's children, looked up in the current clip, can merge into one vector layer:
    // every one is a vector layer, a placeholder, or a path layer with nothing the shapes of a
    // vector layer cannot hold (keyframes, opacity below 1, a blend mode other than normal or
    // passthrough, effects, a rounded corner, clipping, a trim). The first failing child decides;
    // no children qualify.
    [[nodiscard]] bool canConvertToVectorShapes(const std::vector<GUID>& children) const;

    // --- Automatic pivots (AnimationEditor+Pivot.cpp) -------------------------------------------
    // The layer whose pivot follows its content; contentBounds (in the layer's own space) when the
    // caller knows them, else they are measured.
    struct AutoAdjustPivotAction {
        static constexpr std::string_view localizationKey = "";
        GUID layer;
        std::optional<Rect> contentBounds;
    };
    // Moves the pivot of a transformable layer of the current clip to the centre of its content
    // bounds and its position with it, so that nothing moves on the canvas, as an undoable
    // transform edit (repeated ones in one open group merge); only when autoUpdatePivot is set and
    // no transform channel holds a keyframe. With autoUpdateParentGroups the containing groups
    // follow, innermost first. renderData (the current set when null) measures the bounds.
    // Whether the layer's pivot moved.
    bool autoAdjustPivot(const AutoAdjustPivotAction& action, bool autoUpdateParentGroups,
                         RenderDataSet* renderData = nullptr);

    // --- Moving layers (AnimationEditor+MoveLayers.cpp) -----------------------------------------
    struct MoveLayerAction {
        static constexpr std::string_view localizationKey = "action.move_layer";
        struct Item {
            GUID layer;
            std::optional<GUID> from;  // the group holding it now; none: the top level
            std::optional<GUID> into;  // the group to hold it; none: the top level
            int64_t toIndex = 0;       // among the new siblings in render order; past the end appends
        };
        std::vector<Item> items;
    };
    // Moves the layers, each keeping its place on the canvas (its transform keyframes follow the
    // change of its parent), then re-centres the pivots of the groups left and entered; one undo
    // step. A locked group left or entered refuses the whole move with the locked-layer alert; a
    // missing layer, a camera or background layer sent into a group, or a content layer whose
    // drawing is missing refuses it silently.
    void moveLayer(const MoveLayerAction& action);
    // Whether a move may leave or enter the group: none, an id of no layer, the switch that allows
    // every edit, or a layer that is not locked; a locked one shows the alert.
    bool canMoveLayer(const std::optional<GUID>& parent);
    // The world matrix of the item's new parent (its group, else the timeline layer showing its
    // drawing, else the identity), cached by parent id.
    AffineTransform worldPreservingTransform(const MoveLayerAction::Item& item, RenderDataSet& renderData,
                                             std::unordered_map<GUID, AffineTransform>& cache);
    // The layer takes the drawing of the group it enters, as an undoable edit.
    void setDrawingOfMovedLayer(const GUID& layer, const BaseLayer& into);

    // --- Duplicating layers, visibility and lock (AnimationEditor+DuplicateLayers.cpp) ----------
    struct DuplicateLayerAction {
        static constexpr std::string_view localizationKey = "action.duplicate_layer";
        std::unordered_set<GUID> layers;
    };
    struct ChangeLayerVisibilityAction {
        static inline std::string localizationKey = "action.layer_toggle_visible";
        GUID layer;
        bool visible = true;
    };
    struct ChangeLayerLockAction {
        static inline std::string localizationKey = "action.layer_toggle_lock";
        std::unordered_set<GUID> layers;
        bool locked = false;
    };
    // Copies the layers with everything inside them (a group's children once, a timeline layer's
    // drawings), each copy directly above its source; the last copy is selected. Camera and
    // background layers are passed over. One undo step; nothing without a history.
    void duplicateLayer(const DuplicateLayerAction& action);
    // One undoable value edit of the layer's visibility; nothing for a missing layer.
    void changeLayerVisibility(const ChangeLayerVisibilityAction& action);
    // One undoable value edit of each existing layer's lock, in one step.
    void changeLayerLock(const ChangeLayerLockAction& action);

    // --- Frame rate (AnimationEditor+FrameRate.cpp, ChangeFPSAction.hpp) -----------------------
    using ChangeFPSAction = pemlark::ChangeFPSAction;
    // Applies the record's new rate as an undoable step (rate changes in one open group merge);
    // also the redo of the record. The record.
    std::shared_ptr<ChangeFPSAction> changeFPS(const std::shared_ptr<ChangeFPSAction>& action);
    // The clip's rate; a scene's rate becomes the project's and every scene's.
    void applyFPS(const AnimationClipHandle& clip, float fps);
    // The undo and redo of the frame-rate record.
    void registerPlacementHandlers();

    // --- Hierarchy edits (AnimationEditor+Hierarchy.cpp) ----------------------------------------
    struct EditTransformHierarchyAction {
        static constexpr std::string_view localizationKey = "action.edit_transform_hierarchy";
        struct Move {
            GUID layer;
            std::optional<GUID> fromParent;  // as the panel showed it; not consulted
            std::optional<GUID> intoParent;  // none: among the roots
            int64_t toIndex = 0;
            bool removeFromHierarchy = false;  // the layer and its subtree leave the hierarchy
        };
        std::vector<Move> moves;
    };
    // Re-parents layers in the clip's transform hierarchy (or takes them out with their subtree),
    // each keeping its world placement through its transform keyframes; one undo step. A move
    // under the layer itself or one of its descendants is skipped, so the hierarchy stays a forest.
    void editTransformHierarchy(const EditTransformHierarchyAction& action);

    // --- Picking (AnimationEditor+Picking.cpp) --------------------------------------------------
    // The layer under the screen point, lifted to the group level of the current selection.
    [[nodiscard]] std::shared_ptr<BaseLayer> pickLayer(Float2 screenPoint, const std::optional<GUID>& currentSelection);
    // The topmost layer under the point (of the kind, when given) and whether several are there.
    [[nodiscard]] std::pair<std::shared_ptr<BaseLayer>, bool> hitTestLayers(std::optional<LayerType> type,
                                                                            bool firstHitOnly, Float2 screenPoint);
    [[nodiscard]] std::optional<GUID> childLayer(const GroupLayer& group, Float2 screenPoint);
    // The id counted most; among equal counts the first in iteration order.
    [[nodiscard]] static std::optional<GUID> mostFrequentLayerId(const std::unordered_map<GUID, int64_t>& counts);
    // The layers a tap can select among the ids: timeline layers give way to the content of
    // their drawing at the frame, groups follow their members. Without the editor, the ids.
    [[nodiscard]] static std::vector<GUID> selectableLayers(const std::vector<GUID>& ids, int64_t frame,
                                                            const AnimationEditor* editor);
    // The id pass that decides among overlapping candidates: the counts of each layer's pixels in
    // the 20 × 20 window around the point; empty on a canvas of zero size.
    [[nodiscard]] std::unordered_map<GUID, int64_t> countLayerIdsAround(Float2 screenPoint);

    // --- Undo of snapshot edits (AnimationEditor+Undo.cpp) --------------------------------------
    // Registers the undo and redo of the editing commands' records with the history.
    void registerUndoRedoCallbacks();
    // The handlers of snapshot records: the body on the edit's clip (none: the current one); the
    // clips a step names are loaded before it runs, so one that cannot be loaded here ends the
    // program.
    void undoGenericEdit(GenericEdit& edit);
    void redoGenericEdit(GenericEdit& edit);
    // One direction of a snapshot record on the given clip, then the whole canvas re-rendered and
    // the animation refreshed.
    void undoGenericEditBody(GenericEdit& edit, AnimationClip& clip);
    void redoGenericEditBody(GenericEdit& edit, AnimationClip& clip);

    // --- Symbols (AnimationEditor+Symbols.cpp) --------------------------------------------------
    // Moves the layers (with everything they hold) into a new clip shown in their place by a
    // symbol on a new frame-by-frame layer, as one undoable step; with a filled record (its redo)
    // replays what the first run recorded. An empty set does nothing.
    std::shared_ptr<CreateSymbolFromLayersAction> createSymbolFromLayers(
        const std::shared_ptr<CreateSymbolFromLayersAction>& action);
    // Moves one drawing (with its content) into a new clip, replaced on its layer by a drawing
    // over the same frames holding a symbol of that clip. A drawing that is missing or not on a
    // frame-by-frame layer does nothing.
    std::shared_ptr<CreateSymbolFromDrawingAction> createSymbolFromDrawing(
        const std::shared_ptr<CreateSymbolFromDrawingAction>& action);
    // Points a symbol at another clip, its pivot moved to the same relative place in the new
    // clip's content bounds, as one undoable step. Nothing for a layer that is not a symbol.
    void replaceSymbolClip(const ReplaceSymbolClipAction& action);

    // --- Channel keyframes (AnimationEditor+Keyframes.cpp) --------------------------------------
    // Tracks are visited by layer id, then by channel text. Each command first asks, once per
    // layer, whether the layer (and the animation layer of its drawing) may be edited; a refusal
    // shows its alert and changes nothing.
    using KeyframeIndicesPerTrack = std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>>;
    // One undoable step: each leaf channel of each track gets a keyframe at the local frame (none:
    // the current frame made local to the layer's drawing) holding the channel's value there.
    void addChannelKeyframes(const std::unordered_set<KeyframeTrack>& tracks, std::optional<int64_t> localFrame);
    // One undoable step: in each leaf channel of each track, the keyframes at the selected
    // positions (an entry of the leaf's own track, else of the track), else those within the
    // closed range of timeline frames (first, last). Clears the keyframe selection.
    void deleteChannelKeyframes(const std::unordered_set<KeyframeTrack>& tracks,
                                std::pair<int64_t, int64_t> absoluteFrames,
                                const std::optional<KeyframeIndicesPerTrack>& keyframeIndicesPerChannel);
    // One undoable step: the span between the earliest and the latest selected keyframe of the
    // tracks repeats; every leaf channel of the tracks gets keyframes at both ends and the one at
    // the end the loop easing over the keyframes of the span.
    void loopKeyframes(const std::unordered_set<KeyframeTrack>& tracks);

    // --- Keyframe drags (AnimationEditor+KeyframeMoves.cpp) -------------------------------------
    using KeyframesMoveData = pemlark::KeyframesMoveData;
    using MoveKeyframesAction = pemlark::MoveKeyframesAction;
    // One hover update of a drag: the dragged keyframes move, from where they were before the
    // drag, by the hovered frame's distance to the reference keyframe, held inside their
    // drawings. One undoable step with one record per channel; updates inside an outer open
    // group merge into one record per channel.
    void moveKeyframesAndUpdateMoveData(const MoveKeyframesAction& action);
    // The drop: a full render and the animation refresh; nothing is recorded.
    void finalizeKeyframesMove(const KeyframesMoveData& moveData);

    // --- Group retiming (AnimationEditor+GroupRetiming.cpp) -------------------------------------
    // One undoable step: the group starts at newStart and everything below it (nested groups'
    // ranges, drawings, keyframes of layers and effects) moves along; with retimeEnd its end too.
    void retimeGroupLayer(const GUID& id, int64_t newStart, bool retimeEnd);
    // One undoable step: the group loses its end frame and runs to the end of the clip.
    void extendToEnd(const GUID& id);
    // Every keyframe of the layer moves by the offset; those that fall before local frame 0 go.
    // One recorded edit of the layer's keyframes, made even for the offset 0.
    static void retimeGroupLayerBody(BaseLayer& layer, int64_t offset, Editor& editor);

    // --- Adding and deleting layers (AnimationEditor+Layers.cpp) --------------------------------
    using AddLayerAction = pemlark::AddLayerAction;
    using AddLayerInDrawingAction = pemlark::AddLayerInDrawingAction;
    using DeleteLayerAction = pemlark::DeleteLayerAction;
    // A new empty layer of a layer kind on the timeline, in a group or in a drawing, as one undo
    // step (nested in an open group). None for an effect kind or a drawing the clip lacks.
    std::optional<GUID> addLayer(const AddLayerAction& action);
    // A content layer in the drawing the selected frame-by-frame layer shows at the current frame,
    // that drawing made first when there is none. None when nothing could take the layer.
    std::optional<GUID> addLayer(const AddLayerInDrawingAction& action);
    // Removes the layers with their children, drawings and content, their places in lists and in
    // the transform hierarchy, their timeline state and bone bindings, as one undo step. A
    // locked layer among them refuses the whole deletion with its alert.
    void deleteLayer(const DeleteLayerAction& action);
    // The delete key: the selected animation layers, or the selected effect or content layers, as
    // the preference says.
    void quickLayerDelete();
    // What deleting the layer takes along when it is a frame-by-frame layer: its drawings in the
    // clip, and their content layers flattened, groups included.
    void collectDeletedDrawings(const BaseLayer& layer, std::vector<GUID>& layers,
                                std::vector<std::shared_ptr<AnimationDrawing>>& drawings) const;

    // --- Adding and deleting effects (AnimationEditor+Effects.cpp) ------------------------------
    // A new effect of the kind at the end of the target's effects, selected; none (with an
    // information alert) when the target does not take that kind.
    std::shared_ptr<BaseLayer> addEffect(LayerType type, BaseLayer& target);
    // Detaches the effect from its target and removes it; nothing for an id that is no attached
    // effect of the clip.
    void deleteEffect(const GUID& effectId);

    // --- Clip commands (AnimationEditor+Clips.cpp) ------------------------------------------
    // Each takes its record (a new one, or the stored one when redone) and gives it back. A clip
    // that cannot be read refuses the command with an alert and records nothing.
    std::shared_ptr<AddAnimationClipAction> addClip(std::shared_ptr<AddAnimationClipAction> action);
    std::shared_ptr<DeleteAnimationClipAction> deleteClip(std::shared_ptr<DeleteAnimationClipAction> action);
    std::shared_ptr<DeleteAudioVideoClipAction> deleteAudioVideoClip(std::shared_ptr<DeleteAudioVideoClipAction> action);
    std::shared_ptr<EditClipAction> editClip(std::shared_ptr<EditClipAction> action);
    std::shared_ptr<DuplicateAnimationClipAction> duplicateAnimationClip(std::shared_ptr<DuplicateAnimationClipAction> action);
    // Copies the folder with its folders and clips as one step; none when no such folder, else
    // whether an item (audio, video, another resource) was left out.
    std::optional<bool> duplicateClipsAndFolders(const GUID& folderId);
    std::shared_ptr<SwitchToClip> switchToClip(std::shared_ptr<SwitchToClip> action);
    // The undo and redo of the clip, crop, folder and project records.
    void registerClipHandlers();

    // --- Inserting resources (AnimationEditor+Resources.cpp) --------------------------------
    struct InsertResourceAction {
        struct Audio {
            AudioClipHandle handle;
            bool addAudioClipToCurrentAudioLayerIfPossible = false;
        };
        std::string localizationKey;
        std::variant<Audio, VideoClipHandle, AnimationClipHandle> handle;
    };
    // An audio clip as a segment of an audio layer, a clip or a video as a symbol layer, as one
    // step. A resource that cannot be read refuses with an alert and records nothing.
    void insertResource(const InsertResourceAction& action);
    void insertClipAsSymbol(AnimationClip& clip);
    // Places a new content layer, fitted into the camera frame (else the canvas), into the
    // selected drawing or a new drawing-sequence layer.
    void importAssetAsDrawing(std::shared_ptr<BaseLayer> layer, std::optional<std::string> name, int64_t duration,
                              Float2 origin, Float2 size);
    // Puts a new drawing-sequence layer (already in the clip) next to the selected layer.
    void placeNewAnimationLayer(const std::shared_ptr<BaseLayer>& layer);

    // --- Markers, fill reference, thumbnail (AnimationEditor+Markers.cpp) -------------------
    struct EditMarkerAction {
        static constexpr std::string_view LOCALIZATION_KEY = "action.edit_markers";
        std::optional<FrameMarker> marker;  // none: remove
        int64_t markerIndex = 0;            // the count or more: append
    };
    struct ChangeFillReferenceAction {
        static constexpr std::string_view LOCALIZATION_KEY = "action.layer_toggle_fill_reference";
        GUID layer;
    };
    // False, changing nothing, for a negative index, a bad range or an overlap with another marker.
    bool editMarker(const EditMarkerAction& action);
    void setFillReference(const ChangeFillReferenceAction& action);
    void setThumbnailFrame(int64_t frame);

    // --- Drawings (AnimationEditor+Drawings.cpp) ------------------------------------------------
    // Each command is one undoable step. Adds a drawing to the action's frame-by-frame layer at
    // its frame, splitting the drawing there when the preference (or forceAllowSplit) says so;
    // sets the action's insertionFrame. A missing, locked or hidden layer changes nothing.
    void addDrawing(AddDrawingAction& action, bool forceAllowSplit);
    // A drawing with a new placeholder at the current frame on every selected animation layer;
    // the current frame moves to it.
    void addDrawing();
    // A copy of the drawing under the current frame after it, or of two or more selected
    // drawings after the last of them on each layer.
    void duplicateDrawing();
    // Lengthens the drawing under the current frame of every selected animation layer by one.
    void extendDrawing();
    void extendDrawing(const ExtendDrawingAction& action);
    // A new drawing right after drawing, the later drawings moved back by its length; the new
    // drawing's first frame.
    int64_t insertDrawingAfter(const AddDrawingAction& action, const AnimationDrawing& drawing,
                               StandardAnimationLayer& layer, int64_t frame,
                               const std::shared_ptr<PlaceholderLayer>& placeholder);
    // A new drawing over start...end holding copies of source's layers, else the placeholder,
    // else nothing, listed in order on the layer.
    std::shared_ptr<AnimationDrawing> addDrawingLayers(int64_t start, int64_t end, StandardAnimationLayer& layer,
                                                       const std::shared_ptr<AnimationDrawing>& source,
                                                       bool splitKeyframes,
                                                       const std::shared_ptr<PlaceholderLayer>& placeholder);
    // Moves the drawings from the first starting at or after frame back just far enough for a
    // drawing of length frames at frame.
    void makeRoomForDrawing(int64_t length, StandardAnimationLayer& layer, int64_t frame);
    // Copies of the source's content layers into target; with splitKeyframes their keyframes
    // continue where the source's left off at newStart.
    void copyDrawingLayers(const AnimationDrawing& source, AnimationDrawing& target, bool splitKeyframes,
                           int64_t newStart);
    // A project property changed as the undoable "action.edit_project" (EditProjectAction.hpp).
    template <class V>
    void editProjectBody(const ProjectProperty<V>& property, V newValue);
    void applyProjectEdit(const std::shared_ptr<AnyProjectEditAction>& action);
    std::shared_ptr<RedoableAction> undoEditProject(const std::shared_ptr<AnyProjectEditAction>& action);
    std::shared_ptr<UndoableAction> redoEditProject(const std::shared_ptr<AnyProjectEditAction>& action);
    // The undo handlers of the drawing commands' records.
    void registerDrawingHandlers();

    // --- Drawing edits (AnimationEditor+DrawingEdits.cpp) ---------------------------------------
    // Mirrors the drawings (all of one layer) inside the span from the first's start to the
    // last's end.
    void reverseDrawings(const ReverseDrawingsAction& action);
    // Wraps the drawings and timeline groups into a new group that loops them once.
    void loopDrawings(const std::unordered_set<GUID>& ids);
    // Removes the drawings with their content; on a magnetic timeline the gap closes.
    void deleteDrawing(const DeleteDrawingAction& action);
    // Empties the selected drawings and those under the selected timeline groups.
    void clearSelectedDrawingsAndTimelineGroups();

    // --- Drawing retiming (AnimationEditor+DrawingRetime.cpp) -----------------------------------
    // Moves the start or end edges of the drawings; refused on a locked or hidden layer.
    void tryRetimeDrawings(const RetimeDrawingAction& action);
    // Deletes the content layers of each drawing among the ids, of a group's children and of a
    // frame-by-frame layer's drawings; the drawings and layers themselves stay.
    void deleteLayersOfSelection(std::unordered_set<GUID> ids);

    // --- Drawing drags (AnimationEditor+DrawingMoves.cpp) ---------------------------------------
    // Plans where the dragged items land for a hover at frame on row layerIndex of the hierarchy.
    void updateMoveData(int64_t frame, int64_t layerIndex, bool magnetic, const FlattenedHierarchy& layerHierarchy,
                        DrawingsMoveData& moveData);
    // Applies a drop as "action.move_drawings"; entries the clip no longer matches are skipped.
    void moveDrawings(const MoveDrawingsAction& action);

private:
    // The clip a snapshot record applies to.
    [[nodiscard]] std::shared_ptr<AnimationClip> clipOfGenericEdit(const GenericEdit& edit);
    void finishGenericEdit(AnimationClip& clip);
    // The undo and redo of the symbol records (AnimationEditor+Symbols.cpp).
    void registerSymbolHandlers();
    void undoCreateSymbolFromLayers(CreateSymbolFromLayersAction& action);
    void undoCreateSymbolFromDrawing(CreateSymbolFromDrawingAction& action);

    void setUp(const std::shared_ptr<ui::ViewController>& viewController,
               const std::shared_ptr<ProjectEditContext>& editContext);
    [[nodiscard]] std::optional<OnionSkin> onionSkinForRenderData();
    [[nodiscard]] Float2 screenToWorld(Float2 screenPoint);
    [[nodiscard]] std::shared_ptr<ProjectResources> projectResources() const;
    // The steps of setEditorActive without the early return.
    void applyEditorActive(bool active);
    // Sets the modified date of the current clip (and the clip of a history step).
    void markClipModified(AnimationClip& clip);
    // Keyframe commands: whether the layers (each with the animation layer of its drawing) may
    // be edited, else the first refusal's alert is shown; and the frame a layer's local frame 0
    // is on (its drawing's start, else 1).
    [[nodiscard]] bool keyframeLayersEditable(const std::vector<GUID>& layerIds);
    [[nodiscard]] int64_t keyframeFrameOffset(const BaseLayer& layer) const;
    // Drawing commands: the drawing's snapshot before its frames change; the whole canvas
    // re-rendered on the next display update.
    void recordModifiedDrawing(const AnimationDrawing& drawing);
    // The drawing recorded, then moved by frames (start and end).
    void shiftDrawing(AnimationDrawing& drawing, int64_t frames);
    // The history with a group opened and named; none without a history.
    std::shared_ptr<HistoryManager> beginDrawingEdit(std::string_view name);
    void renderWholeCanvas();
    // The id listed on the layer before the first drawing that starts after end.
    void insertDrawingId(StandardAnimationLayer& layer, const GUID& id, int64_t end);
    // The keyframes of a layer copied at a split continue at the offset.
    void updateLayerAfterDrawingSplit(BaseLayer& copy, int64_t offset);
    // Copies of two or more selected drawings placed right after the last of them on each
    // layer, the later drawings moved back by the copied span.
    void duplicateSelectedDrawings(const std::unordered_set<GUID>& drawings, int64_t frame);
    // Looping: the snapshot of the list a layer sits in, the new loop group inserted at index of
    // its parent's list, and a layer moved from its parent's list into the group at index.
    void loopRecordSiblings(const std::optional<GUID>& parent);
    void loopRecordModifiedLayer(const std::shared_ptr<BaseLayer>& layer);
    std::shared_ptr<GroupLayer> loopAddGroup(const std::optional<GUID>& parent, int64_t index, int64_t startFrame,
                                             int64_t endFrame);
    void loopMoveLayer(const GUID& id, const std::optional<GUID>& from, GroupLayer& into, int64_t index);
    // Moves a timeline group to start at newStart (its end following).
    void retimeTimelineGroup(GroupLayer& group, int64_t newStart);
    // Deletes a drawing's content layers, with everything inside them; the drawing stays empty.
    void deleteDrawingContent(AnimationDrawing& drawing);
    // Whether the layer may be retimed or dragged; a refusal shows its alert.
    bool drawingLayerAllowsEdit(const GUID& layerId);
    // The placement updates under the parent matrix of the top-level content layers of each of
    // the timeline layer's drawings, measured at the current frame or, for a drawing not shown
    // there, at its first frame (AnimationEditor+MoveLayers.cpp).
    void appendDrawingContentUpdates(const StandardAnimationLayer& layer, RenderDataSet& current,
                                     const AffineTransform& parentToWorld,
                                     std::vector<TransformUpdateAfterLayerHierarchyChange>& updates);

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
    std::shared_ptr<TimelineViewController> mTimeline;
    std::weak_ptr<ProjectEditContext> mEditContext;
    std::weak_ptr<ui::ViewController> mParentViewController;
    std::shared_ptr<ui::Timer> mBackupTimer;
    std::weak_ptr<HistoryManager> mHistory;
    Options mOptions;
    AutoremovedObservers mObservations;
    std::optional<AffineTransform> mSelectedLayerParentToWorldForRendering;
    bool mIsDisposed = false;
    RenderDataServices mServices;
};

}  // namespace pemlark
