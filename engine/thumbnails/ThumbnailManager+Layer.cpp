// Layer thumbnails: the layer alone in its own space, at the first frame of its drawing, fitted
// into 80 × 80 pixels, opaque and normal whatever its visibility, opacity and blend mode.
#include "engine/core/FileIO.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

namespace pemlark {

namespace {

// The layer's bounds in its own space, grown by each visible render effect in turn.
Rect layerBoundsWithEffects(const BaseLayer& layer, const AnimationClip& clip, RenderDataSet& set,
                            const GUID& projectId, const RenderDataServices& services) {
    BoundsQueryContext query(clip, set, projectId);
    query.useVisualBounds = true;
    query.parentClipIds = {clip.id()};
    query.projectResources = services.projectResources.lock().get();
    query.services = &services;
    // The false asks for the layer's own space, where the drawing thumbnails pass true.
    // LayerPass::view depends on this, as it takes world points back into that same space before
    // moving the bounds to the origin.
    return calculateWorldBoundsWithEffects(query, layer, false, std::nullopt);
}

// Whether the refresh may go on: the task is not cancelled and the clip still holds a layer of the
// key's id and of the same kind.
bool layerRefreshMayGoOn(const LayerThumbnailHandle& key, LayerType type, const AnimationClip& clip) {
    // Looks the layer up anew on each call, so a layer that was removed, or replaced by another
    // kind, during a suspension is noticed even though the refresh still holds the old object.
    if (dispatch::MainTask::isCurrentCancelled()) return false;
    const std::shared_ptr<BaseLayer> layer = clip.layers[key.layerId];
    return layer && layer->type() == type;
}

// The same question as a named callable, for the shared render (its frame holds no lambdas).
struct LayerRefreshMayGoOn {
    // renderPass asks this after capturing the texture, after rendering and after reading the
    // picture back. Sharing ownership of the clip keeps the lookup valid across those waits.
    LayerThumbnailHandle key;
    LayerType type;
    std::shared_ptr<AnimationClip> clip;
    bool operator()() const { return layerRefreshMayGoOn(key, type, *clip); }
};


// One pass of the layer's picture (the render closure of the pending-resources loop).
struct LayerPass {
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<BaseLayer> layer;
    std::shared_ptr<RenderDataSet> set;
    std::shared_ptr<Project> project;
    RenderDataServices services;
    // The scale is kept apart from the view so that the two can be joined in the call operator,
    // ahead of the pass's jitter.
    AffineTransform projection, view, scale;
    // A clip frame, not a local one: refreshLayer sets it to the drawing's start, the frame the
    // render data set is fetched for.
    int64_t frame = 1;

    bool operator()(RenderQueue& queue, const TSSAContext::RenderIterationData* pass) const {
        AnimationRenderContext animation(double(frame), 0, RenderMode::editing, {clip->id()}, clip,
                                         services.audioOutputSettings.samplingRate);
        animation.services = &services;
        // The pass's jitter comes after the scale to pixels.
        LayerRenderContext context =
            thumbnailrender::passContext(scale * view, projection, *clip, *set, project->id(), services, animation, pass);
        context.ignoreVisibilityState = true;
        // Marks where this layer's nodes begin; the queue may already hold the clear and segment
        // nodes.
        const size_t first = queue.nodes.size();
        // The layer's own opacity and blend mode are left out; a pass-through group becomes one
        // group, so that its children keep blending with each other.
        const LayerRenderOverrideContext full{1.0f, BlendMode::normal};
        LayerRenderUtils::renderLayerAndEffects(*layer, context, &full, queue);
        // With nothing queued there is nothing to smooth, so no antialiasing is asked for.
        // fillThumbnailRenderQueue compares node counts in the same way and then reports an empty
        // picture, which is not submitted.
        if (queue.nodes.size() == first) return false;
        // Starts at first so that the nodes queued before the layer are left as they are.
        thumbnailrender::makeOpaqueAndNormal(queue, first);
        return context.needsScreenSpaceAA->value();
    }
};

// Works like refreshDrawing, but the key itself names the image, as a layer has one thumbnail and
// no frame to choose. Only layers inside a drawing qualify. After the thumbnail is acquired every
// exit calls refresh->finish().
dispatch::MainTask refreshLayer(std::shared_ptr<ThumbnailManager> self, LayerThumbnailHandle key) {
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::layerThumbnails, key);
    if (!refresh) co_return;
    ThumbnailManager& m = *self;
    const std::shared_ptr<ThumbnailEditor> editor = m.animationEditor();
    if (!editor) co_return;
    const std::shared_ptr<AnimationClip> clip = editor->currentClip();
    const std::shared_ptr<Project> project = editor->project();
    if (!clip || !project) co_return;
    const std::shared_ptr<BaseLayer> layer = clip->layers[key.layerId];
    if (!layer || !layer->drawingId) co_return;
    const std::shared_ptr<AnimationDrawing> drawing = clip->drawings[*layer->drawingId];
    if (!drawing) co_return;
    // Noted before the first suspension, so the later checks can tell whether the id still stands
    // for the same kind of layer.
    const LayerType type = layer->type();
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    const RenderDataServices services = editor->renderDataServices();

