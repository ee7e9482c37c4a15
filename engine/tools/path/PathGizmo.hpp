#pragma once
// The on-canvas editor of a path's control points: a transparent view over the canvas view with
// one handle per control point, the tangent handles of the single selected point, the lines that
// join them and the snapping guides of a drag. It owns no path: it reads the path, the selection
// and the placement from its delegate whenever it refreshes, draws or edits, and reports every
// edit back, inferring during a tangent drag how the opposite tangent follows. A tap opens the
// point-type, open, close and delete actions. Made with make(); main thread only.
//
//   PathGizmo.cpp          handles, hit testing, drags, point types
//   PathGizmo+Render.cpp   the overlay
//   PathGizmo+Actions.cpp  the popovers and the point-type actions
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/toolkit/popovers/SubjectMenus.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
class ActionsPopover;
class Canvas;
class HistoryManager;
class PathGizmo;
class LongPressGestureRecognizer;
class SnappingContext;
class UniversalGestureRecognizerDelegate;
enum class GizmoHandleImageKey : int64_t;

// How the control points are drawn: all alike; the selected ones large and the rest small and
// faint; only the selected ones.
enum class PathGizmoRenderMode : uint8_t { default_ = 0, selection = 1, transform = 2 };

using PathControlPointIndexSet = std::unordered_set<Path::ControlPointIndex>;

// What the gizmo asks of the tool that lends it a path. The first three and the point update are
// what every owner answers; the rest answer, by default, as an owner whose points can be dragged
// and do nothing else (no popover, no selection, no snapping, no deleting, opening or closing).
class PathGizmoDelegate {
public:
    virtual ~PathGizmoDelegate() = default;
    // 0: the presenter of popovers; none: no popover.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> getViewController() { return nullptr; }
    // 1: the path to edit, in its layer's space; none: nothing to edit.
    [[nodiscard]] virtual std::optional<Path> getPath() = 0;
    // 2: a set of exactly one gives tangent handles.
    [[nodiscard]] virtual PathControlPointIndexSet getSelectedControlPointIndices() { return {}; }
    // 3: path coordinates to world space.
    [[nodiscard]] virtual AffineTransform getLayerToWorldTransform() = 0;
    // 4: made once at the start of each handle drag; 5: the owner's, drawn when the gizmo has none.
    [[nodiscard]] virtual std::shared_ptr<SnappingContext> createSnappingContext() { return nullptr; }
    [[nodiscard]] virtual std::shared_ptr<SnappingContext> getSnappingContext() { return nullptr; }
    // 6: the sprite of the control points.
    [[nodiscard]] virtual GizmoHandleImageKey getControlPointAtlasKey(const PathGizmo& gizmo);
    // 7–10: what the point popover offers, and whether a point takes touches.
    [[nodiscard]] virtual bool canDeleteControlPoint(int64_t subpathIndex, int64_t pointIndex) {
        (void)subpathIndex, (void)pointIndex;
        return false;
    }
    [[nodiscard]] virtual bool canOpenPath(int64_t subpathIndex, int64_t pointIndex) {
        (void)subpathIndex, (void)pointIndex;
        return false;
    }
    [[nodiscard]] virtual bool canClosePath(int64_t subpathIndex, int64_t pointIndex) {
        (void)subpathIndex, (void)pointIndex;
        return false;
    }
    [[nodiscard]] virtual bool isControlPointInteractive(int64_t subpathIndex, int64_t pointIndex) {
        (void)subpathIndex, (void)pointIndex;
        return true;
    }
    // 11: a control point moved (layer space), with the phase of the drag that moved it (began
    // and ended together for a popover edit).
    virtual void updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex,
                                    Float2 position, Float2 inControl, Float2 outControl) = 0;
    // 12–14: the popover's actions.
    virtual void deleteControlPoint(int64_t subpathIndex, int64_t pointIndex) { (void)subpathIndex, (void)pointIndex; }
    virtual void openPath(int64_t subpathIndex, int64_t pointIndex) { (void)subpathIndex, (void)pointIndex; }
    virtual void closePath(int64_t subpathIndex) { (void)subpathIndex; }
    // 15: first step of a tap on a point; true: the owner handled it and no popover opens.
    virtual bool didTapControlPoint(GizmoHandle& handle) {
        (void)handle;
        return false;
    }
    // 16: the layer whose path it lends; none: the path alone tells one apart.
    [[nodiscard]] virtual std::optional<GUID> getPathLayerId() { return std::nullopt; }
};

class PathGizmo final : public ui::View, public IGizmo, public GizmoHandleDelegate {
    struct Passkey {};

public:
    static constexpr double HANDLE_SIZE = 16;  // points

    struct SelectedControlHandles {
        std::shared_ptr<GizmoHandle> inControlHandle;
        std::shared_ptr<GizmoHandle> outControlHandle;
        Float2 selectedControlPointScreenPosition;
    };

    // A frame of zero size becomes 1 × 1 at the same origin.
    static std::shared_ptr<PathGizmo> make(std::weak_ptr<HistoryManager> history, graphics::Rect frame);
    PathGizmo(Passkey, std::weak_ptr<HistoryManager> history, graphics::Rect frame);
    ~PathGizmo() override;

