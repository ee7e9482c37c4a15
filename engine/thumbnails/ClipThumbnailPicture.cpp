/*
 * Prepares and draws the picture of an animation clip. clipThumbnailPass chooses the frame and
 * region, brings the render data up to date and returns a callable pass holding everything the
 * drawing needs. renderNow runs that pass into a texture and waits for the renderer, and
 * drawClipThumbnailAfterSave uses both to replace an outdated picture right after a save. The
 * thumbnail resource it obtains there has to be released on each way out.
 */
#include "engine/thumbnails/ClipThumbnailPicture.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

#include <functional>
#include <future>

namespace pemlark {

bool ClipThumbnailPass::operator()(RenderQueue& queue, const TSSAContext::RenderIterationData* pass) const {
    AnimationRenderContext animation(double(set->frame()), 0, RenderMode::export_, {clip->id()}, clip,
                                     services.audioOutputSettings.samplingRate);
    // The context points at this pass's own services, so the pass must stay alive while the clip
    // renders.
    animation.services = &services;
    LayerRenderContext context =
        thumbnailrender::passContext(view, projection, *clip, *set, projectId, services, animation, pass);
    clip->render(queue, context);
    // Read only after the render, since drawing the clip is what settles the answer.
    return context.needsScreenSpaceAA->value();
}

std::optional<ClipThumbnailPass> clipThumbnailPass(const ClipThumbnailHandle& key, std::shared_ptr<AnimationClip> clip,
                                                   const Project& project, RenderDataServices services,
                                                   ThumbnailEngine& engine) {
    // A marker key brings its own frame; a plain key uses the frame stored in the clip.
    const int64_t frame = key.frameForMarker.value_or(clip->data.thumbFrame);
    const std::shared_ptr<RenderDataSet> set =
        engine.renderDataSets()->get(RenderDataSetHandle{clip->id(), frame, false, std::nullopt, true});
    // Has to come before the bounds query and the camera transform below, which both read this
    // set.
    set->updateIfNecessary(services, project.id(), {}, std::nullopt);
    const Rect canvas(0, 0, float(clip->resolution.width), float(clip->resolution.height));
    Rect region = canvas;
    Int2 box = ClipThumbnail::maxSize;
    if (key.frameForMarker) {
        BoundsQueryContext query(*clip, *set, project.id());
        query.parentClipIds = {clip->id()};
        query.projectResources = services.projectResources.lock().get();
        query.services = &services;
        const float pad = ClipThumbnail::markerThumbnailContentPadding;
        // The negative inset grows the content's bounds by the padding, and the intersection then
        // cuts off what the padding pushed past the canvas edge.
        region = clip->calculateBounds(frame, query, services).inset(-pad).intersect(canvas);
        box = ClipThumbnail::maxMarkerThumbSize;
    }
    // Nothing to frame (a canvas of no area, a marker off the canvas): no picture.
    const std::optional<Int2> size = thumbnailrender::fittedPictureSize(region, box);
    if (!size) return std::nullopt;
    // The camera, then canvas to pixels.
    const float w = float(size->x), h = float(size->y);
    // Canvas units per picture pixel, taken from the width and used for both axes so that the
    // picture is not stretched. A region 1200 wide in a picture 600 wide gives 2, so the view
    // scales by 0.5.
    const float perPixel = region.size.x / w;
    ClipThumbnailPass pass;
    // Maps picture pixels to clip space with y flipped: pixel (0, 0) goes to (-1, 1) and pixel (w,
    // h) to (1, -1).
    pass.projection = AffineTransform{2 / w, 0, 0, -2 / h, -1, 1};
    // The translation puts the region's corner at pixel 0: with an origin x of 100 and perPixel 2,
    // canvas x 100 becomes 100 / 2 - 50 = 0.
    pass.view = AffineTransform{1 / perPixel, 0, 0, 1 / perPixel, -region.origin.x / perPixel,
                                -region.origin.y / perPixel} *
                ThumbnailManager::cameraTransform(*clip, *set);
    // Moved only here because the lines above still read the clip; services likewise goes last.
    pass.clip = std::move(clip);
    pass.set = set;
    pass.projectId = project.id();
    pass.services = std::move(services);
    pass.size = *size;
    return pass;
}

namespace {

// The pass's picture rendered once, waiting for the GPU; none when the render skipped video
// frames still loading.
ThumbnailImage renderNow(ThumbnailEngine& engine, const ClipThumbnailPass& pass) {
    ResourceManager& resources = *engine.resourceManager();
    const std::shared_ptr<Texture> texture = thumbnailrender::captureRenderTexture(resources, pass.size);
    RenderQueue queue;
    // std::cref passes the pass by reference, which spares copying its services; it outlives the
    // call.
    const bool drawn = ThumbnailManager::fillThumbnailRenderQueue(TSSAContext::AAQuality::high, texture, queue, std::cref(pass));
    bool complete = true;
    // A pass that drew nothing leaves the picture clear.
    if (drawn) {
        std::promise<bool> rendered;
        std::future<bool> done = rendered.get_future();
        engine.renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing,
                                  false, [&rendered](const Renderer::RenderCompletionInfo& info) {
                                      rendered.set_value(!info.skippedPendingVideoFrames);
                                  });
        // Blocks until the completion callback has run. The callback holds rendered by reference,
        // so leaving this scope earlier would let it write to a destroyed promise.
        complete = done.get();
    }
    // The image has to be taken before the texture is released. An incomplete render gives null,
    // which the caller treats as no picture.
    ThumbnailImage picture = complete ? thumbnailrender::imageFromTexture(*texture) : nullptr;
    resources.release(*texture);
    return picture;
}

}  // namespace

