// The transform gizmo's construction, layout from its delegate, hit test, taps, nudging and the
// popover origin.
#include "engine/tools/transform/TransformGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/transform/TransformGizmo+Private.hpp"
#include "engine/tools/transform/TransformGizmoDelegate.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// Four points each way, the layout that the overlay's corner arithmetic and its thirds are written
// for.
WarpTransformOffsets restWarpGrid() { return WarpTransformOffsets::identityGrid(4, 4); }

// The default for delegates without snapping: a null context, which render() takes as no guides to
// draw.
std::unique_ptr<SnappingContext> TransformGizmoDelegate::getSnappingContext(bool, bool) { return nullptr; }

namespace transformgizmo {

bool isFinite(Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// inverse() serves here just as the test for a flat matrix; the point itself goes through
// screenToLayer as given.
std::optional<Float2> layerPointUnder(const AffineTransform& screenToLayer, Float2 screenPoint) {
    if (!screenToLayer.inverse()) return std::nullopt;
    return screenToLayer * screenPoint;
}

// Bit 0 of k is x and bit 1 is y. This runs row by row, while resize handles 0 to 3 run round the
// box, so the two indices must not be mixed.
Float2 unitCorner(int64_t k) { return {float(k & 1), float((k >> 1) & 1)}; }

// An exact comparison: the smallest offset already counts as perspective.
bool isZero(const PerspectiveTransformOffsets& p) { return p == PerspectiveTransformOffsets{}; }

// Looks at the flat x and y offsets alone, so a grid with nothing but z offsets counts as
// unwarped, as does one with an empty list.
bool hasWarp(const WarpTransformOffsets& w) {
    return std::any_of(w.offsets.begin(), w.offsets.end(), [](Float2 o) { return o.x != 0 || o.y != 0; });
}

Float2 centreOf(const GizmoHandle& handle) { return Float2(handle.center()); }

// The homography works in fractions of the rectangle, not in layer units. With an identity
// homography, origin (10, 20) and size (100, 50), the unit point (0.5, 1) lands at (60, 70).
Float2 placeInContent(const Rect& content, const Float3x3& homography, Float2 unit) {
    return content.origin + content.size * perspectivePoint(homography, unit.x, unit.y);
}

}  // namespace transformgizmo

using namespace transformgizmo;

namespace {

// The frame's middle falls on the wanted centre when the handle is 16 points on a side, so this
// has to follow any change of the handle size.
constexpr float HALF_HANDLE = 8;

// A point that is not finite, such as one a perspective sends to infinity, leaves the handle where
// it was instead of putting NaN into its frame. The size is kept.
void placeHandle(GizmoHandle& handle, Float2 centre) {
    if (!isFinite(centre)) return;
    handle.setFrame({{centre.x - HALF_HANDLE, centre.y - HALF_HANDLE}, handle.frame().size});
}


}  // namespace

// Two steps, because setUp() hands out shared_from_this(), which works only once a shared_ptr owns
// the gizmo and so not from the constructor.
std::shared_ptr<TransformGizmo> TransformGizmo::make(std::shared_ptr<EditHistory> history, graphics::Rect frame) {
    auto gizmo = std::make_shared<TransformGizmo>(Passkey{}, std::move(history), frame);
    gizmo->setUp();
    return gizmo;
}

TransformGizmo::TransformGizmo(Passkey, std::shared_ptr<EditHistory> history, graphics::Rect frame)
    : View(frame.size.width == 0 && frame.size.height == 0 ? graphics::Rect{frame.origin, {1, 1}} : frame),
      mHistory(history),
      mWarpDragStartOffsets(restWarpGrid()) {
    layer().setAnchorPoint({0, 0});
}

TransformGizmo::~TransformGizmo() = default;

// The gizmo goes in as the parent, so this can't be called before make() has its shared_ptr. The
// history is held weakly and may already be gone, in which case the handle gets null.
std::shared_ptr<GizmoHandle> TransformGizmo::makeHandle(float idX, float idY, int64_t id, bool tappable) {
    return GizmoHandle::make({.id = id,
                              .idX = idX,
                              .idY = idY,
                              .size = HANDLE_SIZE,
                              .parent = shared_from_this(),
                              .history = mHistory.lock(),
                              .tappable = tappable});
}

void TransformGizmo::setUp() {
    // Nothing to show until the first refresh finds content.
    setHidden(true);
    // Order matters to the rest of the class: 0 to 3 are corners and 4 to 7 are edge handles, and
    // refresh(), render() and the small-content rules index them so.
    for (const Float2 place : RESIZE_HANDLE_PLACES) mResizeHandles.push_back(makeHandle(place.x, place.y, 0, false));
    // The place (0.5, 0.5) is also how gizmoHandleTapped() recognises the pivot. The rotation
    // handle is told apart by its id instead, as its place (0, 0) says nothing.
    mPivotHandle = makeHandle(0.5f, 0.5f, 0, true);
    mRotationHandle = makeHandle(0, 0, ROTATION_HANDLE_ID, false);

    mRotationValueView = std::make_shared<ui::Label>(graphics::Rect{{0, 55}, {100, 40}});
    mRotationValueView->setHidden(true);
    mRotationValueView->setBackgroundColor(theme::colors().background_2);
    mRotationValueView->layer().setCornerRadius(10);
    mRotationValueView->setClipsToBounds(true);
    mRotationValueView->setTextAlignment(ui::TextAlignment::center);
    mRotationValueView->setTextColor(theme::colors().foreground.withAlphaComponent(0.9));
    mRotationValueView->setFont(theme::sized(theme::fontPrimaryMedium(), 18));
    addSubview(mRotationValueView);

    // The recognizers belong to this view, so a strong pointer in their callbacks would form a
    // cycle and keep the gizmo alive.
    const std::weak_ptr<TransformGizmo> weak = std::static_pointer_cast<TransformGizmo>(shared_from_this());
    auto pan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        if (auto self = weak.lock()) self->handlePan(rec);
    });
    if (auto history = mHistory.lock()) pan->connect(history);
    addGestureRecognizer(pan);
    mDragRec = pan;

    // Taps wait for a pinch and for taps of several fingers to fail.
    const auto tapDelegateOptions =
        UniversalGestureRecognizerDelegate::Options::ignoreSubviews | UniversalGestureRecognizerDelegate::Options::simultaneous;
    auto tap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer&) {
        if (auto self = weak.lock())
            if (auto d = self->delegate()) d->showActionsPopover();
    });
    auto tapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(tapDelegateOptions);
    tapDelegate->shouldRequireFailureOf = [](ui::GestureRecognizer&, ui::GestureRecognizer& other) {
        if (dynamic_cast<ui::PinchRecognizer*>(&other)) return true;
        const auto* otherTap = dynamic_cast<ui::TapRecognizer*>(&other);
        // A double tap with one finger is not covered by this rule; the requireToFail() calls at
        // the end of the method order it.
        return otherTap && otherTap->numberOfTouchesRequired > 1;
    };
    setUniversalDelegate(*tap, tapDelegate);
    addGestureRecognizer(tap);
    mTapRec = tap;

    // The pivot's tap recognizer belongs to the handle, so it has to be told separately to give
    // way to the gizmo's pan and, below, to its double tap.
    if (auto pivotTap = mPivotHandle->tapRec()) pivotTap->requireToFail(pan);

    auto doubleTap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        auto self = weak.lock();
        if (!self) return;
        const std::shared_ptr<TransformGizmoDelegate> d = self->delegate();
        if (!d) return;
        // The location is taken in the recognizer's own view, so the delegate gets it in the
        // gizmo's coordinates.
        d->handleDoubleTap(Float2(rec.location(rec.view().get())));
    });
    doubleTap->numberOfTapsRequired = 2;
    setUniversalDelegate(*doubleTap, std::make_shared<UniversalGestureRecognizerDelegate>(tapDelegateOptions));
    addGestureRecognizer(doubleTap);
    mDoubleTapRec = doubleTap;

    // Without this the first tap of a double tap would open the actions popover. The price is that
    // a single tap is reported only after the double tap has failed.
    tap->requireToFail(doubleTap);
    tap->requireToFail(pan);
    if (auto pivotTap = mPivotHandle->tapRec()) pivotTap->requireToFail(doubleTap);
}

