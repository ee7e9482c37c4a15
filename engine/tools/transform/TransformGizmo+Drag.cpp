// The transform gizmo's drags: the body moves the target (or pulls the warp grid round the
// touch), a handle rotates, moves the pivot, resizes, puts in perspective or moves a warp point.
// Each event ends in one delegate call with the gesture's phase, then a refresh.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/foundation/Line.hpp"
#include "engine/tools/transform/SelectionDragInputGestureRecognizer.hpp"
#include "engine/tools/transform/TransformGizmo+Private.hpp"
#include "engine/tools/transform/TransformGizmoDelegate.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark {

using namespace transformgizmo;

namespace {

constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
// Warp body drags: the share of the drag a grid point follows falls off with its distance.
constexpr float WARP_LOW = 0.33f, WARP_HIGH = 0.66f;

// The angle brought into one turn from 0 up. fmod keeps the sign of its input, so a negative rest
// gets a turn added: -π/2 becomes 3π/2.
float reduced(float angle) {
    const float r = std::fmod(angle, TWO_PI);
    return r < 0 ? r + TWO_PI : r;
}

// The linear part's inverse applied to a vector; none for a matrix that squashes the plane.
std::optional<Float2> inverseLinear(const AffineTransform& m, Float2 v) {
    // A vector is a difference of two points, so the translation must not take part in it.
    AffineTransform linear = m;
    linear.tx = linear.ty = 0;
    const std::optional<AffineTransform> inverse = linear.inverse();
    if (!inverse) return std::nullopt;
    return *inverse * v;
}

// The point's foot on the line through a and b (a itself when they coincide).
Float2 projectOntoLine(Float2 p, Float2 a, Float2 b) {
    // With a = (0, 0), b = (10, 0) and p = (3, 4) the share along the line is 30 / 100, which
    // gives (3, 0).
    const Float2 ab = b - a;
    const float len2 = dot(ab, ab);
    if (len2 == 0) return a;
    return a + ab * (dot(p - a, ab) / len2);
}

}  // namespace

// Both the gizmo's own pan and the canvas-wide drag can arrive here. The first one past the
// possible state holds the body drag, and events of the other are dropped until it is done.
void TransformGizmo::handlePan(ui::GestureRecognizer& recognizer) {
    if (const std::shared_ptr<ui::GestureRecognizer> current = mCurrentDragRec.lock();
        current && current.get() != &recognizer && current->state() != ui::GestureRecognizer::State::possible)
        return;
    mCurrentDragRec = recognizer.shared_from_this();
    const ContinuousInputState state = continuousInputState(recognizer.state());
    const std::shared_ptr<ui::View> space = superview();
    // Where the finger came down: the pan begins only after it moved a little, and the content
    // follows the finger from the touch, not from where the pan was recognised.
    std::optional<Float2> downAt;
    if (state.isBegan()) {
        const graphics::Point* first = nullptr;
        if (auto* pan = dynamic_cast<PanGestureRecognizer*>(&recognizer)) first = &pan->firstTouchLocation;
        if (auto* drag = dynamic_cast<SelectionDragInputGestureRecognizer*>(&recognizer)) first = &drag->firstTouchLocation;
        const std::shared_ptr<ui::View> view = recognizer.view();
        // The touch was stored in the recogniser's own view, which need not be the gizmo's
        // superview, where dragBody expects its points.
        if (first && view && space) downAt = Float2(space->convertFromView(*first, view.get()));
    }
    dragBody(state, Float2(recognizer.location(space ? space.get() : this)), downAt);
    if (state.isEnded()) mCurrentDragRec.reset();
}

// Drops what belongs to one drag: the filter's collected inputs and the snapping edges must not
// reach the next one.
void TransformGizmo::endBodyDrag() {
    mIsBeingDragged = false;
    mDragFilter = PreciseDragFilter{};
    mSnappingContext.reset();
}