bool drawClipThumbnailAfterSave(ThumbnailManager& manager, const ClipThumbnailHandle& key) {
    const std::shared_ptr<ThumbnailEngine> engine = manager.engine();
    if (!engine || key.frameForMarker) return false;
    // Only a clip in memory is drawn: one not loaded was not edited in this run, and its card
    // draws it where its stored picture is older than its file.
    std::shared_ptr<AnimationClip> clip = engine->animationClips()->getIfLoaded(AnimationClipHandle{key.clipId});
    if (!clip) return false;
    const std::shared_ptr<Project> project = engine->projectManager()->library().getProject(key.projectId);
    if (!project) return false;
    // Taken before drawing, and before clip is moved away below. It becomes the picture's date, so
    // an edit dated later leaves the picture older than the clip.
    const Date reference = clip->lastModifiedDate();
    ResourceManager& resources = *engine->resourceManager();

    std::shared_ptr<ClipThumbnail> thumbnail = thumbnailpublish::lookUpLoadedThumbnail<ClipThumbnail>(resources, key);
    // Equal dates count as current, because a picture drawn here carries exactly the clip's date.
    if (thumbnail && thumbnail->image() && !(thumbnail->lastModifiedDate() < reference)) {
        // Current already: written now unless it is.
        {
            ResourceMapLock lock(resources);
            resources.saveIfNeeded(thumbnail);
        }
        resources.release(*thumbnail);
        return false;
    }
    // The stored picture's file is not asked: it may have been written after an edit it does not
    // show (see the clip refresh).
    RenderDataServices services;
    // The editor's services come first and the assignments below then replace four of their
    // members; without an editor the rest keep their defaults.
    if (const std::shared_ptr<ThumbnailEditor> editor = manager.animationEditor()) services = editor->renderDataServices();
    services.animationClips = engine->animationClips().get();
    services.renderDataSets = engine->renderDataSets().get();
    services.resources = &resources;
    services.projectResources = project->resources();
    const std::optional<ClipThumbnailPass> pass = clipThumbnailPass(key, std::move(clip), *project, services, *engine);
    ThumbnailImage picture = pass ? renderNow(*engine, *pass) : nullptr;
    if (!picture) {
        // The old image and date stay as they were; only the hold from the lookup is given back.
        if (thumbnail) resources.release(*thumbnail);
        return false;
    }
    // Created only once a picture exists, so a failed render leaves no empty thumbnail behind.
    if (!thumbnail) thumbnail = ThumbnailManager::createThumbnailResource<ClipThumbnail>(resources, key);
    if (!thumbnail) return false;
    // Image and date are both set before the save is requested, so the write is asked for the new
    // picture.
    thumbnail->setImage(std::move(picture));
    thumbnail->setLastModifiedDate(reference);
    {
        // The inner scope ends the lock before release is called.
        ResourceMapLock lock(resources);
        resources.saveIfNeeded(thumbnail);
    }
    resources.release(*thumbnail);
    return true;
}

}  // namespace pemlark