// Gathers the matrices for one drag event, each product read right to left. Gives none without a
// canvas or when a matrix has no inverse, so a caller that gets a value can use both directions.
std::optional<TransformGizmo::Spaces> TransformGizmo::spaces(TransformGizmoDelegate& d) const {
    const std::shared_ptr<Canvas> c = canvas();
    if (!c) return std::nullopt;
    Spaces s;
    s.canvasToScreen = c->canvasToScreen();
    s.worldToScreen = s.canvasToScreen * c->worldToCanvas();
    s.parentToScreen = s.worldToScreen * d.getLayerParentToWorld();
    // mCarry is the one the last refresh() stored, so this matches the box as it was last laid
    // out.
    s.drawnParentToScreen = s.parentToScreen * mCarry;
    // A parent squashed flat takes no screen point back: nothing is dragged in it.
    const std::optional<AffineTransform> screenToParent = s.parentToScreen.inverse();
    // Tested apart from the parent, since the carry can be flat where the parent is not.
    const std::optional<AffineTransform> screenToDrawnParent = s.drawnParentToScreen.inverse();
    if (!screenToParent || !screenToDrawnParent) return std::nullopt;
    s.screenToParent = *screenToParent;
    s.screenToDrawnParent = *screenToDrawnParent;
    return s;
}

