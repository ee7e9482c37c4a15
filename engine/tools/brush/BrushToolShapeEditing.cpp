/*
 * Replaces a stroke held still with a recognised shape and keeps that shape editable. New samples
 * and the hold timer both lead to checkForAutoShape, which finishes the freehand stroke and starts
 * another that renderAutoShape draws from the shape's samples. While mAutoShape is set, the
 * pencil, the editing pan and the gizmo change its geometry, and it is drawn again with a freshly
 * seeded random source. On the vector sub-tool, canvas moves gather in tempSurfaceTransform and
 * are baked into the shape before the pan or the gizmo edits it. resetAutoShapeState ends all of
 * this.
 */
#include "engine/tools/brush/BrushToolShapeEditing.hpp"

#include "engine/tools/brush/BrushTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/core/Preferences.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Timer.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace pemlark {

namespace {

float shapeHoldDistance(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

BrushToolShapeEditing::~BrushToolShapeEditing() {
    // A pending timer would otherwise live on, along with the brush its callback holds.
    if (mAutoShapeTimer) mAutoShapeTimer->invalidate();
}

bool BrushToolShapeEditing::isHeldStill(std::span<const PencilInput> inputs, double now, double holdDuration) {
    if (inputs.size() < 2) return false;
    const Float2 last = inputs.back().screenPosition;
    bool held = false;
    for (size_t i = inputs.size(); i-- > 0;) {
        const PencilInput& input = inputs[i];
        // The first sample outside the radius decides. Its index must be at least 2, so a stroke
        // with fewer than three samples before the hold is refused. A distance of exactly
        // HOLD_RADIUS still counts as still.
        if (shapeHoldDistance(input.screenPosition, last) > HOLD_RADIUS) return held && i > 1;
        if (!held && std::abs(input.timestamp - now) > holdDuration) held = true;
    }
    // Every sample lies within the radius: a pencil resting on one spot draws no shape, however
    // long it stays.
    return false;
}

// --- Activation ----------------------------------------------------------------------------------

void BrushToolShapeEditing::attach(ui::View& view) {
    // The handler is empty because strokeDidReceive reads the recogniser's state directly.
    if (!mSecondTouchRec) mSecondTouchRec = std::make_shared<LongPressGestureRecognizer>([](LongPressGestureRecognizer&) {});
    mSecondTouchRec->doesNotGenerateHistoryEdits();
    // With no minimum duration a second finger counts as soon as it lands.
    mSecondTouchRec->minimumPressDuration = 0;
    view.addGestureRecognizer(mSecondTouchRec);
    if (!mSecondTouchRec->delegate())
        setUniversalDelegate(*mSecondTouchRec, std::make_shared<UniversalGestureRecognizerDelegate>(
                                                   UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
                                                   UniversalGestureRecognizerDelegate::Options::simultaneous));
    // It stays off until checkForAutoShape finds a shape that can snap.
    mSecondTouchRec->setEnabled(false);
    mAutoShape.reset();
    mAutoShapeEditing = false;
}

void BrushToolShapeEditing::detach(Canvas& canvas) {
    const std::shared_ptr<ui::View> view = canvas.view();
    if (mSecondTouchRec) view->removeGestureRecognizer(*mSecondTouchRec);
    if (mAutoShapeEditExitTapRec) view->removeGestureRecognizer(*mAutoShapeEditExitTapRec);
    if (mAutoShapeEditPanRec) view->removeGestureRecognizer(*mAutoShapeEditPanRec);
    if (mAutoShapeGizmo && mAutoShapeGizmo->superview()) canvas.removeGizmo(*mAutoShapeGizmo);
}

// --- Hold ------------------------------------------------------------------------------------

double BrushToolShapeEditing::holdDuration() const {
    const auto preferences = mTool.editor().engine()->preferences();
    return preferences ? preferences->gestures().autoShapeHoldDuration : 0.6;
}

bool BrushToolShapeEditing::isAutoShapeAvailable() const {
    const Editor& ed = mTool.editor();
    // A shape's stroke is set apart from the freehand one by flushing the history, so without a
    // history there is no recognition.
    if (!ed.history()) return false;
    const auto preferences = ed.engine()->preferences();
    if (preferences && !preferences->gestures().autoShapeEnabled) return false;
    if (!mTool.drawsVectors()) return true;
    switch (mTool.type()) {
        case ToolType::smudge: return false;
        // On the vector sub-tool an eraser whose loaded brush is in another mode, such as pixel,
        // can still make shapes.
        case ToolType::eraser: return mTool.controls().loadedBrushMode() != BrushMode::vectorStroke;
        default: return true;
    }
}

void BrushToolShapeEditing::strokeDidReceive(std::span<const PencilInput> inputs) {
    if (!mAutoShape) {
        // The check reads the whole stroke so far, not just this batch, and takes its newest
        // timestamp as the present.
        const std::vector<PencilInput>& samples = mTool.strokes().lastStrokeInputs().inputs;
        if (!samples.empty()) checkForAutoShape(samples.back().timestamp);
        // Each batch restarts the wait, so the timer fires only once no samples have come for the
        // whole hold duration. A pencil that still sends samples while resting is caught by the
        // check above instead.
        if (mAutoShapeTimer) mAutoShapeTimer->invalidate();
        // Asked again because the check above may just have found a shape, which needs no timer.
        if (!mAutoShape) {
            std::weak_ptr<BrushTool> weak = mTool.weak_from_this();
            std::shared_ptr<Brush> brush = mTool.brush();
            // The callback keeps the brush alive while the timer is pending, but holds the tool
            // weakly.
            mAutoShapeTimer = ui::Timer::scheduledTimer(holdDuration(), false, [weak, brush](ui::Timer&) {
                (void)brush;
                if (const auto self = weak.lock()) self->shapeEditing().autoShapeTimerDidFire();
            });
        }
    } else if (!inputs.empty()) {
        BrushSubTool* subTool = mTool.currentSubTool();
        // For wet and vector strokes the surface is restored before the shape is drawn anew, as in
        // the other paths that change its geometry.
        if (mTool.brush()->isWetOrVectorStroke() && subTool) subTool->restoreSurface(mTool.canvas()->renderQueue());
        // Began or changed means the second finger is down now.
        const bool snap = mSecondTouchRec && (mSecondTouchRec->state() == ui::GestureRecognizer::State::began ||
                                              mSecondTouchRec->state() == ui::GestureRecognizer::State::changed);
        // Only the newest sample of the batch matters, since the shape follows the pencil's
        // position and not its path.
        mAutoShape->followPencil(inputs.back(), snap, mTool.inputToScreen());
    }
    // Also reached right after recognition, so the shape appears with the same batch that
    // completed the hold.
    if (mAutoShape) renderAutoShape();
}

void BrushToolShapeEditing::checkForAutoShape(double now) {
    if (mAutoShape || !isAutoShapeAvailable()) return;
    BrushToolStrokes& strokes = mTool.strokes();
    if (!isHeldStill(strokes.lastStrokeInputs().inputs, now, holdDuration())) return;
    // Recognition comes before the stroke is finished, so a stroke that matches no shape simply
    // goes on.
    const std::optional<AutoShape> shape = AutoShape::recognize(strokes.lastStrokeInputs().inputs, mTool.inputToScreen());
    if (!shape) return;
    strokes.finishStroke(false, true);
    // Flushed between the two strokes, so that the freehand stroke's edits are not mixed with
    // those of the shape's stroke.
    if (const auto history = mTool.editor().history()) history->flushCurrentEdits();
    strokes.startStroke(true);
    if (!strokes.duringStroke()) return;
    // Set only once the new stroke runs: strokeWillBegin clears the shape, so one stored earlier
    // could be lost, and a stroke that does not start leaves no shape behind.
    mAutoShape = shape;
    resetBrushRNG();
    if (mSecondTouchRec && (shape->type == AutoShape::ShapeType::polyline || shape->type == AutoShape::ShapeType::ellipse))
        mSecondTouchRec->setEnabled(true);
}

void BrushToolShapeEditing::autoShapeTimerDidFire() {
    // The stroke may have ended, or a batch may have found the shape, before the timer fired.
    if (!mTool.strokes().duringStroke() || mAutoShape) return;
    // No samples arrive while the pencil rests, so the clock has to supply the time. With the last
    // samples at 4.9 and 5.0 and the timer firing at 5.6, the first is 0.7 old and passes a 0.6
    // hold; measured from the newest sample it would be only 0.1.
    checkForAutoShape(ui::mediaTime());
    BrushSubTool* subTool = mTool.currentSubTool();
    if (mAutoShape && mTool.canvas() && subTool && mTool.brush() && mTool.brush()->isWetOrVectorStroke())
        subTool->restoreSurface(mTool.canvas()->renderQueue());
    // Does nothing when no shape was recognised.
    renderAutoShape();
}

void BrushToolShapeEditing::resetAutoShapeState() {
    // Only a recognised shape, its editing or its moved surface show on the canvas: a stroke
    // without them leaves the canvas as it is, and its next stroke starts without a full redraw.
    const bool shown = mAutoShape || mAutoShapeEditing ||
                       !(mTool.vectorSubTool().tempSurfaceTransform == AffineTransform::identity);
    if (mAutoShape) {
        // The fixed random source belongs to the shape and must not stay on for freehand strokes.
        mTool.setBrushRNG(nullptr);
        mTool.editor().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changedAutoShapeState);
    }
    mAutoShape.reset();
    mAutoShapeSetupChanged = false;
    if (mAutoShapeTimer) mAutoShapeTimer->invalidate();
    mAutoShapeTimer.reset();
    mAutoShapeEditing = false;
    if (mSecondTouchRec) mSecondTouchRec->setEnabled(false);
    mTool.vectorSubTool().tempSurfaceTransform = AffineTransform::identity;
    // The shown flag was worked out before the fields it depends on were cleared; computed here it
    // would be false every time.
    if (Canvas* c = mTool.canvas(); c && shown) c->setNeedsRender(std::nullopt, true, true);
}

void BrushToolShapeEditing::strokeWillBegin() {
    resetAutoShapeState();
    if (mSecondTouchRec && mSecondTouchRec->isEnabled()) cancel(*mSecondTouchRec);
}

void BrushToolShapeEditing::sizeOrStrengthDidChange() {
    // Without a shape there is nothing to redraw, and the flag waits for the next autoShapeSetup.
    if (mAutoShape) mAutoShapeSetupChanged = true;
}

// --- Redraw ------------------------------------------------------------------------------------

void BrushToolShapeEditing::resetBrushRNG() {
    // The same seed and range each time give the same sequence, so the jitter does not change
    // between redraws of a shape. The seed is set once more after the range is in place.
    auto rng = std::make_shared<SeededRandom>(AUTO_SHAPE_SEED);
    rng->setMinValue(std::numeric_limits<int64_t>::min());
    rng->setMaxValue(120000);
    rng->setSeed(AUTO_SHAPE_SEED);
    mTool.setBrushRNG(rng);
}

BrushStrokeSetup BrushToolShapeEditing::autoShapeSetup() {
    // Starts from the setup the brush is drawing with, so a plain redraw keeps the stroke's size
    // and strength even if the canvas has since changed.
    BrushStrokeSetup setup = mTool.brush()->setup();
    const BrushToolControls& controls = mTool.controls();
    setup.rng = mTool.brushRNG();
    setup.showCursor = controls.state().showCursor && !mAutoShape;
    // Reads and clears the flag in one step, so one change causes one rebuild.
    if (std::exchange(mAutoShapeSetupChanged, false)) {
        setup.size = controls.brushSize();
        setup.strength = controls.brushStrength();
        // The old overrides were made for the earlier size and strength; they are dropped before
        // the sub-tool completes the setup.
        setup.settingsOverride.reset();
        if (BrushSubTool* subTool = mTool.currentSubTool()) subTool->completeStrokeSetup(setup);
    }
    return setup;
}

void BrushToolShapeEditing::renderAutoShape() {
    const std::shared_ptr<Brush>& brush = mTool.brush();
    if (!mAutoShape || !brush) return;
    // Each redraw must begin the random sequence from its start; continuing it would make the
    // shape's jitter shift while it is dragged.
    resetBrushRNG();
    const Rect dirty = brush->addInputsAndRender(mAutoShape->inputs, mAutoShape->fitShape(), autoShapeSetup());
    BrushSubTool* subTool = mTool.currentSubTool();
    // An area of zero width and height means nothing was drawn, so the sub-tool is not told.
    if (subTool && (dirty.size.x != 0 || dirty.size.y != 0)) subTool->didAddInputs(dirty);
}

void BrushToolShapeEditing::refreshAutoShape() {
    BrushSubTool* subTool = mTool.currentSubTool();
    if (!mAutoShape || !subTool || !mTool.brush()) return;
    // Restored even though the geometry is the same, because a new size or strength changes the
    // area covered.
    if (mTool.brush()->isWetOrVectorStroke() && mTool.canvas()) subTool->restoreSurface(mTool.canvas()->renderQueue());
    renderAutoShape();
}

void BrushToolShapeEditing::moveAutoShape(const AffineTransform& transform, RenderQueue& queue) {
    if (!mAutoShape) return;
    const std::shared_ptr<Brush>& brush = mTool.brush();
    // This must come before the redraw, which draws the whole shape and not just what changed.
    if (brush && brush->isWetOrVectorStroke() && mTool.currentSubTool()) mTool.currentSubTool()->restoreSurface(queue);
    mAutoShape->apply(transform, mTool.inputToScreen());
    renderAutoShape();
    // The gizmo reads its path from this part, so it is refreshed after the points have moved.
    if (mAutoShapeGizmo) mAutoShapeGizmo->refresh();
}

void BrushToolShapeEditing::bakeVectorShapeTransform() {
    if (!mTool.drawsVectors()) return;
    VectorLayerBrushSubTool& vector = mTool.vectorSubTool();
    // Copied because the field is cleared before the move. If canvas moves have shifted the
    // display by (30, 0), the shape's own points move by (30, 0) and the display goes back to
    // identity, so the shape stays where it is seen.
    const AffineTransform t = vector.tempSurfaceTransform;
    if (t == AffineTransform::identity) return;
    // The stroke is drawn again at the sizes of the canvas as it is now.
    mAutoShapeSetupChanged = true;
    // Cleared before moveAutoShape, whose gizmo refresh may read it through
    // getLayerToWorldTransform; left in place, the shift would count twice.
    vector.tempSurfaceTransform = AffineTransform::identity;
    if (Canvas* c = mTool.canvas()) moveAutoShape(t, c->renderQueue());
}

// --- Editing -----------------------------------------------------------------------------------

void BrushToolShapeEditing::toggleAutoShapeEditing() {
    if (!mAutoShape) return;
    mAutoShapeEditing = !mAutoShapeEditing;
    Canvas* c = mTool.canvas();
    if (!mAutoShapeEditing) {
        // This needs a canvas and stops the program without one, so editing has to be turned off
        // before the canvas goes away.
        removeAutoShapeEditRecognizers();
        mTool.strokes().finishStroke(false, false);
    } else if (c) {
        const std::shared_ptr<ui::View> view = c->view();
        std::weak_ptr<BrushTool> weak = mTool.weak_from_this();
        const auto universal = [] {
            return std::make_shared<UniversalGestureRecognizerDelegate>(
                UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
                UniversalGestureRecognizerDelegate::Options::simultaneous);
        };
        if (!mAutoShapeEditExitTapRec) {
            mAutoShapeEditExitTapRec = std::make_shared<TapGestureRecognizer>([weak] {
                // Editing is checked again, because a tap handled after it ended would otherwise
                // turn it back on.
                if (const auto self = weak.lock(); self && self->shapeEditing().autoShapeEditing())
                    self->shapeEditing().toggleAutoShapeEditing();
            });
        }
        if (!mAutoShapeEditExitTapRec->delegate()) setUniversalDelegate(*mAutoShapeEditExitTapRec, universal());
        view->addGestureRecognizer(mAutoShapeEditExitTapRec);
        if (!mAutoShapeEditPanRec) {
            mAutoShapeEditPanRec = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& pan) {
                const auto self = weak.lock();
                if (!self) return;
                const graphics::Point at = pan.location(pan.view().get());
                ContinuousInputState state = ContinuousInputState::ended;
                switch (simplified(pan.state())) {
                    case SimplifiedGestureRecState::began: state = ContinuousInputState::began; break;
                    case SimplifiedGestureRecState::changed: state = ContinuousInputState::changed; break;
                    case SimplifiedGestureRecState::ended: break;
                }
                self->shapeEditing().autoShapeEditPanDidChange(state, Float2(at));
            });
            // One finger moves the shape; gestures with more fingers are not taken as a pan of it.
            mAutoShapeEditPanRec->maximumNumberOfTouches = 1;
        }
        if (!mAutoShapeEditPanRec->delegate()) {
            // Connected only while the recogniser has no delegate yet, so turning editing on again
            // does not connect it twice.
            if (const auto history = mTool.editor().canvasDelegate()->editHistory()) mAutoShapeEditPanRec->connect(history);
            setUniversalDelegate(*mAutoShapeEditPanRec, universal());
        }
        view->addGestureRecognizer(mAutoShapeEditPanRec);
        // The tap waits until the pan has failed, so dragging the shape does not also end its
        // editing.
        mAutoShapeEditExitTapRec->requireToFail(mAutoShapeEditPanRec);
    }
    // The refresh is what brings the gizmo on or off, through updateAutoShapeGizmo.
    mTool.editor().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changedAutoShapeState);
    if (c) c->setNeedsRender(std::nullopt, true, true);
}

