/*
 * Lends video decoders to playbacks and keeps their total weight within a limit set by the memory
 * setting. A task acquires an item for a playback and a clip, uses it outside the lock and returns
 * it to the clip's pool, where the same playback finds it again. Idle items go when a new decoder
 * needs their weight, when the timer finds them old, or when the clip is unloaded. A reset of the
 * media services drops all records and raises the generation, by which items still in use are
 * recognised as stale on return. One lock guards the records, the generation and the timer flag.
 */
#include "engine/media/VideoClipLoader.hpp"
#include "engine/foundation/Logger.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/Threads.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/support/AvailableMemory.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/VideoPlayerItem.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace pemlark {

std::shared_ptr<VideoClipLoader> VideoClipLoader::make(std::optional<uint64_t> availableMemory) {
    auto loader = std::make_shared<VideoClipLoader>(Passkey{});
    const std::weak_ptr<VideoClipLoader> weak = loader;
    // The observer holds a weak reference, so the audio session does not keep the loader alive. It
    // is registered here because a weak reference needs an object that a shared_ptr already owns.
    loader->mSessionObserver = media::AudioSession::shared().addMediaServicesResetObserver([weak] {
        if (const auto l = weak.lock()) l->onMediaServicesResetBySystem();
    });
    // With little memory a high-resolution decoder counts as 2, so a limit of 4 holds two of them.
    if (availableMemory.value_or(get_available_memory()) <= LOW_MEMORY_BYTES) loader->mHighResDecoderWeight = 2;
    return loader;
}

VideoClipLoader::VideoClipLoader(Passkey)
    : NamedResourceLoader("VideoClipLoader::serialize: the resource is not a VideoClip") {}

VideoClipLoader::~VideoClipLoader() { media::AudioSession::shared().removeObserver(mSessionObserver); }

// Called with mPlaybackDataLock held, from returnPlaybackItem and from its own timer, so it must
// not take the lock itself.
void VideoClipLoader::scheduleTimer() {
    const std::weak_ptr<VideoClipLoader> weak = weak_from_this();
    const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(OLD_DECODER_RELEASE_INTERVAL));
    // Repeats while idle decoders wait in a pool, so that a loader with none wakes nobody.
    Threads::main().queue->asyncAfter(interval, [weak] {
        const auto loader = weak.lock();
        if (!loader) return;
        // Takes the lock on its own, so it has to finish before the lock is taken below.
        loader->releaseOldPlaybackItems(OLD_DECODER_RELEASE_INTERVAL);
        std::lock_guard lock(loader->mPlaybackDataLock);
        const bool idleLeft = std::any_of(loader->mPlaybackData.begin(), loader->mPlaybackData.end(),
                                          [](const auto& entry) { return !entry.second.playbackItemsPool.empty(); });
        // Rescheduling or clearing the flag happens under the same lock as the look at the pools.
        // An item returned at that moment is therefore either seen here or finds the flag cleared
        // and starts a new timer.
        if (idleLeft) loader->scheduleTimer();
        else loader->mReleaseTimerScheduled = false;
    });
}

// Read anew for each new decoder, so a changed setting counts from the next acquisition; decoders
// that already exist are not cut at once.
int64_t VideoClipLoader::decoderLimit() {
    using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;
    switch (ExternalSettings::Resources::videoDecodingMemoryPressure()) {
        case Usage::low: return MAX_DECODER_COUNT_LOW;
        case Usage::medium: return MAX_DECODER_COUNT_NORMAL;
        case Usage::high: return MAX_DECODER_COUNT_HIGH;
    }
    return MAX_DECODER_COUNT_NORMAL;
}

// Expects the lock held. The url matters only when the record is made; a clip that has one keeps
// its asset. The reference is good until the record is erased, which releasing an idle item can
// do.
VideoClipLoader::ClipPlaybackData& VideoClipLoader::ensurePlaybackData(const GUID& clipId,
                                                                       const std::filesystem::path& url) {
    auto it = mPlaybackData.find(clipId);
    if (it == mPlaybackData.end()) {
        ClipPlaybackData data;
        data.generation = mCurrentGeneration;
        data.avAsset = media::Asset::make(url);
        data.clipId = clipId;
        it = mPlaybackData.emplace(clipId, std::move(data)).first;
    }
    return it->second;
}

std::shared_ptr<media::Asset> VideoClipLoader::getAsset(const GUID& clipId, const std::filesystem::path& url) {
    std::lock_guard lock(mPlaybackDataLock);
    return ensurePlaybackData(clipId, url).avAsset;
}

