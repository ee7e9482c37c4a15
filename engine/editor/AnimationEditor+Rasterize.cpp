// AnimationEditor: a layer turned into a pixel layer showing the same pixels in the same place of
// the layer tree, with its effects moved over live (rasterize layer) or baked in (rasterize
// effects); the shared core renders at high anti-aliasing and crops to the visible pixels.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {

namespace {

// A texture the rasterizing made and no longer needs: dropped without being written out.
void rasterizeDiscard(ResourceManager& manager, Texture& texture) {
    // The policy goes on first, because it decides what the release on the next line does with the
    // texture.
    texture.setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    manager.release(texture);
}

}  // namespace

// Draws into the target whatever the given step pushes, once for each anti-aliasing step, with
// worldToTarget as the view. The caller picks the space the pixels land in through that transform.
void AnimationEditor::renderForRasterizing(const std::shared_ptr<Texture>& target, RenderDataSet& set,
                                           const AffineTransform& worldToTarget, const RasterizeRenderStep& render) {
    // A data set at frame 0 or below is drawn as frame 1, while frame 12 stays 12.
    const double frame = double(std::max<int64_t>(set.frame(), 1));
    const double rate = mServices.audioOutputSettings.samplingRate;
    // The 0 is the number of audio samples asked for: only the picture is wanted here.
    AnimationRenderContext animation(frame, 0, RenderMode::editing, {mCurrentClip->id()}, mCurrentClip, rate);
    animation.audioStartFrame = audioStartSample(frame, rate, mCurrentClip->data.fps);
    animation.services = &mServices;

    RenderQueue queue;
    TSSAContext::renderWithAAIfNecessary(
        TSSAContext::AAQuality::high, target, queue, [&](const TSSAContext::RenderIterationData& step) {
            // The offset stands on the left, so it is applied after worldToTarget and shifts the
            // picture in the target's own space, whatever scale or rotation the layer's parents
            // have.
            LayerRenderContext context = makeClipLayerRenderContext(
                step.aaOffset * worldToTarget, target->size(), target->descriptor().pixelFormat,
                mEditor->layerResolver().get(), &set, mProject->id(), &animation, mServices);
            context.aaContext = &step.aaContext;
            context.capturePixelLayerTexturesInQueue = true;
            // Each step is a display segment of its own that starts from a clear, so content drawn
            // by one step does not pile up under the next.
            queue.push(step.beginDisplaySegmentNode);
            queue.push(ClearNode());
            render(context, queue);
            queue.push(EndDisplaySegmentNode());
            return true;
        });
    // Synchronous: returns once the GPU has finished the texture.
    mEngine->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::editing,
                                false);
}

// Takes over the rendered texture: it is either discarded or handed to the layer, so the caller
// must not use it afterwards. Returns false when no pixel is visible, and the layer then stays
// without a texture.
bool AnimationEditor::adoptRasterizedTexture(const std::shared_ptr<Texture>& rendered, PixelLayer& layer,
                                             HistoryManager* history) {
    ResourceManager& manager = *mEngine->resourceManager();
    const IntRect bounds = Texture::calculateContentBounds(*rendered, std::nullopt);
    if (bounds.size.x <= 0 || bounds.size.y <= 0) {
        rasterizeDiscard(manager, *rendered);
        return false;
    }
    std::shared_ptr<Texture> result = rendered;
    // Crops by copying. With visible pixels 300 by 150 at (100, 200) in a larger texture, the new
    // one is 300 by 150 and bounds still says (100, 200), which keeps the pixels in place. When
    // the sizes match, the rendered texture is used as it is.
    if (bounds.size != rendered->size()) {
        TextureDescriptor descriptor = TextureDescriptor::create(bounds.size, rendered->descriptor().pixelFormat);
        result = getAndCaptureTexture(manager, descriptor);
        Texture::write(Texture::getPixelData(*rendered, bounds, 0), *result, std::nullopt, 0);
        rasterizeDiscard(manager, *rendered);
    }
    // Replaces any immediate destruction before the release further down, since the layer goes on
    // using this texture.
    result->setReleasePolicy(ResourceReleasePolicy::cache);

    // Built before the texture gets its owner below. The empty rectangles stand for a layer that
    // had no pixels until now.
    auto record = std::make_shared<PixelLayerTextureEditAction>("", layer, bounds, IntRect{}, bounds, std::nullopt,
                                                                IntRect{});
    // The layer's ownership is registered before this method lets go of its own hold on the
    // texture. In the reverse order there would be a moment with no owner at all.
    projectResources()->addSharedOwner(SharedTexture{result->handle(), bounds}, std::nullopt, layer.owner());
    if (history) history->appendAction(record);
    layer.didModifySurface(Date::now(), mCurrentClip.get());
    manager.release(*result);
    // The pivot is adjusted to the visible area in the layer's own space, not to the full size
    // that was rendered.
    const Rect area(float(bounds.origin.x), float(bounds.origin.y), float(bounds.size.x), float(bounds.size.y));
    (void)autoAdjustPivot(AutoAdjustPivotAction{layer.id(), area}, true);
    return true;
}