void BrushToolShapeEditing::removeAutoShapeEditRecognizers() {
    Canvas* c = mTool.canvas();
    if (!c) fatalError("BrushTool: shape editing ends without a canvas");
    const std::shared_ptr<ui::View> view = c->view();
    if (mAutoShapeEditExitTapRec) view->removeGestureRecognizer(*mAutoShapeEditExitTapRec);
    if (mAutoShapeEditPanRec) view->removeGestureRecognizer(*mAutoShapeEditPanRec);
}

void BrushToolShapeEditing::updateAutoShapeGizmo() {
    Canvas* c = mTool.canvas();
    if (!c) return;
    if (mAutoShapeEditing) {
        // Repeated refreshes while editing only update the gizmo already on the canvas.
        if (mAutoShapeGizmo && mAutoShapeGizmo->superview()) {
            mAutoShapeGizmo->refresh();
            return;
        }
        // Made once and kept, so later edits put the same gizmo back.
        if (!mAutoShapeGizmo) mAutoShapeGizmo = PathGizmo::make(mTool.editor().history(), graphics::Rect{});
        mAutoShapeGizmo->canvas = c->weak_from_this();
        // The delegate keeps the tool, which owns this part.
        mAutoShapeGizmo->delegate = std::shared_ptr<PathGizmoDelegate>(mTool.shared_from_this(), this);
        c->addGizmo(mAutoShapeGizmo, false);
        mAutoShapeGizmo->refresh();
        return;
    }
    if (mAutoShapeGizmo && mAutoShapeGizmo->superview()) {
        // The full redraw is asked for only when a gizmo was really taken off.
        c->removeGizmo(*mAutoShapeGizmo);
        c->setNeedsRender(std::nullopt, true, true);
    }
}

