/*
 * Keeps a list of handle views in step with a path borrowed from the delegate, and turns drags on
 * them into edits of that path. refresh places the handles and stamps each with its subpath and
 * point index; hit testing, dragging and drawing then rely on those frames and stamps, so a change
 * of path, selection or placement needs a refresh to take effect. A drag takes its screen location
 * back through the inverse of the same placement and reports new values to the delegate without
 * moving a handle itself. The snapping context and the second-touch recogniser are set up when a
 * drag begins and released when it ends.
 */
#include "engine/tools/path/PathGizmo.hpp"

#include "engine/tools/path/PathGizmo+Private.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/history/HistoryManager.hpp"

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

using namespace path_gizmo;

float length(Float2 v) { return std::hypot(v.x, v.y); }
// One coordinate that is not finite sends both to zero, so a frame never gets a half-valid centre.
Float2 finiteOrZero(Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y) ? p : Float2::zero; }
// Leaves out the translation, because a tangent is an offset from its point. With a scale of 2 and
// a shift of (10, 0), a point at (5, 0) lands at (20, 0), and its tangent (3, 0) becomes (6, 0),
// putting the handle at (26, 0).
Float2 linearPart(const AffineTransform& m, Float2 v) { return {m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y}; }
// The counterpart of centreOf: the size is kept and only the origin moves.
void centreOn(ui::View& v, Float2 p) {
    const graphics::Rect f = v.frame();
    v.setFrame(graphics::Rect{{p.x - f.size.width / 2, p.y - f.size.height / 2}, f.size});
}

}  // namespace

GizmoHandleImageKey PathGizmoDelegate::getControlPointAtlasKey(const PathGizmo& gizmo) {
    (void)gizmo;
    return GizmoHandleImageKey::handle;
}

// Passkey is private, so outside code has to come through here and gets a gizmo whose second-touch
// recogniser is already configured.
std::shared_ptr<PathGizmo> PathGizmo::make(std::weak_ptr<HistoryManager> history, graphics::Rect frame) {
    auto gizmo = std::make_shared<PathGizmo>(Passkey{}, std::move(history), frame);
    auto rec = std::make_shared<LongPressGestureRecognizer>([](LongPressGestureRecognizer&) {});
    // With no minimum duration the recogniser begins as soon as the second finger lands, so merely
    // holding it counts.
    rec->minimumPressDuration = 0;
    if (const std::shared_ptr<HistoryManager> h = gizmo->mHistory.lock()) rec->connect(h->editHistory());
    // Simultaneous recognition is needed because the second touch arrives while the first is still
    // dragging a handle.
    gizmo->mSecondTouchDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
        UniversalGestureRecognizerDelegate::Options::ignoreSubviews | UniversalGestureRecognizerDelegate::Options::simultaneous);
    setUniversalDelegate(*rec, gizmo->mSecondTouchDelegate);
    // Stays disabled and attached to no view until dragHandle begins a drag.
    rec->setEnabled(false);
    gizmo->mSecondTouchRec = std::move(rec);
    return gizmo;
}

// Only a frame with both sides zero is replaced; one with a single zero side is kept as given.
PathGizmo::PathGizmo(Passkey, std::weak_ptr<HistoryManager> history, graphics::Rect frame)
    : ui::View(frame.size.width == 0 && frame.size.height == 0 ? graphics::Rect{frame.origin, {1, 1}} : frame),
      mHistory(std::move(history)) {}

PathGizmo::~PathGizmo() = default;

AffineTransform PathGizmo::layerToScreen(PathGizmoDelegate& owner) const {
    AffineTransform m = owner.getLayerToWorldTransform();
    // Reads from right to left: layer to world, world to canvas, canvas to screen. The canvas is
    // looked up on each call, so panning or zooming shows in the next refresh or drag step.
    if (const std::shared_ptr<Canvas> c = canvas.lock()) m = c->canvasToScreen() * c->worldToCanvas() * m;
    return m;
}

// Uses shared_from_this, so it cannot be called from the constructor, before a shared pointer owns
// the gizmo.
std::shared_ptr<GizmoHandle> PathGizmo::makeHandle(int64_t id) {
    const std::shared_ptr<HistoryManager> history = mHistory.lock();
    return GizmoHandle::make({.id = id,
                              .size = HANDLE_SIZE,
                              .parent = shared_from_this(),
                              .history = history ? history->editHistory() : nullptr,
                              .tappable = true});
}

std::vector<Float2> PathGizmo::handlePositions() const {
    std::vector<Float2> out;
    out.reserve(mHandles.size());
    for (const std::shared_ptr<GizmoHandle>& h : mHandles) out.push_back(centreOf(*h));
    return out;
}

// --- Refresh ----------------------------------------------------------------------------------

