#pragma once
// The tool host of the clip being edited: the tool table with the selected and the running tool,
// the selected content layer, the colours, snapping and the refresh reasons that accumulate until
// refresh() hands them on. It is the canvas's delegate and renders the clip through its own
// delegate (the animation editor). Made by the animation editor of an open project, which owns
// it; the tools it holds are its own, made by the engine's ToolFactory. Main thread only.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/canvas/Forward.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/toolkit/Forward.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/Forward.hpp"
#include "engine/toolkit/popovers/ShapePresetPopoverDelegate.hpp"
#include "platform/graphics/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// The undoable edit primitives' types (EditAction.hpp, EditArrayAction.hpp, EditKeyframeAction.hpp,
// EditSmartActionKeyframeAction.hpp, EditorActiveStateActions.hpp).

// Optional features of the editor screen; the project's Editor has the four lowest bits.
struct EditorFeature {
    uint8_t rawValue = 0;
    bool operator==(const EditorFeature&) const = default;
};

// Editor.Options.
struct EditorOptions {
    std::vector<ToolType> tools{ToolType::brush,    ToolType::eraser, ToolType::selection, ToolType::transform,
                                ToolType::fill,     ToolType::pipette, ToolType::text,      ToolType::path,
                                ToolType::gradient, ToolType::smudge, ToolType::crop,      ToolType::bone,
                                ToolType::mesh,     ToolType::toolbox};
    EditorFeature features;
    std::optional<graphics::Rect> initialViewControllerFrame;
    bool autoFitCanvas = false;
    bool showRightToolbar = false;
    bool topToolbarIsExpandable = false;
    std::optional<double> topToolbarCompactWidthThreshold;
    bool showColorButtonInTopCorner = false;
    bool consumeTapForColorPickerDismissal = false;
    bool forcedFullscreenModeAllowed = false;
    std::function<void(LayerType)> tryToSelectLayerForBrushWithType;
    std::optional<std::unordered_set<ToolType>> availableTools;
    bool ownedByAnimationEditor = false;
    std::weak_ptr<HistoryManager> history;
    // Shown first in the editor screen's top toolbar (the project's navigation).
    std::shared_ptr<ToolbarItemGroup> customToolbarGroup;
    Int2 pixelLayerSize;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
};

// Where Editor::addContentLayer puts a new layer: offset added to the reference's sibling index
// when placed relative to it (or at the end of a reference group with intoGroup), else at index;
// the reference is the selected layer when none is given.
struct AddContentLayerPlacement {
    int64_t offset = 1;
    int64_t index = 0;
    bool relativeToReference = true;
    bool intoGroup = false;
    std::optional<GUID> referenceLayerId;
};

// Ends the program: the tool table has no tool of the expected class for the kind.
[[noreturn]] void fatalErrorMissingTool(ToolType type);

