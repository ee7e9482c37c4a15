#pragma once
// The dots of an animated layer's motion path: one faint 16-point sprite at every tweened
// position, all in one batched composite. It has no handles and takes no touches. The positions
// are taken to screen points on refresh() and drawn from there until the next one. A tiny view
// at the canvas view's origin; canvas and delegate are held weakly. Main thread only.
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class Canvas;

class MotionPathGizmoDelegate {
public:
    virtual ~MotionPathGizmoDelegate() = default;
    // From the parent space of the layer whose path is shown to world space.
    [[nodiscard]] virtual AffineTransform getLayerParentToWorld() = 0;
    // The layer's tweened positions, in its parent space.
    [[nodiscard]] virtual std::vector<Float2> getMotionPathPositions() = 0;
};

class MotionPathGizmo final : public ui::View, public IGizmo {
public:
    static constexpr float DOT_SIZE = 16;  // screen points
    static constexpr float DOT_OPACITY = 0.3f;

    MotionPathGizmo();

    [[nodiscard]] std::shared_ptr<Canvas> canvas() const { return mCanvas.lock(); }
    void setCanvas(std::weak_ptr<Canvas> canvas) { mCanvas = std::move(canvas); }
    void setDelegate(std::weak_ptr<MotionPathGizmoDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] const std::vector<Float2>& allPositionsInScreenSpace() const { return mAllPositionsInScreenSpace; }

    // Takes the delegate's positions to screen points; nothing without delegate or canvas.
    void refresh() override;
    // One batched node of the dots; nothing for fewer than three.
    void render(RenderQueue& queue) override;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    std::weak_ptr<Canvas> mCanvas;
    std::weak_ptr<MotionPathGizmoDelegate> mDelegate;
    std::vector<Float2> mAllPositionsInScreenSpace;
};

}  // namespace pemlark
