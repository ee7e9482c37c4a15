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
//   AnimationEditor+Hierarchy.cpp  re-parenting in the transform hierarchy
//   AnimationEditor+BoneHierarchy.cpp  re-parenting bones inside a bone effect
//   AnimationEditor+Copy.cpp       the copy commands into the clipboard
//   AnimationEditor+PasteKeyframes.cpp  pasting keyframes onto selected channels, and easing
//   AnimationEditor+PasteEffects.cpp  copying and pasting effects
//   AnimationEditor+Paste.cpp      the paste command choosing what to paste
//   AnimationEditor+MergeAnimationLayers.cpp  merging a frame-by-frame layer into the one below
//   AnimationEditor+SelectionCut.cpp  cut and copy of what the selection covers
//   AnimationEditor+SelectionCutPath.cpp, +SelectionCutVector.cpp  the selection cut of paths and shapes
//   AnimationEditor+Clear.cpp      emptying a layer, or cutting its selection area out
//   AnimationEditor+SeamlessRepeat.cpp  a pixel layer's texture made to tile without seams
//   AnimationEditor+Rasterize.cpp  layers turned into pixel layers
//   AnimationEditor+RasterizeAnimationLayers.cpp  timeline layers turned into frame-by-frame pixels
//   AnimationEditor+VectorConversion.cpp  vector layers to groups of path layers and back
//   AnimationEditor+DrawingConversion.cpp  a drawing's content layers as animation layers
//   AnimationEditor+PasteLayers.cpp  pasting content layers and pasteboard images into a drawing
//   AnimationEditor+PasteDrawings.cpp  pasting drawings and animation layers onto the timeline
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/LayerRecords.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
class PixelLayer;
class Progress;
class RenderQueue;
class Texture;
struct FlattenedIndexDescription;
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
struct CopyPasteType;
class ClearPixelLayerAction;
class GroupLayer;
class SwitchToClip;
class DuplicationResult;
struct AnyProjectResourceHandle;
struct CopiedSharedTexture;
class Hierarchy;
class HistoryManager;
class KeyframesMoveData;
class PathLayer;
class ShapePreset;
struct Fill;
struct Path;
class PlaceholderLayer;
class Project;
class ProjectResources;
class Progress;
class VectorLayer;
class PixelLayer;
class RenderDataSet;
class StandardAnimationLayer;
class TimelineScreen;
class VectorLayer;
enum class BlendMode : uint8_t;
struct FlattenedIndexDescription;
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
struct StashedClipboardImport;
struct TransformUpdateAfterLayerHierarchyChange;

