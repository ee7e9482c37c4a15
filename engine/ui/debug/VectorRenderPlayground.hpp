#pragma once
// A developer screen that draws a generated scene of 100 vector shapes every display frame on a
// full-screen canvas: by the renderer's CPU vector node, stencil-then-cover, a fake-stencil
// winding count or as stroke strips, accumulating 17 jittered renders for anti-aliasing. It shows
// the frame rate and prints each frame's interval and memory growth. The presenter sets `engine`
// before the view loads; the screen holds it weakly. Main thread; its callbacks run on the
// rendering queue and reach it weakly.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/ui/debug/PlaygroundStencilFill.hpp"
#include "engine/ui/debug/PlaygroundStrokes.hpp"
#include "engine/ui/debug/VectorRenderPlaygroundScene.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

class Canvas;
class CanvasEngine;
class RenderQueue;
class Texture;

namespace ui {
class Label;
}

class VectorRenderPlayground final : public ui::ViewController {
public:
    enum class PlaygroundRenderMode : uint8_t { straightToCanvas, tileAtlas };
    enum class VectorRenderingMode : uint8_t { cpu, stencil, fakeStencil, stroke };

    struct PlaygroundScene {
        std::vector<VectorShape> shapes;
    };
    struct StraightToCanvasInfo {
        int64_t currentAAStep = 0;
    };
    struct Tile {
        int64_t i = 0, j = 0;  // column and row in the atlas
        int64_t currentAAStep = 0;
    };
    // What one render of the scene is drawn with.
    struct FrameTransforms {
        AffineTransform worldToTarget, targetToClip, worldToClip;
    };

    static constexpr int64_t SHAPE_COUNT = PLAYGROUND_SHAPE_COUNT;
    static constexpr int64_t TILE_ATLAS_SIZE = 4096;
    static constexpr int64_t TILE_SIZE = 1024;
    static constexpr float CUBIC_TO_QUAD_APPROXIMATION_MAX_ERROR = 0.1f;
    // Weight of each later accumulation step.
    static constexpr float AA_MIX_WEIGHT = 0.1f;

    VectorRenderPlayground();
    ~VectorRenderPlayground() override;

    std::weak_ptr<CanvasEngine> engine;
    // Read when the view loads (scene) and at each frame (render and rendering modes).
    PlaygroundSceneContentsType sceneContentsType = PlaygroundSceneContentsType::edgeCases;
    PlaygroundRenderMode renderMode = PlaygroundRenderMode::straightToCanvas;
    VectorRenderingMode vectorRenderingMode = VectorRenderingMode::fakeStencil;
    // Consulted by nothing.
    bool BAREBONES_RENDERING = true;
    bool SELECTION_RENDERING = false;
    bool ONLY_STROKE_RENDERING = false;
    bool PRINT_TIME_AND_MEMORY = true;
    // Seconds of the clock the frame interval is measured on.
    std::function<double()> clock;

    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const PlaygroundScene& scene() const { return mScene; }
    [[nodiscard]] const StraightToCanvasInfo& straightToCanvasInfo() const { return mStraightToCanvasInfo; }
    [[nodiscard]] const std::vector<Tile>& allTiles() const { return mAllTiles; }
    [[nodiscard]] const std::vector<int64_t>& nextTileIndexToRender() const { return mNextTileIndexToRender; }
    [[nodiscard]] const std::array<Float2, PLAYGROUND_AA_STEPS>& aaOffsets() const { return mAAOffsets; }
    [[nodiscard]] const std::shared_ptr<Texture>& tempRenderTarget() const { return mTempRenderTarget; }
    [[nodiscard]] std::shared_ptr<ui::Label> fpsLabel() const { return mFpsLabel.lock(); }
    [[nodiscard]] const StrokeRenderData& strokeRenderData() const { return mStrokeRenderData; }

    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    // One frame, pushed into the canvas's queue.
    void render();
    void resetTileQueue();
    // The canvas's frame hook: a reset restarts the accumulation.
    void handleCustomRender(bool reset);
    [[nodiscard]] std::vector<VectorShape> buildScene() const;
    void renderScene(const std::shared_ptr<Texture>& into, RenderQueue& queue, Float2 offset);
    void pushVectorRendering(RenderQueue& queue, const FrameTransforms& transforms);

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void pushStrokeRendering(RenderQueue& queue, const FrameTransforms& transforms);

    std::shared_ptr<Canvas> mCanvas;
    StencilVectorRenderData mStencilVectorRenderData;
    StrokeRenderData mStrokeRenderData;
    std::shared_ptr<Texture> mTileAtlasTexture, mTileTexture, mTempRenderTarget;
    std::vector<Tile> mAllTiles;
    StraightToCanvasInfo mStraightToCanvasInfo;
    std::array<Float2, PLAYGROUND_AA_STEPS> mAAOffsets;
    std::vector<int64_t> mNextTileIndexToRender;
    PlaygroundScene mScene;
    double mLastRenderTime = 0;
    std::weak_ptr<ui::Label> mFpsLabel;
    int64_t mInitialMemory = 0;
};

}  // namespace pemlark
