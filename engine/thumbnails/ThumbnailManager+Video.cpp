// Video clip thumbnail textures: frame 1 of a video clip of the open project, scaled to the
// texture's width (at most 640 × 640), drawn once into a texture the project keeps among its
// shared textures with the clip as owner; and the search for the clips still lacking one.
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VideoOperation.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"

namespace pemlark {

namespace {

std::shared_ptr<ProjectResources> projectResourcesOf(const ThumbnailEditor& editor) {
    const std::shared_ptr<Project> project = editor.project();
    return project ? project->resources() : nullptr;
}

bool holdsTexture(const ProjectResources& registry, const TextureHandle& handle) {
    return registry.textures.read([&](const std::unordered_set<TextureHandle>& set) { return set.contains(handle); });
}

// The clip, captured (loaded synchronously when it is not), or none with nothing captured.
std::shared_ptr<VideoClip> holdVideoClip(ResourceManager& resources, const VideoClipHandle& handle) {
    // A clip returned from here carries a capture that is the caller's to give back, once, on each
    // of its paths.
    std::shared_ptr<Resource> found =
        resources.tryGetAndCapture(ResourceHandlePtr(std::make_shared<VideoClipHandle>(handle)), false);
    if (!found) return nullptr;
    if (auto clip = std::dynamic_pointer_cast<VideoClip>(found)) return clip;
    resources.release(*found);
    return nullptr;
}

// Runs in the background, so it holds its own pointer to the resource manager and its own copy of
// the handle. Passing the handle's id ties the texture to the handle that is later registered with
// the project.
struct CaptureThumbnailTexture {
    std::shared_ptr<ResourceManager> resources;
    TextureHandle handle;
    std::shared_ptr<Texture> operator()() const {
        TextureDescriptor d = TextureDescriptor::create(handle.size(), handle.pixelFormat());
        d.storageMode = TextureStorageMode::shared;
        d.isDrawable = false;
        d.mipmapLevels = 1;
        d.samples = 1;
        return getAndCaptureTexture(*resources, d, {}, handle.id());
    }
};

// Frame 1 of the clip through the placement, into the current target cleared first: a pass
// without anti-aliasing loads the target, and a queue of one node beside its segment's two would
// count as drawing nothing.
struct VideoPass {
    VideoFrameHandle frame;
    AffineTransform mvp;
    // Ignores the iteration data: each iteration queues the same two nodes, so a repeated one
    // starts again from a cleared target.
    bool operator()(RenderQueue& queue, const TSSAContext::RenderIterationData*) const {
        queue.push(ClearNode());
        VideoNode node(frame, mvp);
        node.useFramesAheadAsFallback = true;
        node.useThumbnailAsFallbackDuringEditing = false;
        node.requestedForFirstFrameOfSomeDrawing = false;
        queue.push(std::move(node));
        return false;
    }
};

// Holds two captures, the clip's and then the texture's. Exits before the texture exists release
// the clip themselves, later ones go through finish. Each exit after the id is set clears it
// again, since thumbnailLeftActiveSet compares against it to decide whether to cancel the running
// task.
dispatch::MainTask refreshVideoClipTexture(std::shared_ptr<ThumbnailManager> self, VideoClipHandle handle) {
    ThumbnailManager& m = *self;
    const std::shared_ptr<ThumbnailEngine> e = m.engine();
    if (!e) co_return;
    const std::shared_ptr<ResourceManager> resources = e->resourceManager();
    m.thumbnailIdBeingRefreshed = handle.id();
    const std::shared_ptr<VideoClip> clip = holdVideoClip(*resources, handle);
    if (!clip) {
        // A clip not to be had (deleted, unreadable): nothing to draw, the handle is dropped.
        m.thumbnailIdBeingRefreshed.reset();
        co_return;
    }
    const TextureHandle textureHandle = clip->getVideoThumbnailTextureHandle();
    const Resolution resolution = clip->resolution();
    // Has to come before the scale is worked out, which divides by the width.
    if (resolution.width <= 0 || resolution.height <= 0) {
        // No picture to scale: a video with a zero side gets no texture.
        resources->release(*clip);
        m.thumbnailIdBeingRefreshed.reset();
        co_return;
    }
    // The handle may have waited in the queue since the search, so the registry is asked again
    // before anything is drawn.
    if (const std::shared_ptr<ThumbnailEditor> editor = m.animationEditor()) {
        if (const auto registry = projectResourcesOf(*editor); registry && holdsTexture(*registry, textureHandle)) {
            resources->release(*clip);
            m.thumbnailIdBeingRefreshed.reset();
            co_return;
        }
    }
    auto capturing = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority,
                                            CaptureThumbnailTexture{resources, textureHandle});
    const std::shared_ptr<Texture> texture = co_await capturing;
    // Until the project lists the texture, giving it back destroys it, so an unfinished picture
    // does not stay in the cache. The policy turns to cache only after the owner is added.
    texture->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    const auto finish = [&] {
        resources->release(*texture);
        resources->release(*clip);
        m.thumbnailIdBeingRefreshed.reset();
    };
    const float tw = float(textureHandle.size().x), th = float(textureHandle.size().y);
    const float s = tw / float(resolution.width);
    // Takes video pixels to clip space, with y turned over. For a 1920 × 1080 video and a 640 ×
    // 360 texture, s is 1/3 and the scales are 1/960 and -1/540, so (0, 0) lands at (-1, 1) and
    // (1920, 1080) at (1, -1). Both axes use the s taken from the width, so the picture is not
    // stretched when the texture's proportions differ slightly.
    VideoPass pass{clip->getHandle(1, clip->id()), AffineTransform{2 * s / tw, 0, 0, -2 * s / th, -1, 1}};