void PathGizmo::refresh() {
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    if (!owner) return;
    // Comes before the path check so that menus are also compared when the owner no longer lends a
    // path. The subject is passed as a function for closeStale to call.
    mMenus.closeStale([&] { return subjectOf(*owner); });
    const std::optional<Path> path = owner->getPath();
    if (!path) return;

    size_t count = 0;
    for (const Path::Subpath& s : path->subpaths) count += s.controlPoints.size();
    // Handles are reused from the front and dropped from the back, so after an edit the same
    // handle may stand for another point. With subpaths of 4 and 3 points there are 7 handles, and
    // the fifth stands for point 0 of subpath 1.
    while (mHandles.size() > count) {
        mHandles.back()->removeFromSuperview();
        mHandles.pop_back();
    }
    while (mHandles.size() < count) mHandles.push_back(makeHandle(int64_t(mHandles.size())));

    const AffineTransform m = layerToScreen(*owner);
    const PathControlPointIndexSet selected = owner->getSelectedControlPointIndices();
    // The single selected point; (-1, -1) when there is none.
    const Path::ControlPointIndex single = selected.size() == 1 ? *selected.begin() : Path::ControlPointIndex{-1, -1};
    // Runs on across subpaths and is not reset, matching the flat order of mHandles.
    size_t n = 0;
    for (size_t i = 0; i < path->subpaths.size(); ++i) {
        const Path::Subpath& subpath = path->subpaths[i];
        for (size_t k = 0; k < subpath.controlPoints.size(); ++k, ++n) {
            GizmoHandle& handle = *mHandles[n];
            handle.idI = int64_t(i);
            handle.idJ = int64_t(k);
            const PathControlPoint& point = subpath.controlPoints[k];
            const Float2 p = finiteOrZero(m * point.position);
            centreOn(handle, p);
            const bool interactive = owner->isControlPointInteractive(int64_t(i), int64_t(k));
            handle.setUserInteractionEnabled(interactive);
            // Everything below in this loop is for the single selected point; the -1 values used
            // when there is none match no index.
            if (single.subpathIndex != int64_t(i) || single.pointIndex != int64_t(k)) continue;

            if (!mSelectedControlHandles) mSelectedControlHandles = SelectedControlHandles{};
            for (const bool in : {true, false}) {
                std::shared_ptr<GizmoHandle>& tangent =
                    in ? mSelectedControlHandles->inControlHandle : mSelectedControlHandles->outControlHandle;
                // A point that takes no touches gets no new tangent handles, but ones that already
                // exist go on being updated.
                if (!tangent && !interactive) continue;
                const Float2 control = in ? point.inControl : point.outControl;
                // A zero tangent would put its handle right on the point, so the handle is taken
                // off the view. It is kept for reuse should the tangent return.
                if (isZero(control)) {
                    if (tangent) tangent->removeFromSuperview();
                    continue;
                }
                if (!tangent) tangent = makeHandle(0);
                // Stamped on every refresh because the pair of handles is reused when the
                // selection moves from one point to another.
                tangent->id = int64_t(k);
                tangent->idX = in ? 0 : 1;
                tangent->idI = int64_t(i);
                tangent->idJ = int64_t(k);
                if (!tangent->superview()) addSubview(tangent);
                centreOn(*tangent, finiteOrZero(p + linearPart(m, control)));
            }
            // render draws the tangent lines to this stored position, so it must be set in the
            // same pass as the handles' centres.
            mSelectedControlHandles->selectedControlPointScreenPosition = p;
            bringSubviewToFront(handle);
        }
    }
    // The selection may name a point the path no longer has, so being the only one selected is not
    // enough to keep the tangent handles.
    const bool singleIsValid = single.subpathIndex >= 0 && size_t(single.subpathIndex) < path->subpaths.size() &&
                               single.pointIndex >= 0 &&
                               size_t(single.pointIndex) < path->subpaths[size_t(single.subpathIndex)].controlPoints.size();
    if (singleIsValid) return;
    // They must leave the view before the reset: the gizmo would otherwise still hold them as
    // subviews, shown and touchable with nothing tracking them.
    if (mSelectedControlHandles) {
        if (mSelectedControlHandles->inControlHandle) mSelectedControlHandles->inControlHandle->removeFromSuperview();
        if (mSelectedControlHandles->outControlHandle) mSelectedControlHandles->outControlHandle->removeFromSuperview();
    }
    mSelectedControlHandles.reset();
}

bool PathGizmo::isHandleTap(const ui::GestureRecognizer& recognizer) const {
    const std::shared_ptr<ui::View> view = recognizer.view();
    const auto* handle = dynamic_cast<const GizmoHandle*>(view.get());
    // The superview check rules out tangent handles that are kept but currently taken off.
    return handle && handle->superview().get() == this && handle->tapRec().get() == &recognizer;
}

// --- Hit testing ------------------------------------------------------------------------------

