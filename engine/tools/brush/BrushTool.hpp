#pragma once
// The brush, eraser and smudge tools: three objects of one class, each with its own kind and
// state. While active, the tool is the delegate of the canvas's pencil recogniser: every stroke
// opens an undo group named by the sub-tool in use, finds or makes a layer to draw on, feeds the
// samples to its Brush and leaves everything that depends on the target layer's kind to a
// sub-tool (pixel or vector). A stroke held still at its end may be recognised as a shape. The
// tool also owns its toolbar controls (size, strength, shape editing), the size and strength
// remembered per brush, the fallback to an existing brush and the hover preview of the tip.
// BrushTool.cpp: the object, its hooks and its refresh; +Strokes: strokes, hold and cancel;
// +Controls: controls and brush choice; +Hover: the hover preview. Made with std::make_shared.
// Main thread only.
#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushInputPath.hpp"
#include "engine/brush/Forward.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/tools/brush/AutoShape.hpp"
#include "engine/tools/brush/BrushSubTool.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/tools/brush/BrushToolForBrushEditor.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace pemlark {

namespace ui {
class HoverRecognizer;
class Timer;
}  // namespace ui

class BrushPreviewPopover;
struct DisallowedLayerEditInfo;
class ExpandingSliderToolbarItem;
class HoverGestureRecognizer;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class TapGestureRecognizer;
class PixelLayerBrushSubTool;
class Popover;
class VectorLayerBrushSubTool;