    std::shared_ptr<ThumbnailEditor> editor = m.animationEditor();
    const std::shared_ptr<Project> project = editor ? editor->project() : nullptr;
    if (!project) {
        finish();
        co_return;
    }
    std::shared_ptr<RenderDataSet> renderData = editor->currentRenderData();
    if (!renderData) renderData = std::make_shared<RenderDataSet>(GUID(), 1, false, std::nullopt, true);
    // The last member, the still-needed check, says yes each time: the texture belongs to the
    // project and not to a shown entry that could go away.
    ThumbnailManager::PendingRender job{renderData,
                                        texture,
                                        project->id(),
                                        editor->renderDataServices(),
                                        ThumbnailManager::VIDEO_THUMBNAIL_MAX_ITERATIONS,
                                        TSSAContext::AAQuality::none,
                                        std::move(pass),
                                        [] { return true; }};
    // Let go before the wait, so that this coroutine does not keep the editor alive while the
    // render runs.
    editor.reset();
    const auto completed = std::make_shared<bool>(false);
    const dispatch::MainTask rendering = m.renderThumbnailWithPotentiallyPendingResources(std::move(job), completed);
    co_await rendering;
    // The editor is fetched anew because it may have gone during the render. Without it, or with
    // an incomplete render, nothing is registered, and a later search finds the clip still lacking
    // its texture.
    if (editor = m.animationEditor(); *completed && editor) {
        if (const auto registry = projectResourcesOf(*editor)) {
            const SharedTexture shared{textureHandle, IntRect{{0, 0}, textureHandle.size()}};
            registry->addSharedOwner(shared, std::nullopt,
                                     SharedTexture::Owner{SharedTexture::Owner::OwnerType::video, clip->id()});
            texture->setReleasePolicy(ResourceReleasePolicy::cache);
        }
    }
    finish();
}

}  // namespace

dispatch::MainTask ThumbnailManager::updateVideoClipThumbnailTexture(VideoClipHandle handle) {
    return refreshVideoClipTexture(shared_from_this(), std::move(handle));
}

void ThumbnailManager::findVideoClipsWithMissingThumbnails() {
    // Cleared before the checks, so that without an editor, engine or project the list ends up
    // empty and keeps no handles from an earlier search.
    videoClipsWithMissingThumbnails.clear();
    const std::shared_ptr<ThumbnailEditor> editor = animationEditor();
    const std::shared_ptr<ThumbnailEngine> e = engine();
    if (!editor || !e) return;
    const std::shared_ptr<ProjectResources> registry = projectResourcesOf(*editor);
    if (!registry) return;
    // The loop walks its own copy, so loading clips inside it cannot disturb the iteration.
    const std::unordered_set<VideoClipHandle> videos = registry->videos.value();
    ResourceManager& resources = *e->resourceManager();
    for (const VideoClipHandle& handle : videos) {
        const std::shared_ptr<VideoClip> clip = holdVideoClip(resources, handle);
        if (!clip) continue;
        if (!holdsTexture(*registry, clip->getVideoThumbnailTextureHandle()))
            videoClipsWithMissingThumbnails.push_back(handle);
        // Released in each round, so the search holds one clip captured at a time however many the
        // project has.
        resources.release(*clip);
    }
}

}  // namespace pemlark