class Editor final : public CanvasDelegate,
                     public ColorPickerDelegate,
                     public ShapePresetPopoverDelegate,
                     public std::enable_shared_from_this<Editor> {
    struct Passkey {};

public:
    using Options = EditorOptions;
    using Feature = EditorFeature;
    struct Colors {
        RGBColor primary{Float3{0, 0, 0}};
        RGBColor secondary{Float3{1, 1, 1}};
        bool operator==(const Colors&) const = default;
    };

    static constexpr std::string_view DID_CHANGE_COLORS = "com.vantorel.pemlark.editor.didChangeColors";
    static constexpr std::string_view DID_UNDO = "com.vantorel.pemlark.editor.didUndo";
    static constexpr std::string_view DID_REDO = "com.vantorel.pemlark.editor.didRedo";
    // Posted by the brush tool: a stroke was kept, and a stroke fell wholly outside the layer.
    static constexpr std::string_view DID_ADD_BRUSH_STROKE = "com.vantorel.pemlark.editor.didAddBrushStroke";
    static constexpr std::string_view DID_DRAW_OUTSIDE_OF_BOUNDS = "com.vantorel.pemlark.editor.didDrawOutsideOfBounds";

    // Starts active with the state's tool selected (a saved gradient or crop tool becomes the
    // brush); the canvas gets the project's world bounds and its update timer refreshes the Editor.
    static std::shared_ptr<Editor> make(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
                                        std::shared_ptr<LayerResolver> layerResolver,
                                        std::shared_ptr<ProjectResources> projectResources, Options options,
                                        const EditorState& state);
    Editor(Passkey, std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
           std::shared_ptr<LayerResolver> layerResolver, std::shared_ptr<ProjectResources> projectResources,
           Options options, const EditorState& state);
    ~Editor() override;

    [[nodiscard]] const Options& options() const { return mOptions; }
    // The size of new pixel layers, after the clip's canvas changed size.
    void setPixelLayerSize(Int2 size) { mOptions.pixelLayerSize = size; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<EditorEngine>& engine() const { return mEngine; }
    [[nodiscard]] const std::shared_ptr<LayerResolver>& layerResolver() const { return mLayerResolver; }
    [[nodiscard]] const std::shared_ptr<ProjectResources>& projectResources() const { return mProjectResources; }
    [[nodiscard]] std::shared_ptr<HistoryManager> history() const { return mHistory.lock(); }
    [[nodiscard]] NotificationManager& notifications() { return mNotifications; }
    [[nodiscard]] std::shared_ptr<AnimationEditor> animationEditor() const { return mAnimationEditor.lock(); }
    void setAnimationEditor(std::weak_ptr<AnimationEditor> editor) { mAnimationEditor = std::move(editor); }
    [[nodiscard]] std::shared_ptr<EditorDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<EditorDelegate> delegate) { mDelegate = std::move(delegate); }
    // Made on first use.
    const std::shared_ptr<EditorScreen>& viewController();

    // Tools. The table holds the tools the tool kinds have installed; a selected kind without a
    // tool leaves the Editor active without an active tool.
    [[nodiscard]] std::shared_ptr<Tool> getTool(ToolType type) const;
    // Installs a tool under its kind, replacing any (the running one is ended first).
    void setTool(const std::shared_ptr<Tool>& tool);
    [[nodiscard]] const std::shared_ptr<Tool>& activeTool() const { return mActiveTool; }
    [[nodiscard]] std::optional<ToolType> selectedTool() const { return mSelectedTool; }
    void setSelectedTool(std::optional<ToolType> tool);
    [[nodiscard]] std::optional<ToolType> previouslySelectedTool() const { return mPreviouslySelectedTool; }
    [[nodiscard]] bool active() const { return mActive; }
    void setActive(bool active);
    // The raw state of the activation, for owners that run the steps of setActive themselves.
    void setActiveFlag(bool active) { mActive = active; }
    [[nodiscard]] bool isChangingActiveState() const { return mIsChangingActiveState; }
    void setChangingActiveState(bool changing) { mIsChangingActiveState = changing; }
    void activateSelectedTool();
    void deactivateActiveTool();
    // --- Automatic merge (Editor+AutoMerge.cpp) ---------------------------------------------
    // The path layer waiting to be merged into the layer below it.
    [[nodiscard]] const std::optional<GUID>& layerToBeAutoMerged() const { return mLayerToBeAutoMerged; }
    void setLayerToBeAutoMerged(std::optional<GUID> id) { mLayerToBeAutoMerged = std::move(id); }
    // Merges the waiting layer down (forgetting it first) while the Editor is active and
    // automatic merging is on; otherwise nothing.
    void performPendingAutoMerge();
    // Joins the path layer into its sibling at its index plus the offset, in the current clip,
    // when that sibling is a path layer the two can join with; nothing otherwise.
    void autoMergeLayer(const PathLayer& layer, int64_t siblingOffset);
    // Whether two path layers can become one path: no keyframes and no effects on either, each
    // with a visible fill or a visible stroke but not both, equal visible fills, equal strokes
    // (colour, width, alignment, joins) when either shows one, opacities of 1 at least, normal
    // blending, no clipping.
    [[nodiscard]] static bool canAutoMergeLayer(const PathLayer& layer, const PathLayer& other);
    // The path layer a fill goes into, and the group that holds it (either may be none): next to
    // the reference (layerId, else the selected layer; index and relative place it as
    // addContentLayer's offset or index), inside a group reference of a drawing, in place of a
    // placeholder reference, or — with createGroup and no enclosing group — inside a new group
    // (collapsed as given, unnamed) added first. configure runs on the new path layer.
    struct VectorFillTarget {
        std::optional<GUID> layer;
        std::optional<GUID> group;
    };
    VectorFillTarget addVectorFillTarget(bool createGroup, int64_t index, bool relative,
                                         const std::optional<GUID>& layerId, bool collapsed,
                                         const std::function<void(BaseLayer&)>& configure = {});
    // Ends the running tool, waits for the GPU and starts it again.
    void flush();

    // --- Tool table and state (Editor+Tools.cpp) --------------------------------------------
    // The running tool's pending edits are committed and the GPU waited for; the tool keeps running.
    void flushWithoutLeavingTools();
    // flush() without waiting for the GPU.
    void flushWithoutRendering();
    // The tool of a kind as its class; a missing tool or one of another class is an invariant break.
    template <class T>
    [[nodiscard]] T& toolOf(ToolType type) const;

    // The selected content layer; setting it updates the edit state's selection.
    [[nodiscard]] const std::optional<GUID>& selectedLayer() const { return mSelectedLayer; }
    void setSelectedLayer(std::optional<GUID> id);

    [[nodiscard]] const Colors& colors() const { return mColors; }
    void setColors(Colors colors);
    // The colour panel's client (Editor+ColorPicker.cpp): never none. None installs a proxy to
    // the Editor's own colours again.
    [[nodiscard]] const std::shared_ptr<ColorPickerProxy>& colorSelectionDelegate() const {
        return mColorSelectionDelegate;
    }
    void setColorSelectionDelegate(std::shared_ptr<ColorPickerProxy> delegate);
    // ShapePresetPopoverDelegate (Editor+ShapePresets.cpp): the preset of that kind number as one
    // undo step of the animation editor, when one is open; then the transform tool.
    bool shapePresetPopoverInsertPreset(int64_t index) override;
    void shapePresetPopoverSelectTransformTool() override;

    // ColorPickerDelegate: the brush colours, solid and opaque. A solid colour picked replaces
    // the colour's RGB (its alpha is dropped) and posts DID_CHANGE_COLORS; a gradient is ignored;
    // nothing is recorded for undo.
    [[nodiscard]] ColorInfo getPrimaryColor() override;
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override;
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override;
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) override;
    [[nodiscard]] bool colorPickerCanSelectTransparency() override { return false; }
    [[nodiscard]] bool colorPickerCanSelectGradient() override { return false; }
    [[nodiscard]] bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }
    bool snappingEnabled = true;
    bool allowAllEditsRegardlessOfLayerLockedStateOrVisibility = false;
    // Off while a layer deletion commits the running tool's work, so that no merge-down starts.
    bool layerAutoMergeEnabled = true;
    // The canvas area the panels leave free, in canvas pixels.
    Rect visibleCanvasArea;
    // The world-to-canvas transform that fits the project into the visible area.
    [[nodiscard]] const Transform& transformToFit() const { return mTransformToFit; }
    // Fits the pixel layer size into the visible area inset by 100 on every side.
    void updateTransformToFit();
    // Brings the world rectangle into the visible area inset by 50 on every side: with zoomToFit
    // scaled to fit and centred (rotation 0), else moved the least that brings it inside (not at
    // all when it is inside). A rectangle of zero size changes nothing.
    void bringIntoView(const Rect& worldRect, bool zoomToFit, bool animated = true);

    // False while the running tool hides effects, else the edit state's switch.
    [[nodiscard]] bool effectsEnabled() const;
    [[nodiscard]] EditorState getState() const;
    void setState(const EditorState& state);
    // A copy of the project's edit state; the default state without an animation editor.
    [[nodiscard]] ProjectEditState currentEditState() const;

    // --- Selection and temporary overlays (Editor+Selection.cpp) ----------------------------
    using VectorFillOpenRegionVisualization = pemlark::VectorFillOpenRegionVisualization;
    // A plain store; a changed area raises changeSelectionArea so that the mask is drawn again.
    [[nodiscard]] const std::optional<Selection>& selection() const;
    void setSelection(std::optional<Selection> selection);
    [[nodiscard]] bool selectionMaskNeedsRender() const { return mSelectionMaskNeedsRender; }
    void setSelectionMaskNeedsRender(bool needs) { mSelectionMaskNeedsRender = needs; }
    // The drawn mask, captured by the Editor until the first refresh without a selection.
    [[nodiscard]] const std::optional<TextureHandle>& selectionMask() const;
    [[nodiscard]] const std::optional<VectorFillOpenRegionVisualization>& vectorFillRegionVisualization() const;
    // Stores and re-renders the whole canvas.
    void setVectorFillRegionVisualization(std::optional<VectorFillOpenRegionVisualization> visualization);
    [[nodiscard]] const std::shared_ptr<RenderTimer>& editorCanvasOverlayRenderTimer() const { return mOverlayTimer; }
    void setEditorCanvasOverlayRenderTimer(std::shared_ptr<RenderTimer> timer) { mOverlayTimer = std::move(timer); }
    // The overlay timer's tick: a new frame with an empty dirty rectangle while marching lines or
    // a fading outline show.
    void overlayTick();
    // Marching lines or a fading outline show: the overlay timer ticks only then.
    [[nodiscard]] bool overlayAnimates() const;

    // --- Editing services (Editor+Services.cpp) ---------------------------------------------
    void enableEffects();
    void disableEffects();
    void selectEffect(const GUID& id);
    void selectEffectIfChanged(const GUID& id);
    [[nodiscard]] bool shouldAutoAddKeyframes() const;
    // The canvas's long press as it begins: opens the pipette for that press, 40 points above it,
    // when the running tool allows it and the gesture settings let this touch type do it (in the
    // fill tool only with its own setting).
    void longPressedForPipette(const LongPressGestureRecognizer& recognizer);
    // Path layers in a vector group and vector groups (empty groups too when allowed).
    [[nodiscard]] bool isVectorGroupTarget(const BaseLayer* layer, bool allowEmptyGroup) const;
    // Opens the clip of the symbol layer at the symbol's current local frame.
    void enterSymbol(const GUID& layerId);
    // The project's guides; none without an animation editor.
    [[nodiscard]] std::optional<GuidesAndRulerState> drawingGuidesState() const;
    void setDrawingGuidesState(std::optional<GuidesAndRulerState> state);
    void toggleDrawingGuides();
    void toggleRuler();
    void enableDrawingGuides();
    void editDrawingGuideSettings();
    // The default guides for the project's size, then the ruler reset.
    void createDefaultDrawingGuides();
    void resetRuler();
    [[nodiscard]] bool isEditingGuideAndRulerSettings() const { return mIsEditingGuideAndRulerSettings; }
    void setEditingGuideAndRulerSettings(bool editing);
    [[nodiscard]] const std::optional<GuidesAndRulerState>& drawingGuidesStateForCancel() const;
    // fitCanvasToVisibleArea, animated only when asked, with the fit's rotation when resetRotation.
    void fitContentToVisibleArea(bool animated, bool resetRotation);
    // Whether the canvas is within 10 % of the fit's scale and 100 pixels of its position.
    [[nodiscard]] bool isCanvasCloseToFit() const;

    // Refresh (Editor+Refresh.cpp).
    [[nodiscard]] RefreshFlags needsRefreshFlags() const { return mNeedsRefreshFlags; }
    // Adds the reasons and invalidates as much cached render data as they make stale.
    void setNeedsRefresh(RefreshFlags flags);
    // Hands the accumulated reasons to the animation editor, the running tool, the animation
    // editor again and the view controller, then forgets them; nothing when there are none.
    void refresh();
    void setNeedsRender(std::optional<IntRect> canvasRect = std::nullopt);

    // Undo and redo of the history: after a step came back, the canvas is flushed and drawn
    // anew, the refresh runs and DID_UNDO / DID_REDO is posted with the step's name.
    void undo();
    void redo();

    // Pixel textures (Editor+CopyOnWrite.cpp, Editor+PixelLayerTextureEdit.cpp). Their GPU work
    // goes to the canvas's render queue, and every texture it touches stays captured until the
    // queue's release nodes have run. A texture that cannot be loaded is logged and stands as
    // cleared pixels: a copy of it is cleared, a write of it leaves the pixels as they are.
    // The pixel brush sub-tool while it holds a layer in its own working texture.
    [[nodiscard]] std::shared_ptr<PixelLayerEditDelegate> pixelLayerEditDelegate() const {
        return mPixelLayerEditDelegate.lock();
    }
    void setPixelLayerEditDelegate(std::weak_ptr<PixelLayerEditDelegate> delegate) {
        mPixelLayerEditDelegate = std::move(delegate);
    }
    // Gives the action's pixel layer a copy of its texture when another owner shares it; with
    // registerUndo the copy is recorded in a group of the history (when there is one). True when
    // a copy was made.
    bool copyOnWriteIfShared(const std::shared_ptr<CopyOnWriteAction>& action, bool registerUndo);
    // The copy itself (also the redo of type 5): a new texture of the same description, filled
    // from the shared one on the render queue, owned by the layer alone.
    std::shared_ptr<CopyOnWriteAction> performCopyOnWrite(const std::shared_ptr<CopyOnWriteAction>& action);
    // The layer shares the previous owner's texture again; the copy is left without an owner.
    std::shared_ptr<CopyOnWriteAction> undoCopyOnWrite(const std::shared_ptr<CopyOnWriteAction>& action);
    // Undo and redo of pixel texture edits (type 4) and copy-on-write (type 5), when there is a
    // history.
    void registerTextureUndoHandlers();
    // The first undo saves the region's new pixels (a history texture when there is a history);
    // each undo then writes the old content back.
    std::shared_ptr<PixelLayerTextureEditAction> undoPixelLayerTextureEdit(
        const std::shared_ptr<PixelLayerTextureEditAction>& action);
    std::shared_ptr<PixelLayerTextureEditAction> redoPixelLayerTextureEdit(
        const std::shared_ptr<PixelLayerTextureEditAction>& action);
    // Writes the record's old or new content (absent: none) into its layer, re-creating the
    // layer's texture first when the content area it needs differs.
    void applyPixelLayerTextureEdit(const std::optional<TextureHandle>& content, PixelLayerTextureEditAction& action);
    // --- Undoable edits (EditAction.hpp, Editor+Actions.cpp, Editor+Keyframes.cpp,
    // Editor+SmartActions.cpp, Editor+Placeholders.cpp) ------------------------------------
    // Each edit is one nested level of the history's group, named by the first name set; without
    // a history the change is still written and reported, and nothing is recorded.
    [[nodiscard]] bool isHistoryEnabled() const { return !mHistory.expired(); }
    // Writes newValue into the layer's property and records it; the layer must be of the
    // property's root kind. Edits of one path of one layer in one open group merge.
    template <class L, class V>
    std::shared_ptr<EditAction<V>> edit(std::string_view name, BaseLayer& layer, const LayerProperty<L, V>& property,
                                        std::type_identity_t<V> newValue,
                                        std::optional<std::type_identity_t<V>> oldValue = std::nullopt);
    // The same through a get and set pair; edits with equal property ids of one layer merge.
    template <class V>
    std::shared_ptr<EditAction<V>> edit(std::string_view name, BaseLayer& layer,
                                        const std::function<std::type_identity_t<V>(const BaseLayer&)>& get,
                                        std::function<void(BaseLayer&, const std::type_identity_t<V>&)> set,
                                        const PropertyId& propertyId, V newValue,
                                        std::optional<V> oldValue = std::nullopt);
    // Changes one element of a list property, recording only that element.
    template <class L, class E>
    std::shared_ptr<EditArrayAction<E>> editArray(std::string_view name, BaseLayer& layer,
                                                  const LayerProperty<L, std::vector<E>>& property,
                                                  const EditArrayOperation<E>& operation);
    // Redoes the record on the resolved layer and reports the change; the record, as undo record.
    std::shared_ptr<UndoableAction> applyLayerEdit(const std::shared_ptr<AnyLayerEditAction>& edit, BaseLayer& layer);
    // The refresh reason, a whole-canvas render and the layer marked changed in the current clip.
    void layerDidChange(const GUID& layerId);
    void layerDidChange(const BaseLayer& layer);
    // The history handlers of layer edits: the layer must resolve.
    std::shared_ptr<RedoableAction> undoEditLayer(const std::shared_ptr<AnyLayerEditAction>& edit);
    std::shared_ptr<UndoableAction> redoEditLayer(const std::shared_ptr<AnyLayerEditAction>& edit);
    std::shared_ptr<UndoableAction> redoEditKeyframe(const std::shared_ptr<EditKeyframeAction>& edit);
    // Registers the handlers of the Editor's records with its history; nothing without one.
    void registerUndoHandlers();
    // The opening and closing of one edit level: the history, when there is one, with the level
    // open and named; then the record handed over and the level closed.
    std::shared_ptr<HistoryManager> beginLayerEdit(std::string_view name);
    void endLayerEdit(const std::shared_ptr<HistoryManager>& history, const std::shared_ptr<AnyLayerEditAction>& edit);

    // Re-bases the keyframes of a layer copied at a drawing split at offset: each channel but
    // the one given starts with the tweened value at the offset on local frame 0; one undoable
    // edit of the keyframes (commands/Drawings.cpp).
    void splitKeyframes(BaseLayer& layer, int64_t offset, const std::optional<KeyframeChannel>& channel);

    // Keyframed properties at a local frame (Editor+Keyframes.cpp): the channel's keyframe at the
    // frame changes, or one is inserted; a channel without keyframes changes its plain value
    // unless autoAddKeyframe.
    void editKeyframe(std::string_view name, BaseLayer& layer, int64_t frame, bool autoAddKeyframe,
                      const std::shared_ptr<const KeyframePropertyRef>& property, const KeyframeSingleValue& newValue);
    // Drops the layer's per-point channels ("cp" and "cr"), as one undoable edit of its
    // keyframes, when it has any: after its control points were replaced they name other points.
    void removePathPointKeyframeChannels(BaseLayer& layer);
    // Always a keyframe; the index edited, or where the new keyframe went.
    int64_t editOnlyKeyframes(std::string_view name, BaseLayer& layer, int64_t localFrame,
                              const KeyframeChannel& channel,
                              const std::shared_ptr<const KeyframePropertyRef>& property,
                              const KeyframeSingleValue& newValue,
                              const KeyframeChannelData* existingKeyframes = nullptr);
    void editAllKeyframes(std::string_view name, BaseLayer& layer, int64_t currentFrame, bool autoAddKeyframe,
                          const std::shared_ptr<const KeyframePropertyRef>& property,
                          const std::function<KeyframeSingleValue(const KeyframeSingleValue&)>& editValue);
    // The keyframes within the closed range of local frames.
    void removeKeyframes(BaseLayer& layer, const KeyframeChannel& channel, int64_t firstLocalFrame,
                         int64_t lastLocalFrame);
    void pasteKeyframeValues(BaseLayer& layer, const KeyframeChannel& channel, const KeyframeChannelData& keyframes,
                             int64_t pasteAt);
    // A keyframe of a smart action's keys for the layer (Editor+SmartActions.cpp).
    void editSmartActionKeyframes(std::string_view name, BaseLayer& layer, const SmartActionHandle& handle,
                                  int64_t localFrame, const KeyframeChannel& channel,
                                  const KeyframeSingleValue& newValue);
    // Puts the record's layer in the place of its placeholder and records it (Editor+Placeholders.cpp);
    // also the redo handler. The record it was given.
    std::shared_ptr<ReplacePlaceholderAction> replacePlaceholder(
        const std::shared_ptr<ReplacePlaceholderAction>& action);
    // Its undo: the placeholder back in the layer's place.
    void undoReplacePlaceholder(const ReplacePlaceholderAction& action);
    // Loads the clips that the records of the next undo (or redo) step name; false, after an
    // alert saying so, when one cannot be read: the step then stays where it is.
    bool loadClipsOfNextStep(bool undo);

    // --- Content layers (Editor+ContentLayers.cpp) ------------------------------------------
    using AddContentLayerPlacement = pemlark::AddContentLayerPlacement;
    // A new content layer of the kind next to the reference, in the selected drawing (a
    // frame-by-frame layer added above the selection first when the selected one cannot take
    // it), selected, as one undo step "action.add_layer" (nested in an open group); a selected
    // placeholder becomes a layer of the kind under its id instead. configure runs on the new
    // layer before it is recorded. The new id; none without an animation editor or when nothing
    // was added.
    std::optional<GUID> addContentLayer(LayerType type, const AddContentLayerPlacement& placement = {},
                                        const std::function<void(BaseLayer&)>& configure = {});

    // CanvasDelegate
    void renderPreDisplay(RenderQueue& queue) override;
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    void renderTemporaryOverlays(RenderQueue& queue) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    bool tssaEnabled() override;
    std::shared_ptr<EditHistory> editHistory() override;

