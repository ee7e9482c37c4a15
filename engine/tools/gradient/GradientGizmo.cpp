/*
 * Shows a gradient's stops as draggable handles and turns taps and drags on them into new gradient
 * values for a delegate. The delegate owns the gradient: an edit reads it afresh with
 * getGradient(), alters that copy and sends it back, while mGradient holds the stops of the last
 * refresh() for drawing. Handle frames are the shared geometry: refresh() places them through
 * layerToView(), and hit testing, trackLocation() and render() read their centres back. A handle's
 * id has to match its index in mHandles and in the stop list, so a drag that reorders stops
 * reorders handles too.
 */
#include "engine/tools/gradient/GradientGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark {
namespace {

constexpr RGBColor GRADIENT_LINE_GREY{0.8f, 0.8f, 0.8f};

// The centre in the space of v's superview, because frame() is given there; for a handle that is
// gizmo space.
Float2 stopHandleCentre(const ui::View& v) {
    const graphics::Rect f = v.frame();
    return {float(f.origin.x + f.size.width / 2), float(f.origin.y + f.size.height / 2)};
}

// Stops that share a location keep their relative order, so a stop pushed last lands behind the
// ones equal to it: 0, 1 and a pushed 0.4 become 0, 0.4, 1.
void sortStopsStably(std::vector<GradientColor>& stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientColor& a, const GradientColor& b) { return a.location < b.location; });
}

// Exact float equality is enough because callers look up the very value they have just stored in a
// stop. Among stops at the same location the lowest index wins; -1 means none matches.
int64_t firstStopIndexAt(const std::vector<GradientColor>& stops, float t) {
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i].location == t) return int64_t(i);
    return -1;
}

// The lock ends with this call, so the reference holds only while someone else owns the canvas. An
// expired canvas is fatal, so callers check nothing.
Canvas& gradientGizmoCanvas(const std::weak_ptr<Canvas>& canvas) {
    const std::shared_ptr<Canvas> c = canvas.lock();
    if (!c) fatalError("GradientGizmo: no canvas");
    return *c;
}

}  // namespace

std::shared_ptr<GradientGizmo> GradientGizmo::make(std::weak_ptr<HistoryManager> history, graphics::Rect frame) {
    auto gizmo = std::make_shared<GradientGizmo>(Passkey{}, std::move(history), frame);
    const std::weak_ptr<GradientGizmo> weak = gizmo;
    // The gizmo owns the recognizer and the recognizer owns this callback, so a strong pointer
    // here would form a cycle and neither would be freed. The weak pointer needs a finished
    // shared_ptr, which is why this is done here and not in the constructor.
    gizmo->mTrackTapRec = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        const auto self = weak.lock();
        if (!self) return;
        const graphics::Point p = rec.location(self.get());
        self->tappedBetweenHandles(Float2{float(p.x), float(p.y)});
    });
    gizmo->addGestureRecognizer(gizmo->mTrackTapRec);
    return gizmo;
}

GradientGizmo::GradientGizmo(Passkey, std::weak_ptr<HistoryManager> history, graphics::Rect frame)
    : ui::View(frame.size.width == 0 && frame.size.height == 0 ? graphics::Rect{frame.origin, {1, 1}} : frame),
      mHistory(std::move(history)) {
    setAccessibilityIdentifier("editor/gizmo/gradient");
}

GradientGizmo::~GradientGizmo() = default;

// Transforms apply right to left: layer to world, world to canvas, canvas to screen. Fatal without
// a canvas.
AffineTransform GradientGizmo::layerToView(GradientGizmoDelegate& owner) const {
    Canvas& c = gradientGizmoCanvas(canvas);
    return c.canvasToScreen() * c.worldToCanvas() * owner.getLayerToWorld();
}

// Needs the gizmo to be owned by a shared_ptr already, since shared_from_this() throws otherwise.
// An expired history manager gives the handle a null history.
std::shared_ptr<GizmoHandle> GradientGizmo::makeHandle(int64_t id) {
    const std::shared_ptr<HistoryManager> history = mHistory.lock();
    auto handle = GizmoHandle::make({.id = id,
                                     .idX = 0,
                                     .idY = 0,
                                     .size = HANDLE_SIZE,
                                     .parent = shared_from_this(),
                                     .history = history ? history->editHistory() : nullptr,
                                     .tappable = true,
                                     .defaultAppearance = false});
    handle->hitboxPadding = HANDLE_HIT_PADDING;
    return handle;
}

