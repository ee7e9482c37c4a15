#pragma once
// A developer screen that measures how fast the GPU composites layer groups: 2000 coloured squares
// a frame, each drawn into a temporary buffer and blended into the canvas target, by switching
// render targets, by a second colour attachment of one pass, or by compute kernels and a final
// blit; the label shows the frame rate. The presenter sets `engine` (held weakly) and may set
// `renderMode`. Main thread; each frame's work runs in a callback on the rendering queue.
#include "engine/foundation/FPSMeasure.hpp"
#include "engine/foundation/IntRect.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace pemlark {

class Canvas;
class CanvasEngine;
class RenderContext;
class RenderPipelineState;
class Texture;
struct RenderTarget;

namespace ui {
class Label;
}

class CompositeGroupPerformancePlayground final : public ui::ViewController {
public:
    enum class PlaygroundRenderMode : uint8_t { renderTargetSwitching, multipleRenderTargets, compute };

    static constexpr int64_t GROUP_COUNT = 2000;
    static constexpr float CONTENT_COLOR[4] = {0.8f, 0.2f, 0.1f, 1.0f};
    static constexpr uint32_t THREADGROUP_SIDE = 16;

    // Group i (1 … 2000) at phase t: a square down the diagonal, and its opacity i / 2000.
    struct Group {
        IntRect square;
        float opacity = 0;
    };
    [[nodiscard]] static Group group(int64_t i, float t);
    // The square cut to the target: width and height limited to it; a square wholly outside
    // gives (0, 0, 0, 0).
    [[nodiscard]] static IntRect clippedToTarget(const IntRect& square, Int2 target);

    CompositeGroupPerformancePlayground();
    ~CompositeGroupPerformancePlayground() override;

    std::weak_ptr<CanvasEngine> engine;
    // Read by each frame's callback when the renderer runs it.
    std::atomic<PlaygroundRenderMode> renderMode{PlaygroundRenderMode::multipleRenderTargets};

    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] std::shared_ptr<ui::Label> fpsLabel() const { return mFpsLabel.lock(); }
    [[nodiscard]] const FPSMeasure& fpsMeasure() const { return mFpsMeasure; }
    // The animation phase (rendering queue).
    [[nodiscard]] float t() const { return mT; }
    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    // One frame: the strategy's callback pushed into the canvas's queue, then the label.
    void render();

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void runStrategy(RenderContext& context, const std::shared_ptr<const RenderTarget>& target);
    void renderTargetSwitching(RenderContext& context, const std::shared_ptr<gpu::Texture>& target);
    void multipleRenderTargets(RenderContext& context, const std::shared_ptr<gpu::Texture>& target);
    void computeGroups(RenderContext& context, const RenderTarget& target);

    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<Texture> mTempTexture, mTempTexture2;
    std::shared_ptr<gpu::ComputePipelineState> mClearColorComputePSO, mCompositeGroupComputePSO;
    std::shared_ptr<RenderPipelineState> mDebugCompositeGroupPSO, mDebugCompositeGroupClearPSO, mMrtCompositeColorPSO,
        mMrtCompositeGroupPSO, mMrtClearTempPSO;
    float mT = 0;
    FPSMeasure mFpsMeasure{.name = "Composite Group Performance"};
    std::weak_ptr<ui::Label> mFpsLabel;
};

}  // namespace pemlark