// Gives an item, or null with a flag telling why: false when this playback already has its decoder
// for the clip in use, true when the limit cannot be met even by releasing idle items. Items
// released before such a refusal stay released.
std::pair<std::shared_ptr<VideoClipLoader::PlaybackItem>, bool> VideoClipLoader::acquirePlaybackItem(
    const GUID& playbackId, const GUID& clipId, const std::filesystem::path& url, Resolution resolution) {
    std::shared_ptr<media::Asset> asset;
    int64_t generation = 0;
    {
        std::lock_guard lock(mPlaybackDataLock);
        ensurePlaybackData(clipId, url);
        const auto record = mPlaybackData.find(clipId);
        if (record == mPlaybackData.end()) return {nullptr, false};
        ClipPlaybackData& data = record->second;
        if (const auto idle = data.playbackItemsPool.find(playbackId); idle != data.playbackItemsPool.end()) {
            // Taken out of the pool so that no other task gets the same decoder; its weight, if it
            // has one, stays booked while it moves between pool and user.
            std::shared_ptr<PlaybackItem> item = std::move(idle->second);
            data.playbackItemsPool.erase(idle);
            return {std::move(item), false};
        }
        // The playback's decoder for this clip is in use by another task.
        if (data.playbackItemWeights.contains(playbackId)) return {nullptr, false};

        const int64_t weight =
            resolution.width > HIGH_RES_SIDE || resolution.height > HIGH_RES_SIDE ? mHighResDecoderWeight : 1;
        // Idle decoders are counted along with those in use, since their weights stay booked in
        // the pool. That is why releasing them makes room.
        int64_t total = 0;
        for (const auto& [id, d] : mPlaybackData)
            for (const auto& [playback, w] : d.playbackItemWeights) total += w;
        const int64_t limit = decoderLimit();
        if (limit < total + weight) {
            // The weight that must go before the new decoder fits. With a limit of 4, a total of 4
            // and a new weight of 2 this is 4 - 4 + 2 = 2: one idle item of weight 2 or two of
            // weight 1. It may end below zero when the last one released weighs more than was
            // needed.
            int64_t remaining = total - limit + weight;
            while (remaining >= 1)
                if (!releaseLeastRecentlyUsedItem(remaining)) return {nullptr, true};
        }
        // The release may have removed this clip's record.
        ClipPlaybackData& kept = ensurePlaybackData(clipId, url);
        // Booked before the lock is let go, so other tasks count this decoder while it is still
        // being opened, and a second request by the same playback is turned away.
        kept.playbackItemWeights[playbackId] = weight;
        asset = kept.avAsset;
        // Noted under the lock, before the opening: if a reset comes while the movie opens, the
        // item carries the older generation and is dropped on return.
        generation = mCurrentGeneration;
    }
    // Opening the movie and its decoder takes a while: outside the lock, the weight already held.
    auto item = std::make_shared<PlaybackItem>();
    item->playerItem = media::VideoPlayerItem::make(asset);
    item->generation = generation;
    item->lastUsed = Date::now();
    return {std::move(item), false};
}

// Expects the lock held. Searches the pools of all clips, so one clip's request can cost another
// its idle decoder; items in use are in no pool and cannot be chosen. False means that nothing is
// idle.
bool VideoClipLoader::releaseLeastRecentlyUsedItem(int64_t& remainingWeight) {
    ClipPlaybackData* oldestClip = nullptr;
    const GUID* oldestPlayback = nullptr;
    Date oldest;
    for (auto& [clipId, data] : mPlaybackData) {
        for (const auto& [playbackId, item] : data.playbackItemsPool) {
            if (!oldestClip || item->lastUsed < oldest) {
                oldestClip = &data;
                oldestPlayback = &playbackId;
                oldest = item->lastUsed;
            }
        }
    }
    if (!oldestClip) return false;
    // Copied because the pointer leads to the key inside the pool entry that the next line
    // destroys.
    const GUID playback = *oldestPlayback;
    oldestClip->playbackItemsPool.erase(playback);
    const auto weight = oldestClip->playbackItemWeights.find(playback);
    remainingWeight -= weight != oldestClip->playbackItemWeights.end() ? weight->second : 1;
    if (weight != oldestClip->playbackItemWeights.end()) oldestClip->playbackItemWeights.erase(weight);
    // The last weight gone, the record goes too, with its asset. The id is copied for the call
    // because the original lies in the record being erased.
    if (oldestClip->playbackItemWeights.empty()) mPlaybackData.erase(GUID(oldestClip->clipId));
    return true;
}

