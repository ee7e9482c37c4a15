// Clip thumbnails: the clip's canvas at its thumbnail frame (through its camera) fitted into
// 600 × 600, and marker thumbnails: the content at a marker's frame fitted into 200 × 200.
#include "engine/core/FileIO.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

namespace pemlark {

AffineTransform ThumbnailManager::cameraTransform(const AnimationClip& clip, RenderDataSet& set) {
    if (!clip.data.cameraLayer) return AffineTransform::identity;
    const auto* camera = dynamic_cast<const CameraLayer*>(clip.layers[*clip.data.cameraLayer].get());
    if (!camera) return AffineTransform::identity;
    const Float2 canvas(float(clip.resolution.width), float(clip.resolution.height));
    const Float2 own(float(camera->resolution.width), float(camera->resolution.height));
    // A camera without area frames nothing: the canvas is drawn as it is.
    if (!(own.x > 0) || !(own.y > 0)) return AffineTransform::identity;
    const Float2 fill = MathUtils::sizeThatFills(own, canvas);
    const Float2 scale = fill / own;
    const Float2 offset = (canvas - fill) * 0.5f;
    // A singular camera matrix stands in for its own inverse.
    const AffineTransform world = camera->getLocalToWorld(set);
    return AffineTransform{1, 0, 0, 1, offset.x, offset.y} * AffineTransform{scale.x, 0, 0, scale.y, 0, 0} *
           world.inverted();
}

Date ThumbnailManager::clipReferenceDate(const AnimationClipManager& clips, const GUID& clipId, const GUID& projectId) {
    if (const std::shared_ptr<AnimationClip> cached = clips.getIfLoaded(AnimationClipHandle{clipId}))
        return cached->lastModifiedDate();
    if (const std::optional<Date> file = FileIO::lastModifiedDate(
            ProjectSaves::currentPath(ProjectPaths::pathForAnimation(clipId, projectId), projectId)))
        return Date{file->timeIntervalSince1970 - 1};
    return Date::now();
}

namespace {

// The clip a picture of a closed project loads into the clip cache leaves it once the picture is
// made, unless a project opened meanwhile: the cache holds the open project's clips. Only that
// clip: another card's picture may be drawing the clips it loaded.
class ClosedProjectClip {
public:
    ClosedProjectClip(ThumbnailEngine& engine, const GUID& clip) : mEngine(engine), mClip{clip} {
        mWatching = !open() && !mEngine.animationClips()->isCached(mClip);
    }
    ClosedProjectClip(const ClosedProjectClip&) = delete;
    ClosedProjectClip& operator=(const ClosedProjectClip&) = delete;
    ~ClosedProjectClip() {
        if (mWatching && !open()) (void)mEngine.animationClips()->removeCached(mClip);
    }

private:
    [[nodiscard]] bool open() const { return mEngine.projectManager()->library().openedProject() != nullptr; }
    ThumbnailEngine& mEngine;
    AnimationClipHandle mClip;
    bool mWatching = false;
};

// One pass of the clip's picture, drawn as exported.
struct ClipPass {
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<RenderDataSet> set;
    GUID projectId;
    RenderDataServices services;
    AffineTransform projection, view;

    bool operator()(RenderQueue& queue, const TSSAContext::RenderIterationData* pass) const {
        AnimationRenderContext animation(double(set->frame()), 0, RenderMode::export_, {clip->id()}, clip,
                                         services.audioOutputSettings.samplingRate);
        animation.services = &services;
        LayerRenderContext context =
            thumbnailrender::passContext(view, projection, *clip, *set, projectId, services, animation, pass);
        clip->render(queue, context);
        return context.needsScreenSpaceAA->value();
    }
};

dispatch::MainTask refreshClip(std::shared_ptr<ThumbnailManager> self, ClipThumbnailHandle key) {
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::clipThumbnails, key);
    if (!refresh) co_return;
    ThumbnailManager& m = *self;
    auto& clips = m.clipThumbnails;
    const std::shared_ptr<ThumbnailEngine>& e = refresh->engine;
    const std::shared_ptr<Project> project = e->projectManager()->library().projects.update(
        [&](const ProjectLibrary::ProjectsCollection& c) -> std::shared_ptr<Project> {
            const auto it = c.projectsById.find(key.projectId);
            return it == c.projectsById.end() ? nullptr : it->second;
        });
    if (!project) co_return;
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    const Date reference = ThumbnailManager::clipReferenceDate(*e->animationClips(), key.clipId, key.projectId);

    const dispatch::MainTask acquiring = thumbnailpublish::acquireThumbnailForRefresh(refresh, key);
    co_await acquiring;
    const std::shared_ptr<ClipThumbnail> thumbnail = refresh->thumbnail;
    if (!thumbnail) co_return;
    OnUpdateState& state = refresh->state;

