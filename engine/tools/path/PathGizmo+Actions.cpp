// The path gizmo's taps: the tangent popover (delete the tangent) and the point popover (point
// types, open or close the subpath, delete the point), each action one began-and-ended update,
// taken only while the owner's layer and path are those the popover was opened on.
#include "engine/tools/path/PathGizmo.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/popovers/SubjectMenus.hpp"
#include "engine/tools/path/PathGizmo+Private.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

namespace pemlark {
namespace {

using namespace path_gizmo;

// Both phases in one value, so a single updateControlPoint call is a whole edit and no later call
// has to end it.
constexpr ContinuousInputState POPOVER_EDIT = ContinuousInputState::began | ContinuousInputState::ended;

// The symmetric rule: automatic tangents for a corner, else the missing or the out tangent
// mirrored from the other.
std::pair<Float2, Float2> madeSymmetric(const std::vector<PathControlPoint>& points, int64_t index, bool closed) {
    // Indexes without a check: applyPointAction has already refused an index outside the points.
    const PathControlPoint& p = points[size_t(index)];
    if (isZero(p.inControl) && isZero(p.outControl)) return PathGizmo::automaticControls(points, index, closed);
    // An out tangent of (30, 0) with no in tangent gives an in tangent of (-30, 0). When both are
    // set the in tangent wins, and the old out tangent's direction and length are lost.
    if (isZero(p.inControl)) return {p.outControl * -1.0f, p.outControl};
    return {p.inControl, p.inControl * -1.0f};
}

}  // namespace

// Reads layer and path afresh on each call. It serves both to stamp a menu when it opens and to
// compare that stamp with the present state later.
PathGizmo::MenuSubject PathGizmo::subjectOf(PathGizmoDelegate& owner) { return {owner.getPathLayerId(), owner.getPath()}; }

void PathGizmo::didMoveToSuperview() {
    // This callback also runs when the gizmo is added to a view, so only a missing superview
    // closes the menus.
    if (!superview()) mMenus.closeAll();
}

// Takes the owner weakly, so an open menu does not keep it alive, and hands over subjectOf as the
// way to read the current subject when the row is pressed.
std::function<void()> PathGizmo::onSubject(std::weak_ptr<PathGizmoDelegate> owner, MenuSubject subject,
                                           std::function<void(PathGizmoDelegate&)> body) {
    return SubjectMenus<MenuSubject>::row(std::move(owner), std::move(subject), &PathGizmo::subjectOf, std::move(body));
}

std::optional<std::pair<Float2, Float2>> PathGizmo::applyPointAction(PointAction action,
                                                                     const std::vector<PathControlPoint>& points,
                                                                     int64_t index, bool closed) {
    // None tells the caller to send no update at all, which differs from a pair of zero tangents:
    // that pair is a real edit to a corner.
    if (index < 0 || size_t(index) >= points.size()) return std::nullopt;
    const PathControlPoint& p = points[size_t(index)];
    switch (action) {
        case PointAction::corner: return std::pair{Float2::zero, Float2::zero};
        case PointAction::symmetric: return madeSymmetric(points, index, closed);
        case PointAction::asymmetric: {
            Float2 in = p.inControl;
            // With no tangents at all only the automatic in tangent is used; the out tangent is
            // derived from it below, as in the other cases.
            if (isZero(p.inControl) && isZero(p.outControl)) in = automaticControls(points, index, closed).first;
            else if (isZero(p.inControl)) in = p.outControl * -1.0f;
            // The out tangent is made 3% longer so that pointType reads the result back as
            // asymmetric: for lengths 100 and 103 the difference of 3 exceeds its 1% tolerance of
            // 1.03. Equal lengths would read as symmetric. An out tangent that was already there
            // is replaced.
            return std::pair{in, in * -1.03f};
        }
        case PointAction::disconnected: {
            // pointType also answers disconnected when a tangent is zero, so the two zero checks
            // are needed to tell a pair that is already broken, which is left alone, from a
            // missing tangent, which still gets filled in below.
            if (pointType(p.inControl, p.outControl) == PathControlPointType::disconnected && !isZero(p.inControl) &&
                !isZero(p.outControl))
                return std::nullopt;
            const auto [in, out] = madeSymmetric(points, index, closed);
            // Ten degrees is about 0.175 radians, well over the 0.05 that pointType allows for a
            // straight pair, so the result reads back as disconnected.
            const float a = float(10 * std::numbers::pi / 180);
            // Only the out tangent turns: (100, 0) becomes about (98.5, 17.4), with its length
            // kept.
            return std::pair{in, Float2{out.x * std::cos(a) - out.y * std::sin(a), out.x * std::sin(a) + out.y * std::cos(a)}};
        }
    }
    return std::nullopt;
}

std::shared_ptr<ActionsPopover> PathGizmo::makeTangentPopover(GizmoHandle& handle) {
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    if (!owner) return nullptr;
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 38;
    menu->options.width = 180;
    menu->options.tintColor = canvasMenuTint();
    // The indices are copied out of the handle because a later refresh may give the same handle
    // another point while the menu is open.
    const int64_t i = handle.idI, j = handle.idJ;
    // refresh stamps idX with 0 on the in tangent and 1 on the out tangent.
    const bool in = handle.idX == 0;
    MenuSubject subject = subjectOf(*owner);
    // Must come before the subject is moved into the row below; what is remembered here is what
    // refresh compares when it looks for stale menus.
    mMenus.remember(menu, subject);
    menu->addGroupIfNotEmpty({{"editor.delete", Icon::layer_controls_delete.image(),
                               onSubject(owner, std::move(subject), [i, j, in](PathGizmoDelegate& o) {
                                   // The path is read again at the press and the indices checked
                                   // against it, so the position and the tangent that stays are
                                   // the current ones.
                                   const std::optional<Path> path = o.getPath();
                                   if (!path || i < 0 || size_t(i) >= path->subpaths.size() || j < 0 ||
                                       size_t(j) >= path->subpaths[size_t(i)].controlPoints.size())
                                       return;
                                   const PathControlPoint p = path->subpaths[size_t(i)].controlPoints[size_t(j)];
                                   // Deleting a tangent means setting it to zero; the point and
                                   // its other tangent are sent back unchanged.
                                   o.updateControlPoint(POPOVER_EDIT, i, j, p.position, in ? Float2::zero : p.inControl,
                                                        in ? p.outControl : Float2::zero);
                               })}});
    return menu;
}

std::shared_ptr<ActionsPopover> PathGizmo::makePointPopover(GizmoHandle& handle) {
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    if (!owner) return nullptr;
    // Read before didTapControlPoint, which may change the selection. The menu therefore gets its
    // rows only if this point was already the sole selected one before the tap; a tap that merely
    // selects it yields an empty menu.
    const PathControlPointIndexSet selected = owner->getSelectedControlPointIndices();
    // Null here stops gizmoHandleTapped altogether, whereas the empty menu returned further down
    // still lets it go on to its refresh.
    if (owner->didTapControlPoint(handle)) return nullptr;

    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 38;
    menu->options.width = 220;
    menu->options.tintColor = canvasMenuTint();
    menu->options.accessibilityId = "editor/path/actions";
    // Read after the owner has seen the tap, so the menu is built on, and remembered with,
    // whatever the path is by then.
    const std::optional<Path> path = owner->getPath();
    const int64_t i = handle.idI, j = handle.idJ;
    const bool valid = path && i >= 0 && size_t(i) < path->subpaths.size() && j >= 0 &&
                       size_t(j) < path->subpaths[size_t(i)].controlPoints.size();
    const bool onlyThis = selected.size() == 1 && *selected.begin() == Path::ControlPointIndex{i, j};
    if (!valid || !onlyThis) return menu;

    const std::vector<PathControlPoint> points = path->subpaths[size_t(i)].controlPoints;
    const bool closed = path->subpaths[size_t(i)].closed;
    const std::weak_ptr<PathGizmoDelegate> weakOwner = owner;
    const MenuSubject subject{owner->getPathLayerId(), path};
    mMenus.remember(menu, subject);
    // These two helpers capture by reference because they run only while the menu is being built.
    // The bodies passed to them outlive this call and so capture by value.
    const auto row = [&](const char* title, const Icon& icon, std::function<void(PathGizmoDelegate&)> body) {
        return ActionsPopover::Action{title, icon.image(), onSubject(weakOwner, subject, std::move(body))};
    };
    const auto typeAction = [&](const char* title, const Icon& icon, PointAction action) {
        // The tangents are worked out at the press from the points copied at opening. That copy
        // can be relied on because the row acts only while the subject is unchanged.
        return row(title, icon, [points, closed, i, j, action](PathGizmoDelegate& o) {
            const auto controls = applyPointAction(action, points, j, closed);
            // No result means no update, so choosing disconnected for a pair that is already
            // broken makes no edit.
            if (!controls) return;
            o.updateControlPoint(POPOVER_EDIT, i, j, points[size_t(j)].position, controls->first, controls->second);
        });
    };
    menu->addGroupIfNotEmpty({typeAction("tools.path.point_type.corner", Icon::actions_control_point_corner, PointAction::corner),
                              typeAction("tools.path.point_type.symmetric", Icon::actions_control_point_symmetric,
                                         PointAction::symmetric),
                              typeAction("tools.path.point_type.asymmetric", Icon::actions_control_point_asymmetric,
                                         PointAction::asymmetric),
                              typeAction("tools.path.point_type.disconnected", Icon::actions_control_point_disconnected,
                                         PointAction::disconnected)});
    // The owner is asked about opening, closing and deleting once, as the menu is built. A
    // delegate that keeps the defaults refuses all three, leaving just the four point types.
    if (owner->canOpenPath(i, j))
        menu->addGroupIfNotEmpty(
            {row("tools.path.open_path", Icon::actions_open_path, [i, j](PathGizmoDelegate& o) { o.openPath(i, j); })});
    if (owner->canClosePath(i, j))
        menu->addGroupIfNotEmpty(
            {row("tools.path.close_path", Icon::actions_close_path, [i](PathGizmoDelegate& o) { o.closePath(i); })});
    if (owner->canDeleteControlPoint(i, j))
        menu->addGroupIfNotEmpty(
            {row("editor.delete", Icon::layer_controls_delete, [i, j](PathGizmoDelegate& o) { o.deleteControlPoint(i, j); })});
    return menu;
}

void PathGizmo::presentPopover(const std::shared_ptr<ActionsPopover>& menu, GizmoHandle& source) {
    const std::shared_ptr<PathGizmoDelegate> owner = delegate.lock();
    if (!owner || !menu) return;
    // An owner without a view controller gets no popover, and nothing else happens.
    const std::shared_ptr<ui::ViewController> presenter = owner->getViewController();
    if (!presenter) return;
    (void)present(*presenter, menu, source.shared_from_this(), std::nullopt,
                  {PopoverArrowDirection::down, PopoverArrowDirection::up, PopoverArrowDirection::left,
                   PopoverArrowDirection::right, PopoverArrowDirection::none},
                  true);
}

void PathGizmo::gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer&) {
    // Compared by pointer, since a tangent handle carries the same idI and idJ as the handle of
    // its point.
    const bool tangent = mSelectedControlHandles && (mSelectedControlHandles->inControlHandle.get() == &handle ||
                                                     mSelectedControlHandles->outControlHandle.get() == &handle);
    if (tangent) {
        presentPopover(makeTangentPopover(handle), handle);
        return;
    }
    if (!delegate.lock()) return;
    const std::shared_ptr<ActionsPopover> menu = makePointPopover(handle);
    if (!menu) return;
    presentPopover(menu, handle);
    // The tap may have changed the selection, so the handles are placed anew. The menu just
    // presented took its subject after the owner saw the tap, so it is not stale here.
    refresh();
}

}  // namespace pemlark
