#pragma once
// A square handle of an on-canvas gizmo: a small view its owner places, which the user drags with
// one finger or the stylus and, when tappable, taps. Every event of a drag goes to the delegate
// with the handle, whose drag location (in the delegate's drag-space view) and drag phase say
// where and how far it is; the final location is where the pointer last rested (PreciseDragFilter).
// A handle takes touches hitboxPadding points outside its frame, and one drag is one edit group of
// its history. The handle never reads its five ids: owners use them to tell handles apart. Made
// with make(), held by its parent as a subview; delegate, history and recognisers are held weakly
// or by the view. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/PreciseDragFilter.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class EditHistory;
class GizmoHandle;
class PanGestureRecognizer;
class TapGestureRecognizer;

class GizmoHandleDelegate {
public:
    virtual ~GizmoHandleDelegate() = default;
    // The view drag locations are measured in; none: the handle's superview.
    virtual std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) = 0;
    // Once for every event of the handle's drag, after its location and phase were updated.
    virtual void gizmoHandleDragged(GizmoHandle& handle) = 0;
    // A tap on a tappable handle that did not move.
    virtual void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) = 0;
};

// What a new handle is: the owner's ids, its size and where it goes.
struct GizmoHandleOptions {
    int64_t id = 0;
    // The place on the gizmo, in fractions of its width and height, as owners use it.
    float idX = 0, idY = 0;
    double size = 0;  // points, both sides
    // The parent it is added to, whose delegate the parent becomes when it is a
    // GizmoHandleDelegate; the history its drags open edit groups in.
    std::shared_ptr<ui::View> parent;
    std::shared_ptr<EditHistory> history;
    bool tappable = false;
    // Three rings: a light dot in a dark ring with a grey rim.
    bool defaultAppearance = false;
};

class GizmoHandle : public ui::View {
protected:
    struct Passkey {};
    // The recognisers, parent, delegate and history of a new handle (of this class or a subclass).
    static void setUp(const std::shared_ptr<GizmoHandle>& handle, const GizmoHandleOptions& options);

public:
    static constexpr double HITBOX_PADDING = 12;  // points around the frame that still hit

    // A handle of size × size points, added to its parent when one is given.
    static std::shared_ptr<GizmoHandle> make(const GizmoHandleOptions& options);
    // A bare handle of zero frame, for owners that size and place pooled handles themselves.
    static std::shared_ptr<GizmoHandle> make() { return make(GizmoHandleOptions{}); }
    GizmoHandle(Passkey, const GizmoHandleOptions& options);
    ~GizmoHandle() override;

    // The owner's ids.
    int64_t id = 0;
    int64_t idI = 0;
    int64_t idJ = 0;
    float idX = 0;
    float idY = 0;
    double hitboxPadding = HITBOX_PADDING;

    // The current or last drag's position in the drag-space view, and its phase (ended at first).
    [[nodiscard]] Float2 dragLocation() const { return mDragLocation; }
    [[nodiscard]] ContinuousInputState dragState() const { return mDragState; }
    [[nodiscard]] const PreciseDragFilter& dragFilter() const { return mDragFilter; }
    [[nodiscard]] std::shared_ptr<PanGestureRecognizer> dragRec() const { return mDragRec.lock(); }
    // Present on tappable handles only.
    [[nodiscard]] std::shared_ptr<TapGestureRecognizer> tapRec() const { return mTapRec.lock(); }
    [[nodiscard]] std::shared_ptr<EditHistory> history() const { return mHistory.lock(); }
    [[nodiscard]] std::shared_ptr<GizmoHandleDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<GizmoHandleDelegate> delegate) { mDelegate = std::move(delegate); }

    // The frame grown by hitboxPadding on every side.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // The drag recogniser's action; public for owners that drive a handle from elsewhere.
    void dragged(PanGestureRecognizer& rec);

private:
    void tapped();

    Float2 mDragLocation;
    ContinuousInputState mDragState = ContinuousInputState::ended;
    PreciseDragFilter mDragFilter;
    std::weak_ptr<PanGestureRecognizer> mDragRec;
    std::weak_ptr<TapGestureRecognizer> mTapRec;
    std::weak_ptr<EditHistory> mHistory;
    std::weak_ptr<GizmoHandleDelegate> mDelegate;
};

}  // namespace pemlark
