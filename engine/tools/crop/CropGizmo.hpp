#pragma once
// The crop tool's on-canvas control: the chosen rectangle's outline with four corner and four edge
// handles that resize it about the opposite corner or edge, and a pan on its inside that moves it.
// It keeps no crop of its own: it reads the rectangle from its delegate on every refresh and drag
// event and reports each change back with the gesture's phase. A tiny view at the canvas view's
// origin, so its coordinates are screen points; the handles lie outside its bounds. Canvas,
// history and delegate are held weakly. Main thread only.
//
//   0 ---- 4 ---- 1        handles by index; corners 24 × 24 points, edges 24 × 8 (top, bottom)
//   |             |        and 8 × 24 (left, right)
//   7             5
//   |             |
//   3 ---- 6 ---- 2
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/canvas/PreciseDragFilter.hpp"
#include "engine/editor/commands/Crop.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "platform/ui/core/View.hpp"

#include <array>
#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class GestureRecognizer;
class Label;
class ViewController;
}  // namespace ui
class Canvas;
class EditHistory;
class SnappingContext;

class CropGizmoDelegate {
public:
    virtual ~CropGizmoDelegate() = default;
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> getViewController() = 0;
    // At the start of each resize or move; none: no snapping.
    [[nodiscard]] virtual std::unique_ptr<SnappingContext> createCropSnappingContext() = 0;
    [[nodiscard]] virtual Crop getCrop() = 0;
    // After every resize or move event.
    virtual void cropGizmoDidChange(const ContinuousValue<Crop>& crop) = 0;
};

class CropGizmo final : public ui::View, public IGizmo, public GizmoHandleDelegate {
    struct Passkey {};

public:
    static constexpr int64_t MAX_SIDE = 4096;                           // pixels
    static constexpr float MIN_BOUNDS_SIZE_TO_SHOW_EDGE_HANDLES = 40;   // screen points
    static constexpr float MIN_BOUNDS_SIZE_FOR_EXTENDED_HITBOXES = 50;  // screen points
    static constexpr double HANDLE_HITBOX_PADDING = 12;                 // points
    static constexpr double HANDLE_LENGTH = 24, EDGE_HANDLE_THICKNESS = 8;  // points
    // The handles' places on the rectangle, by index.
    static constexpr std::array<Float2, 8> HANDLE_PLACES{
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}}};

    // A zero frame becomes 1 × 1 points.
    static std::shared_ptr<CropGizmo> make(std::shared_ptr<EditHistory> history, graphics::Rect frame = {});
    CropGizmo(Passkey, std::shared_ptr<EditHistory> history, graphics::Rect frame);
    ~CropGizmo() override;

    [[nodiscard]] std::shared_ptr<Canvas> canvas() const { return mCanvas.lock(); }
    void setCanvas(std::weak_ptr<Canvas> canvas) { mCanvas = std::move(canvas); }
    [[nodiscard]] std::shared_ptr<CropGizmoDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<CropGizmoDelegate> delegate) { mDelegate = std::move(delegate); }

    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& resizeHandles() const { return mResizeHandles; }
    // A size label the gizmo keeps laid out while something shows it.
    [[nodiscard]] const std::shared_ptr<ui::Label>& cropValueView() const { return mCropValueView; }
    [[nodiscard]] std::shared_ptr<ui::GestureRecognizer> dragRec() const { return mDragRec.lock(); }

    // What the last refresh found.
    [[nodiscard]] const Crop& crop() const { return mCrop; }
    [[nodiscard]] const Rect& contentBounds() const { return mContentBounds; }
    [[nodiscard]] const AffineTransform& screenToWorld() const { return mScreenToWorld; }
    // The running drag's snapping.
    [[nodiscard]] const SnappingContext* snappingContext() const { return mSnappingContext.get(); }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& handleBeingDragged() const { return mHandleBeingDragged; }

    // IGizmo: places the handles on the delegate's rectangle; nothing without a delegate.
    void refresh() override;
    void render(RenderQueue& queue) override;
    // A visible handle, or the rectangle itself, edges included.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // The inside's pan; ignored while another recogniser drives a move that is not over.
    void handlePan(ui::GestureRecognizer& recognizer);
    // One event of a move at a screen point.
    void dragBody(ContinuousInputState state, Float2 p);
    // One event of a handle's drag at a screen point.
    void dragHandle(GizmoHandle& handle, ContinuousInputState state, Float2 q);

    // GizmoHandleDelegate: drags are measured in the superview (screen points); handles do not tap.
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) override;

private:
    void setUp();
    [[nodiscard]] AffineTransform worldToScreen() const;
    void endMove();

    std::weak_ptr<Canvas> mCanvas;
    std::weak_ptr<EditHistory> mHistory;
    std::weak_ptr<CropGizmoDelegate> mDelegate;
    std::vector<std::shared_ptr<GizmoHandle>> mResizeHandles;
    std::shared_ptr<ui::Label> mCropValueView;
    std::weak_ptr<ui::GestureRecognizer> mDragRec;
    AffineTransform mScreenToWorld;
    Rect mContentBounds;
    Crop mCrop;
    std::unique_ptr<SnappingContext> mSnappingContext;
    std::weak_ptr<ui::GestureRecognizer> mCurrentDragRec;
    std::shared_ptr<GizmoHandle> mHandleBeingDragged;
    Float2 mDragOffset;
    PreciseDragFilter mDragFilter;
};

}  // namespace pemlark