// Moves the target by its anchor, the screen place of the transform's position. p and downAt are
// in the superview's space; downAt is set on the first event only.
void TransformGizmo::dragBody(ContinuousInputState state, Float2 p, std::optional<Float2> downAt) {
    // A cancelled gesture sends no final value.
    if (state.isCancelled()) {
        endBodyDrag();
        return;
    }
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    const std::optional<Spaces> sp = d ? spaces(*d) : std::nullopt;
    if (!d || !sp) {
        // Without a delegate or usable spaces there is nothing to move, but an end must still
        // clear the drag state.
        if (state.isEnded()) endBodyDrag();
        return;
    }
    mDragFilter.addInput(p);
    // On the end, the filter's last desired value, when there is one, takes the place of the point
    // where the finger lifted.
    if (state.isEnded())
        if (const std::optional<Float2> rested = mDragFilter.getLastDesiredValue()) p = *rested;

    if (d->getScalingMode() == ScalingMode::warp) {
        dragWarpBody(*d, state, p, downAt.value_or(p));
        return;
    }
    // The transform moves by the drag taken to the parent's space as it is, not as bones carry
    // the content: they carry the move with it.
    const Transform old = d->getTransform();
    // The transform is read anew on each event and the anchor placed absolutely, so rounding does
    // not add up. With the anchor at (100, 100) and the touch at (120, 110) the offset is (20,
    // 10); a finger at (150, 110) then puts the anchor at (130, 100).
    const Float2 anchor = sp->parentToScreen * old.position;
    if (state.isBegan()) {
        mSnappingContext = d->getSnappingContext(true, false);
        mDragOffset = downAt.value_or(p) - anchor;
        mIsBeingDragged = true;
    }
    Float2 newAnchor = p - mDragOffset;
    if (mSnappingContext) newAnchor = snapBounds(newAnchor, *mSnappingContext);
    Transform moved = old;
    moved.position = sp->screenToParent * newAnchor;
    d->applyTransformChange({moved.getChange(old), state});
    refresh();
    if (state.isEnded()) endBodyDrag();
}

