// Drawing and timeline-group thumbnails: a drawing's (or a top-level group's) content at a local
// frame, framed by its world bounds and fitted into 180 × 100 pixels. Frames past the last keyframe
// of everything a drawing holds, or past a looping group's keyframes, show one canonical frame,
// whose picture every key mapped to it shares.
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

#include <algorithm>

namespace pemlark {

// Gathers the latest keyframe over the channels of the layer and of the effects attached to it,
// and notes whether one of those channels ends in a loop. Both fields build up across all of them,
// so the frame and the loop flag may come from different channels. With no keyframes the result
// keeps the defaults of LastKeyframe. canonicalDrawingFrame and timelineGroupFrame both decide
// from this result.
ThumbnailManager::LastKeyframe ThumbnailManager::lastKeyframe(const BaseLayer& layer, const AnimationClip& clip) {
    LastKeyframe last;
    const auto take = [&last](const BaseLayer& l) {
        if (!l.keyframes) return;
        for (const auto& [channel, data] : l.keyframes->data) {
            // back() on an empty list is undefined, so a channel without frames has to be skipped
            // first.
            if (data.localFrames.empty()) continue;
            // Taking back() as the channel's last frame relies on localFrames being in ascending
            // order.
            last.frame = std::max(last.frame, data.localFrames.back());
            // Only the curve at the end of the channel counts: a loop there keeps the values
            // changing after the last keyframe, so no single frame can stand for the later ones.
            if (!data.easingCurves.empty() && data.easingCurves.back().kind == EasingCurve::Kind::loop)
                last.endsInLoop = true;
        }
    };
    take(layer);
    if (layer.effects)
        for (const GUID& id : *layer.effects)
            if (const std::shared_ptr<BaseLayer> effect = clip.layers[id]) take(*effect);
    return last;
}

// Finds the frame whose picture stands for localFrame. With the last keyframe at 12, no loop and
// no symbol layer, frame 5 stays 5, while 12 and 40 both give 12. A loop anywhere keeps each frame
// its own, and symbol layers must agree on one frame before it is shared.
int64_t ThumbnailManager::canonicalDrawingFrame(const AnimationDrawing& drawing, int64_t localFrame,
                                                const AnimationClip& clip, const GUID& projectId,
                                                AnimationClipManager* clips, ResourceManager* resources) {
    // Starting at 0 means a drawing without keyframes, loops or symbols maps every frame from 0 on
    // to frame 0.
    int64_t maxKeyframe = 0;
    bool loops = false;
    std::vector<const SymbolLayer*> symbols;
    for (const GUID& id : flatten(drawing.layers, clip, false)) {
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        if (!layer) continue;
        maxKeyframe = std::max(maxKeyframe, layer->getLocalFrameOfLastNonPositionKeyframe().value_or(0));
        if (const std::optional<int64_t> position = layer->getLocalFrameOfLastPositionKeyframe())
            maxKeyframe = std::max(maxKeyframe, *position);
        // This call supplies the loop flag and reads the channels of the attached effects.
        const LastKeyframe last = lastKeyframe(*layer, clip);
        maxKeyframe = std::max(maxKeyframe, last.frame);
        loops = loops || last.endsInLoop;
        // Only raw pointers are kept, so they rely on the clip still holding these layers until
        // the symbol loop below has run.
        if (layer->type() == LayerType::symbol)
            if (const auto* symbol = dynamic_cast<const SymbolLayer*>(layer.get())) symbols.push_back(symbol);
    }
    if (localFrame < maxKeyframe || loops) return localFrame;
    if (symbols.empty()) return maxKeyframe;
    // Nested clips can't be looked up without the manager, so the frame stays as asked: fewer keys
    // share a picture, but none gets another frame's.
    if (!clips) return localFrame;
    // Nested clips: one frame only when every symbol shows the same one.
    std::optional<int64_t> shared;
    // With the last keyframe at 10 and local frame 30, two symbols that both answer 10 give 10. If
    // one answers 10 and the other 14, the frame stays 30.
    for (const SymbolLayer* symbol : symbols) {
        const int64_t frame = symbol->getClipFrame(localFrame, maxKeyframe, projectId, *clips, clip.data.fps, resources);
        if (shared && *shared != frame) return localFrame;
        shared = frame;
    }
    // symbols is not empty here, so the loop has run at least once and shared holds a value.
    return *shared;
}

namespace {

// A drawing without layers counts as empty too, since all_of is true for an empty range. An id the
// clip doesn't hold makes the answer false.
bool drawingIsEmpty(const AnimationDrawing& drawing, const AnimationClip& clip) {
    return std::all_of(drawing.layers.begin(), drawing.layers.end(), [&](const GUID& id) {
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        return layer && layer->type() == LayerType::placeholder;
    });
}

// The drawing's own date and the thumbnail dates of its flattened layers and their effects.
Date drawingContentDate(const AnimationDrawing& drawing, const AnimationClip& clip) {
    // Seeding with the drawing's own date gives a drawing without layers a date as well, and lets
    // a newer drawing date win over older layers.
    Date latest = drawing.lastModifiedDate;
    for (const GUID& id : flatten(drawing.layers, clip, false))
        if (const std::shared_ptr<BaseLayer> layer = clip.layers[id])
            latest = std::max(latest, layer->getLastModifiedDateForThumbnailWithEffects(clip));
    return latest;
}

// Gives drawings and groups the same query settings, so both are measured alike. The query keeps
// the address of services, which must therefore outlive it.
BoundsQueryContext thumbnailBoundsQuery(const AnimationClip& clip, RenderDataSet& set, const GUID& projectId,
                                        const RenderDataServices& services) {
    BoundsQueryContext query(clip, set, projectId);
    query.useVisualBounds = true;
    query.parentClipIds = {clip.id()};
    query.projectResources = services.projectResources.lock().get();
    query.services = &services;
    return query;
}

// The group's world bounds with its effects' reach.
Rect groupWorldBounds(const GroupLayer& group, const AnimationClip& clip, RenderDataSet& set, const GUID& projectId,
                      const RenderDataServices& services) {
    BoundsQueryContext query = thumbnailBoundsQuery(clip, set, projectId, services);
    return calculateWorldBoundsWithEffects(query, group, true, std::nullopt);
}

// The union of the world bounds (with effects) of the drawing's layers the clip holds.
Rect drawingWorldBounds(const AnimationDrawing& drawing, const AnimationClip& clip, RenderDataSet& set,
                        const GUID& projectId, const RenderDataServices& services) {
    BoundsQueryContext query = thumbnailBoundsQuery(clip, set, projectId, services);
    // Starts as no rectangle rather than a zero one: joined with a zero rectangle at the origin, a
    // layer spanning x 100 to 150 would be framed from 0 to 150.
    std::optional<Rect> bounds;
    for (const GUID& id : drawing.layers)
        if (const std::shared_ptr<BaseLayer> layer = clip.layers[id])
            bounds = Rect::unionWith(bounds, calculateWorldBoundsWithEffects(query, *layer, true, std::nullopt));
    return bounds.value_or(Rect{});
}


// What a key shows: its canonical frame and whether there is nothing to draw.
struct GroupFrame {
    // Counted from the group's start, like the key's localFrame. refreshDrawing adds the start
    // again to get the clip frame.
    int64_t frame = 0;
    bool empty = false;
};

GroupFrame timelineGroupFrame(const GroupLayer& group, int64_t localFrame, AnimationClip& clip,
                              ResourceManager* resources) {
    // refreshDrawing falls back to 1 for a missing start as well. The two must agree, or the frame
    // returned here would turn into another clip frame there.
    const int64_t start = group.startFrame.value_or(1);
    const int64_t clipFrame = start + localFrame;
    const ThumbnailManager::LastKeyframe last = ThumbnailManager::lastKeyframe(group, clip);
    // The frame is kept for a group that doesn't loop, for frames up to and including the last
    // keyframe, and when a channel itself ends in a loop. Only the remaining frames of a looping
    // group are folded.
    if (!group.loopMode || last.frame >= localFrame || last.endsInLoop) {
        const std::optional<int64_t> first = group.children.empty() ? std::nullopt : clip.getFirstFrame(group);
        // The test of first comes before its use, so a group without children or without a first
        // frame is empty at once. Otherwise frames before the first or after the last visible one
        // are empty.
        const bool empty = !first || clipFrame < *first ||
                           group.getLastFrames(clip, resources).lastGloballyVisibleFrame < clipFrame;
        return {localFrame, empty};
    }
    // With start 5 and local frame 20 the clip frame is 25; if that loops to clip frame 9, the
    // result is local frame 4. Without a looped frame the subtraction gives back localFrame.
    const int64_t looped = group.calculateLoopedFrameOn(clipFrame, clip, resources).value_or(clipFrame);
    return {looped - start, group.children.empty()};
}

// One pass of the picture, drawn as exported.
struct DrawingPass {
    // The pass is stored in the render job and called again for each pass and attempt, across
    // suspensions. It therefore owns its services by value and shares ownership of the clip and
    // the render data.
    std::shared_ptr<AnimationClip> clip;
    std::vector<GUID> layers;  // the drawing's layers, or the group alone
    std::shared_ptr<RenderDataSet> set;
    GUID projectId;
    RenderDataServices services;
    AffineTransform projection, view;

