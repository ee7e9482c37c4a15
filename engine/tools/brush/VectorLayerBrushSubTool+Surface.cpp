// The vector sub-tool's stroke surface (a canvas-sized texture the brush stamps into, made again
// when the canvas's pixel size changes) and the display of the edited layer with the live stroke.
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"

namespace pemlark {

// Keeps one texture of the canvas's size for the live stroke and shows that stroke together with
// the layer being edited. refresh makes or replaces the surface, the clearing methods queue a wipe
// of it, and renderSelectedLayer composites it with the layer's content while a stroke runs. The
// sub-tool holds one capture of the texture from makeTempSurface to releaseTempSurface. A queued
// clear takes another capture and ends with a node that gives it back, because the queue may run
// after the sub-tool has let go. With an empty canvas there is no surface, so the methods test for
// it.
void VectorLayerBrushSubTool::makeTempSurface() {
    Editor& ed = editor();
    mManager = ed.engine()->resourceManager();
    const Int2 size = canvas().size();
    if (size.x <= 0 || size.y <= 0) return;
    const std::shared_ptr<Texture> texture = getAndCaptureTexture(*mManager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    mTempSurface = texture->handle();
    mManager->capture(*mTempSurface);
    RenderQueue& queue = canvas().renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(*mTempSurface, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(*mTempSurface)));
    });
}

// Replacing the surface in the middle of a stroke would lose the marks already stamped into it, so
// a changed size waits until the stroke is over.
void VectorLayerBrushSubTool::refresh(RefreshFlags flags) {
    (void)flags;
    updateInputTransform();
    // A resized window has a canvas of another size: the surface follows it between strokes.
    if (mTempSurface && mTempSurface->size() != canvas().size() && !mBrushTool.strokes().duringStroke()) releaseTempSurface();
    if (!mTempSurface) makeTempSurface();
}

// Does nothing without a surface. The capture taken here is returned by the last node pushed,
// after the clear.
void VectorLayerBrushSubTool::clearTempSurface() {
    if (!mTempSurface || !mManager) return;
    mManager->capture(*mTempSurface);
    RenderQueue& queue = canvas().renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(*mTempSurface, gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(*mTempSurface)));
    });
}

// Gives back the capture held since the surface was made and forgets the handle, which lets the
// next refresh make a new one.
void VectorLayerBrushSubTool::releaseTempSurface() {
    if (!mTempSurface) return;
    if (mManager) mManager->release(*mTempSurface);
    mTempSurface.reset();
}

// Writes to the queue it is given, not to the canvas's own. The old pixels need not be loaded, as
// the clear overwrites them.
void VectorLayerBrushSubTool::restoreSurface(RenderQueue& queue) {
    if (!mTempSurface || !mManager) return;
    // The queue holds the surface until the clear has run.
    mManager->capture(*mTempSurface);
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(*mTempSurface, gpu::LoadAction::dontCare, std::nullopt));
        queue.push(ClearNode());
        queue.push(ReleaseResourceNode(std::make_shared<TextureHandle>(*mTempSurface)));
    });
}

