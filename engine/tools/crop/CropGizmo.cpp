// The crop gizmo's construction, layout from its delegate, hit test and drags.
#include "engine/tools/crop/CropGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Line.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace pemlark {

namespace {

// Turns drags into crop changes and lays the handles out again from whatever crop the delegate
// then returns. Handle drags go through dragHandle(), the inside's pan through handlePan() to
// dragBody(); both take screen points, snap there, convert to world coordinates, report to the
// delegate and then call refresh(). That call leaves the bounds, crop and inverse transform from
// which the next event and the hit test start, so it has to follow a change of the crop or of the
// canvas transform. Both kinds of drag share one snapping context member.
bool isFinite(Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool isEdge(const GizmoHandle& h) { return h.idX == 0.5f || h.idY == 0.5f; }

// Truncated towards zero; nothing when not finite or beyond the 64-bit range.
std::optional<int64_t> truncated(double v) {
    constexpr double LIMIT = 9.2e18;
    if (!std::isfinite(v) || v <= -LIMIT || v >= LIMIT) return std::nullopt;
    return int64_t(std::trunc(v));
}

// The point's foot on the line through a and b (a itself when they coincide).
Float2 projectOntoLine(Float2 p, Float2 a, Float2 b) {
    const Float2 ab = b - a;
    const float len2 = dot(ab, ab);
    if (len2 == 0) return a;
    // For p (3, 4) and the line from (0, 0) to (10, 0) the factor is 30 / 100, which gives (3, 0).
    return a + ab * (dot(p - a, ab) / len2);
}

}  // namespace

// Two steps, because setUp() calls shared_from_this(), which works only once a shared_ptr owns the
// object; in the constructor it would throw.
std::shared_ptr<CropGizmo> CropGizmo::make(std::shared_ptr<EditHistory> history, graphics::Rect frame) {
    auto gizmo = std::make_shared<CropGizmo>(Passkey{}, std::move(history), frame);
    gizmo->setUp();
    return gizmo;
}

CropGizmo::CropGizmo(Passkey, std::shared_ptr<EditHistory> history, graphics::Rect frame)
    : View(frame.size.width == 0 && frame.size.height == 0 ? graphics::Rect{frame.origin, {1, 1}} : frame),
      mHistory(history) {
    layer().setAnchorPoint({0, 0});
    setAccessibilityIdentifier("editor/gizmo/crop");
}

CropGizmo::~CropGizmo() = default;

void CropGizmo::setUp() {
    // Nothing to show until a refresh finds a rectangle.
    setHidden(true);
    setUserInteractionEnabled(false);
    // Creation order fixes the indices that refresh() and render() rely on: 0 to 3 are corners, 4
    // to 7 edges.
    for (size_t i = 0; i < HANDLE_PLACES.size(); ++i) {
        const Float2 place = HANDLE_PLACES[i];
        auto handle = GizmoHandle::make({.id = 0,
                                         .idX = place.x,
                                         .idY = place.y,
                                         .size = HANDLE_LENGTH,
                                         .parent = shared_from_this(),
                                         .history = mHistory.lock(),
                                         .tappable = false,
                                         .defaultAppearance = false});
        if (i >= 4) {
            const bool across = i % 2 == 0;  // top and bottom edges lie across the view
            handle->setFrame({{0, 0},
                              {across ? HANDLE_LENGTH : EDGE_HANDLE_THICKNESS,
                               across ? EDGE_HANDLE_THICKNESS : HANDLE_LENGTH}});
        }
        mResizeHandles.push_back(std::move(handle));
    }

    mCropValueView = std::make_shared<ui::Label>(graphics::Rect{{0, 55}, {100, 40}});
    mCropValueView->setHidden(true);
    mCropValueView->setBackgroundColor(theme::colors().background_2);
    mCropValueView->layer().setCornerRadius(10);
    mCropValueView->setClipsToBounds(true);
    mCropValueView->setTextAlignment(ui::TextAlignment::center);
    mCropValueView->setTextColor(theme::colors().foreground.withAlphaComponent(0.9));
    mCropValueView->setFont(theme::sized(theme::fontPrimaryMedium(), 18));
    addSubview(mCropValueView);

    // A strong pointer in the closure would tie the gizmo and its own recogniser into a cycle.
    const std::weak_ptr<CropGizmo> weak = std::static_pointer_cast<CropGizmo>(shared_from_this());
    auto pan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        if (auto self = weak.lock()) self->handlePan(rec);
    });
    if (auto history = mHistory.lock()) pan->connect(history);
    addGestureRecognizer(pan);
    mDragRec = pan;
}

