/*
 * Works off queued thumbnail keys in short passes started by a frame timer. A newer modification
 * date on the current clip has the shown thumbnails of each kind checked and arms the timer. When
 * it fires with no pass running and no playback, one coroutine takes keys one by one and awaits
 * each refresh until the queues are empty, the budget is spent or the task is cancelled. A pass
 * that leaves work behind arms the timer again.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/dispatch/Clock.hpp"

namespace pemlark {

// Has to name each queue that refreshQueued drains: work in a queue left out here would neither
// start a pass nor arm the timer after one.
bool ThumbnailManager::hasQueuedWork() const {
    return !layerThumbnails.thumbnailsToCheckForRefresh.empty() ||
           !drawingThumbnails.thumbnailsToCheckForRefresh.empty() ||
           !clipThumbnails.thumbnailsToCheckForRefresh.empty() || !audioThumbnails.thumbnailsToCheckForRefresh.empty() ||
           !brushTextureThumbnails.thumbnailsToCheckForRefresh.empty() ||
           !brushThumbnails.thumbnailsToCheckForRefresh.empty() || !videoClipsWithMissingThumbnails.empty();
}

void ThumbnailManager::onFrameTimer() {
    if (!activeThumbnailRefreshTask.isDone()) {
        armFrameTimer();
        return;
    }
    // Playback holds refreshes off but loses none: the queues stay as they are and the timer keeps
    // asking until playing stops.
    if (const std::shared_ptr<ThumbnailEditor> editor = animationEditor(); editor && editor->isPlaying()) {
        armFrameTimer();
        return;
    }
    if (!hasQueuedWork()) return;
    activeThumbnailRefreshTask = refreshQueuedThumbnails();
}

namespace {

// Checked before every key; a cancelled task stops after the refresh in progress.
bool refreshMayGoOn(std::chrono::nanoseconds start) {
    // The budget limits when a refresh may start, not how long it runs: one begun just before the
    // limit is still awaited to its end.
    return !dispatch::MainTask::isCurrentCancelled() && dispatch::now() - start < ThumbnailManager::REFRESH_BUDGET;
}

// The last key of a kind's queue, taken off it; none when the queue is empty.
template <class Data>
std::optional<typename Data::KeyType> takeQueuedKey(Data& data) {
    auto& queue = data.thumbnailsToCheckForRefresh;
    if (queue.empty()) return std::nullopt;
    typename Data::KeyType key = std::move(queue.back());
    queue.pop_back();
    return key;
}

// The refresh task's body (internal linkage, as every coroutine here). Kinds in order, each
// queue read afresh before every key; a key that left its kind is dropped.
dispatch::MainTask refreshQueued(std::shared_ptr<ThumbnailManager> self) {
    const std::chrono::nanoseconds start = dispatch::now();
    while (refreshMayGoOn(start)) {
        if (auto key = takeQueuedKey(self->layerThumbnails)) {
            // The loop then starts over from the budget check and the first kind, so a layer key
            // queued while a drawing was being refreshed goes before the next drawing.
            if (!self->layerThumbnails.entry(*key)) continue;
            const dispatch::MainTask refresh = self->updateLayerThumbnail(std::move(*key));
            co_await refresh;
        } else if (auto drawing = takeQueuedKey(self->drawingThumbnails)) {
            if (!self->drawingThumbnails.entry(*drawing)) continue;
            const dispatch::MainTask refresh = self->updateDrawingThumbnail(std::move(*drawing));
            co_await refresh;
        } else if (auto clip = takeQueuedKey(self->clipThumbnails)) {
            if (!self->clipThumbnails.entry(*clip)) continue;
            const dispatch::MainTask refresh = self->updateClipThumbnail(std::move(*clip));
            co_await refresh;
        } else if (auto segment = takeQueuedKey(self->audioThumbnails)) {
            if (!self->audioThumbnails.entry(*segment)) continue;
            const dispatch::MainTask refresh = self->updateAudioSegmentThumbnail(std::move(*segment));
            co_await refresh;
        } else if (auto texture = takeQueuedKey(self->brushTextureThumbnails)) {
            if (!self->brushTextureThumbnails.entry(*texture)) continue;
            const dispatch::MainTask refresh = self->updateBrushTextureThumbnail(std::move(*texture));
            co_await refresh;
        } else if (auto brush = takeQueuedKey(self->brushThumbnails)) {
            if (!self->brushThumbnails.entry(*brush)) continue;
            const dispatch::MainTask refresh = self->updateBrushThumbnail(std::move(*brush));
            co_await refresh;
        } else if (!self->videoClipsWithMissingThumbnails.empty()) {
            // Video handles have no entry to check; the refresh itself drops a clip that cannot be
            // had or whose texture already exists.
            VideoClipHandle video = std::move(self->videoClipsWithMissingThumbnails.back());
            self->videoClipsWithMissingThumbnails.pop_back();
            const dispatch::MainTask refresh = self->updateVideoClipThumbnailTexture(std::move(video));
            co_await refresh;
        } else {
            break;
        }
    }
    // If five keys were queued and the budget ran out after two, the other three wait here for the
    // next firing.
    if (self->hasQueuedWork()) self->armFrameTimer();
}

}  // namespace

// The coroutine holds this shared pointer, so the manager stays alive while the pass is suspended.
dispatch::MainTask ThumbnailManager::refreshQueuedThumbnails() { return refreshQueued(shared_from_this()); }

void ThumbnailManager::refreshAfterEditorRefresh() {
    const std::shared_ptr<ThumbnailEditor> editor = animationEditor();
    if (!editor) return;
    const std::shared_ptr<AnimationClip> clip = editor->currentClip();
    if (!clip) return;
    const Date modified = clip->lastModifiedDate();
    // An equal date returns too, so repeated editor refreshes without an edit queue nothing.
    if (!(modified > lastCheckedClipModifiedDate)) return;
    lastCheckedClipModifiedDate = modified;
    drawingThumbnails.checkAllActiveThumbnailsForRefresh();
    layerThumbnails.checkAllActiveThumbnailsForRefresh();
    clipThumbnails.checkAllActiveThumbnailsForRefresh();
    audioThumbnails.checkAllActiveThumbnailsForRefresh();
    brushTextureThumbnails.checkAllActiveThumbnailsForRefresh();
    brushThumbnails.checkAllActiveThumbnailsForRefresh();
    findVideoClipsWithMissingThumbnails();
    armFrameTimer();
}

}  // namespace pemlark
