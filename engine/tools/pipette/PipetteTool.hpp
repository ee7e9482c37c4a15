#pragma once
// The pipette: picks colours from the composited canvas under its loupe. A drag moves the loupe
// by the finger's movement, each move samples the pixel under its centre and applies it; at the
// end of the drag the colour where the finger last rested is kept. A tap returns to the tool
// before. The colour goes to the colour panel that opened the pipette, else into the editor's
// primary colour. Entered by a long press, the pipette lasts for that one press. How it was
// entered is not saved. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/RingBuffer.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/pipette/PipetteGizmo.hpp"
#include "engine/tools/pipette/PipetteToolForPanels.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace pemlark {

class SinglePressAndDragRecognizer;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;

// Whether the pipette was entered by a long press and where that press began (in canvas view
// points), so that it can return to the tool before it.
struct PipetteToolState {
    bool enteredViaLongPress = false;
    std::optional<Float2> initialScreenPosition;
    bool operator==(const PipetteToolState&) const = default;
};

class PipetteTool final : public BaseTool, public PipetteToolForPanels,
                          public PipetteGizmoDelegate,
                          public std::enable_shared_from_this<PipetteTool> {
public:
    static constexpr int64_t DRAG_HISTORY = 5;
    static constexpr double REST_TIME = 0.033;        // seconds between drag events that count as a rest
    static constexpr float LONG_PRESS_LIFT = 40;      // points the loupe sits above a long press
    static constexpr double LOUPE_SIZE = 110;         // points

    struct DragData {
        double timeSinceLastDrag = 0;
        Float2 dragScreenDelta{0, 0};
        Float2 worldPosAfterDrag{0, 0};
        RGBColor colorAfterDrag;
    };

    explicit PipetteTool(std::weak_ptr<Editor> editor);
    ~PipetteTool() override;
    [[nodiscard]] ToolType type() const override { return ToolType::pipette; }
    [[nodiscard]] const PipetteToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(PipetteToolState state);
    // The long press entry: the loupe starts 40 points above the press.
    void enterViaLongPress(Float2 screenPosition) override;
    // The open colour panel that entered the pipette; the sampled colour goes to it.
    std::weak_ptr<ColorPickerPanel> colorPicker;
    void setColorPicker(std::weak_ptr<ColorPickerPanel> panel) override { colorPicker = std::move(panel); }

    // Adds the drag and tap recognisers and the loupe, remembers the primary colour and applies
    // the colour under the start point at once.
    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    [[nodiscard]] std::vector<ToolControls> createControls() override { return {ToolControls{}}; }

    // One drag event (also of the canvas's long press) at a canvas-view location; the press of a
    // pointer (mouse or pen) first puts the loupe under it.
    void dragged(ContinuousInputState state, Float2 location, bool pointer = false);
    // Leaves the pipette and shows the colour panel's colour again.
    void tapped();

    // PipetteGizmoDelegate
    [[nodiscard]] Float2 getPipetteWorldPosition() override { return mPipetteWorldPos; }
    [[nodiscard]] RGBColor getPreviousColor() override { return mPreviousColor; }
    [[nodiscard]] RGBColor getCurrentColor() override;

    // The colour of the canvas pixel under the world position (clamped to the canvas), read
    // once the render in flight has finished: the last finished frame.
    [[nodiscard]] RGBColor sampleColor(Float2 worldPosition);
    // The position unchanged when it lies on the canvas, else moved to the nearest edge pixel.
    [[nodiscard]] Float2 clampToCanvas(Float2 worldPosition);
    void applyColor(RGBColor color, ContinuousInputState state);
    // Selects the tool before (the brush instead of the eraser or the smudge).
    void leavePipette();

    [[nodiscard]] const std::shared_ptr<PipetteGizmo>& pipetteGizmo() const { return mPipetteGizmo; }
    [[nodiscard]] const std::shared_ptr<SinglePressAndDragRecognizer>& dragRec() const { return mDragRec; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRec() const { return mTapRec; }
    [[nodiscard]] const RingBuffer<DragData>& lastDragData() const { return mLastDragData; }

private:
    void recognizerDragged(ui::GestureRecognizer& recognizer);
    void finalSample();

    PipetteToolState mState;
    std::shared_ptr<PipetteGizmo> mPipetteGizmo;
    std::shared_ptr<SinglePressAndDragRecognizer> mDragRec;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mDragDelegate, mTapDelegate;
    std::optional<uint64_t> mLongPressTarget;
    Float2 mPipetteWorldPos{0, 0};
    RGBColor mPreviousColor = RGBColor::black;
    Float2 mLastDragScreenPosition{0, 0};
    double mLastDragTime = 0;
    bool mFirstFrameAfterEnteredViaLongPress = false;
    RingBuffer<DragData> mLastDragData{DRAG_HISTORY};
};

}  // namespace pemlark
