#pragma once
// A developer screen that renders a vector shape through a brightness adjustment and two drop
// shadows in future textures, composited onto a light grey canvas each frame, the whole picture
// fitted into the canvas at each new canvas size (and at a quick pinch). It is the canvas's
// delegate; the presenter sets `engine` (held weakly) before the view loads. Main thread.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>

namespace pemlark {

class Canvas;
class CanvasEngine;

class EffectsRenderPlayground final : public ui::ViewController, public CanvasDelegate {
public:
    std::weak_ptr<CanvasEngine> engine;

    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    // CanvasDelegate
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    bool tssaEnabled() override { return true; }
    void fitCanvasToVisibleArea(Canvas& canvas) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void renderEffects(RenderQueue& queue);
    std::shared_ptr<Canvas> mCanvas;
    Int2 mFittedSize;  // the canvas size of the last fit
};

}  // namespace pemlark
