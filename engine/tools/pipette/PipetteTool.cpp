/*
 * Turns drags on the canvas into colour samples. startEditing hooks up the recognisers and the
 * loupe and takes a first sample; recognizerDragged feeds both the tool's own drag and the
 * canvas's long press into dragged, which moves mPipetteWorldPos, samples there and records the
 * step in mLastDragData. When the drag ends, finalSample picks the step to keep from that history.
 * applyColor and getCurrentColor choose between panel and editor in the same way, so the loupe
 * shows what was applied. endEditing undoes the hooks and forgets the panel and the way of entry.
 */
#include "engine/tools/pipette/PipetteTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/tools/ColorPickerPanel.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/core/View.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

UniversalGestureRecognizerDelegate::Options pipetteDelegateOptions() {
    return UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
           UniversalGestureRecognizerDelegate::Options::simultaneous;
}

}  // namespace

PipetteTool::PipetteTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}

PipetteTool::~PipetteTool() = default;

void PipetteTool::setState(PipetteToolState state) { storeState(mState, std::move(state)); }

// Has to run before startEditing, which reads both fields. A press at (200, 300) starts the loupe
// at (200, 260), clear of the finger.
void PipetteTool::enterViaLongPress(Float2 screenPosition) {
    PipetteToolState s = mState;
    s.enteredViaLongPress = true;
    setState(s);
    s.initialScreenPosition = screenPosition - Float2{0, LONG_PRESS_LIFT};
    setState(s);
}

// Falls back to the primary colour both when no panel is open and when the panel has no colour
// under edit.
RGBColor PipetteTool::getCurrentColor() {
    if (const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock())
        if (const std::optional<ColorEditData>& data = picker->currentColorEditData()) return data->rgba.rgb;
    return editor().colors().primary;
}

// --- Start and end ---------------------------------------------------------------------------

void PipetteTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    Editor& e = editor();
    // The callbacks hold the tool weakly because the tool owns the recognisers; a strong capture
    // would form a cycle and keep both alive.
    const std::weak_ptr<PipetteTool> weak = weak_from_this();
    const std::shared_ptr<ui::View>& view = canvas.view();
    // The recognisers, their delegates and the loupe are created on the first start and reused
    // later, whereas attaching them to the view is repeated at every start.
    if (!mDragRec)
        mDragRec = std::make_shared<SinglePressAndDragRecognizer>([weak](SinglePressAndDragRecognizer& rec) {
            if (const auto self = weak.lock()) self->recognizerDragged(rec);
        });
    mDragRec->minimumPressDuration = 0;
    view->addGestureRecognizer(mDragRec);
    if (!mDragDelegate) {
        mDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(pipetteDelegateOptions());
        setUniversalDelegate(*mDragRec, mDragDelegate);
        if (const std::shared_ptr<EditHistory> history = e.canvasDelegate()->editHistory()) mDragRec->connect(history);
    }
    if (!mTapRec) {
        mTapRec = std::make_shared<TapGestureRecognizer>(std::function<void()>([weak] {
            if (const auto self = weak.lock()) self->tapped();
        }));
        mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(pipetteDelegateOptions());
        setUniversalDelegate(*mTapRec, mTapDelegate);
    }
    view->addGestureRecognizer(mTapRec);
    if (!mPipetteGizmo) mPipetteGizmo = std::make_shared<PipetteGizmo>(graphics::Rect{{0, 0}, {LOUPE_SIZE, LOUPE_SIZE}});
    mPipetteGizmo->canvas = canvas.weak_from_this();
    canvas.addGizmo(mPipetteGizmo, false);
    mPipetteGizmo->delegate = weak;

    // Must be read before the first sample below, which may overwrite the primary colour.
    mPreviousColor = e.colors().primary;

    // The long press that opened the pipette is still running, so its further events are routed
    // here as drags. On other entries it is switched off until endEditing.
    if (const std::shared_ptr<LongPressGestureRecognizer>& longPress = canvas.pipetteRecognizer()) {
        mLongPressTarget = longPress->addTarget([weak](ui::GestureRecognizer& rec) {
            if (const auto self = weak.lock()) self->recognizerDragged(rec);
        });
        if (!mState.enteredViaLongPress) longPress->setEnabled(false);
    }
    // The running long press may have sent its began event before this target was added, so
    // dragged treats the first event it gets as the start.
    mFirstFrameAfterEnteredViaLongPress = mState.enteredViaLongPress;

    const graphics::Rect bounds = view->bounds();
    const Float2 start = mState.initialScreenPosition.value_or(
        Float2{float(bounds.origin.x + bounds.size.width / 2), float(bounds.origin.y + bounds.size.height / 2)});
    // Without a long press the start is the middle of the view: (200, 300) for bounds of 400 × 600
    // at the origin. The inverse transform takes it to world space.
    mPipetteWorldPos = (canvas.canvasToScreen() * canvas.worldToCanvas()).inverted() * start;
    // Began and ended together make this first sample a complete edit of its own.
    applyColor(sampleColor(mPipetteWorldPos), ContinuousInputState::began | ContinuousInputState::ended);
    mPipetteGizmo->refresh();
}