    bool operator()(RenderQueue& queue, const TSSAContext::RenderIterationData* pass) const {
        // The time comes from the render data set itself, so the animation and the layer data are
        // at the same frame.
        AnimationRenderContext animation(double(set->frame()), 0, RenderMode::export_, {clip->id()}, clip,
                                         services.audioOutputSettings.samplingRate);
        animation.services = &services;
        LayerRenderContext context =
            thumbnailrender::passContext(view, projection, *clip, *set, projectId, services, animation, pass);
        LayerRenderUtils::renderMasked(layers, context, nullptr, queue);
        // Read after the layers are queued. At low quality a true answer makes fillLowQuality add
        // the FXAA pass.
        return context.needsScreenSpaceAA->value();
    }
};

// Resolves the key to a drawing or group, picks the frame to show, acquires the image for it, and
// then stops at the first source that will do: the picture in memory, the stored file, or a new
// render. Once a thumbnail is in hand every exit calls refresh->finish(). self and key are taken
// by value because the coroutine outlives the call.
dispatch::MainTask refreshDrawing(std::shared_ptr<ThumbnailManager> self, DrawingOrTimelineGroupThumbnailHandle key) {
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::drawingThumbnails, key);
    if (!refresh) co_return;
    ThumbnailManager& m = *self;
    auto& drawings = m.drawingThumbnails;
    const std::shared_ptr<ThumbnailEditor> editor = m.animationEditor();
    if (!editor) co_return;
    const std::shared_ptr<AnimationClip> clip = editor->currentClip();
    const std::shared_ptr<Project> project = editor->project();
    if (!clip || !project || clip->id() != key.clipId) co_return;
    // A drawing of the open clip, else a group on the timeline (not one inside a drawing).
    const std::shared_ptr<AnimationDrawing> drawing = clip->drawings[key.drawingOrGroupId];
    std::shared_ptr<GroupLayer> group;
    if (!drawing) {
        const std::shared_ptr<BaseLayer> layer = clip->layers[key.drawingOrGroupId];
        if (!layer || layer->type() != LayerType::group || layer->drawingId) co_return;
        // The type test above is what allows this unchecked cast.
        group = std::static_pointer_cast<GroupLayer>(layer);
    }
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    const RenderDataServices services = editor->renderDataServices();
    int64_t frame = 0;
    bool empty = false;
    if (drawing) {
        frame = ThumbnailManager::canonicalDrawingFrame(*drawing, key.localFrame, *clip, project->id(),
                                                        services.animationClips, resources.get());
        empty = drawingIsEmpty(*drawing, *clip);
    } else {
        const GroupFrame shown = timelineGroupFrame(*group, key.localFrame, *clip, resources.get());
        frame = shown.frame;
        empty = shown.empty;
    }
    // Kept as a callable so that the walk over the layers is paid for only when the clip's date
    // doesn't settle the matter.
    const auto contentDate = [&] {
        return drawing ? drawingContentDate(*drawing, *clip) : group->getLastModifiedDateForThumbnail(*clip->getLayerResolver());
    };
    // Built from the canonical frame, not key.localFrame, so keys for frames 30 and 40 that both
    // map to 12 acquire the same image.
    const DrawingThumbnailImageHandle handle =
        DrawingThumbnailImage::handle(key.drawingOrGroupId, frame, key.clipId, key.projectId);

