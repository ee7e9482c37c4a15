#pragma once
// The transform tool's on-canvas control: the box of the edited content with eight resize
// handles, a rotation handle, a pivot handle and, in warp mode, one handle per warp grid point.
// It shows and edits whatever its delegate (the current transform sub-tool) answers for, turns
// body and handle drags into one delegate call per event, answers hit tests and draws itself into
// the canvas's overlay queue. A tiny view at the canvas view's origin, so its coordinates are
// screen points; its handles lie outside its bounds. Owned by the transform tool; canvas, history
// and delegate are held weakly. Main thread only.
//
//   0 ---- 4 ---- 1        resize handles by index, (idX, idY) their place on the box;
//   |             |        the rotation handle (id 82) sits 50 points beyond the handle
//   7     pivot   5        furthest from the pivot
//   |             |
//   3 ---- 6 ---- 2
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/canvas/PreciseDragFilter.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"
#include "engine/toolkit/popovers/SubjectMenus.hpp"
#include "platform/ui/core/View.hpp"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class GestureRecognizer;
class Label;
}  // namespace ui
class ActionsPopover;
class Canvas;
class EditHistory;
class SnappingContext;
class TransformGizmoDelegate;

class TransformGizmo final : public ui::View, public IGizmo, public GizmoHandleDelegate {
    struct Passkey {};

public:
    static constexpr int64_t ROTATION_HANDLE_ID = 82;
    static constexpr double HANDLE_SIZE = 16;                            // points
    static constexpr float ROTATION_HANDLE_DISTANCE = 50;                // screen points
    static constexpr float MIN_BOUNDS_SIZE_TO_SHOW_PIVOT = 60;           // screen points
    static constexpr float MIN_BOUNDS_SIZE_TO_SHOW_EDGE_HANDLES = 40;    // screen points
    static constexpr float MIN_BOUNDS_SIZE_FOR_EXTENDED_HITBOXES = 50;   // screen points
    static constexpr double HANDLE_HITBOX_PADDING = 12;                  // points
    // The resize handles' places on the content box, by index.
    static constexpr std::array<Float2, 8> RESIZE_HANDLE_PLACES{
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}}};

    // A grid point a warp body drag moves, and how much of the drag it follows.
    struct EditedWarpOffset {
        int64_t i = 0;  // column
        int64_t j = 0;  // row
        float weight = 0;
    };

    // A zero frame becomes 1 × 1 points.
    static std::shared_ptr<TransformGizmo> make(std::shared_ptr<EditHistory> history, graphics::Rect frame = {});
    TransformGizmo(Passkey, std::shared_ptr<EditHistory> history, graphics::Rect frame);
    ~TransformGizmo() override;

    [[nodiscard]] std::shared_ptr<Canvas> canvas() const { return mCanvas.lock(); }
    void setCanvas(std::weak_ptr<Canvas> canvas) { mCanvas = std::move(canvas); }
    [[nodiscard]] std::shared_ptr<TransformGizmoDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<TransformGizmoDelegate> delegate) { mDelegate = std::move(delegate); }

    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& resizeHandles() const { return mResizeHandles; }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& pivotHandle() const { return mPivotHandle; }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& rotationHandle() const { return mRotationHandle; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& rotationValueView() const { return mRotationValueView; }
    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& warpHandles() const { return mWarpHandles; }
    [[nodiscard]] std::shared_ptr<ui::GestureRecognizer> dragRec() const { return mDragRec.lock(); }
    [[nodiscard]] std::shared_ptr<ui::GestureRecognizer> tapRec() const { return mTapRec.lock(); }
    [[nodiscard]] std::shared_ptr<ui::GestureRecognizer> doubleTapRec() const { return mDoubleTapRec.lock(); }

    // What the last refresh found.
    [[nodiscard]] bool isUsingTemporaryPivot() const { return mIsUsingTemporaryPivot; }
    [[nodiscard]] bool pivotIsBeingEdited() const { return mPivotIsBeingEdited; }
    [[nodiscard]] const AffineTransform& screenToLayer() const { return mScreenToLayer; }
    [[nodiscard]] const Rect& contentBounds() const { return mContentBounds; }
    [[nodiscard]] const Rect& warpedContentBounds() const { return mWarpedContentBounds; }
    [[nodiscard]] const Rect& perspectiveContentBounds() const { return mPerspectiveContentBounds; }
    [[nodiscard]] const PerspectiveTransformOffsets& warpedBoundsPerspectiveOffsets() const {
        return mWarpedBoundsPerspectiveOffsets;
    }
    [[nodiscard]] bool isEditingWarp() const { return mIsEditingWarp; }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& furthestHandleFromPivot() const { return mFurthestHandleFromPivot; }
    // The running drag's snapping.
    [[nodiscard]] const SnappingContext* snappingContext() const { return mSnappingContext.get(); }
    [[nodiscard]] bool isBeingDragged() const { return mIsBeingDragged; }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& handleBeingDragged() const { return mHandleBeingDragged; }
    // The body or a handle is being dragged.
    [[nodiscard]] bool isDuringEdit() const { return mIsBeingDragged || mHandleBeingDragged; }

    // IGizmo: lays the box and handles out again from the delegate; nothing without one.
    void refresh() override;
    void render(RenderQueue& queue) override;
    // A visible handle, or the content itself (the warp grid in warp mode).
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // Moves the target by a parent-space delta as one complete edit (state began and ended).
    void moveInParentSpace(Float2 delta);
    // The screen point the actions popover points at.
    [[nodiscard]] Float2 getActionsPopoverOrigin() const;
    [[nodiscard]] Float2 getContentCenterInScreenSpace() const;

    // The body pan: its own recogniser's, or one the tool forwards (a move of the whole box).
    // Ignored while another recogniser drives a drag that is not over.
    void handlePan(ui::GestureRecognizer& recognizer);
    void handleExternalDrag(ui::GestureRecognizer& recognizer) { handlePan(recognizer); }
    // One event of a body drag at a screen point; downAt, where the finger came down, anchors the
    // drag at its start (else the first event's point does).
    void dragBody(ContinuousInputState state, Float2 p, std::optional<Float2> downAt = std::nullopt);
    // One event of a handle's drag at a screen point.
    void dragHandle(GizmoHandle& handle, ContinuousInputState state, Float2 p);
    // The z offset of a warp handle's grid point, as one edit group with one state-5 warp change.
    void setWarpPointZOffset(const GizmoHandle& handle, float zOffset);
    // The menu of a warp handle: its point to the front, the middle or the back, each only while
    // the delegate lends the target and the grid the menu was opened on (else nothing); a refresh
    // that finds them changed, or no delegate, closes the menu.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeWarpPointActions(const GizmoHandle& handle);
    // Taken off the canvas: its warp point menus close.
    void didMoveToSuperview() override;

    // What a warp point's menu stands for: the delegate's target and its grid when it opened.
    struct MenuSubject {
        std::optional<GUID> target;
        WarpTransformOffsets grid;
        bool operator==(const MenuSubject&) const = default;
    };

    // GizmoHandleDelegate: drags are measured in the superview (screen points).
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) override;