// Reads the delegate afresh, lays out the handles in screen space and caches the bounds and
// matrices that render(), pointInside() and the popover origin use. Run it after any change to the
// layer or the view. Without a delegate it just closes the menus; with one, a canvas is required.
void TransformGizmo::refresh() {
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    if (!d) {
        mMenus.closeAll();
        return;
    }
    mMenus.closeStale([&] { return subjectOf(*d); });
    const std::shared_ptr<Canvas> c = canvas();
    if (!c) fatalError("TransformGizmo::refresh: the gizmo has no canvas");
    const std::shared_ptr<CanvasEngine> engine = c->engine();
    if (!engine) return;

    const AffineTransform worldToScreen = c->canvasToScreen() * c->worldToCanvas();
    const Transform transform = d->getTransform();
    const AffineTransform parentToWorld = d->getLayerParentToWorld();
    Rect content = d->getContentBounds();
    const PerspectiveTransformOffsets perspective = d->getPerspectiveOffsets();
    const WarpTransformOffsets warp = d->getWarpOffsets();
    const ScalingMode mode = d->getScalingMode();
    const Float3x3 homography = perspective.homography();
    // Where bones carry the content as a whole, the box stands where it is drawn. A perspective
    // or warp effect acts on the layer's own bounds in its own frame, so those modes keep them.
    std::optional<SkinnedFrame> skinned;
    if (mode == ScalingMode::uniform || mode == ScalingMode::freeform) skinned = d->getSkinnedFrame();
    if (skinned) content = skinned->bounds;
    // Reset to identity when no bones carry the content, or spaces() would go on using an old
    // carry.
    mCarry = skinned ? skinned->carry : AffineTransform::identity;

    // Both start out as if there were no warp, and the block below replaces them where one
    // applies.
    mWarpedContentBounds = content;
    mWarpedBoundsPerspectiveOffsets = perspective;
    mIsEditingWarp = mode == ScalingMode::warp;
    const auto hasZeroSide = [](const Rect& r) { return r.size.x == 0 || r.size.y == 0; };

    // The rest places divide by width - 1 and height - 1, so a grid with a single row or column is
    // left out.
    if (hasWarp(warp) && !mIsEditingWarp && warp.width > 1 && warp.height > 1) {
        std::vector<Float2> points;
        for (int64_t j = 0; j < warp.height; ++j)
            for (int64_t i = 0; i < warp.width; ++i) {
                const size_t index = size_t(j * warp.width + i);
                const Float2 offset = index < warp.offsets.size() ? warp.offsets[index] : Float2{};
                const Float2 rest{float(i) / float(warp.width - 1), float(j) / float(warp.height - 1)};
                // Offsets are fractions of the content size. With four columns, content 300 wide
                // at 0, column 1 and an x offset of 0.1, the point is at (1/3 + 0.1) * 300 = 130.
                points.push_back(content.origin + content.size * (rest + offset));
            }
        mWarpedContentBounds = Rect::aabbOf(points);
        // Both rectangles are divided by below. If either has a zero side, the perspective offsets
        // stay as the delegate gave them.
        if (!hasZeroSide(content) && !hasZeroSide(mWarpedContentBounds)) {
            const Rect& w = mWarpedContentBounds;
            for (int64_t k = 0; k < 4; ++k) {
                const Float2 corner = w.origin + w.size * unitCorner(k);
                // Restates the perspective for the warped bounds. Say content is 100 wide and the
                // warped bounds 200, both from 0: the right corner is 2 in content units, and if
                // the homography brings it to x = 180, its offset becomes 180 / 200 - 1 = -0.1.
                const Float2 mapped = placeInContent(content, homography, (corner - content.origin) / content.size);
                mWarpedBoundsPerspectiveOffsets[k] = (mapped - w.origin) / w.size - unitCorner(k);
            }
        }
    }
    // The upright box in layer space round the content after warp and perspective. Without a
    // perspective it equals the warped bounds.
    mPerspectiveContentBounds = mWarpedContentBounds;
    if (!isZero(perspective)) {
        const Float3x3 warpedHomography = mWarpedBoundsPerspectiveOffsets.homography();
        std::array<Float2, 4> corners;
        for (int64_t k = 0; k < 4; ++k)
            corners[size_t(k)] = placeInContent(mWarpedContentBounds, warpedHomography, unitCorner(k));
        mPerspectiveContentBounds = Rect::aabbOf(corners);
    }

    // Both sides must be zero to hide the gizmo: content with one zero side, a line, still gets
    // its box and handles.
    if (content.size.x == 0 && content.size.y == 0) {
        setHidden(true);
        setUserInteractionEnabled(false);
        return;
    }
    setHidden(false);
    setUserInteractionEnabled(true);

    if (const std::shared_ptr<PinchTransformController>& pinch = c->pinchTransform()) {
        const std::shared_ptr<ui::GestureRecognizer> drag = dragRec();
        // refresh() runs again and again, so the drag recognizer is added to the pinch's cancel
        // list just once.
        const bool listed = std::any_of(pinch->recsToCancel.begin(), pinch->recsToCancel.end(),
                                        [&](const std::weak_ptr<ui::GestureRecognizer>& r) { return r.lock() == drag; });
        if (drag && !listed) pinch->recsToCancel.push_back(drag);
    }
    // While the warp is edited, the gizmo's own taps are off and the tappable warp handles open
    // their menus instead.
    if (auto tap = tapRec()) tap->setEnabled(!mIsEditingWarp);
    if (auto doubleTap = doubleTapRec()) doubleTap->setEnabled(!mIsEditingWarp);

    // Read right to left: the layer's own transform, the bones' carry, the parent to the world,
    // the world to the screen. This is the order in which Spaces builds drawnParentToScreen.
    const AffineTransform layerToScreen = worldToScreen * parentToWorld * mCarry * transform.getAffineTransform();

    // Box handles.
    if (!mIsEditingWarp) {
        // Perspective mode with a perspective or a warp puts the corners on the distorted shape;
        // otherwise the box is a plain rectangle in layer space.
        const bool plainBox = mode != ScalingMode::perspective || (isZero(perspective) && !hasWarp(warp));
        for (size_t index = 0; index < mResizeHandles.size(); ++index) {
            GizmoHandle& h = *mResizeHandles[index];
            h.setHidden(false);
            const Float2 place{h.idX, h.idY};
            Float2 P;
            if (plainBox) {
                // With bounds at (10, 0) and size (200, 100), the place (1, 0.5) gives the layer
                // point (210, 50).
                P = layerToScreen * (mPerspectiveContentBounds.origin + place * mPerspectiveContentBounds.size);
            } else if (index < 4) {
                Float2 q = place;
                if (!hasZeroSide(content)) {
                    // The warped corner as a fraction of the content, which goes beyond 0 to 1
                    // where the warp reaches outside it. The homography is defined in those
                    // fractions, so it has to be applied to this and not to the bare place.
                    const Float2 r = (mWarpedContentBounds.origin + place * mWarpedContentBounds.size - content.origin) /
                                     content.size;
                    q = perspectivePoint(homography, r.x, r.y);
                }
                P = layerToScreen * (content.origin + content.size * q);
            } else {
                // Edge handles take the screen midpoint of their two corners, and so sit on the
                // drawn side. They read frames set earlier in this loop, so the corners have to
                // come first.
                static constexpr std::array<std::pair<size_t, size_t>, 4> BETWEEN{{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};
                const auto [a, b] = BETWEEN[index - 4];
                P = (centreOf(*mResizeHandles[a]) + centreOf(*mResizeHandles[b])) * 0.5f;
            }
            placeHandle(h, P);
        }
    }

    // Pivot.
    std::optional<Float2> pivot;
    mIsUsingTemporaryPivot = false;
    if (mIsEditingWarp) {
        pivot = transform.pivot;
    } else if (transform.pivot) {
        pivot = transform.pivot;
    } else if (mode == ScalingMode::uniform || mode == ScalingMode::freeform) {
        if (const std::optional<Float2> r = d->getTemporaryRelativePivot()) {
            // The relative pivot is a fraction of the bounds: (0.5, 0.5) is their centre, (0, 0)
            // their origin.
            pivot = mPerspectiveContentBounds.origin + *r * mPerspectiveContentBounds.size;
            mIsUsingTemporaryPivot = true;
        }
    }
    const std::shared_ptr<Preferences> preferences = engine->preferences();
    if (auto pivotDrag = mPivotHandle->dragRec()) pivotDrag->setEnabled(preferences && preferences->pivotEditingEnabled());
    mPivotHandle->setHidden(!pivot);
    // With no pivot to show, the rotation handle is still laid out, as if the pivot were at the
    // centre of the bounds.
    const Float2 pivotPoint = pivot ? *pivot : mPerspectiveContentBounds.center();
    if (pivot) placeHandle(*mPivotHandle, layerToScreen * *pivot);

    // The resize handle the rotation handle sits beside.
    if (length(pivotPoint - content.center()) < 0.1f * content.size.x) {
        mFurthestHandleFromPivot = mResizeHandles[6];
    } else {
        // Starting below zero lets the first handle win even at distance 0, so one is always
        // chosen. The strict comparison keeps the earlier handle on a tie.
        float furthest = -1;
        for (const auto& h : mResizeHandles) {
            const float dist = length(content.origin + Float2{h->idX, h->idY} * content.size - pivotPoint);
            if (dist > furthest) {
                furthest = dist;
                mFurthestHandleFromPivot = h;
            }
        }
    }
    {
        const Float2 C = centreOf(*mFurthestHandleFromPivot);
        const Float2 D = C - layerToScreen * pivotPoint;
        const float len = length(D);
        // Goes on from the handle, away from the pivot, by a length in screen points, so the gap
        // looks the same at any zoom. With D = (30, 40) and a distance of 25, the step is (15,
        // 20). A zero D has no direction, and the handle stays at C.
        placeHandle(*mRotationHandle, len != 0 ? C + D * (ROTATION_HANDLE_DISTANCE / len) : C);
        mRotationHandle->setHidden(mIsEditingWarp);
    }

    if (!mRotationValueView->isHidden()) {
        const double midX = superview() ? superview()->bounds().size.width / 2 : 0;
        // Half of the width of 90 is taken off the superview's middle, which centres the label.
        mRotationValueView->setFrame({{midX - 45, 54}, {90, 40}});
        mRotationValueView->setText(AngleFloatFormat(AngleFloatFormat::Unit::degrees, 1).format(transform.rotation));
    }

    // Handles that would crowd small content.
    const AffineTransform screenToLayer = layerToScreen.inverted();
    const float shorter = std::min(content.size.x, content.size.y);
    // Turns a length in screen points into layer units, so the limits follow the zoom: at twice
    // the size, 40 points are 20 units of the layer.
    const auto inLayer = [&](float points) { return screenToLayer.transformedLength(points); };
    if (!mPivotHandle->isHidden()) {
        // The margin is a quarter of the limit. A pivot outside the widened bounds stays visible
        // however small the content is, since it covers none of it. With a limit of 40 units and
        // content from 0 to 30, the pivot can be hidden between -10 and 40.
        const float grow = inLayer(MIN_BOUNDS_SIZE_TO_SHOW_PIVOT) / 4;
        const Rect near{content.origin - Float2{grow, grow}, content.size + Float2{2 * grow, 2 * grow}};
        const bool inside = pivotPoint.x >= near.minX() && pivotPoint.x <= near.maxX() && pivotPoint.y >= near.minY() &&
                            pivotPoint.y <= near.maxY();
        if (inside && shorter < inLayer(MIN_BOUNDS_SIZE_TO_SHOW_PIVOT)) mPivotHandle->setHidden(true);
    }
    // Must come after the layout loop, which shows all eight handles again on each refresh.
    if (shorter < inLayer(MIN_BOUNDS_SIZE_TO_SHOW_EDGE_HANDLES))
        for (size_t i = 4; i < 8; ++i) mResizeHandles[i]->setHidden(true);
    // On small content the extra hit area is dropped, so that neighbouring handles leave room to
    // hit the content between them.
    const double padding = shorter < inLayer(MIN_BOUNDS_SIZE_FOR_EXTENDED_HITBOXES) ? 0 : HANDLE_HITBOX_PADDING;
    for (const auto& h : mResizeHandles) h->hitboxPadding = padding;

    // Warp handles, made as the grid needs them and never removed.
    if (mIsEditingWarp) {
        for (const auto& h : mResizeHandles) h->setHidden(true);
        const int64_t w = warp.width, hgt = warp.height;
        for (int64_t j = 0; j < hgt; ++j)
            for (int64_t i = 0; i < w; ++i) {
                // Row by row: four columns wide, column 1 of row 2 is index 9. A handle made for
                // it gets the ids (-1/3, -2/3), the negative sign keeping warp handles apart from
                // the resize handles' positive places.
                const auto index = size_t(j * w + i);
                // A single column or row has no width to divide by, and its points sit at 0.
                const float fx = w > 1 ? float(i) / float(w - 1) : 0;
                const float fy = hgt > 1 ? float(j) / float(hgt - 1) : 0;
                while (mWarpHandles.size() <= index) mWarpHandles.push_back(makeHandle(-fx, -fy, 0, true));
                GizmoHandle& handle = *mWarpHandles[index];
                handle.setHidden(false);
                const Float2 offset = index < warp.offsets.size() ? warp.offsets[index] : Float2{};
                // The offset goes on before the perspective, the same order as in the drawn grid,
                // so handles and curves agree.
                const Float2 unit = perspectivePoint(homography, fx + offset.x, fy + offset.y);
                placeHandle(handle, layerToScreen * (content.origin + content.size * unit));
            }
        // A smaller grid than before leaves spare handles, which are hidden. The clamp keeps a
        // negative product from turning into a huge unsigned index.
        for (size_t index = size_t(std::max<int64_t>(w * hgt, 0)); index < mWarpHandles.size(); ++index)
            mWarpHandles[index]->setHidden(true);
    } else {
        for (const auto& h : mWarpHandles) h->setHidden(true);
    }

    mContentBounds = content;
    mScreenToLayer = screenToLayer;
}

// Visible handles claim the point first, including those that stand outside the content, and then
// the content itself is tried. The point is in the gizmo's own coordinates.
bool TransformGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    const auto claims = [&](const GizmoHandle& h) { return !h.isHidden() && h.pointInside(h.convertFromView(p, this), event); };
    for (const auto& h : mResizeHandles)
        if (claims(*h)) return true;
    if (claims(*mPivotHandle) || claims(*mRotationHandle)) return true;
    for (const auto& h : mWarpHandles)
        if (claims(*h)) return true;
    // A layer squashed flat has its box drawn as a line or a point: only its handles are hit.
    const std::optional<Float2> under = layerPointUnder(mScreenToLayer, Float2(p));
    if (!under) return false;
    const Float2 layerPoint = *under;
    if (mIsEditingWarp) {
        const std::shared_ptr<TransformGizmoDelegate> d = delegate();
        // Zero sides are turned away because the next step divides by them.
        if (!d || mContentBounds.size.x == 0 || mContentBounds.size.y == 0) return false;
        const Float2 r = (layerPoint - mContentBounds.origin) / mContentBounds.size;
        // Undoes the drawing steps in reverse: screen to layer, layer to fraction, then the
        // perspective. What is left is tested against the warped surface, so a tap beside a bent
        // edge misses.
        const Float2 q = inversePerspectivePoint(d->getPerspectiveOffsets().homography(), r.x, r.y);
        return d->getWarpOffsets().hittest(q).has_value();
    }
    // Outside warp editing the test uses the upright box in layer space, edges included, and not
    // the exact outline of a perspective shape.
    const Rect& b = mPerspectiveContentBounds;
    return layerPoint.x >= b.minX() && layerPoint.x <= b.maxX() && layerPoint.y >= b.minY() && layerPoint.y <= b.maxY();
}

