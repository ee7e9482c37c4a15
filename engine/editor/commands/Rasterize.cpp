// A layer turned into a pixel layer showing the same pixels in the same place of
// the layer tree, with its effects moved over live (rasterize layer) or baked in (rasterize
// effects); the shared core renders at high anti-aliasing and crops to the visible pixels.
#include "engine/editor/commands/Rasterize.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {

namespace {

// A texture the rasterizing made and no longer needs: unloaded without being written out (it
// counts as written now), which hands its memory back to the texture pool for the next frame's
// target instead of mapping fresh pages for it.
void rasterizeDiscard(ResourceManager& manager, Texture& texture) {
    // Date and policy are set before the release, because the release is the point at which they
    // take effect.
    texture.setLastPersistedDate(Date::now());
    texture.setReleasePolicy(ResourceReleasePolicy::unload);
    manager.release(texture);
}

}  // namespace

// Draws into the given texture through a queue of its own, not the canvas queue, so the pixels can
// be read back as soon as it returns. The caller supplies the mapping from world to target and a
// callback that queues the actual drawing; the callback may run several times, once per
// anti-aliasing step, and so must not change the document.
void renderForRasterizing(AnimationEditor& editor, const std::shared_ptr<Texture>& target, RenderDataSet& set,
                          const AffineTransform& worldToTarget, const RasterizeRenderStep& render) {
    // Frames below 1 are drawn as frame 1: a set at frame 0 gives 1, while one at frame 24 stays
    // at 24.
    const double frame = double(std::max<int64_t>(set.frame(), 1));
    const double rate = editor.renderDataServices().audioOutputSettings.samplingRate;
    // Has to outlive the queue building below, since every layer context is handed its address.
    AnimationRenderContext animation(frame, 0, RenderMode::editing, {editor.currentClip()->id()}, editor.currentClip(),
                                     rate);
    animation.audioStartFrame = audioStartSample(frame, rate, editor.currentClip()->data.fps);
    animation.services = &editor.renderDataServices();

    RenderQueue queue;
    TSSAContext::renderWithAAIfNecessary(
        TSSAContext::AAQuality::high, target, queue, [&](const TSSAContext::RenderIterationData& step) {
            // A fresh context is built for each step because the jitter offset is part of its
            // transform; reusing one would draw every step at the same subpixel position.
            LayerRenderContext context = makeClipLayerRenderContext(
                step.aaOffset * worldToTarget, target->size(), target->descriptor().pixelFormat,
                editor.editor()->layerResolver().get(), &set, editor.project()->id(), &animation,
                editor.renderDataServices());
            context.aaContext = &step.aaContext;
            context.capturePixelLayerTexturesInQueue = true;
            queue.push(step.beginDisplaySegmentNode);
            // Each step starts from an empty target, so what an earlier step drew does not show
            // through in this one.
            queue.push(ClearNode());
            render(context, queue);
            queue.push(EndDisplaySegmentNode());
            // The jittered steps only when something drawn has edges that need them.
            return context.needsScreenSpaceAA->value();
        });
    // Synchronous: returns once the GPU has finished the texture.
    editor.engine()->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear),
                                        RenderMode::editing, false);
}

namespace {

// The captured texture becomes the empty pixel layer's content at bounds, recorded when a
// history is given; its capture is released.
void adoptTextureAt(AnimationEditor& editor, const std::shared_ptr<Texture>& result, const IntRect& bounds,
                    PixelLayer& layer, HistoryManager* history) {
    ResourceManager& manager = *editor.engine()->resourceManager();
    result->setReleasePolicy(ResourceReleasePolicy::cache);
    auto record = std::make_shared<PixelLayerTextureEditAction>("", layer, bounds, IntRect{}, bounds, std::nullopt,
                                                                IntRect{});
    // The layer becomes an owner before the capture is released below; the other way round, the
    // texture could be without any holder in between.
    editor.projectResources()->addSharedOwner(SharedTexture{result->handle(), bounds}, std::nullopt, layer.owner());
    if (history) history->appendAction(record);
    layer.didModifySurface(Date::now(), editor.currentClip().get());
    manager.release(*result);
    const Rect area(float(bounds.origin.x), float(bounds.origin.y), float(bounds.size.x), float(bounds.size.y));
    (void)autoAdjustPivot(editor, AutoAdjustPivotAction{layer.id(), area}, true);
}

}  // namespace