// Pulls the grid points near the touch. The finger is taken from the screen to the layer, to a
// fraction of the content, and back through the perspective into the flat space of the warp. There
// the drag since the start is shared out by weight.
void TransformGizmo::dragWarpBody(TransformGizmoDelegate& d, ContinuousInputState state, Float2 p, Float2 start) {
    if (state.isBegan()) mIsBeingDragged = true;
    WarpTransformOffsets warp = d.getWarpOffsets();
    const Rect content = mContentBounds;
    // Captures warp by reference, so it sends the offsets as they stand at the call. The drag
    // state is cleared before the delegate hears of the end.
    const auto send = [&] {
        if (state.isEnded()) endBodyDrag();
        d.applyWarpOffsets({warp, state});
        refresh();
    };
    // A layer squashed flat has no grid position under the touch: the drag pulls nothing.
    if (content.size.x == 0 || content.size.y == 0 || warp.width < 2 || warp.height < 2 ||
        !layerPointUnder(mScreenToLayer, p)) {
        send();
        return;
    }
    const Float3x3 homography = d.getPerspectiveOffsets().homography();
    const auto warpSpace = [&](Float2 screen) {
        const Float2 r = (mScreenToLayer * screen - content.origin) / content.size;
        return inversePerspectivePoint(homography, r.x, r.y);
    };
    const Float2 q = warpSpace(p);
    if (state.isBegan()) {
        // The start is kept twice: in warp space, to measure the drag from, and as the hit's
        // position on the resting grid, to measure distances to the points.
        mWarpDragStartPositionInWarpSpace = warpSpace(start);
        const std::optional<Float2> hit = warp.hittest(mWarpDragStartPositionInWarpSpace);
        mWarpDragStarted = hit.has_value();
        if (!hit) {
            mIsBeingDragged = false;
            return;
        }
        mWarpDragStartPositionInGeometrySpace = *hit;
        mWarpDragStartOffsets = warp;
    }
    // A drag whose start found no grid position moves nothing until the next start.
    if (!mWarpDragStarted) {
        if (state.isEnded()) endBodyDrag();
        return;
    }
    // Cleared before the last offsets are worked out; the values stored at the start are still
    // used below.
    if (state.isEnded()) mWarpDragStarted = false;

    const int64_t w = warp.width, h = warp.height;
    const float u = mWarpDragStartPositionInGeometrySpace.x, v = mWarpDragStartPositionInGeometrySpace.y;
    // Strength by place: 0.2 with the touch in a corner, 1 in the centre, where both minima are
    // 0.5.
    const float F = 0.2f + 0.8f * (std::min(u, 1 - u) + std::min(v, 1 - v));
    const Float2 moved = q - mWarpDragStartPositionInWarpSpace;
    // The bands near the borders that decide which border points follow. A touch at u = 0.5 is in
    // neither horizontal band.
    const bool low = u <= WARP_LOW, high = u >= WARP_HIGH, top = v <= WARP_LOW, bottom = v >= WARP_HIGH;
    std::vector<EditedWarpOffset> edited;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            const bool firstCol = i == 0, lastCol = i == w - 1, firstRow = j == 0, lastRow = j == h - 1;
            bool included = false;
            float e = 4, m = 6;
            // A corner point follows only a touch in both of its bands, another border point a
            // touch in the band of its border, and inner points follow from anywhere. The exponent
            // e sets how fast the pull fades with distance, m its size.
            if ((firstCol || lastCol) && (firstRow || lastRow)) {
                included = (firstCol ? low : high) && (firstRow ? top : bottom);
                e = 2, m = 5;
            } else if (firstRow || lastRow || firstCol || lastCol) {
                included = (firstRow && top) || (lastRow && bottom) || (firstCol && low) || (lastCol && high);
                e = 3, m = 4;
            } else {
                included = true;
            }
            if (!included) continue;
            const Float2 rest{float(i) / float(w - 1), float(j) / float(h - 1)};
            const float dist = length(Float2{u, v} - rest);
            // In a 4 by 4 grid touched at (0.5, 0.5), the inner point resting at (1/3, 1/3) is
            // about 0.236 away: 1 * 6 * 0.764^4 gives a weight of about 2.05.
            const float weight = F * m * std::pow(1 - dist, e);
            const auto index = size_t(j * w + i);
            if (index >= warp.offsets.size() || index >= mWarpDragStartOffsets.offsets.size()) continue;
            // Built on the offsets from the start, as moved is the whole drag so far; adding it to
            // the current offsets would count earlier events again.
            warp.offsets[index] = mWarpDragStartOffsets.offsets[index] + moved * weight;
            edited.push_back({i, j, weight});
        }
    // The most-pulled point ends frontmost.
    std::stable_sort(edited.begin(), edited.end(),
                     [](const EditedWarpOffset& a, const EditedWarpOffset& b) { return a.weight < b.weight; });
    // Goes from the lightest to the heaviest, and the stable sort keeps points of equal weight in
    // grid order.
    for (const EditedWarpOffset& e : edited) warp.moveToFrontIfDefaultOffset(e.i, e.j);
    send();
}