// A nudge of the position by a delta given in the parent's units, not in screen points.
void TransformGizmo::moveInParentSpace(Float2 delta) {
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    if (!d) return;
    const Transform old = d->getTransform();
    Transform moved = old;
    moved.position = old.position + delta;
    // Began and ended together make this a complete change in one call, with no drag left open.
    d->applyTransformChange({moved.getChange(old), ContinuousInputState::began | ContinuousInputState::ended});
    refresh();
}

Float2 TransformGizmo::getContentCenterInScreenSpace() const { return mScreenToLayer.inverted() * mContentBounds.center(); }

// In screen space: the pivot when it shows, otherwise the centre of the bounds. If that point is
// out of view, the middle of the visible area is used, so the popover has a visible place to point
// at.
Float2 TransformGizmo::getActionsPopoverOrigin() const {
    Float2 origin = mPivotHandle->isHidden() ? mScreenToLayer.inverted() * mPerspectiveContentBounds.center()
                                             : centreOf(*mPivotHandle);
    const std::shared_ptr<Canvas> c = canvas();
    if (!c || !c->visibleArea()) return origin;
    const AffineTransform canvasToScreen = c->canvasToScreen();
    // The visible area is in canvas space, so the point is taken there for the test and the
    // fallback is brought back to the screen.
    const Float2 inCanvas = canvasToScreen.inverted() * origin;
    const Rect& area = *c->visibleArea();
    const bool inside = inCanvas.x >= area.minX() && inCanvas.x <= area.maxX() && inCanvas.y >= area.minY() &&
                        inCanvas.y <= area.maxY();
    return inside ? origin : canvasToScreen * area.center();
}