void PipetteTool::endEditing(Canvas& canvas) {
    if (mPipetteGizmo && mPipetteGizmo->superview()) {
        canvas.removeGizmo(*mPipetteGizmo);
        canvas.setNeedsRender(std::nullopt, true, true);
    }
    const std::shared_ptr<ui::View>& view = canvas.view();
    if (mDragRec) view->removeGestureRecognizer(*mDragRec);
    if (mTapRec) view->removeGestureRecognizer(*mTapRec);
    if (const std::shared_ptr<LongPressGestureRecognizer>& longPress = canvas.pipetteRecognizer()) {
        if (mLongPressTarget) longPress->removeTarget(*mLongPressTarget);
        longPress->setEnabled(true);
    }
    // The token is used up by removeTarget above; clearing it and the state below keeps the next
    // start from acting on this session's entry.
    mLongPressTarget.reset();
    PipetteToolState s = mState;
    s.enteredViaLongPress = false;
    setState(s);
    s.initialScreenPosition.reset();
    setState(s);
    if (const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock()) picker->refreshViews(true);
    // Dropped after its last refresh, so that a later entry without a panel writes to the editor's
    // primary colour.
    colorPicker.reset();
    BaseTool::endEditing(canvas);
}

// --- Drags -----------------------------------------------------------------------------------

void PipetteTool::recognizerDragged(ui::GestureRecognizer& recognizer) {
    Canvas* c = canvas();
    if (!c) return;
    const graphics::Point p = recognizer.location(c->view().get());
    const ui::TouchSet& touches = recognizer.touches();
    // The first touch decides; with no touches the event counts as a finger.
    const bool pointer = !touches.empty() && (touches.front()->type() == ui::TouchType::pencil ||
                                              touches.front()->type() == ui::TouchType::indirectPointer);
    dragged(continuousInputState(recognizer.state()), Float2{float(p.x), float(p.y)}, pointer);
}

void PipetteTool::dragged(ContinuousInputState s, Float2 loc, bool pointer) {
    Canvas* c = canvas();
    if (!c) return;
    const double now = ui::mediaTime();
    if (s.isBegan() || mFirstFrameAfterEnteredViaLongPress) {
        // A pointer's press picks where it lands; a finger moves the loupe from where it was, so
        // that it does not hide the colour it picks.
        if (pointer && !mFirstFrameAfterEnteredViaLongPress)
            mPipetteWorldPos = clampToCanvas((c->canvasToScreen() * c->worldToCanvas()).inverted() * loc);
        // Makes the first delta zero, so a finger's press leaves the loupe in place. The history
        // restarts too, keeping rests of an earlier drag out of finalSample.
        mLastDragScreenPosition = loc;
        mFirstFrameAfterEnteredViaLongPress = false;
        mLastDragTime = now;
        mLastDragData = RingBuffer<DragData>(DRAG_HISTORY);
    }
    const Float2 delta = loc - mLastDragScreenPosition;
    // Events without movement are skipped and leave mLastDragTime alone, so a pause shows up as a
    // long time in the next recorded step. Began and ended events pass even at zero delta.
    if (!(delta == Float2{0, 0}) || s.isBegan() || s.isEnded()) {
        const AffineTransform screenToWorld = (c->canvasToScreen() * c->worldToCanvas()).inverted();
        // Subtracting the transformed origin removes the translation and leaves scale and
        // rotation: at a zoom of 2, a 10-point drag moves the loupe 5 canvas pixels. Storing the
        // clamped position lets the loupe leave an edge as soon as the finger turns back.
        mPipetteWorldPos = clampToCanvas(mPipetteWorldPos + (screenToWorld * delta - screenToWorld * Float2{0, 0}));
        mLastDragScreenPosition = loc;
        const RGBColor color = sampleColor(mPipetteWorldPos);
        // The closing colour is left to finalSample, which may prefer an earlier step.
        if (!s.isEnded()) applyColor(color, s);
        mLastDragData.add(DragData{now - mLastDragTime, delta, mPipetteWorldPos, color});
        mLastDragTime = now;
        if (s.isEnded()) finalSample();
    }
    if (mPipetteGizmo) mPipetteGizmo->refresh();
}