// Takes over the caller's capture of the rendered texture on every path: it is either discarded or
// passed on as the layer's content. Returns false, with the layer untouched, when no visible pixel
// was found.
bool adoptRasterizedTexture(AnimationEditor& editor, const std::shared_ptr<Texture>& rendered, PixelLayer& layer,
                            HistoryManager* history) {
    ResourceManager& manager = *editor.engine()->resourceManager();
    // Finds the rectangle of visible pixels. For a 2000 by 1000 target with a drawing 500 wide and
    // 400 high at (300, 200), the new texture is 500 by 400, and the bounds keep the origin (300,
    // 200), so the pixels stay where they were drawn.
    const IntRect bounds = Texture::calculateContentBounds(*rendered, std::nullopt);
    if (bounds.size.x <= 0 || bounds.size.y <= 0) {
        rasterizeDiscard(manager, *rendered);
        return false;
    }
    std::shared_ptr<Texture> result = rendered;
    // Comparing sizes is enough: bounds lie inside the texture, so an equal size means an origin
    // of (0, 0) and the rendered texture can be adopted as it is, without a copy.
    if (bounds.size != rendered->size()) {
        TextureDescriptor descriptor = TextureDescriptor::create(bounds.size, rendered->descriptor().pixelFormat);
        result = getAndCaptureTexture(manager, descriptor);
        // The visible part is read out before the full-size texture is discarded on the next line.
        Texture::write(Texture::getPixelData(*rendered, bounds, 0), *result, std::nullopt, 0);
        rasterizeDiscard(manager, *rendered);
    }
    adoptTextureAt(editor, result, bounds, layer, history);
    return true;
}

// Gives the layer its own copy of the source's pixels, so a later change to one layer's texture
// does not show in the other. Returns false, changing nothing, when the source has no texture, an
// empty content area or a texture that cannot be captured.
bool adoptCopyOfRasterizedLayer(AnimationEditor& editor, const PixelLayer& source, PixelLayer& layer,
                                HistoryManager* history) {
    const std::optional<SharedTexture> shared = source.getTexture(*editor.projectResources());
    if (!shared || shared->contentArea.size.x <= 0 || shared->contentArea.size.y <= 0) return false;
    ResourceManager& manager = *editor.engine()->resourceManager();
    const std::shared_ptr<Texture> texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
    if (!texture) return false;
    const std::shared_ptr<Texture> copy =
        getAndCaptureTexture(manager, TextureDescriptor::create(texture->size(), texture->descriptor().pixelFormat));
    // The whole texture is copied at its own size, with no new search for visible pixels, so the
    // source's content area fits the copy as well.
    Texture::write(Texture::getPixelData(*texture, std::nullopt, 0), *copy, std::nullopt, 0);
    manager.release(*texture);
    adoptTextureAt(editor, copy, shared->contentArea, layer, history);
    return true;
}

