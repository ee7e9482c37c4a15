// Editor: the selection with its mask and marching lines, the fading vector-fill outline and the
// overlay timer that keeps both moving.
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {
namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of absolute time.
constexpr double EDITOR_ABSOLUTE_TIME_EPOCH = 978307200.0;

}  // namespace

// Stays at 1 for the first half of fadeDuration, then falls linearly to 0 over the second. With a
// fadeDuration of 2, t = 0.5 gives 1, t = 1.5 gives 0.5 and t = 2 or later gives 0. The sign of t
// is dropped, so -1.5 gives 0.5 as well.
float VectorFillOpenRegionVisualization::alpha(double t) const {
    t = std::abs(t);
    const double half = fadeDuration / 2;
    if (t <= half) return 1;
    return float(std::max(0.0, 1 - (t - half) / half));
}

const std::optional<Selection>& Editor::selection() const { return mSelectionOverlay->selection; }

// Wakes the timer because it may be asleep with nothing to animate. The mask is not marked stale
// here: renderTemporaryOverlays decides that from its own conditions.
void Editor::setSelection(std::optional<Selection> selection) {
    mSelectionOverlay->selection = std::move(selection);
    if (mOverlayTimer) mOverlayTimer->wake();
}

const std::optional<TextureHandle>& Editor::selectionMask() const { return mSelectionOverlay->mask; }

const std::optional<Editor::VectorFillOpenRegionVisualization>& Editor::vectorFillRegionVisualization() const {
    return mSelectionOverlay->vectorFillRegionVisualization;
}

void Editor::setVectorFillRegionVisualization(std::optional<VectorFillOpenRegionVisualization> visualization) {
    mSelectionOverlay->vectorFillRegionVisualization = std::move(visualization);
    if (mOverlayTimer) mOverlayTimer->wake();
    setNeedsRender();
}

// The stored render context goes together with the mask, so the next overlay pass finds neither
// and renders a new one. Without a mask this does nothing, so repeated calls are harmless.
void Editor::releaseSelectionMask() {
    if (!mSelectionOverlay->mask) return;
    mEngine->resourceManager()->release(*mSelectionOverlay->mask);
    mSelectionOverlay->mask.reset();
    mSelectionOverlay->lastMaskRenderContext.reset();
}

// A fill outline counts even while the active tool hides the selection; a selection counts only
// when it would be drawn.
bool Editor::overlayAnimates() const {
    const bool marchingLines =
        mSelectionOverlay->selection && (!mActiveTool || mActiveTool->shouldEditorVisualizeSelection());
    return marchingLines || mSelectionOverlay->vectorFillRegionVisualization.has_value();
}

void Editor::overlayTick() {
    if (overlayAnimates()) mCanvas->setNeedsRender(IntRect{0, 0, 0, 0}, true, false);
}

void Editor::renderTemporaryOverlays(RenderQueue& queue) {
    SelectionOverlay& overlay = *mSelectionOverlay;
    if (overlay.selection) {
        if (mActiveTool && !mActiveTool->shouldEditorVisualizeSelection()) return;
        const Int2 size = mCanvas->size();
        OverlayRenderContext context;
        context.viewMat = mCanvas->worldToCanvas();
        // Maps canvas pixels to -1..1 with y pointing up. On a 200 x 100 canvas, x = 50 becomes 50
        // * 0.01 - 1 = -0.5 and y = 25 becomes 25 * -0.02 + 1 = 0.5.
        context.projMat = AffineTransform(2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1);
        context.viewProjection = context.projMat * context.viewMat;
        context.canvasSize = size;
        context.resourceManager = mEngine->resourceManager();
        // The mask is rendered through the view, so panning or zooming makes it stale. With a
        // still view the lines keep moving over the same mask.
        const bool upToDate = overlay.mask && !mSelectionMaskNeedsRender && overlay.lastMaskRenderContext &&
                              overlay.lastMaskRenderContext->viewProjection == context.viewProjection;
        if (!upToDate) {
            // A mask of another size (the canvas was resized) is not reused.
            if (overlay.mask && overlay.mask->size() != size) releaseSelectionMask();
            SelectionMaskQueue nodes(queue);
            overlay.mask = overlay.selection->renderMask(nodes, context, overlay.mask, mOptions.pixelFormat, false);
            mSelectionMaskNeedsRender = false;
            overlay.lastMaskRenderContext = context;
        }
        if (!overlay.mask) return;
        // This capture is paired with the ReleaseResourceNode below. That node has to follow the
        // marching lines in the queue, or the texture would be given back before they are drawn.
        const ResourceHandlePtr mask = std::make_shared<TextureHandle>(*overlay.mask);
        {
            ResourceManager::MapLock lock(*context.resourceManager);
            if (!context.resourceManager->getAndCaptureCore(mask, false, false))
                fatalError("Editor: the selection mask " + overlay.mask->id().text() + " cannot be obtained");
        }
        const double absoluteTime = Date::now().timeIntervalSince1970 - EDITOR_ABSOLUTE_TIME_EPOCH;
        const auto preferences = mEngine->preferences();
        const float alpha = preferences ? preferences->appearance().selectionMaskVisibility : 1.0f;
        // Wrapping keeps the time small: 800000123.5 becomes 123.5. In single precision a value
        // near 8e8 moves in steps of 64, one below 100000 in steps under 0.01.
        queue.push(MarchingLinesNode(*overlay.mask, std::fmod(absoluteTime, 100000.0), alpha));
        queue.push(ReleaseResourceNode(mask));
    }
    if (overlay.vectorFillRegionVisualization) {
        const VectorFillOpenRegionVisualization& v = *overlay.vectorFillRegionVisualization;
        const double t = std::abs(Date::now().timeIntervalSince1970 - v.presentationStartTime.timeIntervalSince1970);
        GPUVectorNode node;
        node.shape = v.shape;
        node.opacity = v.alpha(t);
        node.mv = mCanvas->tssaContext().aaOffset() * mCanvas->worldToCanvas();
        node.cacheHandle = v.cacheHandle;
        queue.push(std::move(node));
        // Runs after the push because v refers into the optional being reset and must not be read
        // afterwards. The node just queued has opacity 0; the requested render draws without it.
        if (t > v.fadeDuration) {
            overlay.vectorFillRegionVisualization.reset();
            setNeedsRender();
        }
    }
}

}  // namespace pemlark
