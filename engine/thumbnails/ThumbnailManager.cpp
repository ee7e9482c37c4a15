/*
 * Builds the thumbnail manager and handles changes to what is shown: new active sets, the engine's
 * end and the release of everything. For each kind, ending the definition of the active set passes
 * on a lookup that finds an already loaded thumbnail for a key. One refresh task serves all kinds;
 * it is cancelled when the engine ends, when all is released or when the thumbnail it works on
 * leaves the active set. Definitions have to end while the engine lives, as the lookups use its
 * resource manager.
 */
#include "engine/thumbnails/ThumbnailManager.hpp"

#include "engine/render/RenderTimer.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// The smallest drawing id and frame at the end, where the refresh takes keys from.
void sortDrawingKeysSmallestLast(std::vector<DrawingOrTimelineGroupThumbnailHandle>& keys) {
    // Both comparisons are turned round because keys are taken from the back. Keys (a, 1), (b, 2),
    // (a, 5) become (b, 2), (a, 5), (a, 1), so (a, 1) is refreshed first.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        if (a.drawingOrGroupId.text() != b.drawingOrGroupId.text()) return a.drawingOrGroupId.text() > b.drawingOrGroupId.text();
        return a.localFrame > b.localFrame;
    });
}

// The highest segment at the end.
void sortAudioKeysBySegment(std::vector<AudioLayerSegmentThumbnailRequest>& keys) {
    // Segments 0, 2, 1 become 0, 1, 2, so segment 2 is taken first; requests for the same segment
    // keep their order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.segment < b.segment; });
}

}  // namespace

std::shared_ptr<ThumbnailManager> ThumbnailManager::make() {
    auto manager = std::make_shared<ThumbnailManager>(Passkey{});
    // The manager owns the timer, so a shared pointer in the callback would form a cycle and
    // neither would ever be freed.
    manager->mFrameTimer->setFire([weak = std::weak_ptr<ThumbnailManager>(manager)] {
        if (const std::shared_ptr<ThumbnailManager> strong = weak.lock()) strong->onFrameTimer();
    });
    return manager;
}

ThumbnailManager::ThumbnailManager(Passkey)
    : drawingThumbnails(sortDrawingKeysSmallestLast),
      audioThumbnails(sortAudioKeysBySegment),
      mFrameTimer(RenderTimer::make(0)) {}

ThumbnailManager::~ThumbnailManager() = default;

void ThumbnailManager::armFrameTimer() { mFrameTimer->setForceRender(true); }

void ThumbnailManager::engineEnded() {
    // Dropped before the cancel, so code that asks for the engine from here on finds none and
    // stops.
    mEngine.reset();
    if (activeThumbnailRefreshTask) activeThumbnailRefreshTask.cancel();
}

void ThumbnailManager::releaseThumbnail(const Resource& thumbnail) {
    // The resource manager is reached through the engine, so a release after engineEnded does
    // nothing.
    if (const std::shared_ptr<ThumbnailEngine> e = engine()) e->resourceManager()->release(thumbnail);
}

void ThumbnailManager::thumbnailLeftActiveSet(const GUID& id) {
    // Cancels the whole pass, not just this key: the pass stops after the refresh in progress and
    // arms the timer if other keys are still queued.
    if (thumbnailIdBeingRefreshed == id && activeThumbnailRefreshTask) activeThumbnailRefreshTask.cancel();
}

void ThumbnailManager::endDefiningActiveDrawingThumbnails() {
    const std::shared_ptr<ThumbnailEngine> e = engine();
    ResourceManager& resources = *e->resourceManager();
    // A drawing's key is not the handle of its picture, so the first callback remembers which
    // picture a key had and the second uses that to find it again. Only the handle is kept, which
    // leaves the picture itself uncaptured.
    drawingThumbnails.endDefiningActiveThumbnails(
        *this,
        [this](const DrawingOrTimelineGroupThumbnailHandle& key, const std::shared_ptr<DrawingThumbnailImage>& image) {
            auto& remembered = lastKnownImageHandlesForOldDrawingThumbnails;
            // Room is made before the new key goes in, so the least recently used one gives way
            // once the limit is reached.
            if (remembered.count() >= MAX_REMEMBERED_DRAWING_IMAGES)
                if (const auto oldest = remembered.leastRecentlyUsedKey()) remembered.set(*oldest, std::nullopt);
            remembered.set(key, image->handle());
        },
        [this, &resources](const DrawingOrTimelineGroupThumbnailHandle& key) -> std::shared_ptr<DrawingThumbnailImage> {
            const std::optional<DrawingThumbnailImageHandle> handle = lastKnownImageHandlesForOldDrawingThumbnails.get(key);
            if (!handle) return nullptr;
            return thumbnailpublish::lookUpLoadedThumbnail<DrawingThumbnailImage>(resources, *handle);
        });
}

