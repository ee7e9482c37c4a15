#pragma once
// The on-canvas editor of a gradient fill: one round handle per colour stop, placed at the stop's
// location along the line from the start point to the end point (the edited layer's space), and
// the line itself. Dragging the first handle moves the start point, the last one the end point,
// another one its stop along the line; a tap on the line adds a stop, a tap on a handle selects
// its stop, a second tap on the selected inner stop offers to delete it (a menu held to the
// gradient it was opened on). It changes nothing
// itself: every change goes to its delegate. A 1 × 1 view at the canvas view's origin (its handles
// lie outside its bounds); made with make(). Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Gradient.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/toolkit/popovers/SubjectMenus.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
class ActionsPopover;
class Canvas;
class HistoryManager;

class GradientGizmoDelegate {
public:
    virtual ~GradientGizmoDelegate() = default;
    // The edited layer's space to world space.
    [[nodiscard]] virtual AffineTransform getLayerToWorld() = 0;
    [[nodiscard]] virtual GradientFill getGradient() = 0;
    [[nodiscard]] virtual int64_t getSelectedColorIndex() = 0;
    // The presenter of the gizmo's popovers; none: no popover.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> getViewController() = 0;
    virtual void gradientGizmoDidChange(const ContinuousValue<GradientFill>& value) = 0;
    // The stop of this index becomes the selected one.
    virtual void gradientGizmoDidSelect(int64_t index) = 0;
    // The layer the gradient is edited on; none: the gradient alone tells one apart.
    [[nodiscard]] virtual std::optional<GUID> getGradientLayerId() { return std::nullopt; }
};

class GradientGizmo final : public ui::View, public IGizmo, public GizmoHandleDelegate {
    struct Passkey {};

public:
    static constexpr double HANDLE_SIZE = 16;     // points
    static constexpr double HANDLE_HIT_PADDING = 16;  // points

    // A frame of zero size becomes 1 × 1 at the same origin; the gizmo takes taps on its line.
    static std::shared_ptr<GradientGizmo> make(std::weak_ptr<HistoryManager> history, graphics::Rect frame);
    GradientGizmo(Passkey, std::weak_ptr<HistoryManager> history, graphics::Rect frame);
    ~GradientGizmo() override;

    std::weak_ptr<Canvas> canvas;
    std::weak_ptr<GradientGizmoDelegate> delegate;

    // Reads the gradient, one handle per stop, each at its place on the line.
    void refresh() override;
    // The line and the handle sprites, the selected one larger and lighter, each filled with its
    // stop's colour.
    void render(RenderQueue& queue) override;
    // Taken off the canvas: its stop menus close.
    void didMoveToSuperview() override;
    // A handle (with its margin) or the line within 32 points of it.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // The ratio of the distances of p (gizmo space) to the first and last handles: 0 at the first,
    // 1 at the last; 0 with fewer than two handles.
    [[nodiscard]] float trackLocation(Float2 p) const;
    // A tap on the line: a stop of the gradient's colour there, selected.
    void tappedBetweenHandles(Float2 location);
    // The stop of this index leaves the gradient; never the first or the last.
    void deleteStop(int64_t index);
    // The menu of a stop's handle: its Delete acts on that stop only while the owner lends the
    // layer and the gradient the menu was opened on (else nothing), and a refresh that finds them
    // changed closes the menu.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeStopActions(const GizmoHandle& handle);

    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& handles() const { return mHandles; }
    [[nodiscard]] const Gradient& gradient() const { return mGradient; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& trackTapRec() const { return mTrackTapRec; }
    // The edited layer's space to the canvas view.
    [[nodiscard]] AffineTransform layerToView(GradientGizmoDelegate& owner) const;

    // GizmoHandleDelegate
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) override;

    // What a stop's menu stands for: the owner's layer and its gradient when it opened.
    struct MenuSubject {
        std::optional<GUID> layer;
        GradientFill fill;
        bool operator==(const MenuSubject&) const = default;
    };

private:
    std::shared_ptr<GizmoHandle> makeHandle(int64_t id);
    [[nodiscard]] static MenuSubject subjectOf(GradientGizmoDelegate& owner);

    std::weak_ptr<HistoryManager> mHistory;
    Gradient mGradient;
    std::vector<std::shared_ptr<GizmoHandle>> mHandles;
    std::shared_ptr<TapGestureRecognizer> mTrackTapRec;
    std::weak_ptr<GizmoHandle> mHandleBeingDragged;
    SubjectMenus<MenuSubject> mMenus;
};

}  // namespace pemlark