// Drops the small slip of a lifting finger. Index 0 is the newest step and negative ones are
// older; a step that came more than REST_TIME after the one before it means that the finger rested
// at that earlier one. With times 0.008, 0.010, 0.120 and 0.016 from the newest back, element(-2)
// shows the pause and element(-3) is chosen. Without a pause the newest colour stands.
void PipetteTool::finalSample() {
    const auto count = int64_t(mLastDragData.elements().size());
    std::optional<DragData> chosen;
    for (int64_t k = -1; k > -count; --k)
        if (mLastDragData.element(k + 1).timeSinceLastDrag > REST_TIME) {
            chosen = mLastDragData.element(k);
            break;
        }
    if (chosen) {
        applyColor(chosen->colorAfterDrag, ContinuousInputState::ended);
        mPipetteWorldPos = chosen->worldPosAfterDrag;
    } else if (count > 0) {
        applyColor(mLastDragData.element(0).colorAfterDrag, ContinuousInputState::ended);
    }
    // Comes last, because endEditing drops the panel that the colour above must reach.
    if (mState.enteredViaLongPress) leavePipette();
}

void PipetteTool::tapped() {
    // Locked before leaving, since endEditing resets colorPicker.
    const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock();
    leavePipette();
    if (picker) picker->refreshViews(true);
}

void PipetteTool::leavePipette() {
    Editor& e = editor();
    // May be empty, in which case the empty value is passed on as the selection.
    std::optional<ToolType> previous = e.previouslySelectedTool();
    if (previous == ToolType::eraser || previous == ToolType::smudge) previous = ToolType::brush;
    e.setSelectedTool(previous);
}

// --- Sampling --------------------------------------------------------------------------------

RGBColor PipetteTool::sampleColor(Float2 worldPosition) {
    Canvas* c = canvas();
    if (!c) return RGBColor::black;
    const Int2 size = c->size();
    if (size.x <= 0 || size.y <= 0) return RGBColor::black;
    const Float2 at = c->worldToCanvas() * worldPosition;
    // Clamping before the conversion matters: turning NaN or an out-of-range float into an integer
    // is undefined. For an extent of 100, 10.9 gives 10, -3 gives 0 and 100 gives 99.
    const auto pixel = [](float v, int64_t extent) {
        const float clamped = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, float(extent));
        return std::clamp(int64_t(clamped), int64_t(0), extent - 1);
    };
    const int64_t x = pixel(at.x, size.x), y = pixel(at.y, size.y);
    // The render in flight writes the target: the last finished frame is read.
    if (const std::shared_ptr<CanvasEngine> engine = c->engine())
        if (const std::shared_ptr<Renderer>& renderer = engine->renderer()) renderer->waitForLastCommandBuffer();
    const std::shared_ptr<Texture>& texture = c->renderTarget().texture;
    if (!texture) return RGBColor::black;
    PixelPointer<BGRAPixel> read = Texture::getBGRAPixelData(*texture, IntRect(x, y, 1, 1));
    const BGRAPixel p = read(0, 0);
    // The pixel has been copied out by now; the buffer is released by hand.
    read.deallocate();
    // Divides the premultiplied channels by alpha: red 64 at alpha 128 gives 0.5. The floor of 1
    // avoids dividing by zero on a transparent pixel.
    const float m = std::max(float(p.a), 1.0f);
    return RGBColor(std::min(1.0f, float(p.r) / m), std::min(1.0f, float(p.g) / m), std::min(1.0f, float(p.b) / m));
}

Float2 PipetteTool::clampToCanvas(Float2 worldPosition) {
    Canvas* c = canvas();
    if (!c) return worldPosition;
    const Int2 size = c->size();
    const AffineTransform toCanvas = c->worldToCanvas();
    const Float2 at = toCanvas * worldPosition;
    const float maxX = float(size.x - 1), maxY = float(size.y - 1);
    // Returning the input itself spares positions on the canvas the rounding of a trip through the
    // inverse transform.
    if (at.x >= 0 && at.x <= maxX && at.y >= 0 && at.y <= maxY) return worldPosition;
    // The inner max keeps the upper bound from falling below 0 on an empty canvas, where size - 1
    // is -1; std::clamp requires ordered bounds.
    return toCanvas.inverted() * Float2{std::clamp(at.x, 0.0f, std::max(maxX, 0.0f)), std::clamp(at.y, 0.0f, std::max(maxY, 0.0f))};
}

void PipetteTool::applyColor(RGBColor color, ContinuousInputState state) {
    if (const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock()) {
        // Bound by reference, so the panel's own data changes. Both colour forms are written to
        // keep them in step.
        if (std::optional<ColorEditData>& data = picker->currentColorEditData()) {
            data->hsv = color.toHSV();
            data->rgba = RGBAColor(color, 1);
        }
        picker->applyEditColor(state);
        picker->refreshViews(true);
        return;
    }
    Editor& e = editor();
    Editor::Colors colors = e.colors();
    colors.primary = color;
    e.setColors(colors);
}

}  // namespace pemlark