    // An entry showing another frame lets go of it.
    if (auto* entry = drawings.entry(key); entry && entry->thumbnail && entry->thumbnail->localFrame() != frame) {
        // The entry gives back its hold on the old image before the pointer is cleared; the image
        // for the new frame is acquired just after.
        resources->release(*entry->thumbnail);
        entry->thumbnail = nullptr;
    }
    const dispatch::MainTask acquiring = thumbnailpublish::acquireThumbnailForRefresh(refresh, handle);
    co_await acquiring;
    const std::shared_ptr<DrawingThumbnailImage> thumbnail = refresh->thumbnail;
    if (!thumbnail) co_return;
    OnUpdateState& state = refresh->state;
    const auto finishEmpty = [&] {
        if (thumbnail->image()) {
            thumbnail->setImage(nullptr);
            thumbnail->setLastModifiedDate(Date::now());
        }
        refresh->finish();
    };

    // Freshness: the whole clip's date first, then the drawing's own walk.
    co_await dispatch::yield();
    // Equal dates count as fresh. If the clip changed at 10:05 through some other drawing, the
    // thumbnail dates from 10:00 and this content from 9:50, the second test still keeps the
    // picture.
    if (thumbnail->image() && (!(clip->lastModifiedDate() > thumbnail->lastModifiedDate()) ||
                               !(contentDate() > thumbnail->lastModifiedDate()))) {
        refresh->finish();
        co_return;
    }
    co_await dispatch::yield();

