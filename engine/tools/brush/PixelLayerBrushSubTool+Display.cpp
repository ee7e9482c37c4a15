// The raster sub-tool while a stroke is drawn: the brush started on the surface, the canvas
// invalidated where samples land, the pending marks rendered before each frame, the edited layer
// drawn with the surface in place of its own texture (with an outline of the pixel-layer area
// when the layer is placed other than by the identity) and the surface restored from its copy.
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"

#include <cmath>

namespace pemlark {

// Carries a raster stroke to the screen while the surface stays in layer pixels and the canvas
// works in world coordinates. The pencil recognizer holds the matrix between the two, which turns
// dirty surface rectangles into world ones. Before a frame the brush stamps its waiting marks into
// the surface; then the view and layer matrices are combined to draw it with the layer's blend
// mode and opacity. Without a surface, strokes do not start and the layer draws itself.
TextureFilteringMode PixelLayerBrushSubTool::displayFiltering(const AffineTransform& surfaceToScreen) {
    const float s = std::abs(std::sqrt(surfaceToScreen.a * surfaceToScreen.a + surfaceToScreen.c * surfaceToScreen.c));
    // The slack of 0.001 keeps a matrix at scale 1, whose square root may round slightly above 1,
    // in the first case. A scale of 1.5 gets linear and 3 gets nearest, which shows enlarged
    // pixels with hard edges.
    if (s <= 1.001f) return TextureFilteringMode::linearMinNearestMag;
    if (s <= 2) return TextureFilteringMode::linear;
    return TextureFilteringMode::nearest;
}

void PixelLayerBrushSubTool::preDisplayRender(RenderQueue& queue) {
    // The reload comes first: marks stamped before it would be wiped when the surfaces are cleared
    // and filled from the changed layer.
    reloadSurfacesIfLayerChanged();
    if (const std::shared_ptr<Brush>& brush = mBrushTool.brush()) brush->strokeRenderer().renderBrushStroke(queue);
}

Brush::SurfaceTransform PixelLayerBrushSubTool::getSurfaceTransform() const {
    const Canvas& canvas = *editor().canvas();
    const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    return {canvas.flipX(), canvas.flipY(), recognizer ? recognizer->inputToSurface() : AffineTransform::identity};
}

void PixelLayerBrushSubTool::beginStroke(bool forAutoShape) {
    (void)forAutoShape;
    if (!mTempSurface) return;
    const std::shared_ptr<Brush>& brush = mBrushTool.brush();
    if (!brush) return;
    BrushStrokeSetup setup = mBrushTool.controls().strokeSetup(getSurfaceTransform());
    // Adds the mask and the alpha lock to what the controls gave; it has to run before the setup
    // is moved into the brush.
    completeStrokeSetup(setup);
    brush->beginStroke(*mTempSurface, std::move(setup));
}

// Gives the world bounding box of the surface rectangle, so a rotated layer yields a box larger
// than the area touched. With no matrix set, surface and world coordinates coincide and the
// rectangle passes unchanged.
Rect PixelLayerBrushSubTool::surfaceRectToWorld(const Rect& surfaceRect) const {
    const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    if (!recognizer || !recognizer->worldToSurface) return surfaceRect;
    return surfaceRect.aabbAfterTransform(recognizer->worldToSurface->inverted());
}

void PixelLayerBrushSubTool::setNeedsRender(const Rect& surfaceRect) {
    setNeedsRenderOfWorldRect(*editor().canvas(), surfaceRectToWorld(surfaceRect));
}

void PixelLayerBrushSubTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                                 const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                                 Editor& editor) {
    if (!mTempSurface) {
        if (layer) layer->render(context, overrides, queue);
        return;
    }
    AffineTransform surfaceToScreen = AffineTransform::identity;
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    bool outline = false;
    const Int2 size = mTempSurface->size();
    const AffineTransform geometry(float(size.x), 0, 0, float(size.y), 0, 0);

    if (layer && layer->type() == LayerType::pixel && context.renderData) {
        context.renderData->withAllRenderData<PixelLayer::RenderData>(
            layer->id(), [&](AllRenderData<PixelLayer::RenderData>& data) {
                // The layer's own transform applies first, then its parent's. The view matrix is
                // kept out of this product so that zooming or panning alone does not bring up the
                // outline.
                const AffineTransform local = data.transforms.parentToWorld * data.renderData.transform.getAffineTransform();
                surfaceToScreen = context.viewMat * local;
                blendMode = data.renderData.blendMode;
                opacity = data.renderData.opacity;
                outline = !isIdentity(local);
            });
    } else if (layer && layer->type() == LayerType::placeholder && context.renderData) {
        const std::optional<AffineTransform> parentToWorld =
            context.renderData->withRenderTransforms(layer->id(), [](RenderTransforms& t) { return t.parentToWorld; });
        surfaceToScreen = context.viewMat * parentToWorld;
        outline = parentToWorld && !isIdentity(*parentToWorld);
    } else if (const auto animationEditor = editor.animationEditor();
               animationEditor && animationEditor->editState().selectedAnimationLayer) {
        // When there is no layer yet, the selected animation layer places the surface, the same
        // reference placement() uses for the input, so marks appear where they are drawn.
        const std::optional<AffineTransform>& parentToWorld = selectedLayerParentToWorldForRendering(*animationEditor);
        surfaceToScreen = context.viewMat * parentToWorld;
        outline = parentToWorld && !isIdentity(*parentToWorld);
    } else {
        surfaceToScreen = context.viewMat;
    }

    // Overrides come last and separately: an override with just an opacity leaves the layer's
    // blend mode in force.
    if (overrides) {
        if (overrides->blendMode) blendMode = *overrides->blendMode;
        if (overrides->opacity) opacity = *overrides->opacity;
    }

    if (outline) {
        const Int2 layerSize = editor.options().pixelLayerSize;
        const float w = float(layerSize.x);
        const float h = float(layerSize.y);
        // Brings a length of 1 on screen back into layer pixels: at a scale of 4 the width is
        // 0.25, so the outline keeps its thickness as the zoom changes.
        const float width = surfaceToScreen.inverted().transformedLength(1);
        std::vector<LineNode::Line> lines{{{0, 0}, {w, 0}, width}, {{w, 0}, {w, h}, width},
                                          {{w, h}, {0, h}, width}, {{0, h}, {0, 0}, width}};
        LineNode node(surfaceToScreen, context.projMat, std::move(lines), RGBColor(Float3{80.0f / 255, 80.0f / 255, 80.0f / 255}), 0);
        node.aaWeight = 1;
        node.invertColorWeight = 1;
        queue.push(std::move(node));
    }

    if (const std::shared_ptr<Brush>& brush = mBrushTool.brush())
        brush->strokeDisplay().renderBrushSurfaceForDisplay(queue, *mTempSurface, geometry, surfaceToScreen, context.projMat, opacity,
                                            blendMode, displayFiltering(surfaceToScreen));
}

void PixelLayerBrushSubTool::restoreSurface(RenderQueue& queue) {
    if (!mTempSurface || !mTempSurfaceCopy) return;
    queue.pushAndRestoreRenderTarget([&] {
        // The old pixels need not be loaded because the blit, from a copy taken at the same size,
        // replaces them.
        queue.push(SetRenderTargetNode(*mTempSurface, gpu::LoadAction::dontCare, std::nullopt));
        queue.push(BlitNode(*mTempSurfaceCopy));
    });
}

}  // namespace pemlark