AffineTransform CropGizmo::worldToScreen() const {
    const std::shared_ptr<Canvas> c = canvas();
    return c ? c->canvasToScreen() * c->worldToCanvas() : AffineTransform{};
}

// Reads the delegate's crop afresh and caches its results only at the end; without a delegate, or
// when both sides of the rectangle are zero, the cached values stay as they were.
void CropGizmo::refresh() {
    const std::shared_ptr<CropGizmoDelegate> d = delegate();
    if (!d) return;
    const AffineTransform S = worldToScreen();
    const AffineTransform inverse = S.inverted();
    const Crop crop = d->getCrop();
    const IntRect& r = crop.cropRect;
    if (r.size.x == 0 && r.size.y == 0) {
        setHidden(true);
        setUserInteractionEnabled(false);
        return;
    }
    setHidden(false);
    setUserInteractionEnabled(true);

    if (const std::shared_ptr<Canvas> c = canvas())
        if (const std::shared_ptr<PinchTransformController>& pinch = c->pinchTransform()) {
            const std::shared_ptr<ui::GestureRecognizer> drag = dragRec();
            // refresh() runs after drag events too, so the entry is looked up first; otherwise the
            // list would grow each time.
            const bool listed = std::any_of(pinch->recsToCancel.begin(), pinch->recsToCancel.end(),
                                            [&](const std::weak_ptr<ui::GestureRecognizer>& w) { return w.lock() == drag; });
            if (drag && !listed) pinch->recsToCancel.push_back(drag);
        }

    const Rect bounds(float(r.origin.x), float(r.origin.y), float(r.size.x), float(r.size.y));
    for (const auto& h : mResizeHandles) {
        h->setHidden(false);
        // Bounds at (10, 20) sized (100, 50) put handle 5, whose place is (1, 0.5), on world point
        // (110, 45) before S takes it to the screen.
        const Float2 centre = S * (bounds.origin + Float2{h->idX, h->idY} * bounds.size);
        if (!isFinite(centre)) continue;
        const graphics::Size size = h->frame().size;
        h->setFrame({{centre.x - size.width / 2, centre.y - size.height / 2}, size});
    }

    const float shorter = std::min(bounds.size.x, bounds.size.y);
    // Limits given in screen points are compared in world units: at 2 points per unit, 40 points
    // are 20 units, so a rectangle 15 units wide loses its edge handles.
    const auto inWorld = [&](float points) { return inverse.transformedLength(points); };
    if (inWorld(MIN_BOUNDS_SIZE_TO_SHOW_EDGE_HANDLES) > shorter)
        for (size_t i = 4; i < 8; ++i) mResizeHandles[i]->setHidden(true);
    const double padding = shorter < inWorld(MIN_BOUNDS_SIZE_FOR_EXTENDED_HITBOXES) ? 0 : HANDLE_HITBOX_PADDING;
    for (const auto& h : mResizeHandles) h->hitboxPadding = padding;

    if (!mCropValueView->isHidden()) {
        const double midX = superview() ? superview()->bounds().size.width / 2 : 0;
        mCropValueView->setFrame({{midX - 45, 54}, {90, 40}});
        mCropValueView->setText(std::to_string(r.size.x) + " x " + std::to_string(r.size.y) + "px");
    }

    mContentBounds = bounds;
    mCrop = crop;
    mScreenToWorld = inverse;
}