// --- Refresh and hit test --------------------------------------------------------------------

void GradientGizmo::refresh() {
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    if (!owner) return;
    mMenus.closeStale([&] { return subjectOf(*owner); });
    const GradientFill fill = owner->getGradient();
    mGradient = fill.gradient;
    const size_t count = mGradient.colors.size();
    // Handles are dropped and added at the back only, so the remaining ones keep their ids and
    // their identity, including one that is in the middle of a drag.
    while (mHandles.size() > count) {
        mHandles.back()->removeFromSuperview();
        mHandles.pop_back();
    }
    while (mHandles.size() < count) {
        mHandles.push_back(makeHandle(int64_t(mHandles.size())));
        // A tap on a handle never reaches the line.
        if (const std::shared_ptr<TapGestureRecognizer> tap = mHandles.back()->tapRec()) mTrackTapRec->requireToFail(tap);
    }
    const AffineTransform m = layerToView(*owner);
    const Float2 s = m * fill.start, e = m * fill.end;
    // Interpolates between the two ends in view space, then shifts by half the handle's size
    // because a frame is set by its corner. With s = (10, 20), e = (110, 20) and l = 0.25 the
    // centre is (35, 20), and a 16-point handle gets its origin at (27, 12).
    for (size_t i = 0; i < count; ++i) {
        const float l = mGradient.colors[i].location;
        const Float2 centre = s * (1 - l) + e * l;
        GizmoHandle& h = *mHandles[i];
        const graphics::Size size = h.frame().size;
        h.setFrame({{centre.x - size.width / 2, centre.y - size.height / 2}, size});
    }
}

// Not a perpendicular projection: with handles at (0, 0) and (100, 0), the point (25, 0) gives 25
// / 100 = 0.25, but (0, 75) gives 75 / (75 + 125) = 0.375. The result stays within 0 to 1 however
// far p is from the line. Both distances are zero only when the two handles coincide under p,
// which gives 0 instead of a division by zero.
float GradientGizmo::trackLocation(Float2 p) const {
    if (mHandles.size() < 2) return 0;
    const Float2 a = stopHandleCentre(*mHandles.front()), b = stopHandleCentre(*mHandles.back());
    const float d1 = distance(p, a), d2 = distance(p, b);
    return d1 + d2 > 0 ? d1 / (d1 + d2) : 0;
}

bool GradientGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    for (const std::shared_ptr<GizmoHandle>& h : mHandles)
        if (h->pointInside(convertToView(p, h.get()), event)) return true;
    if (mHandles.size() >= 2) {
        const Float2 a = stopHandleCentre(*mHandles.front()), b = stopHandleCentre(*mHandles.back());
        const Float2 pt{float(p.x), float(p.y)};
        const Float2 ab = b - a;
        const float len2 = lengthSquared(ab);
        // The foot of the perpendicular from pt on the endless line through a and b. Coinciding
        // handles have no direction, so a itself is used.
        const Float2 q = len2 > 0 ? a + ab * (dot(pt - a, ab) / len2) : a;
        // The distances from q to both ends add up to the length only when q lies between them;
        // 0.1 absorbs rounding. For ends at 0 and 100, q at 110 gives 110 + 10 - 100 = 20 and is
        // rejected.
        const bool onSegment = std::abs(distance(q, a) + distance(q, b) - distance(a, b)) < 0.1f;
        const float reach = float(mHandles.front()->frame().size.width + mHandles.front()->hitboxPadding);
        if (onSegment && distance(pt, q) < reach) return true;
    }
    return ui::View::pointInside(p, event);
}

// --- Taps and drags --------------------------------------------------------------------------

void GradientGizmo::tappedBetweenHandles(Float2 location) {
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    if (!owner) return;
    const float t = trackLocation(location);
    GradientFill fill = owner->getGradient();
    // The colour is sampled before the new stop joins the list, so it is the gradient's own colour
    // at t.
    fill.gradient.colors.push_back({fill.gradient.getColor(t), t});
    sortStopsStably(fill.gradient.colors);
    // A tap is a whole gesture in one report, hence began and ended together. It goes out before
    // the selection because the index counts the new stop.
    owner->gradientGizmoDidChange({fill, ContinuousInputState::began | ContinuousInputState::ended});
    owner->gradientGizmoDidSelect(firstStopIndexAt(fill.gradient.colors, t));
}