// Drags are measured in the superview, which stays put while refresh() moves the handle under the
// finger.
std::shared_ptr<ui::View> TransformGizmo::getDragSpaceView(GizmoHandle&) { return superview(); }

void TransformGizmo::gizmoHandleDragged(GizmoHandle& handle) { dragHandle(handle, handle.dragState(), handle.dragLocation()); }

void TransformGizmo::gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer&) {
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    if (!d) return;
    // An exact comparison is fine, as 0.5 has an exact float value. Warp handles have ids of 0 or
    // below and can't match.
    if (handle.idX == 0.5f && handle.idY == 0.5f) {
        d->showActionsPopover();
        return;
    }
    if (d->getScalingMode() != ScalingMode::warp) return;
    const std::shared_ptr<ui::ViewController> presenter = d->getPresentingViewController();
    if (!presenter) return;
    const std::shared_ptr<ActionsPopover> menu = makeWarpPointActions(handle);
    // The menu comes back empty when the delegate is gone, and then nothing is presented.
    if (menu->actions.empty()) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
    present(*presenter, popover, true);
}

// A warp menu is tied to both the target and its offsets, so a change of either makes it differ
// from the subject remembered for it.
TransformGizmo::MenuSubject TransformGizmo::subjectOf(TransformGizmoDelegate& delegate) {
    return {delegate.getWarpTargetId(), delegate.getWarpOffsets()};
}

