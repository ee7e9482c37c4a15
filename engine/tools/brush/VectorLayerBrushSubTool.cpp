#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/tools/brush/BrushTool.hpp"

namespace pemlark {

std::string_view VectorLayerBrushSubTool::localizationKey() const {
    switch (mBrushTool.type()) {
        case ToolType::brush: return "action.vector_brush_stroke";
        case ToolType::eraser: return "action.vector_eraser_stroke";
        case ToolType::smudge: return "action.smudge_stroke";
        default: return "";
    }
}

void VectorLayerBrushSubTool::endEditing() {
    mCurrentLayer.reset();
    tempSurfaceTransform = AffineTransform::identity;
}

void VectorLayerBrushSubTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                                  const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                                  Editor& editor) {
    (void)editor;
    if (layer) layer->render(context, overrides, queue);
}

Brush::SurfaceTransform VectorLayerBrushSubTool::getSurfaceTransform() const {
    const Canvas& canvas = *mBrushTool.editor().canvas();
    const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    return {canvas.flipX(), canvas.flipY(), recognizer ? recognizer->inputToSurface() : AffineTransform::identity};
}

void VectorLayerBrushSubTool::setNeedsRender(const Rect& surfaceRect) {
    setNeedsRenderOfWorldRect(*mBrushTool.editor().canvas(), surfaceRect);
}

void VectorLayerBrushSubTool::endStroke(bool discard, bool forAutoShape) {
    (void)discard, (void)forAutoShape;
    // A brush left inside a stroke never stays there.
    const std::shared_ptr<Brush>& brush = mBrushTool.brush();
    if (brush && brush->duringStroke()) (void)brush->endStroke(mBrushTool.editor().canvas()->renderQueue());
}

}  // namespace pemlark
