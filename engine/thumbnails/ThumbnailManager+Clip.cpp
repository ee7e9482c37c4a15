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
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/thumbnails/ClipThumbnailPicture.hpp"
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

dispatch::MainTask refreshClip(std::shared_ptr<ThumbnailManager> self, ClipThumbnailHandle key) {
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::clipThumbnails, key);
    if (!refresh) co_return;
    ThumbnailManager& m = *self;
    auto& clips = m.clipThumbnails;
    const std::shared_ptr<ThumbnailEngine>& e = refresh->engine;
    const std::shared_ptr<Project> project = e->projectManager()->library().getProject(key.projectId);
    if (!project) co_return;
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    const Date reference = ThumbnailManager::clipReferenceDate(*e->animationClips(), key.clipId, key.projectId);
    // A clip in memory may be edited: a picture drawn before an edit can be written after it (as
    // its memory is given back, or by a save), so its file's date says nothing of what it shows.
    // Only the picture in memory, dated as the clip it shows, is trusted then.
    const bool clipInMemory = e->animationClips()->isCached(AnimationClipHandle{key.clipId});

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
        if (fileDate && (!key.renderIfNecessary || (!clipInMemory && !(*fileDate < reference)))) {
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

    RenderDataServices services;
    if (const std::shared_ptr<ThumbnailEditor> editor = m.animationEditor()) services = editor->renderDataServices();
    services.animationClips = e->animationClips().get();
    services.renderDataSets = e->renderDataSets().get();
    services.resources = resources.get();
    // The clip's own project holds its textures, also once the editor has let go (leaving the
    // project renders its thumbnail after the manager forgot the editor).
    services.projectResources = project->resources();
    const std::optional<ClipThumbnailPass> pass = clipThumbnailPass(key, clip, *project, services, *e);
    if (!pass) {
        thumbnail->setImage(nullptr);
        refresh->finish();
        co_return;
    }
    const auto rendered = std::make_shared<ThumbnailManager::ThumbnailPassResult>();
    const std::function<bool()> stillNeeded = thumbnailpublish::keyStillActive(self, &ThumbnailManager::clipThumbnails, key);
    const dispatch::MainTask rendering = m.renderThumbnailPass(
        {.size = pass->size,
         .resources = resources,
         .render = {.renderData = pass->set,
                    .projectId = project->id(),
                    .services = services,
                    .maxIterations = 30,
                    .aaQuality = key.frameForMarker ? TSSAContext::AAQuality::low : TSSAContext::AAQuality::high,
                    .render = *pass,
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