// Renders the source into a texture, adds a pixel layer at the given place and gives it the
// pixels. The source layer is not removed: the callers delete it once they have a result. Null
// means that no layer could be added.
std::shared_ptr<PixelLayer> AnimationEditor::rasterizeLayerCore(BaseLayer& source, const std::optional<GUID>& groupId,
                                                                int64_t insertionIndex, bool moveEffects,
                                                                bool keepTransform, const RasterizeRenderStep& render) {
    const auto history = this->history();
    // The callers have already begun edits on the same history, so this pair is nested in theirs,
    // and each return below has to go through close to keep the pairs balanced.
    if (history) {
        (void)history->beginEdits();
        history->setEditName(RasterizeLayerAction::localizationKey);
    }
    const auto close = [&] {
        if (history) history->endEdits();
    };

    RenderDataSet& set = currentRenderData();
    const std::optional<AffineTransform> parentToWorld = source.getParentToWorld(set);
    const AffineTransform localToWorld = source.getLocalToWorld(set);
    // A source without a parent transform is drawn straight in world space.
    AffineTransform view = parentToWorld.value_or(AffineTransform::identity);
    if (keepTransform) view = view * localToWorld;

    ResourceManager& manager = *mEngine->resourceManager();
    // Rendered at the full pixel layer size, because the visible bounds are only known once the
    // pixels exist. The crop follows in adoptRasterizedTexture.
    const std::shared_ptr<Texture> rendered = getAndCaptureTexture(
        manager, TextureDescriptor::create(mEditor->options().pixelLayerSize, mProject->pixelFormat()));
    // The inverse takes world space back to the parent's space. If the parent moves its content by
    // 100 to the right, a pixel seen at x 150 is stored at x 50, and the new layer under the same
    // parent shows it at 150 again.
    renderForRasterizing(rendered, set, view.inverted(), render);

    // Copies what the new layer shares with the source beyond its pixels. The group is not among
    // it, as the add actions below take that separately.
    const auto configure = [&source, keepTransform, localToWorld](BaseLayer& layer) {
        layer.name = source.name;
        layer.drawingId = source.drawingId;
        layer.visible = source.visible;
        layer.locked = source.locked;
        layer.maskingData = source.maskingData;
        if (keepTransform)
            if (auto* pixel = dynamic_cast<PixelLayer*>(&layer)) pixel->transform = localToWorld.decompose();
    };
    // A source with a drawing is content and its replacement goes into the same drawing. One
    // without a drawing is added through the other action, which names no drawing.
    const std::optional<GUID> added =
        source.drawingId
            ? addLayer(AddLayerAction{LayerType::pixel, configure, source.drawingId, groupId, insertionIndex, true})
            : addLayer(AddLayerInDrawingAction{LayerType::pixel, configure, groupId, insertionIndex, true});
    const auto layer = added ? std::dynamic_pointer_cast<PixelLayer>(mCurrentClip->layers[*added]) : nullptr;
    // The texture has no owner yet on this path, so it is dropped here.
    if (!layer) {
        rasterizeDiscard(manager, *rendered);
        close();
        return nullptr;
    }
    (void)adoptRasterizedTexture(rendered, *layer, history.get());

    // Moves the effects in two parts that must agree: each effect's target, and the lists on both
    // layers. The source's list is emptied so that the caller's deletion of the source does not
    // take the effects with it.
    if (moveEffects && source.effects) {
        // A copy, because the source's own list is cleared by the last edit below while this one
        // is still needed.
        const std::vector<GUID> effects = *source.effects;
        for (const GUID& id : effects) {
            const auto effect = mEditor->layerResolver()->getLayer(id);
            if (!effect) continue;
            // The new value comes before the old one, which lets the history go back to the former
            // target.
            mEditor->edit("", *effect, baseLayerProperties().effectTargetId, std::optional(layer->id()),
                          effect->effectTargetId);
        }
        mEditor->edit("", *layer, baseLayerProperties().effects, std::optional(effects), layer->effects);
        mEditor->edit("", source, baseLayerProperties().effects, std::optional<std::vector<GUID>>(), source.effects);
    }
    close();
    return layer;
}