void BrushToolShapeEditing::autoShapeEditPanDidChange(ContinuousInputState state, Float2 location) {
    if (!mAutoShapeEditing) return;
    Canvas* c = mTool.canvas();
    if (!c) return;
    if (state == ContinuousInputState::began) {
        // Forgets where the previous pan ended; otherwise the first move would jump by the
        // distance between the two pans.
        mLastPencilInputPositionDuringAutoShapeEditing.reset();
        bakeVectorShapeTransform();
        return;
    }
    if (state != ContinuousInputState::changed) return;
    const PencilInputGestureRecognizer* recognizer = mTool.pencilInputRecognizer();
    const AffineTransform inputToSurface = recognizer ? recognizer->inputToSurface() : AffineTransform::identity;
    // Right to left: from the canvas view back to canvas coordinates, then into the drawing space
    // the shape's points use.
    const Float2 p = inputToSurface * (c->canvasToScreen().inverted() * location);
    // The first change only records its position. Points (10, 10) and then (14, 12) move the shape
    // by (4, 2).
    if (mLastPencilInputPositionDuringAutoShapeEditing) {
        const Float2 d = p - *mLastPencilInputPositionDuringAutoShapeEditing;
        moveAutoShape(AffineTransform(1, 0, 0, 1, d.x, d.y), c->renderQueue());
    }
    mLastPencilInputPositionDuringAutoShapeEditing = p;
}