    const dispatch::MainTask acquiring = thumbnailpublish::acquireThumbnailForRefresh(refresh, key);
    co_await acquiring;
    const std::shared_ptr<LayerThumbnail> thumbnail = refresh->thumbnail;
    if (!thumbnail) co_return;
    OnUpdateState& state = refresh->state;

    // Validity.
    if (!layerRefreshMayGoOn(key, type, *clip) || (type == LayerType::placeholder && !thumbnail->image())) {
        refresh->finish();
        co_return;
    }
    const Date layerDate = layer->getLastModifiedDateForThumbnailWithEffects(*clip);
    // A placeholder reaching this point still has a picture, which is removed; nothing is rendered
    // for it.
    if (type == LayerType::placeholder) {
        state = OnUpdateState::refreshThumbnailRendered;
        thumbnail->setImage(nullptr);
        thumbnail->setLastModifiedDate(Date::now());
        refresh->finish();
        co_return;
    }
    // Equal dates count as fresh. Only the layer and its effects matter here: an edit to another
    // layer leaves a picture in memory valid.
    if (thumbnail->image() && !(layerDate > thumbnail->lastModifiedDate())) {
        refresh->finish();
        co_return;
    }
    state = OnUpdateState::refreshThumbnailRendered;
    if (!thumbnail->image()) {
        const std::filesystem::path file = ProjectPaths::pathForLayerThumbnail(key.layerId, key.projectId);
        const std::optional<Date> fileDate = FileIO::lastModifiedDate(file);
        // Stricter than the test above, since the file must be at least as new as the whole clip.
        // With a layer date of 9:50, a file from 10:00 and a clip changed at 10:05, the file is
        // passed over.
        if (fileDate && !(*fileDate < clip->lastModifiedDate())) {
            const auto taken = std::make_shared<bool>(false);
            const dispatch::MainTask taking = thumbnailpublish::takeStoredPicture(thumbnail, file, taken);
            co_await taking;
            if (*taken) {
                refresh->finish();
                co_return;
            }
        }
    }

    // Render data and bounds.
    std::shared_ptr<RenderDataSet> set =
        refresh->engine->renderDataSets()->get(RenderDataSetHandle{clip->id(), drawing->start, false, std::nullopt, true});
    // Has to run before the bounds and before getLocalToWorld below, which both read this set.
    set->updateIfNecessary(services, project->id(), {}, std::nullopt);
    const Rect bounds = layerBoundsWithEffects(*layer, *clip, *set, project->id(), services);
    const std::optional<Int2> size = thumbnailrender::fittedPictureSize(bounds, LayerThumbnail::maxSize);
    if (!size) {
        // Empty: a picture it had is dropped.
        if (thumbnail->image()) {
            thumbnail->setImage(nullptr);
            thumbnail->setLastModifiedDate(layerDate);
        }
        refresh->finish();
        co_return;
    }
    // Render.
    const float w = float(size->x), h = float(size->y);
    LayerPass pass;
    pass.clip = clip;
    pass.layer = layer;
    pass.set = set;
    pass.project = project;
    pass.services = services;
    pass.projection = AffineTransform{2 / w, 0, 0, -2 / h, -1, 1};
    // Applied from right to left: world points go back into the layer's space, then the corner of
    // the bounds moves to 0, 0. Without the inverse the picture would show the layer's placement
    // on the canvas, such as its rotation.
    pass.view = AffineTransform{1, 0, 0, 1, -bounds.origin.x, -bounds.origin.y} * layer->getLocalToWorld(*set).inverted();
    // Each axis has its own factor because the size is in whole pixels. Bounds of 300 × 100 in 80
    // × 27 pixels give about 0.267 and 0.27, so the picture fills the texture exactly.
    pass.scale = AffineTransform{w / bounds.size.x, 0, 0, h / bounds.size.y, 0, 0};
    pass.frame = drawing->start;
    const auto rendered = std::make_shared<ThumbnailManager::ThumbnailPassResult>();
    const std::function<bool()> stillNeeded = thumbnailpublish::keyStillActive(self, &ThumbnailManager::layerThumbnails, key);
    // Unlike the drawing refresh this also passes mayGoOn, so the render is dropped when the layer
    // is gone or the task is cancelled, not only when the key is no longer active.
    const dispatch::MainTask rendering = m.renderThumbnailPass(
        {.size = *size,
         .resources = resources,
         .render = {.renderData = set,
                    .projectId = project->id(),
                    .services = services,
                    .maxIterations = 16,
                    .render = pass,
                    .thumbnailIsStillNeeded = stillNeeded},
         .mayGoOn = LayerRefreshMayGoOn{key, type, clip}},
        rendered);
    co_await rendering;
    // Dated at the end of the render and called for each outcome, with rendered telling which one
    // it was.
    thumbnailpublish::takeRenderedPicture(m.layerThumbnails, key, *thumbnail, *rendered, Date::now());
    refresh->finish();
}

}  // namespace

dispatch::MainTask ThumbnailManager::updateLayerThumbnail(LayerThumbnailHandle key) {
    return refreshLayer(shared_from_this(), std::move(key));
}

}  // namespace pemlark