// gizmoHandleDragged() feeds drag locations both to the inverse of layerToView() and to
// trackLocation(), so this space has to agree with the one the handle frames are set in.
std::shared_ptr<ui::View> GradientGizmo::getDragSpaceView(GizmoHandle&) { return superview(); }

void GradientGizmo::gizmoHandleDragged(GizmoHandle& handle) {
    // One drag at a time: another handle is ignored until the current one has ended. The pointer
    // is weak, so a handle that has been destroyed does not block the next drag.
    if (const std::shared_ptr<GizmoHandle> other = mHandleBeingDragged.lock();
        other && other.get() != &handle && !(other->dragState() == ContinuousInputState::ended))
        return;
    mHandleBeingDragged = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
    const ContinuousInputState state = handle.dragState();
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    if (owner && !state.isCancelled()) {
        GradientFill fill = owner->getGradient();
        std::vector<GradientColor>& stops = fill.gradient.colors;
        // A layer squashed flat takes no point back: its ends stay, the phase still goes out.
        const std::optional<AffineTransform> viewToLayer = layerToView(*owner).inverse();
        if (handle.id == 0) {
            if (viewToLayer) fill.start = *viewToLayer * handle.dragLocation();
        } else if (handle.id == int64_t(stops.size()) - 1) {
            if (viewToLayer) fill.end = *viewToLayer * handle.dragLocation();
        } else {
            // An inner stop has only a location, so the drag point is reduced to a ratio along the
            // line. Sorting may then move the stop past its neighbours.
            const float t = trackLocation(handle.dragLocation());
            if (handle.id >= 0 && handle.id < int64_t(stops.size())) {
                stops[size_t(handle.id)].location = t;
                sortStopsStably(stops);
            }
            // The handle follows its stop to the new index. With stops 0, 0.3, 0.6, 1, dragging
            // handle 1 to 0.7 sorts them to 0, 0.6, 0.7, 1, so i = 2 and the handle moves from 1
            // to 2. Without this the next drag event would still carry id 1 and move the 0.6 stop.
            const int64_t i = firstStopIndexAt(stops, t);
            if (i >= 0 && i != handle.id && handle.id >= 0 && handle.id < int64_t(mHandles.size()) &&
                i < int64_t(mHandles.size())) {
                std::shared_ptr<GizmoHandle> moved = mHandles[size_t(handle.id)];
                // Erase comes first because i is the position in the finished order.
                mHandles.erase(mHandles.begin() + handle.id);
                mHandles.insert(mHandles.begin() + i, std::move(moved));
                for (size_t k = 0; k < mHandles.size(); ++k) mHandles[k]->id = int64_t(k);
            }
        }
        owner->gradientGizmoDidChange({fill, state});
    }
    if (state.isEnded()) mHandleBeingDragged.reset();
}

// The value that menus are compared by: a different layer or any change in the gradient makes it
// unequal.
GradientGizmo::MenuSubject GradientGizmo::subjectOf(GradientGizmoDelegate& owner) {
    return {owner.getGradientLayerId(), owner.getGradient()};
}

std::shared_ptr<ActionsPopover> GradientGizmo::makeStopActions(const GizmoHandle& handle) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.accessibilityId = "editor/gizmos/gradient/actions";
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    if (!owner) return menu;
    MenuSubject subject = subjectOf(*owner);
    // Must come before the row below, which moves subject away.
    mMenus.remember(menu, subject);
    const std::weak_ptr<GradientGizmo> weak = std::static_pointer_cast<GradientGizmo>(shared_from_this());
    // The index is fixed when the menu is made, since the handle's own id can change with a later
    // reorder.
    const int64_t index = handle.id;
    menu->actions.push_back({{{"editor.delete", Icon::layer_controls_delete.image(),
                               SubjectMenus<MenuSubject>::row<GradientGizmoDelegate>(
                                   owner, std::move(subject), &GradientGizmo::subjectOf, [weak, index](GradientGizmoDelegate&) {
                                       if (const auto self = weak.lock()) self->deleteStop(index);
                                   })}}});
    return menu;
}