class BrushTool final : public BaseTool,
                        public BrushToolForScreens,
                        public BrushToolForBrushEditor,
                        public PencilInputGestureRecognizerDelegate,
                        public PathGizmoDelegate,
                        public std::enable_shared_from_this<BrushTool> {
public:
    // A stroke shorter than both is a tap (seconds, drawing units).
    static constexpr double TAP_MAX_DURATION = 0.08;
    static constexpr float TAP_MAX_DISTANCE = 4;
    // Samples within this many points of the last one count as held still.
    static constexpr float HOLD_RADIUS = 2;
    // The size range without a loaded brush, and the size of a brush without a shape texture.
    static constexpr int64_t MIN_SIZE_WITHOUT_BRUSH = 1;
    static constexpr int64_t MAX_SIZE_WITHOUT_BRUSH = 512;
    static constexpr int64_t DEFAULT_SIZE_WITHOUT_TEXTURE = 20;
    // Slider drags that stay this close to their start, this briefly, are taps on the thumb.
    static constexpr float SLIDER_TAP_MAX_MOVE = 0.02f;
    static constexpr double SLIDER_TAP_MAX_DURATION = 0.3;
    // Samples farther from the surface's origin than this (2^20 pixels, far beyond any layer)
    // cannot be drawn.
    static constexpr float MAX_SAMPLE_COORDINATE = 1048576.0f;

    enum class PreviewMode : uint8_t { size, strength };

    // The mark a hovering stylus shows: the synthetic sample, the surface area of its mark and
    // the stylus's height (0 touching to 1 farthest).
    struct HoverPreviewState {
        PencilInput input;
        Rect dirtyRect;
        float hoverDistance = 0;
    };

    // Both sub-tools are made here; no canvas, no brush, no sub-tool in use.
    BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state,
              std::shared_ptr<BrushManager> brushManager);
    ~BrushTool() override;

    // --- Tool ---------------------------------------------------------------------------------
    [[nodiscard]] ToolType type() const override { return mType; }
    [[nodiscard]] std::vector<ToolControls> createControls() override;
    // Everything but the last two steps only for a change of tool state, drawing layer or layer
    // replacement, which needs the canvas (a fatal error without it).
    void refresh(RefreshFlags flags) override;
    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    void flushTemporaryEdits() override;
    void selectedLayerWillChange() override;
    void preDisplayRender(RenderQueue& queue) override;
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const override;
    [[nodiscard]] bool isUndoRedoCurrentlyAllowed() const override;
    void prepareForUndoRedo() override { cancelCurrentStroke(); }
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override;
    [[nodiscard]] bool shouldEditorFlushBeforeLayerDeletion() const override;
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // The field of the tool's kind: brush, eraser or smudge.
    void saveState(EditorState& state) const override;
    void restoreState(const EditorState& state) override;

    // --- PencilInputGestureRecognizerDelegate -------------------------------------------------
    void didReceive(const PencilInputSet& inputs) override;
    void pencilInputsDidBegin() override;
    void pencilInputsDidEnd(bool cancelled) override;

    // --- State --------------------------------------------------------------------------------
    [[nodiscard]] const BrushToolState& state() const override { return mState; }
    // Stores the state and refreshes with changeToolState, and with changedSelectedBrush when
    // the selected brush changed.
    void setState(BrushToolState state) override;
    // Makes the selected brush one that exists: the first of its collection, else the fallback.
    void selectExistingBrush() override;
    void refreshIfOnCanvas(RefreshFlags flags) override {
        if (canvas()) refresh(flags);
    }
    [[nodiscard]] BrushToolForScreens* brushToolForScreens() override { return this; }
    // The size and strength the tool draws the selected brush with, as remembered for it (the
    // setup's defaults before a first entry).
    [[nodiscard]] int64_t brushSize() const override;
    [[nodiscard]] float brushStrength() const override;
    // The mode the loaded brush draws with: the tool's override for the selected layer's kind,
    // else the brush's own; none without a brush.
    [[nodiscard]] std::optional<BrushMode> loadedBrushMode() const;
    // The setup of a stroke begun now into a surface under the transform: the remembered size and
    // strength, the editor's colours, the tool's kind, mode and random source, the guides and the
    // canvas's transforms. The sub-tool in use completes it.
    [[nodiscard]] BrushStrokeSetup strokeSetup(const BrushSurfaceTransform& surfaceTransform) const;
    // Clamped to the brush's size range (1 to 512 without a brush) and remembered.
    void setBrushSize(int64_t size) override;
    // min + (max − min)·x of the brush's range, as an integer, then setBrushSize.
    void setBrushSizeFromSliderValue(float x);
    // Clamped to 0 to 1 and remembered.
    void setBrushStrength(float strength) override;
    void ensureBrushInfo();
    void storeBrushSize(int64_t size);
    void storeBrushStrength(float strength);
    void syncSliders() override;

    // --- Strokes ------------------------------------------------------------------------------
    // Abandons the open stroke at the recogniser, or commits a recognised shape.
    void cancelCurrentStroke() override;
    void endEditingCurrentSubtool();
    // Whether new vector strokes make vector layers (else path layers inside groups).
    [[nodiscard]] bool usesVectorLayerWorkflow() const;
    // Whether the layer (none: no layer) can take the stroke of the sub-tool in use.
    [[nodiscard]] bool isValidBrushTarget(const BaseLayer* layer) const;
    // Whether a stroke held still can be recognised as a shape: with an undo history and the
    // preference on; on the vector sub-tool never for smudge, nor for an eraser drawing vector
    // strokes.
    [[nodiscard]] bool isAutoShapeAvailable() const;

    // --- Recognised shape (BrushTool+AutoShape.cpp) ------------------------------------------
    // The seed of the fixed jitter every render of a recognised shape draws.
    static constexpr uint64_t AUTO_SHAPE_SEED = 1234567890;
    // The shape button and the exit tap: with a shape, editing turns on (gizmo, exit tap and pan
    // on the canvas, the pencil off) or off (the shape committed as the stroke).
    void toggleAutoShapeEditing();
    // A new fixed random source for the brush, seeded with AUTO_SHAPE_SEED.
    void resetBrushRNG();
    // The brush draws the shape's samples anew in place of the stroke so far.
    void renderAutoShape();
    // After a size or strength change: the surface restored, then renderAutoShape.
    void refreshAutoShape();
    // The surface restored, the shape moved by the drawing-space transform and drawn anew.
    void moveAutoShape(const AffineTransform& transform, RenderQueue& queue);
    // The displayed transform of the vector surface taken into the shape's geometry.
    void bakeVectorShapeTransform();
    // The editing pan: its phase and location in the canvas view (points).
    void autoShapeEditPanDidChange(ContinuousInputState state, Float2 location);
    [[nodiscard]] const std::shared_ptr<PathGizmo>& autoShapeGizmo() const { return mAutoShapeGizmo; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& autoShapeEditExitTapRec() const {
        return mAutoShapeEditExitTapRec;
    }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& autoShapeEditPanRec() const {
        return mAutoShapeEditPanRec;
    }
    [[nodiscard]] const std::shared_ptr<SeededRandom>& brushRNG() const override { return mBrushRNG; }

    // --- PathGizmoDelegate ----------------------------------------------------------------------
    // One open subpath through the shape's control points; a path without subpaths without one.
    [[nodiscard]] std::optional<Path> getPath() override;
    // Drawing space to world, through the vector surface's displayed transform.
    [[nodiscard]] AffineTransform getLayerToWorldTransform() override;
    void updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex, Float2 position,
                            Float2 inControl, Float2 outControl) override;

    // --- Hover --------------------------------------------------------------------------------
    // The hover recogniser's change, as the phase and the stylus's angles, height and location.
    void updateHoverPreview(ContinuousInputState phase, float azimuth, float altitude, float roll, float distance,
                            Float2 location);

    // --- What the sub-tools and the tests read ------------------------------------------------
    [[nodiscard]] const std::shared_ptr<Brush>& brush() const override { return mBrush; }
    [[nodiscard]] const std::shared_ptr<BrushManager>& brushManager() const { return mBrushManager; }
    [[nodiscard]] PencilInputGestureRecognizer* pencilInputRecognizer() const { return mPencilInputRecognizer.get(); }
    [[nodiscard]] BrushSubTool* currentSubTool() const { return mCurrentSubTool; }
    [[nodiscard]] PixelLayerBrushSubTool& pixelSubTool() const { return *mPixelSubTool; }
    [[nodiscard]] VectorLayerBrushSubTool& vectorSubTool() const { return *mVectorSubTool; }
    [[nodiscard]] bool duringStroke() const { return mDuringStroke; }
    [[nodiscard]] const std::optional<AutoShape>& autoShape() const { return mAutoShape; }
    [[nodiscard]] bool autoShapeEditing() const { return mAutoShapeEditing; }
    [[nodiscard]] const BrushInputPath& lastStrokeInputs() const override { return mLastStrokeInputs; }
    [[nodiscard]] const std::optional<HoverPreviewState>& hoverPreview() const { return mHoverPreview; }
    [[nodiscard]] const std::shared_ptr<ExpandingSliderToolbarItem>& sizeSlider() const { return mSizeSlider; }
    [[nodiscard]] const std::shared_ptr<ExpandingSliderToolbarItem>& strengthSlider() const { return mStrengthSlider; }
    [[nodiscard]] const std::shared_ptr<Popover>& previewPopover() const { return mPreviewPopover; }
    [[nodiscard]] const std::shared_ptr<BrushPreviewPopover>& brushPreviewPopover() const {
        return mBrushPreviewPopover;
    }
    // Off for the brush editor's preview canvas.
    bool allowVectorLayerCreation = true;

    // --- The brush editor's pad (BrushToolForBrushEditor) ---------------------------------------
    [[nodiscard]] BrushToolForBrushEditor* brushToolForBrushEditor() override { return this; }
    [[nodiscard]] std::optional<StrokeBrush> strokeBrush() const override;
    void setBrushRNG(std::shared_ptr<SeededRandom> rng) override;
    void setAllowVectorLayerCreation(bool allow) override { allowVectorLayerCreation = allow; }
    [[nodiscard]] bool drawsPixels() const override;

    // --- The rules, as plain functions --------------------------------------------------------
    // Less than TAP_MAX_DURATION between the first and last sample's timestamps and less than
    // TAP_MAX_DISTANCE between their positions; false without samples.
    [[nodiscard]] static bool isTap(std::span<const PencilInput> inputs);
    // Whether the stroke is held still at its end: walking back from the last sample, every
    // sample within HOLD_RADIUS points of it, one of them older than holdDuration before now,
    // up to a farther sample whose index is above 1.
    [[nodiscard]] static bool isHeldStill(std::span<const PencilInput> inputs, double now, double holdDuration);
    // The default size of a brush: lo = min(t, minSize), hi = min(t, maxSize) with t the shape
    // texture's shorter side, w = f·hi + (1 − f)·lo; max(lo, 100) when w > 100, else max(w, lo);
    // a reversed range (minSize above maxSize) is read in order. DEFAULT_SIZE_WITHOUT_TEXTURE
    // without a texture.
    [[nodiscard]] static int64_t defaultBrushSize(int64_t minSize, int64_t maxSize, float relativeDefaultSize,
                                                  std::optional<int64_t> textureSide);
    // size clamped to [lo, hi], the bounds taken in order when reversed.
    [[nodiscard]] static int64_t clampSize(int64_t size, int64_t lo, int64_t hi);
    // The width of the size and strength items at a screen width, with or without the shape
    // button shown.
    [[nodiscard]] static double sliderItemWidth(double screenWidth, bool withShapeButton);
    // Whether the sample's position is finite and within MAX_SAMPLE_COORDINATE.
    [[nodiscard]] static bool isPlaceable(const PencilInput& input);
    // (1 − distance)·9 clamped to 0 to 1.
    [[nodiscard]] static float hoverOpacity(float hoverDistance);