// Renders first and adds the layer afterwards, so the new layer cannot appear in its own picture.
// The source is left in place, and deleting it is up to the caller. The result is null only when
// the layer could not be added.
std::shared_ptr<PixelLayer> rasterizeLayerCore(AnimationEditor& editor, BaseLayer& source,
                                               const std::optional<GUID>& groupId,
                                               int64_t insertionIndex, bool moveEffects,
                                               bool keepTransform, const RasterizeRenderStep& render) {
    // This group nests inside the one the commands below open, so adding the layer, filling it,
    // moving effects and deleting the source count as one undo step.
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(RasterizeLayerAction::localizationKey);
    }
    const auto close = [&] {
        if (history) history->endEdits();
    };

    RenderDataSet& set = editor.currentRenderData();
    const std::optional<AffineTransform> parentToWorld = source.getParentToWorld(set);
    const AffineTransform localToWorld = source.getLocalToWorld(set);
    // Pixels are taken in the space of the source's parent, because the new layer goes under the
    // same parent and would otherwise have the parent's transform applied twice. With a parent
    // moved by (100, 0), a point at world (150, 20) lands at (50, 20) in the texture, and the
    // parent moves it back to (150, 20). A source without a parent transform uses world space
    // directly.
    AffineTransform view = parentToWorld.value_or(AffineTransform::identity);
    if (keepTransform) view = view * localToWorld;

    ResourceManager& manager = *editor.engine()->resourceManager();
    // The target has the editor's pixel layer size, so whatever falls outside that area in the
    // chosen space is not part of the result.
    const std::shared_ptr<Texture> rendered = getAndCaptureTexture(
        manager, TextureDescriptor::create(editor.editor()->options().pixelLayerSize, editor.project()->pixelFormat()));
    renderForRasterizing(editor, rendered, set, view.inverted(), render);

    const auto configure = [&source, keepTransform, localToWorld](BaseLayer& layer) {
        layer.name = source.name;
        layer.drawingId = source.drawingId;
        layer.visible = source.visible;
        layer.locked = source.locked;
        layer.maskingData = source.maskingData;
        if (keepTransform)
            if (auto* pixel = layerAs<PixelLayer>(&layer)) pixel->transform = localToWorld.decompose();
    };
    // A source that belongs to a drawing names that drawing explicitly, which keeps the new layer
    // beside it. One without a drawing has no id to pass and uses the other action.
    const std::optional<GUID> added =
        source.drawingId
            ? addLayer(editor,
                       AddLayerAction{LayerType::pixel, configure, source.drawingId, groupId, insertionIndex, true})
            : addLayer(editor, AddLayerInDrawingAction{LayerType::pixel, configure, groupId, insertionIndex, true});
    const auto layer = added ? layerAs<PixelLayer>(editor.currentClip()->layers[*added]) : nullptr;
    // Nothing has adopted the rendered texture yet, so its capture is given back here, and the
    // group is closed before leaving.
    if (!layer) {
        rasterizeDiscard(manager, *rendered);
        close();
        return nullptr;
    }
    (void)adoptRasterizedTexture(editor, rendered, *layer, history.get());

    if (moveEffects && source.effects) {
        // The list is copied because the source's own list is cleared below while the ids are
        // still needed for the new layer.
        const std::vector<GUID> effects = *source.effects;
        for (const GUID& id : effects) {
            // An id that no longer resolves to a layer is skipped for retargeting, though it stays
            // in the list that moves over.
            const auto effect = editor.editor()->layerResolver()->getLayer(id);
            if (!effect) continue;
            edit(*editor.editor(), "", *effect, baseLayerProperties().effectTargetId, std::optional(layer->id()),
                                  effect->effectTargetId);
        }
        edit(*editor.editor(), "", *layer, baseLayerProperties().effects, std::optional(effects), layer->effects);
        // Emptying the source's list matters to rasterizeLayer, which deletes the source next:
        // effects still listed there would leave together with it.
        edit(*editor.editor(), "", source, baseLayerProperties().effects, std::optional<std::vector<GUID>>(),
                              source.effects);
    }
    close();
    // The layer is returned even when nothing visible was drawn; it then simply has no texture,
    // and the callers still replace the source with it.
    return layer;
}