void TransformGizmo::didMoveToSuperview() {
    if (!superview()) mMenus.closeAll();
}

// Builds the depth menu for one warp point and registers it with mMenus, through which refresh()
// and didMoveToSuperview() can close it. The caller presents it.
std::shared_ptr<ActionsPopover> TransformGizmo::makeWarpPointActions(const GizmoHandle& handle) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.width = 150;
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    if (!d) return menu;
    const MenuSubject subject = subjectOf(*d);
    mMenus.remember(menu, subject);
    const std::weak_ptr<TransformGizmo> weak = std::static_pointer_cast<TransformGizmo>(shared_from_this());
    // The cast is there just to get a shared pointer from a const handle; the handle isn't
    // changed. It is held weakly, so an open menu doesn't keep it alive.
    const std::weak_ptr<GizmoHandle> weakHandle =
        std::static_pointer_cast<GizmoHandle>(const_cast<GizmoHandle&>(handle).shared_from_this());
    std::vector<ActionsPopover::Action> group;
    // Negative z moves the point to the front and positive z to the back. Each action captures its
    // own copy of z, as the loop's pair is gone by the time a row is chosen.
    for (const auto& [key, z] : {std::pair{"tools.transform.warp_move_to_front", -0.2f},
                                 std::pair{"tools.transform.warp_move_to_middle", 0.0f},
                                 std::pair{"tools.transform.warp_move_to_back", 0.2f}})
        group.push_back({localized(key), nullptr,
                         SubjectMenus<MenuSubject>::row<TransformGizmoDelegate>(
                             d, subject, &TransformGizmo::subjectOf, [weak, weakHandle, z = z](TransformGizmoDelegate&) {
                                 auto self = weak.lock();
                                 auto h = weakHandle.lock();
                                 if (self && h) self->setWarpPointZOffset(*h, z);
                             })});
    menu->addGroupIfNotEmpty(std::move(group));
    return menu;
}