void ThumbnailManager::endDefiningActiveLayerThumbnails() {
    ResourceManager& resources = *engine()->resourceManager();
    // The key is itself the resource's handle, so nothing has to be remembered and the first
    // callback stays empty.
    layerThumbnails.endDefiningActiveThumbnails(*this, {}, [&resources](const LayerThumbnailHandle& key) {
        return thumbnailpublish::lookUpLoadedThumbnail<LayerThumbnail>(resources, key);
    });
}

void ThumbnailManager::endDefiningActiveClipThumbnails() {
    ResourceManager& resources = *engine()->resourceManager();
    clipThumbnails.endDefiningActiveThumbnails(*this, {}, [&resources](const ClipThumbnailHandle& key) {
        return thumbnailpublish::lookUpLoadedThumbnail<ClipThumbnail>(resources, key);
    });
    // This kind asks for a check of its shown thumbnails right away instead of waiting for the
    // next edit of the clip.
    clipThumbnails.checkAllActiveThumbnailsForRefresh();
    armFrameTimer();
}

void ThumbnailManager::endDefiningActiveAudioThumbnails() {
    ResourceManager& resources = *engine()->resourceManager();
    audioThumbnails.endDefiningActiveThumbnails(
        *this, {}, [&resources](const AudioLayerSegmentThumbnailRequest& key) {
            // The request is not a resource handle, so one is built from its clip and segment.
            return thumbnailpublish::lookUpLoadedThumbnail<AudioLayerSegmentThumbnail>(
                resources, AudioLayerSegmentThumbnail::handleForThumbnail(key.clipHandle, key.segment));
        });
}

void ThumbnailManager::endDefiningActiveBrushTextureThumbnails() {
    ResourceManager& resources = *engine()->resourceManager();
    brushTextureThumbnails.endDefiningActiveThumbnails(*this, {}, [&resources](const BrushTextureThumbnailHandle& key) {
        return thumbnailpublish::lookUpLoadedThumbnail<BrushTextureThumbnail>(resources, key);
    });
}

void ThumbnailManager::endDefiningActiveBrushThumbnails() {
    ResourceManager& resources = *engine()->resourceManager();
    brushThumbnails.endDefiningActiveThumbnails(*this, {}, [&resources](const BrushThumbnailHandle& key) {
        return thumbnailpublish::lookUpLoadedThumbnail<BrushThumbnail>(resources, key);
    });
}

void ThumbnailManager::cancelAndReleaseAll() {
    mAnimationEditor.reset();
    // Cancelled before the sets are emptied: publishThumbnail returns early in a cancelled task,
    // so the refresh in progress puts nothing back into them.
    if (activeThumbnailRefreshTask) activeThumbnailRefreshTask.cancel();
    drawingThumbnails.releaseAll(*this);
    layerThumbnails.releaseAll(*this);
    clipThumbnails.releaseAll(*this);
    audioThumbnails.releaseAll(*this);
    brushTextureThumbnails.releaseAll(*this);
    brushThumbnails.releaseAll(*this);
    lastKnownImageHandlesForOldDrawingThumbnails.removeAll(true);
}

// The shared steps for every kind, made here once.
#define PEMLARK_THUMBNAIL_KIND(Data, Thumb, Handle)                                                                   \
    template void ThumbnailManager::publishThumbnail<ThumbnailManager::Data>(                                          \
        ThumbnailManager::Data&, const std::shared_ptr<Thumb>&, const ThumbnailManager::Data::KeyType&, bool,          \
        OnUpdateState);                                                                                                \
    template std::shared_ptr<Thumb> ThumbnailManager::createThumbnailResource<Thumb, Handle>(ResourceManager&,          \
                                                                                            const Handle&);
// A new kind needs its line here, or sources that see only the declarations of these templates
// will not link.
PEMLARK_THUMBNAIL_KIND(DrawingThumbnails, DrawingThumbnailImage, DrawingThumbnailImageHandle)
PEMLARK_THUMBNAIL_KIND(LayerThumbnails, LayerThumbnail, LayerThumbnailHandle)
PEMLARK_THUMBNAIL_KIND(ClipThumbnails, ClipThumbnail, ClipThumbnailHandle)
PEMLARK_THUMBNAIL_KIND(AudioThumbnails, AudioLayerSegmentThumbnail, AudioLayerSegmentThumbnailHandle)
PEMLARK_THUMBNAIL_KIND(BrushTextureThumbnails, BrushTextureThumbnail, BrushTextureThumbnailHandle)
PEMLARK_THUMBNAIL_KIND(BrushThumbnails, BrushThumbnail, BrushThumbnailHandle)
#undef PEMLARK_THUMBNAIL_KIND

}  // namespace pemlark
