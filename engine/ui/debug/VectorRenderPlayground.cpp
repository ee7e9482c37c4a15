// The vector rendering playground: set-up, the frame loop and the choice of drawing method.
#include "engine/ui/debug/VectorRenderPlayground.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/FPSMeasure.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "engine/support/AvailableMemory.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"

namespace pemlark {

namespace {

// Draws a scene by pushing nodes into the canvas's render queue, frame by frame. viewDidLoad
// creates the textures, builds the scene once and installs handleCustomRender as the canvas's
// hook, which leads to render(). That updates the rate label and, by renderMode, either
// accumulates shifted renders or steps through tiles. For the accumulation, renderScene sets the
// target and transforms and pushVectorRendering picks the drawing method. Callback nodes run later
// than the code that pushes them, so they read the scene and geometry from the members at that
// time.
constexpr int64_t PLAYGROUND_TILES_PER_SIDE = VectorRenderPlayground::TILE_ATLAS_SIZE / VectorRenderPlayground::TILE_SIZE;
constexpr int64_t PLAYGROUND_BYTES_PER_MB = 1048576;

// Signed, so that the growth printed by render() can go below zero when more memory is available
// than at the start, instead of wrapping round.
int64_t playgroundAvailableMemory() { return int64_t(get_available_memory()); }

}  // namespace

// The offsets are shuffled once here, so an instance uses the same order for each accumulation.
// The memory figure is taken again in viewDidLoad.
VectorRenderPlayground::VectorRenderPlayground()
    : clock(&timingClockSeconds), mAAOffsets(playgroundAAOffsets()), mInitialMemory(playgroundAvailableMemory()) {}

VectorRenderPlayground::~VectorRenderPlayground() {
    const auto e = engine.lock();
    if (!e) return;
    // The pointers are still null if the view never loaded. With the engine gone there is no
    // manager to give the textures back to, hence the early return above.
    for (const auto* texture : {&mTileAtlasTexture, &mTileTexture, &mTempRenderTarget})
        if (*texture) e->resourceManager()->release(**texture);
}

std::shared_ptr<ui::View> VectorRenderPlayground::loadView() { return makePlaygroundRootView(); }

void VectorRenderPlayground::viewDidLoad() {
    ui::View& root = *view();
    root.setAccessibilityIdentifier("playground.vector");
    const auto e = engine.lock();
    mCanvas = makePlaygroundCanvas(root, e);
    startPlaygroundCanvas(*mCanvas, 60);
    mFpsLabel = addPlaygroundFPSLabel(root);

    ResourceManager& manager = *e->resourceManager();
    const auto texture = [&](Int2 size) {
        return getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    };
    mTileAtlasTexture = texture({TILE_ATLAS_SIZE, TILE_ATLAS_SIZE});
    mTileTexture = texture({TILE_SIZE, TILE_SIZE});
    // A canvas without a size yet gives 0, which is raised to 1 so that no texture of zero extent
    // is requested.
    mTempRenderTarget = texture({std::max<int64_t>(1, mCanvas->size().x), std::max<int64_t>(1, mCanvas->size().y)});
    // 4096 / 1024 gives 4 tiles per side, 16 in all, stored row by row: index 6 is column 2, row
    // 1.
    for (int64_t j = 0; j < PLAYGROUND_TILES_PER_SIDE; ++j)
        for (int64_t i = 0; i < PLAYGROUND_TILES_PER_SIDE; ++i) mAllTiles.push_back({i, j, 0});
    // Must follow the loop above, since it queues one index for each tile already in mAllTiles.
    resetTileQueue();
    // Measured again after the canvas and textures were requested, so that memory taken up to here
    // does not count as growth.
    mInitialMemory = playgroundAvailableMemory();
    mScene.shapes = buildScene();

    const std::weak_ptr<VectorRenderPlayground> weak =
        std::static_pointer_cast<VectorRenderPlayground>(shared_from_this());
    // The screen owns the canvas, so the hook holds the screen weakly to avoid a cycle. It is
    // installed last, when the scene and textures it uses are ready.
    mCanvas->debug_fully_custom_render = [weak](bool reset) {
        if (const auto self = weak.lock()) self->handleCustomRender(reset);
    };
}

void VectorRenderPlayground::resetTileQueue() {
    for (int64_t i = 0; i < int64_t(mAllTiles.size()); ++i) mNextTileIndexToRender.push_back(i);
    if (mCanvas) mCanvas->setNeedsRender(std::nullopt, true, true);
}

void VectorRenderPlayground::handleCustomRender(bool reset) {
    // Back at step 0, the next straightToCanvas frame clears the canvas and copies in an unshifted
    // render, dropping what had accumulated.
    if (reset) mStraightToCanvasInfo.currentAAStep = 0;
    render();
}

std::vector<VectorShape> VectorRenderPlayground::buildScene() const {
    return buildPlaygroundScene(sceneContentsType, SHAPE_COUNT);
}

void VectorRenderPlayground::render() {
    // Before the view has loaded there is nothing to draw with, and the call quietly does nothing.
    // viewDidLoad sets the canvas before the textures, so textures without a canvas mean a broken
    // set-up and stop the program.
    if (!mTileTexture || !mTempRenderTarget) return;
    if (!mCanvas) fatalError("VectorRenderPlayground::render: no canvas");
    RenderQueue& queue = mCanvas->renderQueue();

    const double now = clock();
    const double dt = now - mLastRenderTime;
    mLastRenderTime = now;
    // Two frames at one instant have no rate: the label keeps its text.
    if (const auto label = mFpsLabel.lock())
        if (const auto text = playgroundRateText(dt)) label->setText(*text);
    // Growth is the fall in available memory since the start: from 900 MB down to 880 MB prints
    // 20MB. The integer division cuts changes under one megabyte to 0.
    if (PRINT_TIME_AND_MEMORY)
        printLine(playgroundDecimal(dt * 1000) + "ms - " +
                  std::to_string((mInitialMemory - playgroundAvailableMemory()) / PLAYGROUND_BYTES_PER_MB) + "MB");

    switch (renderMode) {
    case PlaygroundRenderMode::straightToCanvas: {
        const int64_t step = mStraightToCanvasInfo.currentAAStep;
        if (step >= PLAYGROUND_AA_STEPS) return;  // the accumulation is complete
        mStraightToCanvasInfo.currentAAStep = step + 1;
        const Float2 offset = mAAOffsets[size_t(step)];
        // Both nodes share this holder: the first fills it when the queue runs, the second
        // restores that target after renderScene has switched to the temporary one.
        auto saved = std::make_shared<FutureRenderTarget>();
        queue.push(GetRenderTargetNode(saved));
        renderScene(mTempRenderTarget, queue, offset);
        queue.push(SetRenderTargetNode(saved, gpu::LoadAction::load));
        // Later steps must load the canvas, as clearing it would throw away the steps mixed so
        // far.
        const gpu::LoadAction load = step == 0 ? gpu::LoadAction::clear : gpu::LoadAction::load;
        queue.push(SetRenderTargetNode(mCanvas->renderTarget().texture->handle(), load, std::nullopt));
        // Step 0 replaces the canvas content; each of the 16 later steps is mixed into it at a
        // weight of 0.1.
        if (step == 0) queue.push(BlitNode(mTempRenderTarget->handle()));
        else queue.push(MixBlitNode(mTempRenderTarget->handle(), AA_MIX_WEIGHT));
        return;
    }
    case PlaygroundRenderMode::tileAtlas: {
        for (const int64_t index : mNextTileIndexToRender) {
            if (index < 0 || index >= int64_t(mAllTiles.size()))
                fatalError("VectorRenderPlayground::render: tile index out of range");
            ++mAllTiles[size_t(index)].currentAAStep;
            auto saved = std::make_shared<FutureRenderTarget>();
            queue.push(GetRenderTargetNode(saved));
            queue.push(SetRenderTargetNode(mTileTexture->handle(), gpu::LoadAction::clear, std::nullopt));
            queue.push(SetRenderTargetNode(saved, gpu::LoadAction::load));
        }
        // Rebuilt after the loop, because changing the list while walking it would invalidate the
        // iteration. A tile whose count reaches 17 is not queued again.
        mNextTileIndexToRender.clear();
        for (int64_t i = 0; i < int64_t(mAllTiles.size()); ++i)
            if (mAllTiles[size_t(i)].currentAAStep < PLAYGROUND_AA_STEPS) mNextTileIndexToRender.push_back(i);
        return;
    }
    }
}

// Leaves the queue's target changed, so the caller has to save and restore its own around the
// call, as render() does.
void VectorRenderPlayground::renderScene(const std::shared_ptr<Texture>& into, RenderQueue& queue, Float2 offset) {
    if (!mCanvas) fatalError("VectorRenderPlayground::renderScene: no canvas");
    queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(into, gpu::LoadAction::clear)));
    queue.push(SetRenderTargetNode(into->handle(), gpu::LoadAction::clear, std::nullopt));
    queue.push(ClearNode());
    FrameTransforms t;
    t.worldToTarget = mCanvas->worldToCanvas();
    // Added after the world transform, so the shift is in target units and stays the same at any
    // zoom.
    t.worldToTarget.tx += offset.x;
    t.worldToTarget.ty += offset.y;
    const Int2 size = mCanvas->size();
    // Maps x from 0…width to -1…1 and y from 0…height to 1…-1, flipping the vertical axis. On a
    // 1000 by 800 canvas, (500, 400) lands on (0, 0).
    t.targetToClip = AffineTransform(2 / float(size.x), 0, 0, -2 / float(size.y), -1, 1);
    t.worldToClip = t.targetToClip * t.worldToTarget;
    pushVectorRendering(queue, t);
    queue.push(EndDisplaySegmentNode());
}

