// The brush tool's recognised shape after the hold: rendering it again with a fixed jitter,
// editing it through a path gizmo and a pan on the canvas, and keeping a vector stroke's
// displayed surface on the shape while the canvas moves.
#include "engine/tools/brush/BrushTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <limits>
#include <utility>

namespace pemlark {

// Every render of the shape begins with a new generator on the same seed, so a shape that is moved
// or resized draws the same sequence of random values and its jitter doesn't flicker from one
// frame to the next.
void BrushTool::resetBrushRNG() {
    auto rng = std::make_shared<SeededRandom>(AUTO_SHAPE_SEED);
    rng->setMinValue(std::numeric_limits<int64_t>::min());
    rng->setMaxValue(120000);
    rng->setSeed(AUTO_SHAPE_SEED);
    mBrushRNG = rng;
}

// Starts from the setup the brush already holds and replaces only what differs for a shape. It
// dereferences mBrush unchecked, so the caller tests it first, as renderAutoShape does.
BrushStrokeSetup BrushTool::autoShapeSetup() {
    BrushStrokeSetup setup = mBrush->setup();
    setup.rng = mBrushRNG;
    setup.showCursor = mState.showCursor && !mAutoShape;
    // The exchange reads and clears the flag in one step, so size and strength are taken again
    // once per change. The size and strength setters and bakeVectorShapeTransform raise it.
    if (std::exchange(mAutoShapeSetupChanged, false)) {
        setup.size = brushSize();
        setup.strength = brushStrength();
        // Cleared before completeStrokeSetup, so the sub tool fills in a setup that no longer
        // carries the earlier override.
        setup.settingsOverride.reset();
        if (mCurrentSubTool) mCurrentSubTool->completeStrokeSetup(setup);
    }
    return setup;
}

void BrushTool::renderAutoShape() {
    if (!mAutoShape || !mBrush) return;
    // Has to run before autoShapeSetup, which copies the mBrushRNG pointer into the setup. The
    // other way round, the render would go on with the used generator.
    resetBrushRNG();
    const Rect dirty = mBrush->addInputsAndRender(mAutoShape->inputs, mAutoShape->fitShape(), autoShapeSetup());
    // An area with zero width and zero height means nothing to report; one with a single zero side
    // is still passed on.
    if (mCurrentSubTool && (dirty.size.x != 0 || dirty.size.y != 0)) mCurrentSubTool->didAddInputs(dirty);
}

void BrushTool::refreshAutoShape() {
    if (!mAutoShape || !mCurrentSubTool || !mBrush) return;
    // Restoring comes before the render, since afterwards it would act on the newly drawn shape.
    // Other stroke kinds go straight to the render.
    if (mBrush->isWetOrVectorStroke() && canvas()) mCurrentSubTool->restoreSurface(canvas()->renderQueue());
    renderAutoShape();
}

// The order matters: restore the surface, change the geometry, draw it, then refresh the gizmo,
// which gets its points from getPath and so must see the moved ones.
void BrushTool::moveAutoShape(const AffineTransform& transform, RenderQueue& queue) {
    if (!mAutoShape) return;
    if (mBrush && mBrush->isWetOrVectorStroke() && mCurrentSubTool) mCurrentSubTool->restoreSurface(queue);
    mAutoShape->apply(transform, inputToScreen());
    renderAutoShape();
    if (mAutoShapeGizmo) mAutoShapeGizmo->refresh();
}

// Turns the transform that was only applied to the displayed surface into a real change of the
// shape's geometry. It does nothing for other sub tools or when the canvas hasn't moved.
void BrushTool::bakeVectorShapeTransform() {
    if (mCurrentSubTool != static_cast<BrushSubTool*>(mVectorSubTool.get())) return;
    const AffineTransform t = mVectorSubTool->tempSurfaceTransform;
    if (t == AffineTransform::identity) return;
    // The stroke is drawn again at the sizes of the canvas as it is now.
    mAutoShapeSetupChanged = true;
    // Cleared before the move because the points are about to take up this transform; left in
    // place, it would count twice in getLayerToWorldTransform.
    mVectorSubTool->tempSurfaceTransform = AffineTransform::identity;
    if (Canvas* c = canvas()) moveAutoShape(t, c->renderQueue());
}

// --- Editing -----------------------------------------------------------------------------------

void BrushTool::toggleAutoShapeEditing() {
    // Switching on attaches the tap and pan recognisers to the canvas view; switching off detaches
    // them and finishes the stroke. Without a shape the call has no effect.
    if (!mAutoShape) return;
    mAutoShapeEditing = !mAutoShapeEditing;
    Canvas* c = canvas();
    if (!mAutoShapeEditing) {
        removeAutoShapeEditRecognizers();
        finishStroke(false, false);
    } else if (c) {
        const std::shared_ptr<ui::View> view = c->view();
        // The recognisers are members of the tool, so a strong pointer in their callbacks would
        // form a cycle that keeps the tool alive.
        std::weak_ptr<BrushTool> weak = weak_from_this();
        const auto universal = [] {
            return std::make_shared<UniversalGestureRecognizerDelegate>(
                UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
                UniversalGestureRecognizerDelegate::Options::simultaneous);
        };
        // Made on first use and kept, so later editing sessions add the same recogniser to the
        // view again.
        if (!mAutoShapeEditExitTapRec) {
            mAutoShapeEditExitTapRec = std::make_shared<TapGestureRecognizer>([weak] {
                // The test of mAutoShapeEditing lets a tap end editing but never start it.
                if (const auto self = weak.lock(); self && self->mAutoShapeEditing) self->toggleAutoShapeEditing();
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
                self->autoShapeEditPanDidChange(state, Float2(at));
            });
            mAutoShapeEditPanRec->maximumNumberOfTouches = 1;
        }
        // A missing delegate marks a pan that still needs its setup; while one is present, the
        // history isn't connected a second time.
        if (!mAutoShapeEditPanRec->delegate()) {
            if (const auto history = editor().canvasDelegate()->editHistory()) mAutoShapeEditPanRec->connect(history);
            setUniversalDelegate(*mAutoShapeEditPanRec, universal());
        }
        view->addGestureRecognizer(mAutoShapeEditPanRec);
        // The tap waits until the pan has failed, so dragging the shape doesn't also close the
        // editing mode.
        mAutoShapeEditExitTapRec->requireToFail(mAutoShapeEditPanRec);
    }
    editor().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changedAutoShapeState);
    if (c) c->setNeedsRender(std::nullopt, true, true);
}