    if (thumbnail->image() && !(thumbnail->lastModifiedDate() < reference)) {
        refresh->finish();
        co_return;
    }
    state = OnUpdateState::refreshThumbnailRendered;
    if (!thumbnail->image() && !key.frameForMarker) {
        const std::filesystem::path file = ProjectPaths::pathForClipThumbnail(key.clipId, key.projectId);
        const std::optional<Date> fileDate = FileIO::lastModifiedDate(file);
        if (fileDate && (!(*fileDate < reference) || !key.renderIfNecessary)) {
            const auto taken = std::make_shared<bool>(false);
            const dispatch::MainTask taking = thumbnailpublish::takeStoredPicture(thumbnail, file, taken);
            co_await taking;
            if (*taken) {
                refresh->finish();
                co_return;
            }
        }
    }
    if (!key.renderIfNecessary) {
        refresh->finish();
        co_return;
    }
    const ClosedProjectClip loaded(*e, key.clipId);
    const std::shared_ptr<AnimationClip> clip = e->animationClips()->get(AnimationClipHandle{key.clipId}, project->id());
    if (!clip) {
        refresh->finish();
        co_return;
    }

    // Render data, region and size.
    RenderDataServices services;
    if (const std::shared_ptr<ThumbnailEditor> editor = m.animationEditor()) services = editor->renderDataServices();
    services.animationClips = e->animationClips().get();
    services.renderDataSets = e->renderDataSets().get();
    services.resources = resources.get();
    // The clip's own project holds its textures, also once the editor has let go (leaving the
    // project renders its thumbnail after the manager forgot the editor).
    services.projectResources = project->resources();
    const int64_t frame = key.frameForMarker.value_or(clip->data.thumbFrame);
    const std::shared_ptr<RenderDataSet> set =
        e->renderDataSets()->get(RenderDataSetHandle{clip->id(), frame, false, std::nullopt, true});
    set->updateIfNecessary(services, project->id(), {}, std::nullopt);
    const Rect canvas(0, 0, float(clip->resolution.width), float(clip->resolution.height));
    Rect region = canvas;
    Int2 box = ClipThumbnail::maxSize;
    if (key.frameForMarker) {
        BoundsQueryContext query(*clip, *set, project->id());
        query.parentClipIds = {clip->id()};
        query.projectResources = services.projectResources.lock().get();
        query.services = &services;
        const float pad = ClipThumbnail::markerThumbnailContentPadding;
        region = clip->calculateBounds(frame, query, services).inset(-pad).intersect(canvas);
        box = ClipThumbnail::maxMarkerThumbSize;
    }
    const std::optional<Int2> size = thumbnailrender::fittedPictureSize(region, box);
    if (!size) {
        // Nothing to frame (a canvas of no area, a marker off the canvas): no picture.
        thumbnail->setImage(nullptr);
        refresh->finish();
        co_return;
    }
    // Render: camera, then canvas to pixels.
    const float w = float(size->x), h = float(size->y);
    const float perPixel = region.size.x / w;
    ClipPass pass;
    pass.clip = clip;
    pass.set = set;
    pass.projectId = project->id();
    pass.services = services;
    pass.projection = AffineTransform{2 / w, 0, 0, -2 / h, -1, 1};
    pass.view = AffineTransform{1 / perPixel, 0, 0, 1 / perPixel, -region.origin.x / perPixel,
                                -region.origin.y / perPixel} *
                ThumbnailManager::cameraTransform(*clip, *set);
    const auto rendered = std::make_shared<ThumbnailManager::ThumbnailPassResult>();
    const std::function<bool()> stillNeeded = thumbnailpublish::keyStillActive(self, &ThumbnailManager::clipThumbnails, key);
    const dispatch::MainTask rendering = m.renderThumbnailPass(
        {.size = *size,
         .resources = resources,
         .render = {.renderData = set,
                    .projectId = project->id(),
                    .services = services,
                    .maxIterations = 30,
                    .aaQuality = key.frameForMarker ? TSSAContext::AAQuality::low : TSSAContext::AAQuality::high,
                    .render = pass,
                    .thumbnailIsStillNeeded = stillNeeded}},
        rendered);
    co_await rendering;
    thumbnailpublish::takeRenderedPicture(clips, key, *thumbnail, *rendered, reference);
    refresh->finish();
}

}  // namespace

dispatch::MainTask ThumbnailManager::updateClipThumbnail(ClipThumbnailHandle key) {
    return refreshClip(shared_from_this(), std::move(key));
}

}  // namespace pemlark