bool PathGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    // Only the subviews count, so a touch on empty space between handles is not claimed by this
    // view and can reach what lies beneath.
    for (const std::shared_ptr<ui::View>& sub : subviews())
        if (sub->isUserInteractionEnabled() && !sub->isHidden() && sub->pointInside(sub->convertFromView(p, this), event))
            return true;
    return false;
}

std::shared_ptr<ui::View> PathGizmo::hitTest(graphics::Point p, const ui::Event* event) {
    if (!isUserInteractionEnabled() || isHidden()) return nullptr;
    std::shared_ptr<ui::View> best;
    double bestDistance = 0;
    for (const std::shared_ptr<ui::View>& sub : subviews()) {
        if (!sub->isUserInteractionEnabled() || sub->isHidden()) continue;
        if (!sub->pointInside(sub->convertFromView(p, this), event)) continue;
        // Returned even if a handle under the point was already found earlier in the loop.
        if (!dynamic_cast<GizmoHandle*>(sub.get())) return sub;
        const Float2 c = centreOf(*sub);
        const double d = std::hypot(double(c.x) - p.x, double(c.y) - p.y);
        // Handles overlap when points lie close together, hence the choice by distance instead of
        // by stacking. The strict comparison leaves a tie with the earlier subview.
        if (!best || d < bestDistance) {
            best = sub;
            bestDistance = d;
        }
    }
    return best;
}

// --- Point types ------------------------------------------------------------------------------

PathControlPointType PathGizmo::pointType(Float2 a, Float2 b) {
    if (isZero(a) || isZero(b)) return PathControlPointType::disconnected;
    double alpha = std::atan2(double(a.y), double(a.x));
    // The second tangent is flipped first, so two tangents in one straight line give equal angles.
    double beta = std::atan2(-double(b.y), -double(b.x));
    if (alpha > beta) std::swap(alpha, beta);
    // Takes the shorter way round the circle. Angles of -3.13 and 3.13 differ by 6.26 directly but
    // by only about 0.023 across the seam at pi, and so count as straight.
    const double difference = std::min(beta - alpha, alpha + 2 * std::numbers::pi - beta);
    // Written as a negation so that a difference that is not a number also ends up as
    // disconnected. The limit of 0.05 radians is just under three degrees.
    if (!(difference < 0.05)) return PathControlPointType::disconnected;
    const float la = length(a), lb = length(b);
    // The tolerance is 1% of the longer tangent: 100 and 100.5 are symmetric, 100 and 103 are not.
    return std::abs(la - lb) < 0.01f * std::max(la, lb) ? PathControlPointType::symmetric : PathControlPointType::asymmetric;
}

std::pair<Float2, Float2> PathGizmo::automaticControls(const std::vector<PathControlPoint>& points, int64_t j, bool closed) {
    const int64_t n = int64_t(points.size());
    // Wraps in both directions: with 4 points, index -1 gives 3 and index 4 gives 0. Adding n is
    // needed because the remainder of a negative number is negative in C++. The list must not be
    // empty.
    const auto at = [&](int64_t k) -> const PathControlPoint& { return points[size_t(((k % n) + n) % n)]; };
    Float2 d{100, 0};
    if (!closed && n == 1) {
        // A lone open point has no neighbour to take a direction from, so it gets the horizontal
        // tangents (-25, 0) and (25, 0).
        d = {100, 0};
    } else if (!closed && j == 0) {
        // An end of an open subpath has one neighbour, so that single segment stands in for the
        // span. From (0, 0) to (40, 0) the out tangent is (10, 0).
        d = at(1).position - at(0).position;
    } else if (!closed && j == n - 1) {
        d = at(j).position - at(j - 1).position;
    } else {
        const Float2 previous = at(j - 1).position, next = at(j + 1).position;
        // Happens in a closed subpath of two points, for instance, where both neighbours are the
        // same point and their difference gives no direction.
        if (previous == next) {
            const Float2 v = previous - at(j).position;
            const Float2 o = at(j - 1).outControl;
            // Uses a perpendicular to the segment instead, on the side that puts this in tangent
            // where the previous point's out tangent lies. With that point at (0, 0), its out
            // tangent (0, 50) and this point at (100, 0), the in tangent is (0, 25) and the out
            // tangent (0, -25), so the two halves form a round loop.
            d = v.x * o.y - v.y * o.x > 0 ? Float2{v.y, -v.x} : Float2{-v.y, v.x};
        } else {
            d = next - previous;
        }
    }
    // Always exact opposites, so a result that is not zero reads back as symmetric.
    return {d * -0.25f, d * 0.25f};
}

// --- Drags ------------------------------------------------------------------------------------

std::shared_ptr<ui::View> PathGizmo::getDragSpaceView(GizmoHandle&) { return superview(); }

