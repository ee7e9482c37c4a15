#pragma once
// The steps the kinds' refreshes share: publishing a thumbnail to its entry, looking up a loaded
// one and creating an empty one. Included by the thumbnails area's sources only.
#include "engine/core/ResourceManager.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"

#include <filesystem>
#include <functional>

#include <type_traits>
#include <utility>
#include <vector>

namespace pemlark {

namespace thumbnailpublish {

// A loaded (captured or cached) resource of the handle's id, captured once more, when it is a
// Thumb; else none, and nothing stays captured.
template <class Thumb>
std::shared_ptr<Thumb> lookUpLoadedThumbnail(ResourceManager& resources, const ResourceHandle& handle) {
    std::shared_ptr<Resource> found = resources.tryGetAndCaptureLoadedResource(handle);
    if (!found) return nullptr;
    if (std::shared_ptr<Thumb> thumbnail = std::dynamic_pointer_cast<Thumb>(found)) return thumbnail;
    resources.release(*found);
    return nullptr;
}

// The background step that makes an empty thumbnail (a named callable: coroutine frames here hold
// no lambdas).
template <class Thumb, class Handle>
struct CreateThumbnail {
    std::shared_ptr<ResourceManager> resources;
    Handle handle;
    std::shared_ptr<Thumb> operator()() const {
        return ThumbnailManager::createThumbnailResource<Thumb>(*resources, handle);
    }
};

// One refresh of a kind's key: the engine and resources it works with, the thumbnail it works
// on, captured for it (none when no memory could be had), and the update state it reports.
// finish() publishes the thumbnail with notice, gives back the refresh's capture and clears the
// refresh's id.
template <class Data>
struct ThumbnailRefresh {
    using Thumb = typename Data::Thumbnail;

    std::shared_ptr<ThumbnailManager> self;
    Data ThumbnailManager::*kind;
    typename Data::KeyType key;
    std::shared_ptr<ThumbnailEngine> engine;
    std::shared_ptr<ResourceManager> resources;
    std::shared_ptr<Thumb> thumbnail;
    OnUpdateState state = OnUpdateState::refreshThumbnailAlreadyCaptured;

    void finish() { finish(state); }
    void finish(OnUpdateState finalState) {
        self->publishThumbnail((*self).*kind, thumbnail, key, true, finalState);
        resources->release(*thumbnail);
        self->thumbnailIdBeingRefreshed.reset();
    }
};

// A refresh of the key of the manager's kind, its thumbnail not yet acquired; none when the key
// is no longer shown or the engine is gone.
template <class Data>
std::shared_ptr<ThumbnailRefresh<Data>> startRefresh(const std::shared_ptr<ThumbnailManager>& self,
                                                     Data ThumbnailManager::*kind, typename Data::KeyType key) {
    if (!((*self).*kind).entry(key)) return nullptr;
    std::shared_ptr<ThumbnailEngine> engine = self->engine();
    if (!engine) return nullptr;
    std::shared_ptr<ResourceManager> resources = engine->resourceManager();
    return std::make_shared<ThumbnailRefresh<Data>>(
        ThumbnailRefresh<Data>{self, kind, std::move(key), std::move(engine), std::move(resources), nullptr});
}

// Makes the handle's id the refresh's and captures the thumbnail the refresh works on once more
// for it: the entry's own, else a loaded or cached one of the handle's id (published without
// notice), else a new empty one made in the background (published without notice). When none
// could be made the key is queued again and the refresh's id cleared.
template <class Data, class Handle>
dispatch::MainTask acquireThumbnailForRefresh(std::shared_ptr<ThumbnailRefresh<Data>> refresh, Handle handle) {
    using Thumb = typename Data::Thumbnail;
    const std::shared_ptr<ThumbnailManager> self = refresh->self;
    Data& data = (*self).*(refresh->kind);
    const typename Data::KeyType& key = refresh->key;
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    self->thumbnailIdBeingRefreshed = handle.id();
    if (const auto* entry = data.entry(key); entry && entry->thumbnail) {
        refresh->thumbnail = entry->thumbnail;
        resources->capture(*refresh->thumbnail);
        co_return;
    }
    if ((refresh->thumbnail = lookUpLoadedThumbnail<Thumb>(*resources, handle))) {
        refresh->state = OnUpdateState::refreshThumbnailCached;
        self->publishThumbnail(data, refresh->thumbnail, key, false, refresh->state);
        co_return;
    }
    auto creating = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority,
                                           CreateThumbnail<Thumb, Handle>{resources, std::move(handle)});
    refresh->thumbnail = co_await creating;
    if (!refresh->thumbnail) {
        data.thumbnailsToCheckForRefresh.push_back(key);
        self->thumbnailIdBeingRefreshed.reset();
        co_return;
    }
    self->publishThumbnail(data, refresh->thumbnail, key, false, refresh->state);
}

// Whether the key is still shown: the manager lives, its engine has not ended and the kind
// holds an entry for it. Given to the pending-resources render as its still-needed check.
template <class Data>
std::function<bool()> keyStillActive(const std::shared_ptr<ThumbnailManager>& self, Data ThumbnailManager::*kind,
                                     typename Data::KeyType key) {
    return [weak = std::weak_ptr<ThumbnailManager>(self), kind, key = std::move(key)] {
        const std::shared_ptr<ThumbnailManager> manager = weak.lock();
        return manager && manager->engine() && ((*manager).*kind).entry(key) != nullptr;
    };
}

// What a kind does with the shared render's result: an incomplete render has the key checked
// again later, a rendered picture becomes the thumbnail's, dated date.
template <class Data, class Thumb>
void takeRenderedPicture(Data& data, const typename Data::KeyType& key, Thumb& thumbnail,
                         ThumbnailManager::ThumbnailPassResult& result, Date date) {
    if (result.outcome == ThumbnailManager::ThumbnailPassOutcome::incomplete)
        data.thumbnailsToCheckForRefresh.push_back(key);
    if (result.outcome != ThumbnailManager::ThumbnailPassOutcome::rendered) return;
    thumbnail.setImage(std::move(result.picture));
    thumbnail.setLastModifiedDate(date);
}

// A picture read from the thumbnail's stored file: both dates now, so it is not written back.
template <class Thumb>
void storeReadPicture(Thumb& thumbnail, ThumbnailImage picture) {
    thumbnail.setImage(std::move(picture));
    thumbnail.setLastModifiedDate(Date::now());
    thumbnail.setLastPersistedDate(Date::now());
}

// A picture drawn anew: modified now, so the next save writes it.
template <class Thumb>
void storeDrawnPicture(Thumb& thumbnail, ThumbnailImage picture) {
    thumbnail.setImage(std::move(picture));
    thumbnail.setLastModifiedDate(Date::now());
}

// Reads the stored PNG in the background into the thumbnail, both dates now (it need not be
// written back); *taken tells whether it could be read.
template <class Thumb>
dispatch::MainTask takeStoredPicture(std::shared_ptr<Thumb> thumbnail, std::filesystem::path file,
                                     std::shared_ptr<bool> taken) {
    auto loading = dispatch::inBackground(ThumbnailManager::thumbnailTaskPriority, thumbnailrender::LoadImage{file});
    ThumbnailImage picture = co_await loading;
    *taken = picture != nullptr;
    if (!picture) co_return;
    storeReadPicture(*thumbnail, std::move(picture));
}

}  // namespace thumbnailpublish