// Sets the depth of one grid point, found from the handle's ids: in a 4 by 4 grid, (-1/3, -1)
// gives column 1/3 * 3 = 1 and row 1 * 3 = 3.
void TransformGizmo::setWarpPointZOffset(const GizmoHandle& handle, float zOffset) {
    const std::shared_ptr<TransformGizmoDelegate> d = delegate();
    if (!d) return;
    WarpTransformOffsets warp = d->getWarpOffsets();
    const float fi = std::abs(handle.idX) * float(warp.width - 1);
    const float fj = std::abs(handle.idY) * float(warp.height - 1);
    // Converting NaN or infinity to an integer is undefined behaviour, so this stops before the
    // casts below.
    if (!std::isfinite(fi) || !std::isfinite(fj))
        fatalError("TransformGizmo::setWarpPointZOffset: the handle's grid index is not finite");
    const std::shared_ptr<EditHistory> history = mHistory.lock();
    // Brackets the change as one group of edits. Keep returns out of the lines between, or
    // beginEdits() would be left without its endEdits().
    if (history) history->beginEdits();
    warp.setCustomZOffset(int64_t(fi), int64_t(fj), zOffset);
    d->applyWarpOffsets({warp, ContinuousInputState::began | ContinuousInputState::ended});
    if (history) history->endEdits();
}

}  // namespace pemlark
