#pragma once
// The brush tool's strokes, as the delegate of the canvas's pencil recogniser: the begin (the undo
// group, the layer the stroke draws into, the edit permission and the brush's preparation), the
// samples, the end (a tap that dismissed the colour picker leaves nothing) and the cancel. A part
// of its BrushTool, made and owned by it (the tool outlives it); the recogniser holds it weakly
// through the tool. Main thread only.
#include "engine/brush/BrushInputPath.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"

#include <memory>
#include <optional>
#include <span>

namespace pemlark {

class BaseLayer;
class BrushTool;
struct DisallowedLayerEditInfo;

class BrushToolStrokes final : public PencilInputGestureRecognizerDelegate {
public:
    // A stroke shorter than both is a tap (seconds, drawing units).
    static constexpr double TAP_MAX_DURATION = 0.08;
    static constexpr float TAP_MAX_DISTANCE = 4;
    // Samples farther from the surface's origin than this (2^20 pixels, far beyond any layer)
    // cannot be drawn.
    static constexpr float MAX_SAMPLE_COORDINATE = 1048576.0f;

    explicit BrushToolStrokes(BrushTool& tool) : mTool(tool) {}
    BrushToolStrokes(const BrushToolStrokes&) = delete;
    BrushToolStrokes& operator=(const BrushToolStrokes&) = delete;

    // --- PencilInputGestureRecognizerDelegate -------------------------------------------------
    void didReceive(const PencilInputSet& inputs) override;
    void pencilInputsDidBegin() override;
    void pencilInputsDidEnd(bool cancelled) override;

    // A stroke begins: forAutoShape when it restarts as a recognised shape.
    void startStroke(bool forAutoShape);
    // The stroke ends, committed unless cancelled, refused or a tap that dismissed the colour
    // picker; forAutoShape when a recognised shape replaces it.
    void finishStroke(bool cancelled, bool forAutoShape);
    // Abandons the open stroke at the recogniser, or commits a recognised shape.
    void cancelCurrentStroke();
    // Ends the recogniser's own stroke as cancelled and puts it into the cancelled state.
    void cancelRecognizerStroke();

    // Whether new vector strokes make vector layers (else path layers inside groups).
    [[nodiscard]] bool usesVectorLayerWorkflow() const;
    // Off for the brush editor's preview canvas: the tool adds no vector layer of its own.
    void setAllowVectorLayerCreation(bool allow) { mAllowVectorLayerCreation = allow; }
    // Whether the layer (none: no layer) can take the stroke of the sub-tool in use.
    [[nodiscard]] bool isValidBrushTarget(const BaseLayer* layer) const;
    [[nodiscard]] bool duringStroke() const { return mDuringStroke; }
    // Whether the sub-tool is ending a stroke (committing or wiping it): the layer it draws into
    // stays its own until it is done.
    [[nodiscard]] bool isCommitting() const { return mCommitting; }
    [[nodiscard]] const BrushInputPath& lastStrokeInputs() const { return mLastStrokeInputs; }

    // --- The rules, as plain functions --------------------------------------------------------
    // Less than TAP_MAX_DURATION between the first and last sample's timestamps and less than
    // TAP_MAX_DISTANCE between their positions; false without samples.
    [[nodiscard]] static bool isTap(std::span<const PencilInput> inputs);
    // Whether the sample's position is finite and within MAX_SAMPLE_COORDINATE.
    [[nodiscard]] static bool isPlaceable(const PencilInput& input);

private:
    void createLayerForStroke(const std::shared_ptr<BaseLayer>& selected);
    void showSmudgeRasterizeAlert(const BaseLayer& layer);
    // Whether the animation editor refuses edits of the selected layer (no alert).
    [[nodiscard]] std::optional<DisallowedLayerEditInfo> disallowedEdit() const;

    BrushTool& mTool;
    BrushInputPath mLastStrokeInputs;
    bool mColorPickerWasVisibleWhenStrokeBegan = false;
    bool mDuringStroke = false;
    bool mCommitting = false;
    bool mIsCancellingCurrentStroke = false;
    bool mAllowVectorLayerCreation = true;
};

}  // namespace pemlark