private:
    struct SelectionOverlay;
    struct GuideEditing;

    void setUp();
    void makeTools(const EditorState& state);
    // The tool of a kind whose state is saved; a missing one is an invariant break.
    [[nodiscard]] Tool& toolForState(ToolType type) const;
    void guideAndRulerEditingDidChange(bool oldValue);
    void releaseSelectionMask();
    // The first step of the flushes: ends the running tool and makes the editor inactive; whether
    // it was active.
    bool leaveActiveToolForFlush();
    // False while the running tool forbids undo or playback runs; else prepares the tool.
    bool undoRedoIsAllowed();
    void refreshCanvasFlip();

    std::shared_ptr<EditorEngine> mEngine;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<LayerResolver> mLayerResolver;
    std::shared_ptr<ProjectResources> mProjectResources;
    Options mOptions;
    EditorState mToolStates;  // the state given at construction, until the tool table is made
    std::weak_ptr<HistoryManager> mHistory;
    std::weak_ptr<AnimationEditor> mAnimationEditor;
    std::weak_ptr<EditorDelegate> mDelegate;
    std::shared_ptr<EditorScreen> mViewController;
    NotificationManager mNotifications;
    Transform mTransformToFit;
    Colors mColors;
    std::shared_ptr<ColorPickerProxy> mColorSelectionDelegate;
    std::optional<ToolType> mSelectedTool;
    std::optional<ToolType> mPreviouslySelectedTool = ToolType::eraser;
    bool mActive = true;
    bool mIsChangingActiveState = false;
    std::shared_ptr<Tool> mActiveTool;
    std::unordered_map<ToolType, std::shared_ptr<Tool>> mTools;
    std::optional<GUID> mSelectedLayer;
    std::optional<GUID> mLayerToBeAutoMerged;
    RefreshFlags mNeedsRefreshFlags;
    std::weak_ptr<PixelLayerEditDelegate> mPixelLayerEditDelegate;
    // Selection, overlays and guide editing.
    std::unique_ptr<SelectionOverlay> mSelectionOverlay;
    bool mSelectionMaskNeedsRender = true;
    std::shared_ptr<RenderTimer> mOverlayTimer;
    bool mIsEditingGuideAndRulerSettings = false;
    std::unique_ptr<GuideEditing> mGuideEditing;
};

template <class T>
T& Editor::toolOf(ToolType type) const {
    const auto it = mTools.find(type);
    T* tool = it == mTools.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    if (!tool) fatalErrorMissingTool(type);
    return *tool;
}

}  // namespace pemlark