// A plain test against the view's bounds would miss nearly everything, as the view is tiny and the
// handles lie outside it. Hidden handles are passed over and take no touches.
bool CropGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    for (const auto& h : mResizeHandles)
        if (!h->isHidden() && h->pointInside(h->convertFromView(p, this), event)) return true;
    const Float2 q = mScreenToWorld * Float2(p);
    const Rect& b = mContentBounds;
    return q.x >= b.minX() && q.x <= b.maxX() && q.y >= b.minY() && q.y <= b.maxY();
}

std::shared_ptr<ui::View> CropGizmo::getDragSpaceView(GizmoHandle&) { return superview(); }

void CropGizmo::gizmoHandleDragged(GizmoHandle& handle) { dragHandle(handle, handle.dragState(), handle.dragLocation()); }

void CropGizmo::gizmoHandleTapped(GizmoHandle&, TapGestureRecognizer&) {}

void CropGizmo::dragHandle(GizmoHandle& handle, ContinuousInputState s, Float2 q) {
    // The first handle keeps the drag: events from another are dropped until the holder's own
    // state is ended.
    if (mHandleBeingDragged && mHandleBeingDragged.get() != &handle &&
        mHandleBeingDragged->dragState() != ContinuousInputState::ended)
        return;
    mHandleBeingDragged = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
    const std::shared_ptr<CropGizmoDelegate> d = delegate();
    // Runs on both ways out from here, so an ended drag frees the handle and hides the label even
    // without a delegate.
    const auto finish = [&] {
        if (s.isEnded()) {
            mHandleBeingDragged.reset();
            mCropValueView->setHidden(true);
        }
    };
    if (!d) {
        finish();
        return;
    }
    const AffineTransform S = worldToScreen();
    const AffineTransform inverse = S.inverted();
    if (s.isBegan()) mSnappingContext = d->createCropSnappingContext();

    const Int2 origin = d->getCrop().cropRect.origin;
    const Float2 E = mContentBounds.origin, F = mContentBounds.size;
    const Float2 H{std::abs(handle.idX), std::abs(handle.idY)};
    // The point that stays fixed, opposite the handle: for corner 0 it is the bottom right corner,
    // for the right edge the middle of the left one.
    Float2 A = E + (Float2{1, 1} - H) * F;
    if (handle.idX == 0.5f) A.x = E.x + 0.5f * F.x;
    if (handle.idY == 0.5f) A.y = E.y + 0.5f * F.y;
    const Float2 P = E + H * F;
    const bool edge = isEdge(handle);

    if (mSnappingContext) {
        // An edge moves along one axis only, so the pointer is first dropped onto the line from
        // anchor to handle; the context is given that line once, at the start.
        if (edge) {
            const Float2 a = S * A, b = S * P;
            if (s.isBegan()) mSnappingContext->setupForConstrainedSnapping(Line(a, b));
            q = snap(projectOntoLine(q, a, b), *mSnappingContext);
        } else {
            q = snap(q, *mSnappingContext);
        }
    }

    // The growth on each axis, measured from the anchor: with the anchor at x 0, the handle at 200
    // and the pointer at 300 it is 1.5, so 200 pixels become 300.
    Float2 f = (inverse * q - A) / (P - A);
    const auto usable = [](float v) { return v != 0 && std::isfinite(v); };
    // An edge handle shares a coordinate with its anchor, so that axis divides by zero; a factor
    // of 1 keeps its side.
    if (!usable(f.x) || handle.idX == 0.5f) f.x = 1;
    if (!usable(f.y) || handle.idY == 0.5f) f.y = 1;

    // Sizes are limited before truncation, which gives the same integers and keeps huge or
    // infinite factors in range; a factor across the anchor gives the minimum side.
    const auto side = [](double v) { return int64_t(std::trunc(std::clamp(v, 1.0, double(MAX_SIDE)))); };
    const double wantedW = double(f.x) * double(mCrop.cropRect.size.x);
    const double wantedH = double(f.y) * double(mCrop.cropRect.size.y);
    std::optional<Crop> changed;
    if (!std::isnan(wantedW) && !std::isnan(wantedH)) {
        const Int2 size{side(wantedW), side(wantedH)};
        // Moves the origin so that the anchor holds for the truncated size. Dragging corner 0 of a
        // rectangle at x 100, 200 wide, to a width of 150 gives 300 - (150 + 100) = 50, so x
        // becomes 150 and the right side stays at 300.
        const std::optional<int64_t> dx = truncated(double(A.x) - (double(size.x) * (1.0 - H.x) + double(origin.x)));
        const std::optional<int64_t> dy = truncated(double(A.y) - (double(size.y) * (1.0 - H.y) + double(origin.y)));
        if (dx && dy) changed = Crop{IntRect(Int2{origin.x + *dx, origin.y + *dy}, size)};
    }
    if (s.isEnded()) mSnappingContext.reset();
    // The delegate must take the change before refresh() reads the crop back, or the next event
    // would scale from the old rectangle.
    if (changed) d->cropGizmoDidChange({*changed, s});
    refresh();
    finish();
}