void BrushTool::removeAutoShapeEditRecognizers() {
    Canvas* c = canvas();
    if (!c) fatalError("BrushTool: shape editing ends without a canvas");
    const std::shared_ptr<ui::View> view = c->view();
    if (mAutoShapeEditExitTapRec) view->removeGestureRecognizer(*mAutoShapeEditExitTapRec);
    if (mAutoShapeEditPanRec) view->removeGestureRecognizer(*mAutoShapeEditPanRec);
}

// Brings the gizmo in line with mAutoShapeEditing and can be called repeatedly: a gizmo already on
// the canvas is only refreshed, and one already removed is left alone.
void BrushTool::updateAutoShapeGizmo() {
    Canvas* c = canvas();
    if (!c) return;
    if (mAutoShapeEditing) {
        if (mAutoShapeGizmo && mAutoShapeGizmo->superview()) {
            mAutoShapeGizmo->refresh();
            return;
        }
        if (!mAutoShapeGizmo) mAutoShapeGizmo = PathGizmo::make(editor().history(), graphics::Rect{});
        mAutoShapeGizmo->canvas = c->weak_from_this();
        // The gizmo asks this tool for the path and its transform and reports dragged points to
        // updateControlPoint, so the delegate is set before the first refresh.
        mAutoShapeGizmo->delegate = std::static_pointer_cast<PathGizmoDelegate>(shared_from_this());
        c->addGizmo(mAutoShapeGizmo, false);
        mAutoShapeGizmo->refresh();
        return;
    }
    if (mAutoShapeGizmo && mAutoShapeGizmo->superview()) {
        c->removeGizmo(*mAutoShapeGizmo);
        c->setNeedsRender(std::nullopt, true, true);
    }
}