std::optional<Path> BrushToolShapeEditing::getPath() {
    Path path;
    if (!mAutoShape) return path;
    Path::Subpath subpath;
    // The points get no curve handles, only positions.
    for (Float2 p : mAutoShape->controlPoints) subpath.controlPoints.push_back({p, {}, {}});
    path.subpaths.push_back(std::move(subpath));
    return path;
}

AffineTransform BrushToolShapeEditing::getLayerToWorldTransform() {
    Canvas* c = mTool.canvas();
    if (!c) return AffineTransform::identity;
    const PencilInputGestureRecognizer* recognizer = mTool.pencilInputRecognizer();
    const AffineTransform inputToSurface = recognizer ? recognizer->inputToSurface() : AffineTransform::identity;
    const AffineTransform display =
        mTool.drawsVectors() ? mTool.vectorSubTool().tempSurfaceTransform : AffineTransform::identity;
    // Right to left: out of the drawing space, through the displayed vector transform, then from
    // canvas to world. The gizmo thus stays on the shape as it is seen, even before a bake.
    return c->worldToCanvas().inverted() * display * inputToSurface.inverted();
}

void BrushToolShapeEditing::updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex,
                                   Float2 position, Float2 inControl, Float2 outControl) {
    (void)subpathIndex, (void)inControl, (void)outControl;
    if (!mAutoShape) return;
    // On vectors the first phase only bakes, and later phases move the point. On pixels the point
    // moves from the first phase on.
    if (state == ContinuousInputState::began && mTool.drawsVectors()) {
        bakeVectorShapeTransform();
        return;
    }
    const std::shared_ptr<Brush>& brush = mTool.brush();
    if (brush && brush->isWetOrVectorStroke() && mTool.currentSubTool() && mTool.canvas())
        mTool.currentSubTool()->restoreSurface(mTool.canvas()->renderQueue());
    // The shape itself works out what else changes with this point; the redraw and the gizmo then
    // read the result.
    mAutoShape->moveControlPoint(pointIndex, position, mTool.inputToScreen());
    renderAutoShape();
    if (mAutoShapeGizmo) mAutoShapeGizmo->refresh();
}