namespace dispatch {
class MainTask;
}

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
    [[nodiscard]] const std::shared_ptr<TimelineScreen>& timeline() const { return mTimeline; }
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
    // When the system pasteboard changed since last looked at (or there is no edit context), the
    // new change count is kept and a pasteboard holding images empties the in-app clipboard.
    void clearClipboardIfSystemPasteboardChanged();

    // --- Copy (AnimationEditor+Copy.cpp) --------------------------------------------------------
    // Each successful copy empties the clipboard and fills one entry with copies made now (fresh
    // ids, pixel layers sharing their originals' textures, which the clipboard co-owns); a copy
    // that finds nothing leaves the clipboard as it was. Nothing enters the undo history.
    //
    // Gives back the clipboard's texture ownerships, resets the temporary clipboard folder and
    // empties the clipboard.
    void clearClipboard();
    // The selected drawing of a selected audio layer; else the selected animation layers when one
    // of them is also a selected content layer; else the selected content layers.
    void copy();
    // Stops without touching the clipboard at a drawing outside a frame-by-frame layer.
    void copyDrawings(const std::unordered_set<GUID>& drawingIds);
    // Groups carry their selected members; camera and background layers are left out.
    void copyAnimationLayers(const std::unordered_set<GUID>& layerIds);
    // Of the current drawing; audio clip layers are left out.
    void copyContentLayers(const std::unordered_set<GUID>& layerIds);
    // Each track's leaf channels with keyframes, in local frames; with a range of absolute frames
    // (both ends included) only the keyframes in it, channels without any skipped.
    void copyKeyframes(const std::unordered_set<KeyframeTrack>& tracks,
                       const std::optional<std::pair<int64_t, int64_t>>& absoluteFrames);
    // Always empties the clipboard first.
    void copyEasing(const EasingCurve& easingCurve);
    // The clipboard becomes an owner of the shared texture of each copied pixel layer whose
    // original has one.
    void addClipboardTextureOwners(const DuplicationResult& result, ProjectResources& resources);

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

    // --- Hierarchy edits (AnimationEditor+Hierarchy.cpp, AnimationEditor+BoneHierarchy.cpp) -------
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
    struct EditBoneHierarchyAction {
        static constexpr std::string_view localizationKey = "action.edit_bone_hierarchy";
        struct Move {
            int64_t bone = -1;                   // index into the effect's bones
            std::optional<int64_t> fromParent;  // as the panel showed it; not consulted
            std::optional<int64_t> intoParent;  // none: among the roots
            int64_t toIndex = 0;
        };
        GUID boneEffectId;
        std::vector<Move> moves;
    };
    // Re-parents bones of one bone effect (AnimationEditor+BoneHierarchy.cpp), each keeping its
    // posed place through its bind pose and, at every frame its position or rotation is keyed
    // on, through those keyframes; the bones are then stored parents first, their parent and IK
    // target indices and pose channels renumbered. One undo step. A move of a bone, or under a
    // parent, outside the bones, or under the bone itself or one of its descendants, is skipped;
    // nothing happens without a move left or without that bone effect in the clip.
    void editBoneHierarchy(const EditBoneHierarchyAction& action);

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

    // --- Keyframe and easing paste (AnimationEditor+PasteKeyframes.cpp) -------------------------
    // The copied tracks paired with the leaf channels of the selected timeline rows: a copied
    // channel goes to every selected channel equal to it on a layer whose property of that
    // channel takes its value kind. With one copied channel and one selected row of one leaf, it
    // goes to that row instead (when the row's layer has the copied channel with that value
    // kind). None when nothing pairs.
    [[nodiscard]] std::optional<CanPasteKeyframesResult> matchKeyframePasteTracks() const;
    [[nodiscard]] bool canPasteKeyframes() const;
    // Writes the matched keyframes as "action.paste_keyframes": without a frame at the local
    // frames they were copied from, with one so that the earliest copied keyframe lands on that
    // frame of each target layer and the others keep their distances from it.
    void pasteKeyframes(std::optional<int64_t> atAbsoluteFrame);
    [[nodiscard]] bool canPasteEasing() const;
    // Hands the copied easing curve to apply, when there is one; records nothing.
    void pasteEasing(const std::function<void(const EasingCurve&)>& apply) const;

    // --- Effect copy and paste (AnimationEditor+PasteEffects.cpp) -------------------------------
    // The ids' attached effects, each target's in its stacking order, become the clipboard's only
    // entry; ids of no attached effect are ignored, and a copy of nothing leaves the clipboard.
    void copyEffects(const std::unordered_set<GUID>& effectIds);
    // Copied effects and no copied layers or drawings; a target of the clip that is no effect,
    // takes every copied kind and is not locked (nor the animation layer of its drawing).
    [[nodiscard]] bool canPasteEffects(const GUID& targetLayerId) const;
    // Fresh copies of the copied effects attached to the target as "action.paste_effect": after
    // its effect at aboveIndex, else last; the last pasted becomes the selected effect.
    void pasteEffects(const GUID& targetLayerId, std::optional<int64_t> aboveIndex);

    // --- Paste (AnimationEditor+Paste.cpp) ------------------------------------------------------
    // The first that can paste, in this order: animation layers, drawings, content layers,
    // keyframes matched to the selection (at the frames they were copied from). Effects and an
    // easing curve are pasted by their own commands only.
    [[nodiscard]] bool canPaste() const;
    void paste();
    // --- Merging animation layers (AnimationEditor+MergeAnimationLayers.cpp) --------------------
    struct MergeAnimationLayers {
        static constexpr std::string_view localizationKey = "action.merge_down";
        GUID layer;        // the upper frame-by-frame layer, merged away
        GUID bottomLayer;  // the one below it
    };
    // One planned drawing of the merged layer over range (both ends included).
    struct DrawingMerge {
        struct VectorGroupOrVectorLayer {
            std::shared_ptr<GroupLayer> group;  // exactly one of the two is set
            std::shared_ptr<VectorLayer> vector;
        };
        struct Vector {
            std::vector<VectorGroupOrVectorLayer> vectorGroupLayers;
        };
        struct KeepDrawingLayers {
            std::shared_ptr<AnimationDrawing> bottomDrawing;
            std::shared_ptr<AnimationDrawing> topDrawing;
        };
        struct SingleDrawing {
            std::shared_ptr<AnimationDrawing> drawing;
        };
        struct Raster {};
        using Strategy = std::variant<Vector, KeepDrawingLayers, SingleDrawing, Raster>;

        Strategy strategy;
        std::pair<int64_t, int64_t> range;
    };
    // Both ids name frame-by-frame layers of the current clip, neither an audio layer, each with
    // at least one drawing.
    [[nodiscard]] bool canMergeAnimationLayers(const GUID& layer, const GUID& into) const;
    // The drawings of the merged layer, in time order, for the two layers' drawings.
    [[nodiscard]] std::vector<DrawingMerge> planDrawingMerges(const StandardAnimationLayer& upper,
                                                              const StandardAnimationLayer& bottom);
    // Merges the upper layer into the one below as a new frame-by-frame layer in the upper one's
    // place, deleting both, as one undo step held open until the last frame is rendered; it gives
    // way to the main queue after every rendered frame. Checks that fail change nothing.
    static dispatch::MainTask mergeAnimationLayers(std::shared_ptr<AnimationEditor> editor,
                                                   MergeAnimationLayers action, std::shared_ptr<Progress> progress);
    // Saves, then runs the merge as the one asynchronous edit behind a modal progress screen;
    // returns before the work is done. Ignored while another asynchronous edit runs.
    void mergeAnimationLayersWithProgressScreen(const MergeAnimationLayers& action);
    // Copies of the source's content layers appended to target.
    void copyDrawingLayersForMerge(const AnimationDrawing& source, AnimationDrawing& target);
    // --- Selection cut and copy (AnimationEditor+SelectionCut.cpp) ----------------------------
    static constexpr std::string_view EMPTY_SELECTION_AREA_EDIT = "com.vantorel.pemlark.editor.emptySelectionAreaEdit";
    // How the layer (none: the Editor's selected layer) is cut or copied with the current
    // selection: a soft-edged selection always works on pixels; a vector or path layer as
    // itself; a group whose members are only path layers (placeholders and missing ids passed
    // over) as those path layers; anything else as pixels. None for no layer or an unknown id.
    // (CopyPasteType.hpp)
    [[nodiscard]] std::optional<CopyPasteType> selectionTarget(const std::optional<GUID>& layerId = std::nullopt);
    // Cuts or copies what lies inside the selection into a temporary layer of the fitting kind,
    // puts that layer on the clipboard when asked and deletes it again, all in one edit group
    // (named by localizationKey, else "action.cut_selection" or "action.selection"). Without a
    // selection the selected layer is copied whole (and deleted when cutting). When nothing lay
    // inside the selection the group is rolled back and EMPTY_SELECTION_AREA_EDIT is posted.
    // paste is always false: pasting a cut is an ordinary content-layer paste.
    void copyPasteSelection(bool cut, bool paste, bool addToClipboard,
                            const std::optional<std::string>& localizationKey = std::nullopt);
    // The cut that clearing a layer runs: nothing reaches the clipboard.
    void cutSelectionWithoutClipboard(std::string_view localizationKey);
    // Renders the source (any kind) as the canvas shows it, through the selection's mask, into
    // the pixel layer newLayerId, cropped to its visible pixels; with cut, a pixel source loses
    // the selected pixels. Every texture change is a recorded pixel edit. True when the new layer
    // received pixels; false, changing nothing, without a selection or a pixel layer of that id.
    bool extractSelectionIntoPixelLayer(const std::shared_ptr<BaseLayer>& source, const GUID& newLayerId, bool cut);
    // --- Clearing layers (AnimationEditor+Clear.cpp) -------------------------------------------
    struct ClearLayerAction {
        static constexpr std::string_view LOCALIZATION_KEY = "action.clear_layer";
        GUID layer;
    };
    // Empties a content layer of the current clip as one step; the layer stays. With a selection
    // area the area is cut out of pixel, vector, path and group layers instead (nothing goes to
    // the clipboard); a text layer loses its text either way. Kinds without content, effects and
    // missing layers change nothing.
    void clearLayer(const ClearLayerAction& action);
    // The pixel branch and the redo of its record: the texture moves from the layer to a new
    // history owner of the record. A locked or hidden layer refuses with its alert. The record.
    std::shared_ptr<ClearPixelLayerAction> clearPixelLayer(const std::shared_ptr<ClearPixelLayerAction>& action);
    // The texture is the layer's again; the record, as redo record.
    std::shared_ptr<ClearPixelLayerAction> undoClearPixelLayer(const std::shared_ptr<ClearPixelLayerAction>& action);
    void registerClearHandlers();

    // --- Seamless texture repeat (AnimationEditor+SeamlessRepeat.cpp) -------------------------
    struct SeamlessRepeatTextureAction {
        static inline std::string localizationKey;  // empty: the step carries no name
        GUID layer;
    };
    // A new pixel layer after every top-level layer of the drawing, selected, whose texture is the
    // source pixel layer's passed through the seamless-texture pass when the canvas next renders;
    // one step. A missing or non-pixel source, one without texture, or a layer that cannot be
    // added changes nothing.
    void seamlessRepeatTexture(const SeamlessRepeatTextureAction& action);

    // --- Rasterizing layers (AnimationEditor+Rasterize.cpp) -------------------------------------
    struct RasterizeLayerAction {
        static constexpr std::string_view localizationKey = "action.rasterize_layer";
        GUID layer;
    };
    // Emits what is rasterized into the prepared context and queue.
    using RasterizeRenderStep = std::function<void(LayerRenderContext&, RenderQueue&)>;
    // Renders the source at the current frame (high anti-aliasing) into a new pixel layer placed
    // in groupId (none: the top level of the source's drawing) at insertionIndex, cropped to the
    // visible pixels, named, shown, locked and masked as the source. With moveEffects the
    // source's effects move over to the new layer; with keepTransform the pixels are taken in
    // the source's own space and the new layer takes the source's world placement as its
    // transform. Recorded in the caller's open group; none when no layer could be added.
    std::shared_ptr<PixelLayer> rasterizeLayerCore(BaseLayer& source, const std::optional<GUID>& groupId,
                                                   int64_t insertionIndex, bool moveEffects, bool keepTransform,
                                                   const RasterizeRenderStep& render);
    // Replaces a layer that is not a pixel layer by a pixel layer drawn from it without its
    // effects, which stay live on the new layer; one undo step. A hidden or locked layer shows the
    // refusal alert.
    void rasterizeLayer(const RasterizeLayerAction& action);
    // A drawing layer of a drawing-sequence (not audio) layer, not a background, with effects.
    [[nodiscard]] bool canRasterizeEffectsOn(const BaseLayer& layer) const;
    // Replaces the layer by a pixel layer with its effects baked in; one undo step.
    void rasterizeEffects(const GUID& layerId);

    // --- Rasterizing animation layers (AnimationEditor+RasterizeAnimationLayers.cpp) ------------
    struct RasterizeAnimationLayersAction {
        static constexpr std::string_view localizationKey = "action.rasterize_layer";
        std::unordered_set<GUID> layers;
    };
    // The asynchronous edit running now; none between them.
    [[nodiscard]] const std::shared_ptr<dispatch::MainTask>& currentAsyncEditTask() const { return mCurrentAsyncEditTask; }
    // Saves, then rasterizes the layers behind a modal progress screen; returns before the work is
    // done. Ignored while another asynchronous edit runs.
    void rasterizeAnimationLayersWithProgressScreen(const RasterizeAnimationLayersAction& action);
    // Turns the layers (groups with what they hold), over their whole frame range, into one new
    // frame-by-frame layer of one single-frame drawing per frame, each holding one pixel layer;
    // the sources are hidden. One undo step; yields to the main queue after every frame.
    dispatch::MainTask rasterizeAnimationLayers(std::unordered_set<GUID> layers, std::shared_ptr<Progress> progress);
    // Renders the animation layers (bottom first) at the frame, with their effects, into the empty
    // pixel layer, cropped to the visible pixels, recording into the caller's open group when a
    // history is given. Nothing visible leaves the layer without texture.
    dispatch::MainTask rasterizeFrame(int64_t frame, std::vector<GUID> layers, std::shared_ptr<PixelLayer> pixelLayer,
                                      std::shared_ptr<HistoryManager> history);
    // Deletes the content layers of the drawings of the selected animation layers, groups
    // entered; the drawings stay, empty.
    void clearSelectedAnimationLayers();
    // --- Merging down and merging all visible layers (AnimationEditor+MergeDown.cpp) -----------
    struct MergeDownLayerAction {
        static constexpr std::string_view localizationKey = "action.merge_down";
        GUID layer;  // merged into the sibling below it
    };
    struct MergeAllVisibleLayersAction {
        static constexpr std::string_view localizationKey = "action.merge_all_visible";
        GUID layer;  // the result goes at its place
    };
    // A source of a vector merge: a path layer or a vector layer.
    using PathOrVectorLayer = std::variant<std::shared_ptr<PathLayer>, std::shared_ptr<VectorLayer>>;
    // Merges the layer into its sibling below, as one undo step: vector content stays vector
    // (shapes moved into the receiving layer's space, two joinable paths become one path, two
    // plain paths a new vector layer, vector groups their children), every other pair is
    // rendered into a new pixel layer replacing both. A hidden or locked layer shows the
    // disallowed-edit alert; a layer with nothing below it records nothing.
    void mergeDown(const MergeDownLayerAction& action);
    // Joins the upper path layer's outline into the lower one's path (in its space), re-fits the
    // lower layer's pivot and deletes the upper layer; nothing when the outlines cannot be made
    // or joined.
    void mergeDownPathIntoPath(PathLayer& upper, PathLayer& lower);
    // Whether merge down would take one of its vector routes for the pair.
    [[nodiscard]] bool canMergeDownAsVectors(const BaseLayer& upper, const BaseLayer& lower) const;
    // A group whose content can move as it is into another group: opacity exactly 1 without an
    // "op" keyframe, normal or passthrough blending, no effects, no clipping, and every child a
    // vector, path or placeholder layer of the current clip.
    [[nodiscard]] bool isMergeableVectorGroup(const GroupLayer& group) const;
    // The same group conditions (effects only when not ignored) with every child able to become
    // shapes of one vector layer.
    [[nodiscard]] bool canConvertToVectorLayer(const GroupLayer& vectorGroup, bool ignoringEffects) const;
    // Adds the visible sources' shapes, mapped from their world placement into the target's
    // space (targetTransform: its local-to-world matrix), to the target's shapes: appended, or
    // with insertAtStart below its own shapes in source order. renderData: the current set when
    // null.
    void mergeDownVectorPaths(const std::vector<PathOrVectorLayer>& sources, VectorLayer& target, bool insertAtStart,
                              const AffineTransform& targetTransform, RenderDataSet* renderData = nullptr);
    // The vector and path children of each visible group, through mergeDownVectorPaths.
    void mergeVectorLayers(const std::vector<std::shared_ptr<GroupLayer>>& groups, VectorLayer& target,
                           bool insertAtStart, const AffineTransform& targetTransform,
                           RenderDataSet* renderData = nullptr);
    // Brings the children of each visible group into the target group: moved (with move), else
    // its vector and path children copied keeping their world placement.
    void mergeVectorGroups(const std::vector<std::shared_ptr<GroupLayer>>& groups, GroupLayer& target,
                           const AffineTransform& targetTransform, bool move, RenderDataSet* renderData = nullptr);
    // One new layer at the anchor's place made of every visible top-level layer of the drawing
    // (a vector layer, a vector group, else a pixel layer), selected; the sources stay.
    void mergeAllVisibleLayers(const MergeAllVisibleLayersAction& action);

    // --- Drawing-layer helpers (AnimationEditor+DrawingLayerHelpers.cpp) ------------------------
    // Whether the selected timeline layer is an unlocked frame-by-frame layer (not audio) that can
    // take a new drawing at the frame: always when existing drawings are ignored, else when no
    // drawing covers the frame.
    [[nodiscard]] bool selectedAnimationLayerAcceptsDrawing(int64_t frame, bool ignoringExistingDrawings) const;
    // A new frame-by-frame layer (or group) above the selected timeline layer: at the top of the
    // parent given, or of the selected group when it is open, else just above the reference in
    // its parent. None when the clip has no layers.
    std::optional<GUID> addAnimationLayerAboveSelection(bool asGroup, const GroupLayer* parent);
    // A new frame-by-frame layer above the selection unless one that takes drawings is selected.
    void ensureDrawingLayerSelected();

    // --- Vector conversions (AnimationEditor+VectorConversion.cpp) ------------------------------
    // The vector layer becomes a collapsed group of path layers, one per shape in the shape order,
    // at its place in its drawing, with its settings (a normal blend becomes passthrough) and
    // effects; one step "action.create_vector_group". The drawing's animation layer is selected
    // and the playhead moved into the drawing meanwhile; both are put back afterwards.
    void convertToVectorGroup(const VectorLayer& vectorLayer);
    // The group becomes one vector layer at its place, with its settings and effects, holding its
    // children's shapes as they appear; one step "action.create_vector_layer". The selected
    // animation layer must show the group's drawing at the current frame. A hidden group's
    // children are merged as if it were shown (the new layer stays hidden).
    void convertToVectorLayer(const GroupLayer& vectorGroup);
    // Whether converting the group loses nothing: opacity 1 without opacity keyframes, a normal or
    // passthrough blend, no clipping, children that canConvertToVectorShapes takes and that are
    // all shown. The group's own effects move to the new layer and do not count.
    [[nodiscard]] bool canConvertToVectorLayer(const GroupLayer& vectorGroup) const;
    void convertToVectorLayerIfPossible(const GroupLayer& vectorGroup);

    // --- Converting a drawing into animation layers (AnimationEditor+DrawingConversion.cpp) ----
    // Each content layer of the drawing gets an animation layer of its own right above the
    // drawing's layer, in the drawing's order: a content group a timeline group holding its
    // children converted in turn, any other layer a frame-by-frame layer with one drawing over
    // the same frames holding it. The layer settings (name, visibility, lock, masks, fill
    // reference, blend mode, effects) move to the new layer and the content layer is reset; the
    // emptied drawing goes, the later drawings keeping their frames. One step
    // "action.convert_drawing_to_animation_layers"; nothing for a drawing with a single layer (or
    // an empty group), the locked layer's alert for a locked one.
    void convertDrawingToAnimationLayers(const GUID& drawingId);
    // What passes from a content layer to its animation layer: name, visibility, lock, masking,
    // fill reference, and a copy of the keyframes. Nothing is recorded.
    static void copyConvertedBaseProperties(const BaseLayer& from, BaseLayer& to);
    // The configuration of a new timeline group for the content group: the base properties and
    // the group settings, not the children.
    static std::function<void(BaseLayer&)> convertedGroupConfiguration(std::shared_ptr<GroupLayer> source);
    // The configuration of a new frame-by-frame layer for the content layer: the base properties
    // without keyframes, the content's blend mode when it has one (else passthrough stays), and
    // the drawing as its only drawing.
    static std::function<void(BaseLayer&)> convertedDrawingLayerConfiguration(std::shared_ptr<BaseLayer> source,
                                                                              std::shared_ptr<AnimationDrawing> drawing);
    // Writes the blend mode of a kind that has one; nothing for the others.
    static void blendModeEditSetter(BaseLayer& layer, BlendMode mode);
    // --- Pasting content layers (AnimationEditor+PasteLayers.cpp) ------------------------------
    // Each paste duplicates the clipboard's copies again (fresh ids, pixel copies sharing the
    // clipboard's textures), so the clipboard stays pasteable; one undo step "action.paste_layer".
    //
    // Copied content layers, else pasteboard images, with no copied drawings or animation layers,
    // onto a selected frame-by-frame layer that is not an audio layer and not locked.
    [[nodiscard]] bool canPasteContentLayers() const;
    // Into the selected content layer's drawing right after it (inside its group), else at the end
    // of the selected drawing; pasteboard images become centred pixel layers in the project's
    // pixel format, scaled down to fit the canvas. The last pasted layer is selected with the
    // transform tool. Pasted layers are no fill references.
    void pasteContentLayers();

    // --- Pasting drawings and animation layers (AnimationEditor+PasteDrawings.cpp) -------------
    // Copied drawings alone onto a selected frame-by-frame layer that is not locked and whose
    // audio kind matches every copied drawing's.
    [[nodiscard]] bool canPasteDrawings() const;
    // After the selected drawing (else at the current frame), keeping the drawings' offsets; rows
    // after the first go to the layers below the selected one. Later drawings move back as far as
    // the pasted span overlaps them; one that covers the paste frame ends before it. The current
    // frame moves to the paste frame. One undo step "action.paste_drawing".
    void pasteDrawings();
    // Copied animation layers alone, with an animation layer selected.
    [[nodiscard]] bool canPasteAnimationLayers() const;
    // Right after the selected animation layer (in its group), in clipboard order, with their
    // transform links among themselves; the copy of the first is selected. Groups start at the
    // current frame when asked. Pasted layers are no fill references. One undo step
    // "action.paste_layer".
    void pasteAnimationLayers(bool retimeGroupsToCurrentFrame);

    // --- Oversized pasted layers (AnimationEditor+OversizedLayers.cpp) -------------------------
    // What a copied clipboard element refers to, appended in place: first the texture of each of
    // its textures entries that the clipboard owns (as a handle and with its ids), then the
    // audio, video and animation clips of its audio-clip, video and symbol layers.
    static void collectStashResources(const DuplicationResult& result, const ProjectResources& resources,
                                      std::vector<AnyProjectResourceHandle>& handles,
                                      std::vector<CopiedSharedTexture>& textures);
    // Each pasted pixel layer of the current clip whose content reaches past the clip's right or
    // bottom edge moves into a new clip just large enough for it, shown by a symbol layer in its
    // place with its transform, transform keyframes and name; one nested level of the open group.
    void wrapOversizedPixelLayersInSymbols(const LayerStorage& layers);
    // The edit of a new clip that takes the pixel layer: a drawing on frame 1 of the clip's
    // frame-by-frame layer holding it, with the identity transform (pivot at the origin, updated
    // automatically) and no transform keyframes; everything recorded into edit, the layer as a
    // transfer.
    static void moveLayerIntoNewClipBody(StandardAnimationLayer& sequence, AnimationClip& clip, GenericEdit& edit,
                                         const std::shared_ptr<PixelLayer>& layer);
    // --- Shape insertion (AnimationEditor+InsertShape.cpp, ShapePreset.hpp) ---------------------
    struct InsertShapeAction {
        static inline std::string localizationKey = "action.add_shape";
        std::shared_ptr<const ShapePreset> preset;
    };
    // The preset as a new path layer centred in the visible canvas area and sized to 0.4 of its
    // smaller side, filled with the primary colour, without a visible stroke: above the selection,
    // in a selected drawing's group, or in place of a selected placeholder; inside a new unfolded
    // group when the path tool creates vector groups. One undo step. The path layer's id (never a
    // group's); none when nothing could take the layer.
    std::optional<GUID> insertShape(const InsertShapeAction& action);
    // A shape layer's fields: the preset's outline fitted into the square of side `side` and
    // centred on `centre` (both in the parent's space), its pivot the fitted box's centre, a clear
    // stroke 0.04 times the smaller side of `visibleSize` (points) wide, and the fill when given.
    static void configureShapeLayer(PathLayer& layer, const ShapePreset& preset, const Fill* fill, float side,
                                    Float2 centre, Float2 visibleSize);
    // --- Keeping the clipboard across projects (AnimationEditor+Stash.cpp) ---------------------
    // When a project closes: what the clipboard's copies need of its resources (textures, clips,
    // videos, audio clips) goes into the temporary clipboard folder, with a project database
    // "data" of its own, and the clipboard is kept in the engine. An empty clipboard, or one
    // carried in from another project, leaves folder and engine as they are. A needed file or
    // "data" that cannot be written leaves no stash (folder emptied, engine's clipboard dropped;
    // logged): false then.
    static bool stashClipboard(const Project& project, const Clipboard& clipboard, EditorEngine& engine);
    // When the next project's editor screen loads: the engine's stashed clipboard, when there is
    // one, becomes the edit context's clipboard, marked as stashed.
    static void takeStashedClipboard(ProjectEditContext& context, const EditorEngine& engine);
    // Before a paste of a stashed clipboard (AnimationEditor+StashImport.cpp), inside the paste's
    // edit group: the stash's resources enter the project under new ids (textures in the
    // project's pixel format), recorded as one undo step. A stash that cannot be read or a file
    // that cannot be copied removes what was copied, registers nothing, tells the user and gives
    // failed: the paste then pastes nothing. Empty results for a clipboard that is not stashed.
    StashedClipboardImport importStashedClipboardResources();

    // --- Selection cut and copy on vectors and paths (AnimationEditor+SelectionCutPath.cpp,
    // AnimationEditor+SelectionCutVector.cpp) -------------------------------------------------
    // Each fills the temporary layer newLayerId with a copy of the source (transform frozen at
    // the current frame, no keyframes) holding only what lies inside the selection and, with
    // cut, leaves the source with what lies outside; every change is an undoable edit of the
    // open group. True only when something lay inside the selection: with nothing inside the
    // caller rolls the step back (an empty selection never takes the whole layer).
    //
    // The path layer.
    bool extractSelectionIntoPathLayer(const std::shared_ptr<PathLayer>& source, const GUID& newLayerId, bool cut);
    // The vector layer: the new layer gets the inside part of every shape, styles kept.
    bool extractSelectionIntoVectorLayer(const std::shared_ptr<VectorLayer>& source, const GUID& newLayerId, bool cut);
    // The path layers of a group into the group newGroupId, one new path layer per source that
    // reaches inside; with cut a source keeps its outside part or, with none left, is deleted.
    bool extractSelectionIntoVectorGroup(const std::vector<std::shared_ptr<PathLayer>>& sourceLayers,
                                         const GUID& newGroupId, bool cut);

