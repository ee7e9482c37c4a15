// Editor: the selection with its mask and marching lines, the fading vector-fill outline and the
// overlay timer that keeps both moving.
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"


#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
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

// Full strength for the first half of the duration, then a straight fall to zero. With a duration
// of 2 seconds the result is 1 up to 1 second, 0.5 at 1.5 and 0 from 2 on. The sign of t does not
// matter.
float VectorFillOpenRegionVisualization::alpha(double t) const {
    t = std::abs(t);
    const double half = fadeDuration / 2;
    if (t <= half) return 1;
    return float(std::max(0.0, 1 - (t - half) / half));
}

const std::optional<Selection>& selection(const Editor& editor) { return internalsOf(editor).selection; }

void setSelection(Editor& editor, std::optional<Selection> selection) {
    internalsOf(editor).selection = std::move(selection);
    // The timer has to be woken because it may have nothing to animate until a selection exists.
    // The mask is not marked stale here; that is a separate call.
    if (internalsOf(editor).overlayTimer) internalsOf(editor).overlayTimer->wake();
}

void deselect(Editor& editor) {
    if (selection(editor) && editor.selectedTool() != ToolType::selection) flushWithoutRendering(editor);
    // The clearing is left to the selection tool instead of resetting the stored selection here.
    // Without that tool the selection stays.
    if (const std::shared_ptr<Tool> tool = editor.getTool(ToolType::selection)) tool->clearSelection();
}

bool selectionMaskNeedsRender(const Editor& editor) { return internalsOf(editor).selectionMaskNeedsRender; }

void setSelectionMaskNeedsRender(Editor& editor, bool needs) { internalsOf(editor).selectionMaskNeedsRender = needs; }

const std::optional<TextureHandle>& selectionMask(const Editor& editor) { return internalsOf(editor).selectionMask; }

const std::optional<VectorFillOpenRegionVisualization>& vectorFillRegionVisualization(const Editor& editor) {
    return internalsOf(editor).vectorFillRegionVisualization;
}

void setVectorFillRegionVisualization(Editor& editor, std::optional<VectorFillOpenRegionVisualization> visualization) {
    internalsOf(editor).vectorFillRegionVisualization = std::move(visualization);
    if (internalsOf(editor).overlayTimer) internalsOf(editor).overlayTimer->wake();
    editor.setNeedsRender();
}

const std::shared_ptr<RenderTimer>& editorCanvasOverlayRenderTimer(const Editor& editor) {
    return internalsOf(editor).overlayTimer;
}

void setEditorCanvasOverlayRenderTimer(Editor& editor, std::shared_ptr<RenderTimer> timer) {
    internalsOf(editor).overlayTimer = std::move(timer);
}

// Gives back the captured mask and forgets the handle and the context it was drawn with, so the
// next frame with a selection has to draw a new one. Does nothing when there is no mask, so it can
// be called repeatedly.
void releaseSelectionMask(Editor& editor) {
    if (!internalsOf(editor).selectionMask) return;
    editor.engine()->resourceManager()->release(*internalsOf(editor).selectionMask);
    internalsOf(editor).selectionMask.reset();
    internalsOf(editor).lastMaskRenderContext.reset();
}

bool overlayAnimates(const Editor& editor) {
    // Without an active tool the marching lines show; an active tool can hide them.
    const bool marchingLines =
        internalsOf(editor).selection && (!editor.activeTool() || editor.activeTool()->shouldEditorVisualizeSelection());
    return marchingLines || internalsOf(editor).vectorFillRegionVisualization.has_value();
}

void overlayTick(Editor& editor) {
    if (pemlark::overlayAnimates(editor)) editor.canvas()->setNeedsRender(IntRect{0, 0, 0, 0}, true, false);
}

void renderTemporaryOverlays(Editor& editor, RenderQueue& queue) {
    EditorInternals& overlay = internalsOf(editor);
    if (overlay.selection) {
        if (editor.activeTool() && !editor.activeTool()->shouldEditorVisualizeSelection()) return;
        const Int2 size = editor.canvas()->size();
        OverlayRenderContext context;
        context.viewMat = editor.canvas()->worldToCanvas();
        // Maps canvas pixels to the range -1 to 1 with y pointing up. On an 800 x 600 canvas (0,
        // 0) becomes (-1, 1) and (800, 600) becomes (1, -1).
        context.projMat = AffineTransform(2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1);
        context.viewProjection = context.projMat * context.viewMat;
        context.canvasSize = size;
        context.resourceManager = editor.engine()->resourceManager();
        // The mask is drawn in canvas space, so it is stale not only when the selection was marked
        // as changed but also when a pan, zoom or resize alters the combined matrix.
        const bool upToDate = overlay.selectionMask && !overlay.selectionMaskNeedsRender && overlay.lastMaskRenderContext &&
                              overlay.lastMaskRenderContext->viewProjection == context.viewProjection;
        if (!upToDate) {
            // A mask of another size (the canvas was resized) is not reused.
            if (overlay.selectionMask && overlay.selectionMask->size() != size) releaseSelectionMask(editor);
            SelectionMaskQueue nodes(queue);
            // The previous mask is handed in for reuse, and the returned handle takes its place.
            // The flag and the context are updated together with it, since the check above
            // compares against both on the next frame.
            overlay.selectionMask = overlay.selection->renderMask(nodes, context, overlay.selectionMask, editor.options().pixelFormat, false);
            overlay.selectionMaskNeedsRender = false;
            overlay.lastMaskRenderContext = context;
        }
        if (!overlay.selectionMask) return;
        const ResourceHandlePtr mask = std::make_shared<TextureHandle>(*overlay.selectionMask);
        {
            // This extra capture is for the queued node that draws the lines, and the release node
            // pushed after it gives it back. It is separate from the hold that
            // releaseSelectionMask gives up.
            ResourceManager::MapLock lock(*context.resourceManager);
            if (!context.resourceManager->getAndCaptureCore(mask, false, false))
                fatalError("Editor: the selection mask " + overlay.selectionMask->id().text() + " cannot be obtained");
        }
        const double absoluteTime = Date::now().timeIntervalSince1970 - EDITOR_ABSOLUTE_TIME_EPOCH;
        const auto preferences = editor.engine()->preferences();
        const float alpha = preferences ? preferences->appearance().selectionMaskVisibility : 1.0f;
        // The time drives the movement of the lines. The remainder keeps the number small:
        // 250000.5 seconds becomes 50000.5.
        queue.push(MarchingLinesNode(*overlay.selectionMask, std::fmod(absoluteTime, 100000.0), alpha));
        queue.push(ReleaseResourceNode(mask));
    }
    if (overlay.vectorFillRegionVisualization) {
        const VectorFillOpenRegionVisualization& v = *overlay.vectorFillRegionVisualization;
        // The absolute value keeps the age positive even if the wall clock was set back after the
        // outline appeared.
        const double t = std::abs(Date::now().timeIntervalSince1970 - v.presentationStartTime.timeIntervalSince1970);
        GPUVectorNode node;
        node.shape = v.shape;
        node.opacity = v.alpha(t);
        node.mv = editor.canvas()->tssaContext().aaOffset() * editor.canvas()->worldToCanvas();
        node.cacheHandle = v.cacheHandle;
        queue.push(std::move(node));
        // The outline has reached zero opacity by now. Dropping it lets the overlay timer come to
        // rest, and the extra render clears its last frame. v refers into the optional, so it must
        // not be used after the reset.
        if (t > v.fadeDuration) {
            overlay.vectorFillRegionVisualization.reset();
            editor.setNeedsRender();
        }
    }
}

}  // namespace pemlark