// Runs one handle at a time and not during a body drag. A branch either edits changed, which goes
// out in the shared call at the end, or clears sendTransform and reports through a delegate call
// of its own.
void TransformGizmo::dragHandle(GizmoHandle& handle, ContinuousInputState state, Float2 p) {
    if (mHandleBeingDragged && mHandleBeingDragged.get() != &handle && !mHandleBeingDragged->dragState().isEnded())
        return;
    mHandleBeingDragged = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    const std::optional<Spaces> sp = d && !mIsBeingDragged ? spaces(*d) : std::nullopt;
    if (!sp) {
        // An end must release the handle even when nothing can be dragged, or it would stay held.
        if (state.isEnded()) mHandleBeingDragged.reset();
        return;
    }
    // The handles work in the parent's space as the box is drawn in it (carried where bones
    // carry the content), so that what they hold follows the touch where it is drawn.
    const ScalingMode mode = d->getScalingMode();
    const Transform old = d->getTransform();
    const AffineTransform M = old.getAffineTransform();
    const bool isRotation = handle.id == ROTATION_HANDLE_ID;
    const bool isPivot = !isRotation && handle.idX == 0.5f && handle.idY == 0.5f;
    // The handle's place as a fraction of the box: (1, 0.5) is the middle of the right edge.
    const Float2 place{std::abs(handle.idX), std::abs(handle.idY)};
    const Rect& pcb = mPerspectiveContentBounds;

    if (state.isBegan()) {
        mSnappingContext = d->getSnappingContext(false, isRotation);
        // The pivot can snap to the content's own bounds, and a perspective corner to where the
        // four corner handles were when the drag began.
        if (mSnappingContext && isPivot) {
            mSnappingContext->addEdgesFromRect(mContentBounds.aabbAfterTransform(sp->drawnParentToScreen * M));
        } else if (mSnappingContext && !isRotation && mode == ScalingMode::perspective) {
            for (size_t k = 0; k < 4; ++k) mSnappingContext->add(Float2(mResizeHandles[k]->center()));
        }
    }

    // Starts as the old transform, so a branch that changes nothing still delivers an empty change
    // with its phase.
    Transform changed = old;
    bool sendTransform = true;
    if (isRotation) {
        const std::optional<Float2> temporary = d->getTemporaryRelativePivot();
        // The centre of turning, in layer space: the stored pivot first, then the temporary one
        // scaled to the box, then the middle of the box.
        const Float2 c = old.pivot ? *old.pivot : temporary ? pcb.origin + *temporary * pcb.size : pcb.center();
        const Float2 C = M * c;
        const auto angle = [&](Float2 x) {
            const Float2 v = sp->screenToDrawnParent * x - C;
            return std::atan2(v.y, v.x);
        };
        if (state.isBegan()) {
            // The angle between the handle and the rotation is fixed at the start, so the later
            // turns keep the same lead and the content does not jump by it.
            mRotationHandleOffsetInParentSpace = angle(Float2(mRotationHandle->center())) - reduced(old.rotation);
            mRotationValueView->setHidden(false);
        }
        const float target = angle(p) - mRotationHandleOffsetInParentSpace;
        // Takes the shorter way round and keeps full turns. From a rotation of 6.2 to a target of
        // 0.1 the difference is -6.1, which becomes about +0.18, so the rotation grows to about
        // 6.38 instead of falling back.
        const float turn = std::remainder(target - reduced(old.rotation), TWO_PI);
        float rotation = old.rotation + turn;
        if (mSnappingContext) rotation = snap(rotation, *mSnappingContext);
        changed.rotation = rotation;
        // Without a stored pivot the new rotation carries c away from C. If it lands at (12, 5)
        // while C is (10, 5), the position moves by (-2, 0) to bring it back.
        if (!old.pivot) changed.position = changed.position + (C - changed.getAffineTransform() * c);
    } else if (isPivot) {
        if (mSnappingContext) p = snap(p, *mSnappingContext);
        mPivotIsBeingEdited = !state.isEnded();
        const Float2 P = sp->screenToDrawnParent * p;
        // A layer squashed flat has no point of its own under the touch: the pivot stays, and
        // the unchanged transform carries the phase.
        const std::optional<AffineTransform> toLayer = M.inverse();
        if (!toLayer) {
            // With a temporary pivot the transform is not touched, so nothing is sent at all.
            sendTransform = !mIsUsingTemporaryPivot;
        } else if (mIsUsingTemporaryPivot) {
            sendTransform = false;
            Float2 relative = (*toLayer * P - pcb.origin) / pcb.size;
            // A box with no width or height divides by zero; the pivot then falls back to the
            // middle.
            if (!isFinite(relative)) relative = {0.5f, 0.5f};
            d->setTemporaryRelativePivot(relative);
        } else {
            // Pivot and position take the same point, one in layer space and one in the parent's,
            // so the content stays in place while its centre of turning moves. Setting one alone
            // would shift the content.
            changed.pivot = *toLayer * P;
            changed.position = P;
        }
    } else if (mode == ScalingMode::uniform || mode == ScalingMode::freeform) {
        const bool freeform = mode == ScalingMode::freeform;
        const bool edge = place.x == 0.5f || place.y == 0.5f;
        Float2 A;
        if (old.pivot) {
            A = *old.pivot;
        } else {
            const std::optional<Float2> temporary = d->getTemporaryRelativePivot();
            // With no pivot of either kind the opposite side holds still: for the handle at (1,
            // 0.5) that is (0, 0.5).
            A = pcb.origin + pcb.size * (temporary ? *temporary : Float2{1 - place.x, 1 - place.y});
        }
        // On an edge handle the anchor is centred along that edge, so the line to the handle
        // follows the one axis being scaled.
        if (freeform && place.x == 0.5f) A.x = pcb.midX();
        if (freeform && place.y == 0.5f) A.y = pcb.midY();
        const Float2 B = M * (pcb.origin + place * pcb.size);
        const Float2 Ap = M * A;
        // The resting vector from the fixed point to the handle, in the parent's space; the
        // factors below compare the dragged vector with it.
        const Float2 v = B - Ap;
        const Float2 screenA = sp->drawnParentToScreen * Ap, screenB = sp->drawnParentToScreen * B;
        if (freeform) {
            if (mSnappingContext && edge) {
                if (state.isBegan()) mSnappingContext->setupForConstrainedSnapping(Line(screenA, screenB));
                // An edge handle moves along one line, so the touch is put on that line before
                // snapping is tried.
                p = projectOntoLine(p, screenA, screenB);
            }
            if (mSnappingContext) p = snap(p, *mSnappingContext);
            const Float2 t = sp->screenToDrawnParent * p - Ap;
            // A layer squashed flat keeps its scale: no factor can be read off the drag.
            float fx = 1, fy = 1;
            // Both vectors are compared along the layer's own axes, free of rotation. With vl =
            // (100, 50) and tl = (150, 50) the factors are 1.5 and 1.
            if (const std::optional<Float2> vl = inverseLinear(M, v), tl = inverseLinear(M, t); vl && tl) {
                fx = tl->x / vl->x;
                fy = tl->y / vl->y;
                // A factor of 0 would flatten the layer and leave no inverse for the next event.
                // The other tests keep the axis an edge handle does not scale, and one along which
                // the handle lies too close to the anchor: vl = (0.1, 50) gives 20 < 50, so fx
                // stays 1.
                if (fx == 0 || !std::isfinite(fx) || place.x == 0.5f || std::abs(200 * vl->x) < std::abs(vl->y)) fx = 1;
                if (fy == 0 || !std::isfinite(fy) || place.y == 0.5f || std::abs(200 * vl->y) < std::abs(vl->x)) fy = 1;
            }
            changed.scale = old.scale * Float2{fx, fy};
        } else {
            Float2 t = sp->screenToDrawnParent * p - Ap;
            const float vv = dot(v, v);
            // Only the part of the drag along v counts, so moving sideways does not scale. A
            // handle lying on its anchor gives a zero vector here and the factor 1 below.
            t = vv == 0 ? Float2{} : v * (dot(t, v) / vv);
            if (mSnappingContext) {
                if (state.isBegan()) mSnappingContext->setupForConstrainedSnapping(Line(screenA, screenB));
                t = sp->screenToDrawnParent * snap(sp->drawnParentToScreen * (Ap + t), *mSnappingContext) - Ap;
            }
            float factor = length(t) / length(v);
            if (!std::isfinite(factor)) factor = 1;
            changed.scale = old.scale * factor;
        }
        // Scaling moves A unless it is the stored pivot; the position takes back the difference,
        // so A stays at Ap.
        if (!old.pivot) changed.position = changed.position - (changed.getAffineTransform() * A - Ap);
    } else if (mode == ScalingMode::perspective) {
        sendTransform = false;
        if (mSnappingContext) p = snap(p, *mSnappingContext);
        const Rect& content = mContentBounds;
        const Rect& W = mWarpedContentBounds;
        bool sent = false;
        const std::optional<Float2> under = layerPointUnder(mScreenToLayer, p);
        if (under && content.size.x != 0 && content.size.y != 0 && W.size.x != 0 && W.size.y != 0) {
            PerspectiveTransformOffsets onWarped = mWarpedBoundsPerspectiveOffsets;
            // The corner's offset is its distance from rest, in fractions of the warped bounds:
            // the corner (1, 0) dragged to (1.1, 0.05) stores (0.1, 0.05).
            onWarped.setAt(place.x, place.y, (*under - W.origin) / W.size - place);
            if (onWarped.isValid()) {
                const Float3x3 h = onWarped.homography();
                PerspectiveTransformOffsets out;
                for (int64_t k = 0; k < 4; ++k) {
                    // The drag shaped the quad of the warped bounds, but the delegate takes
                    // offsets of the content's corners. Each content corner is sent through the
                    // dragged homography and its distance from rest is given in fractions of the
                    // content.
                    const Float2 corner = content.origin + content.size * unitCorner(k);
                    const Float2 mapped = placeInContent(W, h, (corner - W.origin) / W.size);
                    out[k] = (mapped - content.origin) / content.size - unitCorner(k);
                }
                if (state.isEnded()) {
                    mSnappingContext.reset();
                    mRotationValueView->setHidden(true);
                }
                d->applyPerspectiveOffsets({out, state});
                sent = true;
            }
        }
        if (!sent) sendTransform = true;  // the unchanged transform carries the phase
    } else {
        sendTransform = false;
        const Rect& content = mContentBounds;
        WarpTransformOffsets warp = d->getWarpOffsets();
        // A layer squashed flat has no point under the touch: the grid stays as it is.
        const std::optional<Float2> under = layerPointUnder(mScreenToLayer, p);
        Float2 offset;
        if (under && content.size.x != 0) {
            const Float2 r = (*under - content.origin) / content.size;
            // Measured from the point's resting place with the perspective taken out, so it
            // replaces the stored offset instead of adding to it.
            offset = inversePerspectivePoint(d->getPerspectiveOffsets().homography(), r.x, r.y) - place;
        }
        // The handle's fraction becomes a grid index: place.x = 1 in a grid 4 wide gives column 3.
        const float fi = place.x * float(warp.width - 1), fj = place.y * float(warp.height - 1);
        // Casting a non-finite float to an integer is undefined, so this is caught before the
        // cast.
        if (!std::isfinite(fi) || !std::isfinite(fj))
            fatalError("TransformGizmo::dragHandle: the warp handle's grid index is not finite");
        const auto i = int64_t(fi), j = int64_t(fj);
        if (under && i >= 0 && j >= 0 && i < warp.width && j < warp.height &&
            size_t(j * warp.width + i) < warp.offsets.size()) {
            warp.at(i, j) = offset;
            warp.moveToFrontIfDefaultOffset(i, j);
        }
        if (state.isEnded()) {
            mSnappingContext.reset();
            mRotationValueView->setHidden(true);
        }
        // Sent even when no point was moved, so the delegate still gets the phase.
        d->applyWarpOffsets({warp, state});
    }

    if (state.isEnded()) {
        mSnappingContext.reset();
        mRotationValueView->setHidden(true);
    }
    if (sendTransform) d->applyTransformChange({changed.getChange(old), state});
    refresh();
    // Released last, so refresh() above still runs with the handle held.
    if (state.isEnded()) mHandleBeingDragged.reset();
}

}  // namespace pemlark