    state = OnUpdateState::refreshThumbnailRendered;
    // A stale picture in memory goes on to a new render, or is dropped when there is nothing to
    // show. The stored file is tried only when no picture is in memory.
    if (thumbnail->image()) {
        if (empty) {
            finishEmpty();
            co_return;
        }
    } else {
        const std::filesystem::path file =
            ProjectPaths::pathForDrawingThumbnail(key.drawingOrGroupId, frame, key.projectId);
        const std::optional<Date> fileDate = FileIO::lastModifiedDate(file);
        // The file is held against the date of the whole clip, not contentDate, so an edit
        // anywhere in the clip rules out an older file. Equal dates pass.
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

    // Range, render data and bounds.
    const int64_t clipFrame = frame + (drawing ? drawing->start : group->startFrame.value_or(1));
    // The end frame still belongs to the range: clip frame 23 is drawn with an end of 23 and is
    // past it with 22. A group without an end is limited by the clip's last visible frame.
    const bool pastTheEnd =
        drawing ? clipFrame > drawing->end
                : (group->endFrame ? *group->endFrame < clipFrame
                                   : clip->getLastFrames(resources.get()).lastGloballyVisibleFrame < clipFrame);
    if (pastTheEnd) {
        finishEmpty();
        co_return;
    }
    const std::shared_ptr<RenderDataSet> set =
        refresh->engine->renderDataSets()->get(RenderDataSetHandle{clip->id(), clipFrame, false, std::nullopt, true});
    // Must come before the bounds, since both the bounds queries and the render passes read this
    // set.
    set->updateIfNecessary(services, project->id(), {}, std::nullopt);
    const Rect bounds = drawing ? drawingWorldBounds(*drawing, *clip, *set, project->id(), services)
                                : groupWorldBounds(*group, *clip, *set, project->id(), services);
    const std::optional<Int2> size = thumbnailrender::fittedPictureSize(bounds, DrawingThumbnailImage::maxSize);
    if (!size) {
        finishEmpty();
        co_return;
    }
    // Render: world to pixels, (p − B.origin) / f.
    const float w = float(size->x), h = float(size->y);
    // World units per pixel, taken from the width and used on both axes so the picture isn't
    // distorted. Bounds of 360 × 200 in 180 × 100 pixels give 2.
    const float perPixel = bounds.size.x / w;
    DrawingPass pass;
    pass.clip = clip;
    pass.layers = drawing ? drawing->layers : std::vector<GUID>{group->id()};
    pass.set = set;
    pass.projectId = project->id();
    pass.services = services;
    // Maps pixels to the range −1 to 1 with y turned over: at width 180, x 0, 90 and 180 become
    // −1, 0 and 1, while y 0 becomes 1 and y h becomes −1.
    pass.projection = AffineTransform{2 / w, 0, 0, -2 / h, -1, 1};
    // The offset is divided too because it applies after the scaling. With origin x 50 and 2 units
    // per pixel, world x 50 lands on pixel 0 and 410 on pixel 180.
    pass.view = AffineTransform{1 / perPixel, 0, 0, 1 / perPixel, -bounds.origin.x / perPixel, -bounds.origin.y / perPixel};
    const auto rendered = std::make_shared<ThumbnailManager::ThumbnailPassResult>();
    const std::function<bool()> stillNeeded = thumbnailpublish::keyStillActive(self, &ThumbnailManager::drawingThumbnails, key);
    const dispatch::MainTask rendering = m.renderThumbnailPass(
        {.size = *size,
         .resources = resources,
         .render = {.renderData = set,
                    .projectId = project->id(),
                    .services = services,
                    .maxIterations = 16,
                    .render = pass,
                    .thumbnailIsStillNeeded = stillNeeded}},
        rendered);
    co_await rendering;
    // Called whatever came of the render; the outcome travels in rendered along with any picture.
    thumbnailpublish::takeRenderedPicture(drawings, key, *thumbnail, *rendered, Date::now());
    refresh->finish();
}

}  // namespace

// shared_from_this needs the manager to be owned by a shared_ptr already. The coroutine then keeps
// it alive until the refresh ends.
dispatch::MainTask ThumbnailManager::updateDrawingThumbnail(DrawingOrTimelineGroupThumbnailHandle key) {
    return refreshDrawing(shared_from_this(), std::move(key));
}

}  // namespace pemlark