// Finds the parent and sibling index of a layer in a hierarchy built afresh, ordered bottom to
// top. The refresh has to come before the query. Without a description the callers change nothing.
std::optional<FlattenedIndexDescription> AnimationEditor::rasterizePlacement(const GUID& layer) const {
    FlattenedHierarchy hierarchy({}, std::make_shared<VisualLayerHierarchyResolver>(std::weak_ptr<Editor>(mEditor)),
                                 FlattenedHierarchyOrder::bottomToTop, true);
    hierarchy.refresh();
    return hierarchy.getIndexDescription(layer);
}

// The source is deleted only after its replacement exists, so a failure leaves it where it was.
void AnimationEditor::rasterizeLayer(const RasterizeLayerAction& action) {
    const auto layer = mCurrentClip->layers[action.layer];
    if (!layer || layer->type() == LayerType::pixel) return;
    // Checked before the history group opens, so a refused edit ends with only the alert. A
    // content layer is judged together with the animation layer that holds its drawing.
    if (!mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility) {
        std::optional<GUID> animationLayer;
        if (layer->drawingId)
            if (const auto drawing = mCurrentClip->getDrawing(*layer->drawingId)) animationLayer = drawing->layerId;
        if (const auto refusal = disallowedEditInfo(animationLayer, layer->id(), true)) {
            showDisallowedLayerEditAlert(*refusal);
            return;
        }
    }
    const auto history = this->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(RasterizeLayerAction::localizationKey);
    }
    // Pending editor work is flushed before the layer's place and pixels are read.
    mEditor->flushWithoutRendering();
    if (const std::optional<FlattenedIndexDescription> place = rasterizePlacement(layer->id())) {
        // No parent means the replacement goes to the top level of its tree.
        const std::optional<GUID> group = place->parent ? std::optional(place->parent->id) : std::nullopt;
        const auto render = [this, &layer](LayerRenderContext& context, RenderQueue& queue) {
            // Draws the layer by itself. The effects are not baked in, which is why the core is
            // told to move them.
            layer->render(context, nullptr, queue);
        };
        if (const auto rasterized = rasterizeLayerCore(*layer, group, place->siblingIndex, true, false, render)) {
            deleteLayer(DeleteLayerAction{{layer->id()}});
            mEditor->setSelectedLayer(rasterized->id());
            mCanvas->setNeedsRender(std::nullopt, true, true);
            mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
        }
    }
    // Reached also when no place was found or no layer was made, so the group opened above is
    // closed on each path.
    if (history) history->endEdits();
}

// Accepts a content layer with at least one effect whose drawing lies on a standard, non-audio
// animation layer. Background layers are refused.
bool AnimationEditor::canRasterizeEffectsOn(const BaseLayer& layer) const {
    if (!layer.drawingId || !layer.effects || layer.effects->empty()) return false;
    const auto drawing = mCurrentClip->getDrawing(*layer.drawingId);
    if (!drawing || !drawing->layerId) return false;
    // The cast gives null both for a layer that does not resolve and for one of another type.
    const auto timeline = std::dynamic_pointer_cast<StandardAnimationLayer>(mCurrentClip->layers[*drawing->layerId]);
    if (!timeline || timeline->isAudioLayer) return false;
    return layer.type() != LayerType::background;
}

// Works like rasterizeLayer, except that the effects are drawn into the pixels and therefore not
// moved to the new layer, where they would apply a second time.
void AnimationEditor::rasterizeEffects(const GUID& layerId) {
    const auto layer = mCurrentClip->layers[layerId];
    if (!layer || !canRasterizeEffectsOn(*layer)) return;
    const auto history = this->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.rasterize_effects");
    }
    if (const std::optional<FlattenedIndexDescription> place = rasterizePlacement(layerId)) {
        const std::optional<GUID> group = place->parent ? std::optional(place->parent->id) : std::nullopt;
        const auto render = [&layer](LayerRenderContext& context, RenderQueue& queue) {
            LayerRenderUtils::renderLayerAndEffects(*layer, context, nullptr, queue);
        };
        if (const auto rasterized = rasterizeLayerCore(*layer, group, place->siblingIndex, false, false, render)) {
            // The baked effects leave with their layer.
            deleteLayer(DeleteLayerAction{{layerId}});
            // The local pointer kept the source alive for the render step. From here the new layer
            // takes its place as the selection.
            mEditor->setSelectedLayer(rasterized->id());
            mCanvas->setNeedsRender(std::nullopt, true, true);
            mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
        }
    }
    if (history) history->endEdits();
}

}  // namespace pemlark