private:
    void registerStashHandlers();

private:
    // The selection cut of paths (AnimationEditor+SelectionCutPath.cpp): the new path layer made
    // a copy of the source in its own place, transform frozen at the current frame, no
    // keyframes; a path set as an undoable edit that also dates the layer.
    // The source's transform is read from renderData when given (a set brought up to date before
    // a run of copies), else from the current render data.
    void copyPathLayerForSelectionCut(const PathLayer& source, PathLayer& copy, RenderDataSet* renderData = nullptr);
    void setPathForSelectionCut(PathLayer& layer, Path path);
private:
    // Merging animation layers (AnimationEditor+MergeAnimationLayers.cpp): the checks, the new
    // layer and its drawings up to the frames to render; the vector layer or group one vector
    // segment merges into; the deletion of the sources and the end of the step.
    struct MergeRun;
    std::shared_ptr<MergeRun> beginMergeAnimationLayers(const MergeAnimationLayers& action, Progress& progress);
    void buildMergedVectorContent(const DrawingMerge::Vector& plan, AnimationDrawing& drawing, int64_t frame,
                                  HistoryManager* history);
    void finishMergeAnimationLayers(const MergeRun& run, Progress& progress);
private:
    // Rasterizing (AnimationEditor+Rasterize.cpp): the render at high anti-aliasing into the
    // target, world mapped to target pixels by worldToTarget; and the rendered texture made the
    // empty pixel layer's content, cropped to its visible pixels, recorded when a history is
    // given (false, the texture released, when nothing is visible). Where the layer sits in the
    // edited drawing's layer tree as the layers panel shows it, bottom first.
    void renderForRasterizing(const std::shared_ptr<Texture>& target, RenderDataSet& set,
                              const AffineTransform& worldToTarget, const RasterizeRenderStep& render);
    bool adoptRasterizedTexture(const std::shared_ptr<Texture>& rendered, PixelLayer& layer, HistoryManager* history);
    [[nodiscard]] std::optional<FlattenedIndexDescription> rasterizePlacement(const GUID& layer) const;
    // Starts work as the one asynchronous edit behind a modal progress screen titled with the
    // key's text (AnimationEditor+RasterizeAnimationLayers.cpp).
    void startAsyncEditBehindProgressScreen(std::string_view taskNameKey,
                                            std::function<dispatch::MainTask(std::shared_ptr<Progress>)> work);