// Looks the layer up in a freshly built bottom-to-top hierarchy and yields its parent and its
// index among its siblings, or nothing when the layer is not found there. Call it before adding or
// deleting layers, as either can shift the index.
std::optional<FlattenedHierarchy::FlattenedIndexDescription> rasterizePlacement(const AnimationEditor& editor,
                                                                                const GUID& layer) {
    FlattenedHierarchy hierarchy(std::make_shared<VisualLayerHierarchyResolver>(std::weak_ptr<Editor>(editor.editor())),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    return hierarchy.getIndexDescription(layer);
}

void rasterizeLayer(AnimationEditor& editor, const RasterizeLayerAction& action) {
    const auto layer = editor.currentClip()->layers[action.layer];
    // A pixel layer is already in the wanted form, so it is left alone without opening an edit
    // group.
    if (!layer || layer->type() == LayerType::pixel) return;
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())) {
        // Locks and visibility can also come from the timeline layer holding the drawing, so its
        // id is looked up for the check. It stays empty when the layer has no drawing or the
        // drawing has no timeline layer.
        std::optional<GUID> animationLayer;
        if (layer->drawingId)
            if (const auto drawing = editor.currentClip()->getDrawing(*layer->drawingId))
                animationLayer = drawing->layerId;
        // The check runs before any group is opened, so a refusal shows its alert and leaves the
        // history as it was.
        if (const auto refusal = disallowedEditInfo(editor, animationLayer, layer->id(), true)) {
            showDisallowedLayerEditAlert(editor, *refusal);
            return;
        }
    }
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(RasterizeLayerAction::localizationKey);
    }
    flushWithoutRendering(*editor.editor());
    if (const std::optional<FlattenedHierarchy::FlattenedIndexDescription> place =
            rasterizePlacement(editor, layer->id())) {
        const std::optional<GUID> group = place->parent;
        // Draws the layer alone, leaving its effects out of the pixels. They are moved over live
        // instead, and drawing them here too would apply them twice.
        const auto render = [&editor, &layer](LayerRenderContext& context, RenderQueue& queue) {
            layer->render(context, nullptr, queue);
        };
        // The new layer is asked for at the source's own sibling index, and the source goes
        // afterwards. For a source at index 2, the new layer is added at 2 and remains there once
        // the source is deleted.
        if (const auto rasterized = rasterizeLayerCore(editor, *layer, group, place->siblingIndex, true, false,
                                                       render)) {
            // Runs only after a layer was returned, so a failed attempt keeps the original.
            deleteLayer(editor, DeleteLayerAction{{layer->id()}});
            editor.editor()->setSelectedLayer(rasterized->id());
            editor.canvas()->setNeedsRender(std::nullopt, true, true);
            editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
        }
    }
    if (history) history->endEdits();
}

bool canRasterizeEffectsOn(const AnimationEditor& editor, const BaseLayer& layer) {
    // An empty effect list counts the same as none, since there would be nothing to bake in.
    if (!layer.drawingId || !layer.effects || layer.effects->empty()) return false;
    const auto drawing = editor.currentClip()->getDrawing(*layer.drawingId);
    if (!drawing || !drawing->layerId) return false;
    // The way up goes from layer to drawing to the timeline layer holding it; a break anywhere
    // along it, or a timeline layer of another type, answers no.
    const auto timeline = layerAs<StandardAnimationLayer>(
        editor.currentClip()->layers[*drawing->layerId]);
    if (!timeline || timeline->isAudioLayer) return false;
    return layer.type() != LayerType::background;
}

// Follows the same path as rasterizeLayer, but the effects end up in the pixels: the callback
// draws them and the core is told not to move them. An unsuitable layer is ignored without an
// alert.
void rasterizeEffects(AnimationEditor& editor, const GUID& layerId) {
    const auto layer = editor.currentClip()->layers[layerId];
    if (!layer || !canRasterizeEffectsOn(editor, *layer)) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.rasterize_effects");
    }
    if (const std::optional<FlattenedHierarchy::FlattenedIndexDescription> place =
            rasterizePlacement(editor, layerId)) {
        const std::optional<GUID> group = place->parent;
        const auto render = [&layer](LayerRenderContext& context, RenderQueue& queue) {
            LayerRenderUtils::renderLayerAndEffects(*layer, context, nullptr, queue);
        };
        // The first false keeps the effects from moving to the new layer, where they would be
        // applied a second time over pixels that already show them.
        if (const auto rasterized = rasterizeLayerCore(editor, *layer, group, place->siblingIndex, false, false,
                                                       render)) {
            // The baked effects leave with their layer.
            deleteLayer(editor, DeleteLayerAction{{layerId}});
            // Selection moves to the new layer because the former one has just been deleted.
            editor.editor()->setSelectedLayer(rasterized->id());
            editor.canvas()->setNeedsRender(std::nullopt, true, true);
            editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
        }
    }
    // Reached also when no placement was found or no layer could be added, so the group is closed
    // in every case.
    if (history) history->endEdits();
}

}  // namespace pemlark
