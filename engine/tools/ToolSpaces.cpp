/*
 * Composes one matrix from an effect target's layer space to the canvas view, after checking the
 * objects it needs, so a caller gets no value instead of a partial chain.
 */
#include "engine/tools/ToolSpaces.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

namespace pemlark {

std::optional<AffineTransform> effectTargetToScreen(BaseTool& tool, const BaseLayer& effect) {
    Canvas* c = tool.canvas();
    const auto ae = tool.editor().animationEditor();
    const std::shared_ptr<LayerResolver>& resolver = tool.editor().layerResolver();
    if (!c || !ae || !resolver || !effect.effectTargetId) return std::nullopt;
    const std::shared_ptr<BaseLayer> target = resolver->getLayer(*effect.effectTargetId);
    if (!target) return std::nullopt;
    RenderDataSet& set = ae->currentRenderData();
    const AffineTransform localToWorld = target->getParentToWorld(set) * target->getLocalToParent(set);
    // The rightmost factor applies first: layer to parent to world, then canvas, then screen. The
    // order matters, as each matrix expects the space that the one to its right yields.
    return c->canvasToScreen() * c->worldToCanvas() * localToWorld;
}

}  // namespace pemlark