private:
    // Vector conversions: the effects of one layer handed to another as value edits, and the
    // layer's place in its drawing's tree.
    void moveEffectsForVectorConversion(BaseLayer& from, BaseLayer& to);
    [[nodiscard]] std::optional<FlattenedIndexDescription> vectorConversionPlace(const BaseLayer& layer,
                                                                                 const AnimationDrawing& drawing);
    // Deletes the converted source, locked or not.
    void deleteVectorConversionSource(const BaseLayer& source);
    // The clip a snapshot record applies to.
    [[nodiscard]] std::shared_ptr<AnimationClip> clipOfGenericEdit(const GenericEdit& edit);
    void finishGenericEdit(AnimationClip& clip);
    // The undo and redo of the symbol records (AnimationEditor+Symbols.cpp).
    void registerSymbolHandlers();
    void undoCreateSymbolFromLayers(CreateSymbolFromLayersAction& action);
    void undoCreateSymbolFromDrawing(CreateSymbolFromDrawingAction& action);

    // Clearing: the editor paused for the command (its tool ended), and brought back.
    void clearPauseEditor();
    void clearResumeEditor(bool active);
    void setUp(const std::shared_ptr<ui::ViewController>& viewController,
               const std::shared_ptr<ProjectEditContext>& editContext);
    [[nodiscard]] std::optional<OnionSkin> onionSkinForRenderData();
    [[nodiscard]] Float2 screenToWorld(Float2 screenPoint);
    [[nodiscard]] std::shared_ptr<ProjectResources> projectResources() const;
    // Copies of the ids' layers in the hierarchy, bottom first, for the clipboard (a layer under a
    // copied group comes with it), top first; kinds leftOut are skipped.
    std::vector<DuplicationResult> copyLayersForClipboard(const std::unordered_set<GUID>& ids,
                                                          std::shared_ptr<const Hierarchy> hierarchy,
                                                          std::span<const LayerType> leftOut);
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
    // Looping: the snapshot of the list a layer sits in (a copy enters it beside its original
    // before it moves into the loop group).
    void loopRecordSiblings(const std::optional<GUID>& parent);
    void loopRecordModifiedLayer(const std::shared_ptr<BaseLayer>& layer);
    // Whether the layer may be retimed or dragged; a refusal shows its alert.
    bool drawingLayerAllowsEdit(const GUID& layerId);
    // The placement updates under the parent matrix of the top-level content layers of each of
    // the timeline layer's drawings, measured at the current frame or, for a drawing not shown
    // there, at its first frame (AnimationEditor+MoveLayers.cpp).
    void appendDrawingContentUpdates(const StandardAnimationLayer& layer, RenderDataSet& current,
                                     const AffineTransform& parentToWorld,
                                     std::vector<TransformUpdateAfterLayerHierarchyChange>& updates);
    // Pastes (AnimationEditor+PasteLayers.cpp): a fresh duplicate of a clipboard entry whose root
    // is a drawing or a layer of it (any other entry ends the program); pasted references to
    // resources of another project pointed at their imported copies; and what a pasted result
    // still needs before it stays in the clip.
    [[nodiscard]] DuplicationResult duplicateClipboardEntry(const DuplicationResult& entry) const;
    static void repointImportedResources(DuplicationResult& result, const std::unordered_map<GUID, GUID>& resourceIds);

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
    bool mIsDisposed = false;
    RenderDataServices mServices;
    std::shared_ptr<dispatch::MainTask> mCurrentAsyncEditTask;
};

}  // namespace pemlark