private:
    struct Spaces;
    void setUp();
    [[nodiscard]] std::shared_ptr<GizmoHandle> makeHandle(float idX, float idY, int64_t id, bool tappable);
    [[nodiscard]] std::optional<Spaces> spaces(TransformGizmoDelegate& delegate) const;
    void dragWarpBody(TransformGizmoDelegate& delegate, ContinuousInputState state, Float2 p, Float2 start);
    void endBodyDrag();
    [[nodiscard]] static MenuSubject subjectOf(TransformGizmoDelegate& delegate);

    std::weak_ptr<Canvas> mCanvas;
    std::weak_ptr<EditHistory> mHistory;
    std::weak_ptr<TransformGizmoDelegate> mDelegate;
    std::vector<std::shared_ptr<GizmoHandle>> mResizeHandles;
    std::shared_ptr<GizmoHandle> mPivotHandle;
    std::shared_ptr<GizmoHandle> mRotationHandle;
    std::shared_ptr<ui::Label> mRotationValueView;
    std::vector<std::shared_ptr<GizmoHandle>> mWarpHandles;
    std::weak_ptr<ui::GestureRecognizer> mDragRec, mTapRec, mDoubleTapRec;
    bool mIsUsingTemporaryPivot = false;
    bool mPivotIsBeingEdited = false;
    AffineTransform mScreenToLayer;
    AffineTransform mCarry;  // of the delegate's skinned frame the box stands in; the identity without one
    Rect mContentBounds;
    Rect mWarpedContentBounds;
    Rect mPerspectiveContentBounds;
    PerspectiveTransformOffsets mWarpedBoundsPerspectiveOffsets;
    bool mIsEditingWarp = false;
    std::shared_ptr<GizmoHandle> mFurthestHandleFromPivot;
    float mRotationHandleOffsetInParentSpace = 0;
    std::unique_ptr<SnappingContext> mSnappingContext;
    bool mIsBeingDragged = false;
    std::weak_ptr<ui::GestureRecognizer> mCurrentDragRec;
    std::shared_ptr<GizmoHandle> mHandleBeingDragged;
    Float2 mDragOffset;
    PreciseDragFilter mDragFilter;
    Float2 mWarpDragStartPositionInWarpSpace;
    Float2 mWarpDragStartPositionInGeometrySpace;
    WarpTransformOffsets mWarpDragStartOffsets;
    // A warp body drag whose start found no grid position sends nothing until the next start.
    bool mWarpDragStarted = false;
    SubjectMenus<MenuSubject> mMenus;
};

}  // namespace pemlark