void VideoClipLoader::returnPlaybackItem(const std::shared_ptr<PlaybackItem>& item, const GUID& playbackId,
                                         const GUID& clipId) {
    std::lock_guard lock(mPlaybackDataLock);
    // Made before a reset: dropped.
    if (item->generation < mCurrentGeneration) return;
    // Idle time counts from the return, so the length of use does not make an item old.
    item->lastUsed = Date::now();
    auto record = mPlaybackData.find(clipId);
    if (record == mPlaybackData.end()) {
        // Unloaded or released while in use: a record of its own, without a weight.
        ClipPlaybackData data;
        data.generation = mCurrentGeneration;
        // The asset is taken from the player item, so the new record needs no url.
        data.avAsset = item->playerItem ? item->playerItem->asset() : nullptr;
        data.clipId = clipId;
        record = mPlaybackData.emplace(clipId, std::move(data)).first;
    }
    record->second.playbackItemsPool[playbackId] = item;
    // The flag keeps a single timer running, however many items are returned.
    if (!mReleaseTimerScheduled) {
        mReleaseTimerScheduled = true;
        scheduleTimer();
    }
}

void VideoClipLoader::releaseOldPlaybackItems(double olderThan) {
    std::lock_guard lock(mPlaybackDataLock);
    const Date now = Date::now();
    // Collected first and erased afterwards, since erasing records or pool entries inside the
    // loops would invalidate their iterators.
    std::vector<std::pair<GUID, GUID>> old;
    for (const auto& [clipId, data] : mPlaybackData)
        for (const auto& [playbackId, item] : data.playbackItemsPool)
            if (std::fabs(now.timeIntervalSince1970 - item->lastUsed.timeIntervalSince1970) >= olderThan)
                old.emplace_back(clipId, playbackId);
    for (const auto& [clipId, playbackId] : old) {
        const auto record = mPlaybackData.find(clipId);
        // An earlier pair of the same clip may have removed the record already.
        if (record == mPlaybackData.end()) continue;
        record->second.playbackItemWeights.erase(playbackId);
        record->second.playbackItemsPool.erase(playbackId);
        // A decoder in use with a booked weight keeps the record here, even when the pool is
        // empty.
        if (record->second.playbackItemWeights.empty()) mPlaybackData.erase(record);
    }
}

void VideoClipLoader::onMediaServicesResetBySystem() {
    Logger::shared().warning("MEDIA SERVICES WERE RESET");
    std::lock_guard lock(mPlaybackDataLock);
    // Clearing and raising the generation belong under one lock: between them, a returned item of
    // the old generation would pass the test and be pooled again. The weights go as well, so
    // decoders still in use no longer count against the limit.
    mPlaybackData.clear();
    ++mCurrentGeneration;
}

int64_t VideoClipLoader::totalWeight() {
    std::lock_guard lock(mPlaybackDataLock);
    int64_t total = 0;
    for (const auto& [id, d] : mPlaybackData)
        for (const auto& [playback, w] : d.playbackItemWeights) total += w;
    return total;
}

size_t VideoClipLoader::idleDecoderCount() {
    std::lock_guard lock(mPlaybackDataLock);
    size_t count = 0;
    for (const auto& [id, d] : mPlaybackData) count += d.playbackItemsPool.size();
    return count;
}

bool VideoClipLoader::hasPlaybackData(const GUID& clipId) {
    std::lock_guard lock(mPlaybackDataLock);
    return mPlaybackData.contains(clipId);
}

int64_t VideoClipLoader::currentGeneration() {
    std::lock_guard lock(mPlaybackDataLock);
    return mCurrentGeneration;
}

std::shared_ptr<Resource> VideoClipLoader::createPlaceholder(const ResourceHandle& handle,
                                                             std::optional<int64_t> reusedMemory) {
    (void)reusedMemory;
    // Carries the id that was asked for, so its handle equals the one in the request, along with
    // fixed values in place of the unreadable record.
    return std::make_shared<VideoClip>(handle.id(), "Corrupted Video", 24.0f, 1.0, Resolution{256, 256});
}

Result<std::shared_ptr<Resource>> VideoClipLoader::decodeRecord(const json::Value& record) const {
    Result<std::shared_ptr<VideoClip>> clip = VideoClip::fromJson(record);
    if (!clip) return clip.error();
    return std::shared_ptr<Resource>(std::move(*clip));
}

bool VideoClipLoader::unload(Resource& resource) {
    std::lock_guard lock(mPlaybackDataLock);
    // Drops the asset, the idle decoders and the weights of the clip. A decoder in use lives on
    // with its user, and returnPlaybackItem then files it in a new record without a weight.
    mPlaybackData.erase(resource.id());
    return false;
}

}  // namespace pemlark
