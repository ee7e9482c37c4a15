#pragma once
// The brush tool's recognised shape: a stroke held still at its end is recognised as a shape
// (AutoShape), drawn again in place of the stroke with a fixed jitter, follows the pencil (a
// second touch snaps it), and is edited through a path gizmo and a pan on the canvas until a tap
// or the next stroke commits it; a vector stroke's displayed surface stays on it while the canvas
// moves. The gizmo's delegate. A part of its BrushTool, made and owned by it (the tool outlives
// it). Main thread only.
#include "engine/brush/BrushStrokeSetup.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/tools/brush/AutoShape.hpp"
#include "engine/tools/path/PathGizmo.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace pemlark {

namespace ui {
class Timer;
class View;
}  // namespace ui

class BrushTool;
class Canvas;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class RenderQueue;
class TapGestureRecognizer;

class BrushToolShapeEditing final : public PathGizmoDelegate {
public:
    // Samples within this many points of the last one count as held still.
    static constexpr float HOLD_RADIUS = 2;
    // The seed of the fixed jitter every render of a recognised shape draws.
    static constexpr uint64_t AUTO_SHAPE_SEED = 1234567890;

    explicit BrushToolShapeEditing(BrushTool& tool) : mTool(tool) {}
    ~BrushToolShapeEditing() override;
    BrushToolShapeEditing(const BrushToolShapeEditing&) = delete;
    BrushToolShapeEditing& operator=(const BrushToolShapeEditing&) = delete;

    // The second-touch recogniser on the canvas's view (off until a shape that snaps), and every
    // recogniser and the gizmo of shape editing off it.
    void attach(ui::View& view);
    void detach(Canvas& canvas);

    // Whether a stroke held still can be recognised as a shape: with an undo history and the
    // preference on; on the vector sub-tool never for smudge, nor for an eraser drawing vector
    // strokes.
    [[nodiscard]] bool isAutoShapeAvailable() const;
    // After the stroke's new samples: without a shape, a hold up to the newest sample and the hold
    // timer scheduled again; with one, the shape follows the newest sample; then the shape drawn.
    void strokeDidReceive(std::span<const PencilInput> inputs);
    // No shape, no editing, no hold timer; the vector surface's displayed transform reset.
    void resetAutoShapeState();
    // A stroke begins: resetAutoShapeState, and a running second touch cancelled.
    void strokeWillBegin();
    // The size, strength or overrides changed: the shape's redraw takes them.
    void sizeOrStrengthDidChange();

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
    // The shape gizmo on the canvas while editing, off it otherwise (refresh).
    void updateAutoShapeGizmo();
    // Before each frame: the vector surface follows canvas moves while a shape is held.
    void trackCanvasForVectorAutoShape();

    // --- PathGizmoDelegate ----------------------------------------------------------------------
    // One open subpath through the shape's control points; a path without subpaths without one.
    [[nodiscard]] std::optional<Path> getPath() override;
    // Drawing space to world, through the vector surface's displayed transform.
    [[nodiscard]] AffineTransform getLayerToWorldTransform() override;
    void updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex, Float2 position,
                            Float2 inControl, Float2 outControl) override;

    [[nodiscard]] const std::optional<AutoShape>& autoShape() const { return mAutoShape; }
    [[nodiscard]] bool autoShapeEditing() const { return mAutoShapeEditing; }
    [[nodiscard]] const std::shared_ptr<PathGizmo>& autoShapeGizmo() const { return mAutoShapeGizmo; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& autoShapeEditExitTapRec() const {
        return mAutoShapeEditExitTapRec;
    }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& autoShapeEditPanRec() const {
        return mAutoShapeEditPanRec;
    }

    // Whether the stroke is held still at its end: walking back from the last sample, every
    // sample within HOLD_RADIUS points of it, one of them older than holdDuration before now,
    // up to a farther sample whose index is above 1.
    [[nodiscard]] static bool isHeldStill(std::span<const PencilInput> inputs, double now, double holdDuration);

private:
    // A hold up to `now`: the newest sample's time when samples arrive (a batch handled late by a
    // busy program is no hold), the clock's when the hold timer fires.
    void checkForAutoShape(double now);
    void autoShapeTimerDidFire();
    void removeAutoShapeEditRecognizers();
    // The setup of a recognised shape's redraw: the running stroke's with a new random source;
    // after a size or strength change or a bake of the vector surface's transform, with its
    // size, strength and overrides made again.
    [[nodiscard]] BrushStrokeSetup autoShapeSetup();
    // The seconds a stroke is held still before it is recognised.
    [[nodiscard]] double holdDuration() const;

    BrushTool& mTool;
    std::shared_ptr<LongPressGestureRecognizer> mSecondTouchRec;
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
};

}  // namespace pemlark
