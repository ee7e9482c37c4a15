#pragma once
// The pipette's loupe: a ring on the canvas centred on the sampling point, its upper half the
// colour under it, its lower half the colour the pipette started from, a small crosshair in the
// middle. Drawn by its layers (it pushes no render nodes) and lets touches through. Main thread
// only.
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/toolkit/views/HittestViews.hpp"

#include <memory>

namespace pemlark {

class Canvas;

class PipetteGizmoDelegate {
public:
    virtual ~PipetteGizmoDelegate() = default;
    // The sampling point in world space.
    [[nodiscard]] virtual Float2 getPipetteWorldPosition() = 0;
    [[nodiscard]] virtual RGBColor getPreviousColor() = 0;
    [[nodiscard]] virtual RGBColor getCurrentColor() = 0;
};

class PipetteGizmo final : public HittestPassthroughView, public IGizmo {
public:
    // The rings, the half mask and the crosshair for a loupe of the frame's size (110 × 110).
    explicit PipetteGizmo(graphics::Rect frame);

    std::weak_ptr<Canvas> canvas;
    std::weak_ptr<PipetteGizmoDelegate> delegate;

    // Centres the loupe on the sampling point (canvas view points) and colours its rings;
    // nothing without the delegate and the canvas.
    void refresh() override;
    void render(RenderQueue& queue) override { (void)queue; }

    [[nodiscard]] std::shared_ptr<ui::Layer> previousColorLayer() const { return mPreviousColorLayer.lock(); }
    [[nodiscard]] std::shared_ptr<ui::Layer> currentColorLayer() const { return mCurrentColorLayer.lock(); }

private:
    std::weak_ptr<ui::Layer> mPreviousColorLayer;
    std::weak_ptr<ui::Layer> mCurrentColorLayer;
};

}  // namespace pemlark