    std::weak_ptr<Canvas> canvas;
    std::weak_ptr<PathGizmoDelegate> delegate;
    PathGizmoRenderMode renderMode = PathGizmoRenderMode::default_;

    // Rebuilds and places the handles: one per control point, subpath by subpath, at the
    // point's screen position (a position that is not finite becomes (0, 0)); tangent handles
    // while exactly one interactive point is selected. Nothing without a delegate or a path.
    void refresh() override;
    // Snapping guides, tangent lines and handles, then the control points in at most two batches.
    void render(RenderQueue& queue) override;
    // Taken off the canvas: its point and tangent menus close.
    void didMoveToSuperview() override;
    // Some interactive subview contains the point; the gizmo's own frame plays no part.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;
    // A subview that is no handle at once; among handles the one whose centre is nearest.
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;

    // GizmoHandleDelegate.
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) override;

    // The drag of a handle to a point of the canvas view (PathGizmo.cpp).
    void dragHandle(GizmoHandle& handle, ContinuousInputState state, Float2 location);
    // The point type the tangents show.
    [[nodiscard]] static PathControlPointType pointType(Float2 inControl, Float2 outControl);
    // The tangents a point gets when made smooth: a quarter of its neighbours' span.
    [[nodiscard]] static std::pair<Float2, Float2> automaticControls(const std::vector<PathControlPoint>& points,
                                                                     int64_t index, bool closed);
    // A point-type action on a copy of the point (PathGizmo+Actions.cpp): the new in and out
    // tangents, or none when the action changes nothing.
    enum class PointAction : uint8_t { corner, symmetric, asymmetric, disconnected };
    [[nodiscard]] static std::optional<std::pair<Float2, Float2>> applyPointAction(
        PointAction action, const std::vector<PathControlPoint>& points, int64_t index, bool closed);
    // The actions of the point popover for a tap on a point handle; none is presented when they
    // are empty. The tangent popover for a tangent handle. Each row acts only while the owner
    // lends the layer and the path it was opened on (else nothing), and a refresh that finds them
    // changed closes the menu.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makePointPopover(GizmoHandle& handle);
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeTangentPopover(GizmoHandle& handle);

    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& handles() const { return mHandles; }
    [[nodiscard]] const std::optional<SelectedControlHandles>& selectedControlHandles() const {
        return mSelectedControlHandles;
    }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& handleBeingDragged() const { return mHandleBeingDragged; }
    [[nodiscard]] const std::shared_ptr<SnappingContext>& snappingContext() const { return mSnappingContext; }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& secondTouchRec() const { return mSecondTouchRec; }
    [[nodiscard]] std::optional<PathControlPointType> inferredPointTypeWhenDragBegan() const {
        return mInferredPointTypeWhenDragBegan;
    }
    // Whether the recogniser is the tap of one of its handles shown (a point's or a tangent's).
    [[nodiscard]] bool isHandleTap(const ui::GestureRecognizer& recognizer) const;
    // The centres of the control-point handles, in order.
    [[nodiscard]] std::vector<Float2> handlePositions() const;
    [[nodiscard]] const std::weak_ptr<HistoryManager>& history() const { return mHistory; }

    // What a point's or tangent's menu stands for: the owner's layer and its path when it opened.
    struct MenuSubject {
        std::optional<GUID> layer;
        std::optional<Path> path;
        bool operator==(const MenuSubject&) const = default;
    };

private:
    // canvasToScreen · worldToCanvas · layer-to-world; the identity placement without a canvas.
    [[nodiscard]] AffineTransform layerToScreen(PathGizmoDelegate& owner) const;
    [[nodiscard]] std::shared_ptr<GizmoHandle> makeHandle(int64_t id);
    [[nodiscard]] bool secondTouchHeld() const;
    void presentPopover(const std::shared_ptr<ActionsPopover>& menu, GizmoHandle& source);
    // The owner's subject now; a refresh closes the menus opened on another.
    [[nodiscard]] static MenuSubject subjectOf(PathGizmoDelegate& owner);
    // A row that acts only while the owner lends `subject`: pressed after an undo, a frame change,
    // another layer chosen or another edit, its indices and its copy of the points would name
    // whatever point now stands there.
    [[nodiscard]] static std::function<void()> onSubject(std::weak_ptr<PathGizmoDelegate> owner, MenuSubject subject,
                                                         std::function<void(PathGizmoDelegate&)> body);

    std::weak_ptr<HistoryManager> mHistory;
    std::vector<std::shared_ptr<GizmoHandle>> mHandles;
    std::optional<SelectedControlHandles> mSelectedControlHandles;
    std::shared_ptr<SnappingContext> mSnappingContext;
    std::shared_ptr<GizmoHandle> mHandleBeingDragged;
    std::shared_ptr<LongPressGestureRecognizer> mSecondTouchRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mSecondTouchDelegate;
    std::optional<PathControlPointType> mInferredPointTypeWhenDragBegan;
    SubjectMenus<MenuSubject> mMenus;
};

}  // namespace pemlark
