#pragma once
// A square handle of an on-canvas gizmo: a small view its parent gizmo places, which the user
// drags with one finger or the stylus. Every event of a drag goes to the delegate with the handle,
// whose drag location (the parent's points) and drag phase say where and how far it is. A handle
// takes touches a little outside its frame. Made with make(), held by its parent as a subview.
// Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class EditHistory;
class GizmoHandle;
class PanGestureRecognizer;

class GizmoHandleDelegate {
public:
    virtual ~GizmoHandleDelegate() = default;
    // Once for every event of the handle's drag.
    virtual void gizmoHandleMoved(GizmoHandle& handle) = 0;
};

// What a new handle is: the owner's ids, its size and where it goes.
struct GizmoHandleOptions {
    int64_t id = 0;
    // Where on the gizmo the handle sits, in fractions of its width and height (for the owner).
    double idX = 0, idY = 0;
    double size = 0;  // points, both sides
    // The parent it is added to, whose delegate the parent becomes when it is a
    // GizmoHandleDelegate; the history its drags open edit groups in.
    std::shared_ptr<ui::View> parent;
    std::shared_ptr<EditHistory> history;
    bool tappable = false;
    bool defaultAppearance = false;
};

class GizmoHandle : public ui::View {
    struct Passkey {};

public:
    static constexpr double HITBOX_PADDING = 12;  // points around the frame that still hit

    // A handle of size × size points, added to its parent when one is given.
    static std::shared_ptr<GizmoHandle> make(const GizmoHandleOptions& options);
    GizmoHandle(Passkey, const GizmoHandleOptions& options);
    ~GizmoHandle() override;

    [[nodiscard]] int64_t id() const { return mId; }
    // Where on the gizmo the handle sits, in fractions of its width and height (for the owner).
    [[nodiscard]] double idX() const { return mIdX; }
    [[nodiscard]] double idY() const { return mIdY; }
    [[nodiscard]] bool tappable() const { return mTappable; }
    [[nodiscard]] bool defaultAppearance() const { return mDefaultAppearance; }
    // The current drag's position in the parent's coordinates, and its phase.
    [[nodiscard]] graphics::Point dragLocation() const { return mDragLocation; }
    [[nodiscard]] ContinuousInputState dragState() const { return mDragState; }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& dragRec() const { return mDragRec; }
    [[nodiscard]] std::shared_ptr<GizmoHandleDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<GizmoHandleDelegate> delegate) { mDelegate = std::move(delegate); }
    double hitboxPadding = HITBOX_PADDING;

    // The frame grown by hitboxPadding on every side.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    void handleDrag(PanGestureRecognizer& rec);

    int64_t mId;
    bool mTappable;
    bool mDefaultAppearance;
    double mIdX, mIdY;
    graphics::Point mDragLocation;
    ContinuousInputState mDragState;
    std::shared_ptr<PanGestureRecognizer> mDragRec;
    std::weak_ptr<GizmoHandleDelegate> mDelegate;
};

}  // namespace pemlark