void BrushTool::autoShapeEditPanDidChange(ContinuousInputState state, Float2 location) {
    if (!mAutoShapeEditing) return;
    Canvas* c = canvas();
    if (!c) return;
    if (state == ContinuousInputState::began) {
        // The start of a pan stores no position. The first change only sets the reference point,
        // and the shape moves from the second change on.
        mLastPencilInputPositionDuringAutoShapeEditing.reset();
        bakeVectorShapeTransform();
        return;
    }
    if (state != ContinuousInputState::changed) return;
    const AffineTransform inputToSurface =
        mPencilInputRecognizer ? mPencilInputRecognizer->inputToSurface() : AffineTransform::identity;
    // Read from right to left: the screen location goes back to canvas space, then on to the
    // surface space the shape is moved in.
    const Float2 p = inputToSurface * (c->canvasToScreen().inverted() * location);
    if (mLastPencilInputPositionDuringAutoShapeEditing) {
        const Float2 d = p - *mLastPencilInputPositionDuringAutoShapeEditing;
        // Each step moves by the difference from the last event, as the shape keeps earlier moves.
        // From (10, 20) to (13, 18) it shifts by (3, -2).
        moveAutoShape(AffineTransform(1, 0, 0, 1, d.x, d.y), c->renderQueue());
    }
    mLastPencilInputPositionDuringAutoShapeEditing = p;
}

// Without a shape the result is an empty path, not an empty optional. With one, the control points
// form a single subpath in their own order, so the gizmo's point index is also the index in
// controlPoints.
std::optional<Path> BrushTool::getPath() {
    Path path;
    if (!mAutoShape) return path;
    Path::Subpath subpath;
    for (Float2 p : mAutoShape->controlPoints) subpath.controlPoints.push_back({p, {}, {}});
    path.subpaths.push_back(std::move(subpath));
    return path;
}

AffineTransform BrushTool::getLayerToWorldTransform() {
    Canvas* c = canvas();
    if (!c) return AffineTransform::identity;
    const AffineTransform inputToSurface =
        mPencilInputRecognizer ? mPencilInputRecognizer->inputToSurface() : AffineTransform::identity;
    const AffineTransform display = mCurrentSubTool == static_cast<BrushSubTool*>(mVectorSubTool.get())
                                        ? mVectorSubTool->tempSurfaceTransform
                                        : AffineTransform::identity;
    // Applied from right to left: undo the input-to-surface mapping, add the temporary display
    // transform of a vector stroke, then leave canvas space for world space.
    return c->worldToCanvas().inverted() * display * inputToSurface.inverted();
}

void BrushTool::updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex,
                                   Float2 position, Float2 inControl, Float2 outControl) {
    (void)subpathIndex, (void)inControl, (void)outControl;
    if (!mAutoShape) return;
    // The first event on a vector stroke only bakes the pending transform. Its position was taken
    // before the bake, so the point starts to move with the next event.
    if (state == ContinuousInputState::began && mCurrentSubTool == static_cast<BrushSubTool*>(mVectorSubTool.get())) {
        bakeVectorShapeTransform();
        return;
    }
    if (mBrush && mBrush->isWetOrVectorStroke() && mCurrentSubTool && canvas())
        mCurrentSubTool->restoreSurface(canvas()->renderQueue());
    mAutoShape->moveControlPoint(pointIndex, position, inputToScreen());
    renderAutoShape();
    if (mAutoShapeGizmo) mAutoShapeGizmo->refresh();
}

// Collects the canvas movement since the shape was last drawn, so the displayed surface follows
// pans and zooms without a new render.
void BrushTool::trackCanvasForVectorAutoShape() {
    Canvas* c = canvas();
    if (!c) return;
    const AffineTransform current = c->worldToCanvas();
    if (mAutoShape && mCurrentSubTool == static_cast<BrushSubTool*>(mVectorSubTool.get())) {
        if (loadedBrushMode() == BrushMode::vectorStroke) {
            mVectorSubTool->tempSurfaceTransform = AffineTransform::identity;
        } else {
            // On the first call there is no earlier matrix, so current stands in for it and the
            // transform stays as it is.
            const AffineTransform last = mLastWorldToCanvasForVectorAutoShape.value_or(current);
            // Only the change since the last call is added in front. For plain zooms from 1 to 2
            // and then to 3, the transform becomes 2, then 3 / 2 * 2 = 3.
            if (!(current == last))
                mVectorSubTool->tempSurfaceTransform = current * last.inverted() * mVectorSubTool->tempSurfaceTransform;
        }
    } else {
        mVectorSubTool->tempSurfaceTransform = AffineTransform::identity;
    }
    // Stored even when there is no shape, so a new shape measures movement from the latest view
    // and not from an old one.
    mLastWorldToCanvasForVectorAutoShape = current;
}

}  // namespace pemlark