void CropGizmo::handlePan(ui::GestureRecognizer& recognizer) {
    if (const std::shared_ptr<ui::GestureRecognizer> current = mCurrentDragRec.lock();
        current && current.get() != &recognizer && current->state() != ui::GestureRecognizer::State::possible)
        return;
    mCurrentDragRec = recognizer.shared_from_this();
    const ContinuousInputState state = continuousInputState(recognizer.state());
    const std::shared_ptr<ui::View> space = superview();
    dragBody(state, Float2(recognizer.location(space ? space.get() : this)));
    if (state.isEnded()) mCurrentDragRec.reset();
}

// Replaces the filter too, so that no samples of this move reach the next.
void CropGizmo::endMove() {
    mSnappingContext.reset();
    mDragFilter = PreciseDragFilter{};
}

void CropGizmo::dragBody(ContinuousInputState state, Float2 p) {
    // A cancelled move reports nothing: the crop stays where the last event put it.
    if (state.isCancelled()) {
        endMove();
        return;
    }
    const std::shared_ptr<CropGizmoDelegate> d = delegate();
    if (!d) {
        if (state.isEnded()) endMove();
        return;
    }
    const AffineTransform S = worldToScreen();
    const Int2 origin = d->getCrop().cropRect.origin;
    mDragFilter.addInput(p);
    // The final position gives way to the filter's value when it has one; the last point was added
    // above, before the filter is asked.
    if (state.isEnded())
        if (const std::optional<Float2> rested = mDragFilter.getLastDesiredValue()) p = *rested;
    if (state.isBegan()) {
        mSnappingContext = d->createCropSnappingContext();
        // Keeps the grabbed point under the pointer: grabbing at (130, 90) with the rectangle's
        // corner on screen at (100, 80) stores (30, 10), and a pointer at (150, 100) then asks for
        // (120, 90).
        mDragOffset = p - S * Float2{float(origin.x), float(origin.y)};
    }
    Float2 wanted = p - mDragOffset;
    if (mSnappingContext) wanted = snapBounds(wanted, *mSnappingContext);
    const Float2 world = S.inverted() * wanted;
    const std::optional<int64_t> x = truncated(world.x), y = truncated(world.y);
    if (state.isEnded()) endMove();
    // A move keeps the size found by the last refresh. When a coordinate is not finite or out of
    // range nothing is reported, but the layout is still refreshed.
    if (x && y) d->cropGizmoDidChange({Crop{IntRect(Int2{*x, *y}, mCrop.cropRect.size)}, state});
    refresh();
}

}  // namespace pemlark