private:
    friend class PixelLayerBrushSubTool;

    // Strokes (BrushTool+Strokes.cpp).
    void startStroke(bool forAutoShape);
    // Makes or asks for a layer the stroke of the sub-tool in use can draw into.
    void provideTargetLayer(const std::shared_ptr<BaseLayer>& selected, bool needsNewLayer);
    void createLayerForStroke(const std::shared_ptr<BaseLayer>& selected);
    void showSmudgeRasterizeAlert(const BaseLayer& layer);
    // Whether the animation editor refuses edits of the selected layer (no alert).
    [[nodiscard]] std::optional<DisallowedLayerEditInfo> disallowedEdit() const;
    void finishStroke(bool cancelled, bool forAutoShape);
    void resetAutoShapeState();
    // A hold up to `now`: the newest sample's time when samples arrive (a batch handled late by a
    // busy program is no hold), the clock's when the hold timer fires.
    void checkForAutoShape(double now);
    void autoShapeTimerDidFire();
    // Ends the recogniser's own stroke as cancelled and puts it into the cancelled state.
    void cancelRecognizerStroke();
    [[nodiscard]] AffineTransform inputToScreen() const;
    // The shape gizmo on the canvas while editing, off it otherwise (refresh).
    void updateAutoShapeGizmo();
    void removeAutoShapeEditRecognizers();
    // Before each frame: the vector surface follows canvas moves while a shape is held.
    void trackCanvasForVectorAutoShape();

    // Controls (BrushTool+Controls.cpp).
    void sizeSliderDidChange(const ContinuousValue<float>& value);
    void strengthSliderDidChange(const ContinuousValue<float>& value);
    // One slider's drag: the value and time it began at, and whether it has gone beyond a tap.
    struct SliderDrag {
        float valueAtBegin = 0;
        Date dateAtBegin;
        bool movedMoreThanTap = false;
    };
    // A slider's value after set(x): the drag's bookkeeping; with a popover, the popover shown
    // while the drag lasts, and at the end of a tap on the thumb the value before the drag set
    // back and the popover left open, its typed values going to typed; else the popover closed.
    void trackSliderDrag(SliderDrag& drag, const std::shared_ptr<ExpandingSliderToolbarItem>& item, PreviewMode mode,
                         const ContinuousValue<float>& value, bool withPopover, const std::function<void(float)>& set,
                         std::function<void(BrushTool&, float)> typed);
    void showBrushPreviewPopover(PreviewMode mode, ContinuousInputState phase, const std::shared_ptr<ui::View>& sourceView,
                                 std::function<void(float)> onValueChanged);
    void dismissPreviewPopover();
    [[nodiscard]] std::pair<int64_t, int64_t> sizeRange() const;
    [[nodiscard]] BrushSettings loadedSettings() const;
    // Refreshes the editor with changeToolState, and changedSelectedBrush when asked.
    void stateDidChange(bool selectedBrushChanged);

    // Hover (BrushTool+Hover.cpp).
    void hoverDidChange(ui::HoverRecognizer& recognizer);
    void drawHoverMark(LayerRenderContext& context, RenderQueue& queue);

    void useSubTool(BrushSubTool* subTool);
    // The setup of a recognised shape's redraw: the running stroke's with a new random source;
    // after a size or strength change or a bake of the vector surface's transform, with its
    // size, strength and overrides made again.
    [[nodiscard]] BrushStrokeSetup autoShapeSetup();

    ToolType mType;
    BrushToolState mState;
    std::shared_ptr<BrushManager> mBrushManager;
    std::shared_ptr<PencilInputGestureRecognizer> mPencilInputRecognizer;
    std::shared_ptr<LongPressGestureRecognizer> mSecondTouchRec;
    std::shared_ptr<ExpandingSliderToolbarItem> mSizeSlider;
    std::shared_ptr<ExpandingSliderToolbarItem> mStrengthSlider;
    std::shared_ptr<PixelLayerBrushSubTool> mPixelSubTool;
    std::shared_ptr<VectorLayerBrushSubTool> mVectorSubTool;
    BrushSubTool* mCurrentSubTool = nullptr;
    std::shared_ptr<Brush> mBrush;
    // For the selected layer's kind (eraser and smudge only); none: the brush's own mode.
    std::optional<BrushMode> mModeOverride;
    // A brush loaded in pixel mode stamps wet strokes in real time.
    bool mDrawsRealTime = false;
    std::shared_ptr<SeededRandom> mBrushRNG;
    BrushInputPath mLastStrokeInputs;
    bool mColorPickerWasVisibleWhenStrokeBegan = false;
    bool mDuringStroke = false;
    std::shared_ptr<Popover> mPreviewPopover;
    std::shared_ptr<BrushPreviewPopover> mBrushPreviewPopover;
    std::shared_ptr<Brush> mFallbackPreviewBrush;
    SliderDrag mSizeDrag;
    SliderDrag mStrengthDrag;
    std::optional<HoverPreviewState> mHoverPreview;
    std::weak_ptr<HoverGestureRecognizer> mHoverRec;
    std::shared_ptr<ui::Timer> mAutoShapeTimer;
    std::optional<AutoShape> mAutoShape;
    // The size, strength or overrides changed since the shape's stroke began.
    bool mAutoShapeSetupChanged = false;
    bool mAutoShapeEditing = false;
    std::shared_ptr<PathGizmo> mAutoShapeGizmo;
    std::shared_ptr<TapGestureRecognizer> mAutoShapeEditExitTapRec;
    std::shared_ptr<PanGestureRecognizer> mAutoShapeEditPanRec;
    std::optional<Float2> mLastPencilInputPositionDuringAutoShapeEditing;
    std::optional<AffineTransform> mLastWorldToCanvasForVectorAutoShape;
    bool mIsCancellingCurrentStroke = false;
};

}  // namespace pemlark