void BrushToolShapeEditing::trackCanvasForVectorAutoShape() {
    Canvas* c = mTool.canvas();
    if (!c) return;
    const AffineTransform current = c->worldToCanvas();
    VectorLayerBrushSubTool& vector = mTool.vectorSubTool();
    if (mAutoShape && mTool.drawsVectors()) {
        if (mTool.controls().loadedBrushMode() == BrushMode::vectorStroke) {
            // Strokes in this mode get no displayed transform, so a bake finds nothing to do for
            // them.
            vector.tempSurfaceTransform = AffineTransform::identity;
        } else {
            // On the first frame there is no earlier transform; using the current one counts as no
            // movement.
            const AffineTransform last = mLastWorldToCanvasForVectorAutoShape.value_or(current);
            // Adds only the canvas's change since the last frame. A shift of 5 and then one of 3
            // leave a displayed shift of 8.
            if (!(current == last)) vector.tempSurfaceTransform = current * last.inverted() * vector.tempSurfaceTransform;
        }
    } else {
        vector.tempSurfaceTransform = AffineTransform::identity;
    }
    // Recorded each frame, with or without a shape, so a shape recognised later starts from the
    // latest canvas position and not from an old one.
    mLastWorldToCanvasForVectorAutoShape = current;
}

}  // namespace pemlark
