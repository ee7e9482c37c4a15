#include "engine/model/AnimationClip.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/dispatch/Clock.hpp"

namespace pemlark {

bool ThumbnailManager::hasQueuedWork() const { return !audioThumbnails.thumbnailsToCheckForRefresh.empty(); }

void ThumbnailManager::onFrameTimer() {
    if (!activeThumbnailRefreshTask.isDone()) {
        armFrameTimer();
        return;
    }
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
    return !dispatch::MainTask::isCurrentCancelled() && dispatch::now() - start < ThumbnailManager::REFRESH_BUDGET;
}

// The refresh task's body (internal linkage, as every coroutine here).
dispatch::MainTask refreshQueued(std::shared_ptr<ThumbnailManager> self) {
    auto& audioThumbnails = self->audioThumbnails;
    const std::chrono::nanoseconds start = dispatch::now();
    while (!audioThumbnails.thumbnailsToCheckForRefresh.empty() && refreshMayGoOn(start)) {
        AudioLayerSegmentThumbnailRequest key = std::move(audioThumbnails.thumbnailsToCheckForRefresh.back());
        audioThumbnails.thumbnailsToCheckForRefresh.pop_back();
        if (audioThumbnails.entry(key)) co_await self->updateAudioSegmentThumbnail(std::move(key));
    }
    if (self->hasQueuedWork()) self->armFrameTimer();
}

}  // namespace

dispatch::MainTask ThumbnailManager::refreshQueuedThumbnails() { return refreshQueued(shared_from_this()); }

void ThumbnailManager::refreshAfterEditorRefresh() {
    const std::shared_ptr<ThumbnailEditor> editor = animationEditor();
    if (!editor) return;
    const std::shared_ptr<AnimationClip> clip = editor->currentClip();
    if (!clip) return;
    const Date modified = clip->lastModifiedDate();
    if (!(modified > lastCheckedClipModifiedDate)) return;
    lastCheckedClipModifiedDate = modified;
    drawingThumbnails.checkAllActiveThumbnailsForRefresh();
    layerThumbnails.checkAllActiveThumbnailsForRefresh();
    clipThumbnails.checkAllActiveThumbnailsForRefresh();
    audioThumbnails.checkAllActiveThumbnailsForRefresh();
    brushTextureThumbnails.checkAllActiveThumbnailsForRefresh();
    brushThumbnails.checkAllActiveThumbnailsForRefresh();
    armFrameTimer();
}

}  // namespace pemlark