void GradientGizmo::gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer&) {
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    if (!owner) return;
    const std::shared_ptr<ui::ViewController> presenter = owner->getViewController();
    // Found by identity, not by id; a handle that is not in the list selects stop 0.
    const auto found = std::find_if(mHandles.begin(), mHandles.end(),
                                    [&handle](const std::shared_ptr<GizmoHandle>& h) { return h.get() == &handle; });
    const int64_t index = found == mHandles.end() ? 0 : int64_t(found - mHandles.begin());
    const bool inner = handle.id > 0 && handle.id < int64_t(mHandles.size()) - 1;
    // The selected index is read before this tap reports its own selection below, so a first tap
    // only selects and the menu needs a second one. With two handles neither counts as inner.
    if (inner && handle.id == owner->getSelectedColorIndex() && presenter) {
        auto popover = std::make_shared<Popover>(makeStopActions(handle));
        popover->sourceView = handle.shared_from_this();
        present(*presenter, popover, true);
    }
    owner->gradientGizmoDidSelect(index);
}

void GradientGizmo::deleteStop(int64_t index) {
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    if (!owner) return;
    GradientFill fill = owner->getGradient();
    std::vector<GradientColor>& stops = fill.gradient.colors;
    // With four stops only 1 and 2 can go. The signed cast keeps size - 1 from wrapping on an
    // empty list, and at least two stops remain after an erase.
    if (index <= 0 || index >= int64_t(stops.size()) - 1) return;
    stops.erase(stops.begin() + index);
    owner->gradientGizmoDidChange({fill, ContinuousInputState::began | ContinuousInputState::ended});
}

// Also called when the gizmo is added, hence the check. The menus are presented on the delegate's
// view controller, so they are closed here explicitly.
void GradientGizmo::didMoveToSuperview() {
    if (!superview()) mMenus.closeAll();
}

// --- Drawing ---------------------------------------------------------------------------------

void GradientGizmo::render(RenderQueue& queue) {
    Canvas& c = gradientGizmoCanvas(canvas);
    const Int2 size = c.size();
    // Maps canvas pixels to clip space with y flipped: on a 200 × 100 canvas (0, 0) goes to (-1,
    // 1) and (200, 100) to (1, -1).
    const AffineTransform projection{2 / float(size.x), 0, 0, -2 / float(size.y), -1, 1};
    // Handle frames are in screen space, so drawing takes them back to canvas space first.
    const AffineTransform view = c.canvasToScreen().inverted();
    if (mHandles.size() >= 2) {
        const Float2 a = stopHandleCentre(*mHandles.front()), b = stopHandleCentre(*mHandles.back());
        // The white line of width 4 is pushed after the grey one of width 6, which leaves a grey
        // rim of 1 on each side.
        for (const auto& [width, color] : {std::pair{6.0f, GRADIENT_LINE_GREY}, std::pair{4.0f, RGBColor(1, 1, 1)}}) {
            LineNode line(view, projection, {{a, b, width}}, color, 1);
            line.aaWeight = 1;
            line.invertColorWeight = 0;
            queue.push(std::move(line));
        }
    }
    const std::shared_ptr<GradientGizmoDelegate> owner = delegate.lock();
    const int64_t selected = owner ? owner->getSelectedColorIndex() : 0;
    const std::shared_ptr<CanvasEngine> engine = c.engine();
    const std::optional<GizmoHandleImage> image =
        engine ? engine->gizmoHandleImage(GizmoHandleImageKey::gradientHandle) : std::nullopt;
    // Without an engine or a handle image the line is still drawn, but no handles.
    if (!image) return;
    const auto sprite = [&](Float2 centre, float edge, RGBColor tint) {
        CompositeNode node(image->quad, projection * view * AffineTransform{edge, 0, 0, edge, centre.x, centre.y},
                           image->texture);
        node.opacity = 1;
        node.blendMode = BlendMode::normal;
        node.textureFiltering = TextureFilteringMode::linearMinNearestMag;
        node.tint = tint;
        queue.push(std::move(node));
    };
    for (size_t i = 0; i < mHandles.size(); ++i) {
        const Float2 centre = stopHandleCentre(*mHandles[i]);
        const float w = float(mHandles[i]->frame().size.width);
        const bool isSelected = int64_t(i) == selected;
        // The ring goes first and the colour disc over it. For a 16-point handle the ring is 23.04
        // wide when selected and 21.12 otherwise, while the disc stays at 18.048, so selection
        // shows as a wider, white rim.
        sprite(centre, w * 1.2f * (isSelected ? 1.2f : 1.1f), isSelected ? RGBColor(1, 1, 1) : GRADIENT_LINE_GREY);
        // Black stands in for a handle that has no stop in the gradient of the last refresh.
        sprite(centre, w * 1.2f * 0.94f, i < mGradient.colors.size() ? mGradient.colors[i].color.rgb : RGBColor::black);
    }
}

}  // namespace pemlark