// Without a running stroke the layer is drawn as usual. During one, content and stroke go into a
// queue of their own, which becomes a single group, so that the layer's opacity and blend mode
// apply to both as one picture.
void VectorLayerBrushSubTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                                  const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                                  Editor& editor) {
    (void)editor;
    if (!mTempSurface) refresh(RefreshFlags{});
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    // The surface can still be missing after the refresh, when the canvas has no size.
    if (!b || !b->duringStroke() || !mTempSurface) {
        if (layer) layer->render(context, overrides, queue);
        return;
    }
    const bool eraser = mBrushTool.type() == ToolType::eraser;
    float opacity = overrides && overrides->opacity ? *overrides->opacity : 1;
    BlendMode blendMode = overrides && overrides->blendMode ? *overrides->blendMode : BlendMode::normal;
    // An eraser is never drawn behind: it needs the content below it to have something to remove.
    const bool behind = b->primaryBrush()->settings.drawBehind && !eraser;

    RenderQueue sub;
    // Stays empty for a null layer or another layer type; the group then holds the stroke alone.
    std::function<void()> content = [] {};
    if (layer && context.renderData) {
        RenderDataSet& set = *context.renderData;
        // Group and vector layers are drawn at full opacity with the normal blend, because their
        // own values go on the composite group and would otherwise apply twice.
        LayerRenderOverrideContext plain{1.0f, BlendMode::normal};
        switch (layer->type()) {
            case LayerType::path: {
                const auto* path = layerAs<PathLayer>(layer);
                // An empty path layer shows nothing yet, so the group takes over its evaluated
                // opacity and blend mode and the new stroke already appears with them.
                if (path && path->path.subpaths.empty() && !eraser)
                    set.withRenderData<PathLayer::RenderData>(layer->id(), [&](PathLayer::RenderData& d) {
                        opacity = d.opacity;
                        blendMode = d.blendMode;
                    });
                content = [&, layer, overrides] { layer->render(context, overrides, sub); };
                break;
            }
            case LayerType::group: {
                if (const auto* group = layerAs<GroupLayer>(layer)) blendMode = group->blendMode;
                set.withRenderData<GroupLayer::RenderData>(layer->id(), [&](GroupLayer::RenderData& d) { opacity = d.opacity; });
                // plain is captured by value because it goes out of scope before content() is
                // called. The same holds for the vector case.
                content = [&, layer, plain] { layer->render(context, &plain, sub); };
                break;
            }
            case LayerType::vector: {
                set.withRenderData<VectorLayer::RenderData>(layer->id(), [&](VectorLayer::RenderData& d) {
                    opacity = d.opacity;
                    blendMode = d.blendMode;
                });
                content = [&, layer, plain] { layer->render(context, &plain, sub); };
                break;
            }
            default: break;
        }
    }

    if (!behind) content();
    const BrushSettings& settings = b->primaryBrush()->settings;
    const float maxOpacity = std::clamp(settings.maxRelativeOpacity, 0.0f, 1.0f);
    const float minOpacity = settings.minRelativeOpacity > 0 ? std::min(settings.minRelativeOpacity, maxOpacity) : 0.0f;
    // Strength blends between the two limits: with 0.8 and 0.2, a strength of 0.5 gives 0.4 + 0.1
    // = 0.5.
    const float strokeOpacity = b->setup().strength * maxOpacity + (1 - b->setup().strength) * minOpacity;
    const Int2 size = mTempSurface->size();
    // The first matrix scales a unit square to the surface's pixel size; tempSurfaceTransform then
    // places it on the canvas.
    b->strokeDisplay().renderBrushSurfaceForDisplay(sub, *mTempSurface, AffineTransform(float(size.x), 0, 0, float(size.y), 0, 0),
                                    tempSurfaceTransform, context.projMat, strokeOpacity,
                                    eraser ? BlendMode::erase : BlendMode::normal,
                                    PixelLayerBrushSubTool::displayFiltering(tempSurfaceTransform));
    if (behind) content();

    // Takes the nodes out of sub, so content and stroke must both have been added by now.
    CompositeGroupNode group(std::move(sub.nodes));
    group.opacity = opacity;
    group.blendMode = blendMode;
    // The erase blend is meant for this group's content and not for what lies below the layer, so
    // the group may not be optimized.
    group.optimizable = !eraser;
    queue.push(std::move(group));

    // A vector-stroke eraser also shows its path as a thin line, pushed after the group so that it
    // lies on top.
    if (eraser && b->brushMode() == BrushMode::vectorStroke && b->markGenerator().vectorStroke()) {
        const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
        const AffineTransform surfaceToWorld =
            recognizer && recognizer->worldToSurface ? recognizer->worldToSurface->inverted() : AffineTransform::identity;
        const AffineTransform surfaceToCanvas = canvas().worldToCanvas() * surfaceToWorld;
        GPUVectorNode guide;
        vectorPathWithoutCornerRadius(*b->markGenerator().vectorStroke(), guide.shape.path);
        PathStroke stroke;
        stroke.color = RGBAColor(theme::vectorTrim, 1);
        stroke.lineCap = LineCapStyle::round;
        // The width is given in the path's own units and scaled again by mv. At a zoom of 2 it is
        // 1.5, which shows as 3 on the canvas at any zoom.
        stroke.width = surfaceToCanvas.inverted().transformedLength(3);
        guide.shape.stroke = stroke;
        guide.mv = surfaceToCanvas;
        queue.push(std::move(guide));
    }
}

}  // namespace pemlark