void VectorRenderPlayground::pushVectorRendering(RenderQueue& queue, const FrameTransforms& transforms) {
    const std::weak_ptr<VectorRenderPlayground> weak =
        std::static_pointer_cast<VectorRenderPlayground>(shared_from_this());
    switch (vectorRenderingMode) {
    case VectorRenderingMode::cpu: {
        VectorShapeNode node;
        node.shapes = mScene.shapes;
        node.opacity = 1;
        node.blendMode = BlendMode::normal;
        node.mv = transforms.worldToTarget;
        node.composite = true;
        node.clearColor = RGBAColor(RGBColor(0, 0, 0), 0);
        node.fillRule = VectorShapeNode::FillRule::evenOdd;
        queue.push(std::move(node));
        return;
    }
    case VectorRenderingMode::stencil:
    case VectorRenderingMode::fakeStencil: {
        setUpPlaygroundFill(mStencilVectorRenderData, mScene.shapes, CUBIC_TO_QUAD_APPROXIMATION_MAX_ERROR);
        const PlaygroundFillMode mode =
            vectorRenderingMode == VectorRenderingMode::stencil ? PlaygroundFillMode::stencil : PlaygroundFillMode::fakeStencil;
        // The transform is captured by value because `transforms` refers to a local of renderScene
        // that is gone when the node runs.
        queue.push(CallbackNode([weak, transform = transforms.worldToTarget, mode](RenderContext& context) {
            const auto self = weak.lock();
            if (!self) fatalError("VectorRenderPlayground: the screen is gone before its fill ran");
            renderPlaygroundFill(context, self->mStencilVectorRenderData, self->mScene.shapes, transform, mode);
        }));
        return;
    }
    case VectorRenderingMode::stroke: pushStrokeRendering(queue, transforms); return;
    }
}

void VectorRenderPlayground::pushStrokeRendering(RenderQueue& queue, const FrameTransforms& transforms) {
    // Built at the first stroke frame and reused while non-empty. Code that replaces the shapes
    // later must also empty the strokes, or the old geometry is drawn.
    if (mStrokeRenderData.strokes.empty()) {
        // Uses the real timing clock, not the replaceable `clock`, so the printed duration stays
        // true under a substituted one.
        const double start = timingClockSeconds();
        buildPlaygroundStrokeGeometry(mScene.shapes, CUBIC_TO_QUAD_APPROXIMATION_MAX_ERROR, mStrokeRenderData);
        printElapsed("Tesselation Setup", (timingClockSeconds() - start) * 1000);
    }
    const std::weak_ptr<VectorRenderPlayground> weak =
        std::static_pointer_cast<VectorRenderPlayground>(shared_from_this());
    queue.push(CallbackNode([weak, transform = transforms.worldToClip](RenderContext& context) {
        const auto self = weak.lock();
        if (!self) fatalError("VectorRenderPlayground: the screen is gone before its strokes ran");
        renderPlaygroundStrokes(context, self->mStrokeRenderData, self->mScene.shapes, transform);
    }));
}

}  // namespace pemlark
