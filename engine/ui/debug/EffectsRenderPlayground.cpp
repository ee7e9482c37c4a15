// The effects playground: its canvas and one effect chain per frame.
#include "engine/ui/debug/EffectsRenderPlayground.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "engine/ui/debug/PlaygroundEffectChain.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

namespace {
// Hosts the canvas and supplies its picture: loading builds the root view and the canvas, layout
// fits the view transform to the canvas size, and each render call builds the effect list and
// pushes the chain's nodes. The same list feeds the fit and the drawing, so the bounds fitted are
// the bounds drawn. Loading has to come before the first frame, because the frame reads the canvas
// made there.
constexpr RGBAColor PLAYGROUND_EFFECTS_BACKGROUND{RGBColor(0.9f, 0.9f, 0.9f), 1.0f};
constexpr float PLAYGROUND_FIT_DURATION = 0.12f;  // seconds of the eased fit after a quick pinch

Rect playgroundEffectContent() { return Rect(0, 0, PLAYGROUND_EFFECT_CONTENT_WIDTH, PLAYGROUND_EFFECT_CONTENT_HEIGHT); }
}  // namespace

std::shared_ptr<ui::View> EffectsRenderPlayground::loadView() { return makePlaygroundRootView(); }

void EffectsRenderPlayground::viewDidLoad() {
    ui::View& root = *view();
    // Set before the canvas is made, which derives its own identifier from it:
    // playground.effects.canvas.
    root.setAccessibilityIdentifier("playground.effects");
    mCanvas = makePlaygroundCanvas(root, engine.lock());
    mCanvas->setDelegate(std::static_pointer_cast<EffectsRenderPlayground>(shared_from_this()));
    startPlaygroundCanvas(*mCanvas, std::nullopt);
}

void EffectsRenderPlayground::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Layout can run again at an unchanged size; returning then keeps the pan and zoom reached
    // since the last fit.
    if (!mCanvas || mCanvas->size() == mFittedSize) return;
    mFittedSize = mCanvas->size();
    mCanvas->setWorldFlipToCanvas(playgroundEffectFit(playgroundFrameEffects(), playgroundEffectContent(), mFittedSize), false, 0);
    mCanvas->setNeedsRender(std::nullopt, true, true);
}

void EffectsRenderPlayground::fitCanvasToVisibleArea(Canvas& canvas) {
    canvas.setWorldFlipToCanvas(playgroundEffectFit(playgroundFrameEffects(), playgroundEffectContent(), canvas.size()), true,
                                PLAYGROUND_FIT_DURATION);
}

CanvasDelegateRenderResultInfo EffectsRenderPlayground::render(RenderQueue& queue) {
    renderEffects(queue);
    return {.needsScreenSpaceAA = false};
}

void EffectsRenderPlayground::renderEffects(RenderQueue& queue) {
    if (!mCanvas) fatalError("EffectsRenderPlayground: a frame before the view loaded");
    // The right factor applies first: world to canvas, then canvas to screen.
    const AffineTransform view = mCanvas->canvasToScreen() * mCanvas->worldToCanvas();
    const Int2 size = mCanvas->size();
    // Pixel (0, 0) goes to (-1, 1) and (size.x, size.y) to (1, -1), so y flips on the way to clip
    // space.
    const AffineTransform projection(2 / float(size.x), 0, 0, -2 / float(size.y), -1, 1);
    // Queued first because the chain composites over what the target already holds.
    queue.push(ClearColorNode(PLAYGROUND_EFFECTS_BACKGROUND));
    renderPlaygroundEffectChain(playgroundFrameEffects(), view, projection, TexturePixelFormat::bgra8, playgroundEffectContent(),
                                queue);
}

}  // namespace pemlark