void PathGizmo::gizmoHandleDragged(GizmoHandle& handle) { dragHandle(handle, handle.dragState(), handle.dragLocation()); }

bool PathGizmo::secondTouchHeld() const {
    // Any state other than began or changed means the second finger is up or was never down.
    if (!mSecondTouchRec) return false;
    const auto s = mSecondTouchRec->state();
    return s == ui::GestureRecognizer::State::began || s == ui::GestureRecognizer::State::changed;
}

void PathGizmo::dragHandle(GizmoHandle& handle, ContinuousInputState state, Float2 location) {
    // One handle is dragged at a time: a second is ignored until the first has ended. If the first
    // has ended but is still stored, the new one replaces it.
    if (mHandleBeingDragged && mHandleBeingDragged.get() != &handle && mHandleBeingDragged->dragState() != ContinuousInputState::ended)
        return;
    // A strong reference, so a refresh that drops this handle from the list during the drag does
    // not destroy it.
    mHandleBeingDragged = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
    // Called on every way out past this point, so a delegate or path that vanishes during the drag
    // still lets the final event release the drag's state.
    const auto endDrag = [&] {
        if (!state.isEnded()) return;
        mHandleBeingDragged.reset();
        mSnappingContext.reset();
        if (mSecondTouchRec) {
            mSecondTouchRec->setEnabled(false);
            if (const std::shared_ptr<ui::View> view = mSecondTouchRec->view()) view->removeGestureRecognizer(*mSecondTouchRec);
        }
    };
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    if (!owner) return endDrag();

    const AffineTransform m = layerToScreen(*owner);
    const AffineTransform inverse = m.inverted();
    if (state.isBegan()) {
        // Made once per drag and reused for each later step, until endDrag lets it go.
        mSnappingContext = owner->createSnappingContext();
        if (mSecondTouchRec) {
            mSecondTouchRec->setEnabled(true);
            if (const std::shared_ptr<ui::View> view = superview()) view->addGestureRecognizer(mSecondTouchRec);
        }
        mInferredPointTypeWhenDragBegan.reset();
    }
    const bool secondTouch = secondTouchHeld();
    Float2 q = location;
    // Snapping works on the screen location, before it is taken back to the layer.
    if (mSnappingContext) q = snap(q, *mSnappingContext);

    const std::optional<Path> path = owner->getPath();
    if (!path || handle.idI < 0 || size_t(handle.idI) >= path->subpaths.size() || handle.idJ < 0 ||
        size_t(handle.idJ) >= path->subpaths[size_t(handle.idI)].controlPoints.size())
        return endDrag();
    const PathControlPoint& point = path->subpaths[size_t(handle.idI)].controlPoints[size_t(handle.idJ)];
    const Float2 P = point.position, I = point.inControl, O = point.outControl;
    const Float2 L = inverse * q;
    // Fixed at the first step that finds a valid point and kept for the rest of the drag. If it
    // were inferred at each step, a free tangent passing through the straight line would suddenly
    // drag the other along.
    if (!mInferredPointTypeWhenDragBegan) mInferredPointTypeWhenDragBegan = pointType(I, O);
    // The second finger counts for the current step only: lifting it brings back the inferred
    // type, and the opposite tangent follows again.
    const PathControlPointType type = secondTouch ? PathControlPointType::disconnected : *mInferredPointTypeWhenDragBegan;

    const bool isIn = mSelectedControlHandles && mSelectedControlHandles->inControlHandle.get() == &handle;
    const bool isOut = mSelectedControlHandles && mSelectedControlHandles->outControlHandle.get() == &handle;
    // The dragged tangent and how the other follows it.
    const auto follow = [type](Float2 dragged, Float2 other) {
        switch (type) {
            case PathControlPointType::disconnected: return other;
            case PathControlPointType::asymmetric:
                // Keeps the other tangent's length and turns it to face away: dragging to (30, 0)
                // with the other 50 long gives (-50, 0). A zero tangent has no direction and would
                // divide by zero, so then the other stays as it is.
                return isZero(dragged) ? other : dragged * (-length(other) / length(dragged));
            case PathControlPointType::symmetric: return dragged * -1.0f;
        }
        return other;
    };
    if (isIn) {
        // Tangents are stored relative to their point, so the point's position is taken off the
        // dragged location.
        const Float2 in = L - P;
        owner->updateControlPoint(state, handle.idI, handle.idJ, P, in, follow(in, O));
    } else if (isOut) {
        const Float2 out = L - P;
        owner->updateControlPoint(state, handle.idI, handle.idJ, P, follow(out, I), out);
    } else {
        // Moving the point leaves both tangents unchanged as offsets, so they travel with it.
        owner->updateControlPoint(state, handle.idI, handle.idJ, L, I, O);
    }
    // Comes after the update, so the owner receives the final values before the drag's state is
    // cleared.
    endDrag();
}

}  // namespace pemlark