template <class Data>
void ThumbnailManager::publishThumbnail(Data& data, const std::shared_ptr<typename Data::Thumbnail>& thumbnail,
                                        const typename Data::KeyType& key, bool notify, OnUpdateState state) {
    if (dispatch::MainTask::isCurrentCancelled()) return;
    typename Data::ActiveThumbnail* entry = data.entry(key);
    if (!entry) return;
    if (!entry->thumbnail) {
        const std::shared_ptr<ThumbnailEngine> e = engine();
        if (!e) return;
        e->resourceManager()->capture(*thumbnail);
        entry->thumbnail = thumbnail;
    }
    if (!notify) return;
    if constexpr (std::is_same_v<Data, DrawingThumbnails>) {
        // Every key showing the picture hears of it. A callback may run a pass: notify copies.
        std::vector<std::pair<typename Data::KeyType, typename Data::ActiveThumbnail>> holders;
        for (const auto& [k, e] : data.activeThumbnails)
            if (e.thumbnail == thumbnail) holders.emplace_back(k, e);
        for (const auto& [k, e] : holders) e.notify(typename Data::Update{k, thumbnail, state});
    } else {
        const typename Data::ActiveThumbnail callbacks = *entry;
        callbacks.notify(typename Data::Update{key, thumbnail, state});
    }
}

template <class Thumb, class Handle>
std::shared_ptr<Thumb> ThumbnailManager::createThumbnailResource(ResourceManager& resources, const Handle& handle) {
    ResourceManager::MapLock lock(resources);
    ResourceManager::MemoryReservationResult reservation =
        resources.reserveMemory(Thumb::SIZE_IN_BYTES, 0, Thumb::TYPE, false, {});
    if (!reservation.success) {
        resources.waitForTasksAssumingLock(lock, reservation.unloadingTasks);
        resources.cancelOutdatedLoadingTasksAssumingLock(lock);
        reservation = resources.reserveMemory(Thumb::SIZE_IN_BYTES, 0, Thumb::TYPE, true, {});
        if (resources.memoryUsage() > resources.memoryLimitInBytes()) resources.postExceededMemoryLimitNotification();
        if (!reservation.success) return nullptr;
    }
    auto thumbnail = std::make_shared<Thumb>(handle);
    resources.insertAndCaptureAssumingLock(lock, thumbnail);
    return thumbnail;
}

}  // namespace pemlark
