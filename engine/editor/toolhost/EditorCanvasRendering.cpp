// The canvas's delegate for the Editor.
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/layers/BaseLayer.hpp"

namespace pemlark {

// Answers the canvas's callbacks by asking the Editor for its current tool, delegate and history
// each time, keeping none of them. For a frame, render collects what the active tool wants
// replaced and a closure that draws through that tool, then passes both to the Editor's delegate.
void EditorCanvasRendering::renderPreDisplay(RenderQueue& queue) {
    if (const auto& tool = mEditor.activeTool()) tool->preDisplayRender(queue);
}

CanvasDelegateRenderResultInfo EditorCanvasRendering::render(RenderQueue& queue) {
    AnimationRenderContext::RenderOverride renderOverride;
    const std::shared_ptr<Tool>& activeTool = mEditor.activeTool();
    renderOverride.contentLayersToReplace = activeTool ? activeTool->getLayersForRenderOverride() : std::nullopt;
    const auto& replaced = renderOverride.contentLayersToReplace;
    // A single replaced layer is also given on its own; with two or more, both that field and the
    // selected animation layer stay unset.
    if (!replaced || replaced->size() < 2) {
        if (replaced && replaced->size() == 1) renderOverride.contentLayerToReplace = *replaced->begin();
        if (const auto animationEditor = mEditor.animationEditor())
            renderOverride.animationLayer = animationEditor->editState().selectedAnimationLayer;
    }
    // The Editor owns the frame's render; the closure runs while the frame is recorded.
    Editor* self = &mEditor;
    renderOverride.render = [self](const BaseLayer* layer, RenderQueue& q, LayerRenderContext& context,
                                   const LayerRenderOverrideContext* overrides) {
        if (!layer || !layer->visible) return;
        // The tool is looked up when the closure runs, not when it is made, so it need not be the
        // one that supplied the set above.
        if (const auto& tool = self->activeTool()) tool->renderSelectedLayer(layer, context, overrides, q, *self);
    };
    if (mEditor.selectedTool() == ToolType::crop)
        if (const auto crop = mEditor.getTool(ToolType::crop)) crop->renderOverlay(queue);
    const auto d = mEditor.delegate();
    if (!d) return {};
    return d->editorRender(*mEditor.canvas(), queue, renderOverride);
}

// The qualified name is required: unqualified, the member of the same name would be found and hide
// the free function.
void EditorCanvasRendering::renderTemporaryOverlays(RenderQueue& queue) { pemlark::renderTemporaryOverlays(mEditor, queue); }

void EditorCanvasRendering::fitCanvasToVisibleArea(Canvas& canvas) { pemlark::fitCanvasToVisibleArea(mEditor, canvas); }

bool EditorCanvasRendering::tssaEnabled() {
    const auto history = mEditor.history();
    // Without a history no edit context can be open, so the answer is true.
    return !history || !history->currentEditContext();
}

std::shared_ptr<EditHistory> EditorCanvasRendering::editHistory() {
    const auto history = mEditor.history();
    return history ? history->editHistory() : nullptr;
}

}  // namespace pemlark
