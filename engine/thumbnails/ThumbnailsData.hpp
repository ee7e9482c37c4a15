#pragma once
// The thumbnails of one kind that the screens show now: each active key with the callbacks that
// want its image and, once there is one, the thumbnail resource (holding one capture of it for
// the manager); the keys queued for a refresh check; and the definition passes through which
// screens declare what they show. The passes only move entries, release captures, look up what
// is already loaded and queue keys: rendering is left to the paced refresh. Main thread; no lock.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pemlark {

class Resource;

// How a thumbnail reached a callback.
enum class OnUpdateState : uint8_t {
    immediateCallback,                // handed over when a pass ended or a request was made
    refreshThumbnailAlreadyCaptured,  // a refresh found it held by the entry (or made it empty)
    refreshThumbnailCached,           // a refresh took it from the resource manager
    refreshThumbnailRendered,         // a refresh loaded, drew or emptied its picture
};

template <class Key, class Thumb>
struct OnUpdateData {
    Key thumbHandle;
    std::shared_ptr<Thumb> thumbnail;  // never null
    OnUpdateState updateState;
};

// What a kind's data asks of the manager that owns it.
class ThumbnailsHost {
public:
    virtual ~ThumbnailsHost() = default;
    // Gives back the manager's capture of the thumbnail.
    virtual void releaseThumbnail(const Resource& thumbnail) = 0;
    // A thumbnail nobody shows any more: a refresh working on it is cancelled.
    virtual void thumbnailLeftActiveSet(const GUID& id) = 0;
    virtual void armFrameTimer() = 0;
};

template <class Key, class Thumb>
class ThumbnailsData {
public:
    using KeyType = Key;
    using Thumbnail = Thumb;
    using Update = OnUpdateData<Key, Thumb>;
    using Callback = std::function<void(const Update&)>;

    struct ActiveThumbnail {
        std::shared_ptr<Thumb> thumbnail;  // the manager holds one capture while set
        Callback firstOnUpdateCallback;
        std::optional<std::vector<Callback>> otherOnUpdateCallbacks;

        // Calls every callback in order with the same data.
        void notify(const Update& update) const {
            if (firstOnUpdateCallback) firstOnUpdateCallback(update);
            if (otherOnUpdateCallbacks)
                for (const Callback& c : *otherOnUpdateCallbacks) c(update);
        }
        // A further cell showing the same key.
        void addCallback(Callback callback) {
            if (!otherOnUpdateCallbacks) otherOnUpdateCallbacks.emplace();
            otherOnUpdateCallbacks->push_back(std::move(callback));
        }
    };
    using Map = std::unordered_map<Key, ActiveThumbnail>;
    // Reorders the queue in place after keys were added; the end is refreshed first.
    using Sort = std::function<void(std::vector<Key>&)>;
    // A thumbnail that left the active set (after its capture was given back).
    using ReleaseHook = std::function<void(const Key&, const std::shared_ptr<Thumb>&)>;
    // A loaded or cached thumbnail of a new key, captured for the manager; null when none.
    using Lookup = std::function<std::shared_ptr<Thumb>(const Key&)>;

    explicit ThumbnailsData(Sort sort = {}) : sortThumbnailsToCheckForRefresh(std::move(sort)) {}

    Map activeThumbnails;
    Map newActiveThumbnailsTempBuffer;  // the open pass's definitions; empty between passes
    std::vector<Key> thumbnailsToCheckForRefresh;  // worked off from its end; may hold stale keys
    int64_t beginDefiningActiveThumbnailCalls = 0;
    Sort sortThumbnailsToCheckForRefresh;

    // Opens a pass, or nests one in an open pass.
    void beginDefiningActiveThumbnails() { ++beginDefiningActiveThumbnailCalls; }

    // Within a pass: the key's entry for the pass, replacing one defined earlier in it.
    void defineActiveThumbnail(const Key& key, Callback onUpdate) {
        newActiveThumbnailsTempBuffer.insert_or_assign(key, ActiveThumbnail{nullptr, std::move(onUpdate), std::nullopt});
    }

    // Within a pass a definition; outside one the key is active at once with this callback alone,
    // queued (unsorted), told of a thumbnail it already holds, and the timer armed.
    void requestThumbnail(const Key& key, Callback onUpdate, ThumbnailsHost& host) {
        if (beginDefiningActiveThumbnailCalls > 0) {
            defineActiveThumbnail(key, std::move(onUpdate));
            return;
        }
        std::shared_ptr<Thumb> thumbnail;
        if (auto it = activeThumbnails.find(key); it != activeThumbnails.end()) thumbnail = it->second.thumbnail;
        activeThumbnails.insert_or_assign(key, ActiveThumbnail{thumbnail, onUpdate, std::nullopt});
        thumbnailsToCheckForRefresh.push_back(key);
        if (thumbnail && onUpdate) onUpdate(Update{key, thumbnail, OnUpdateState::immediateCallback});
        host.armFrameTimer();
    }

    // Closes a pass; the outermost close (or a close without a begin) applies it: what is no
    // longer defined is released, what stays keeps its thumbnail and capture, new keys are queued
    // and looked up, and every entry holding a thumbnail is told of it.
    void endDefiningActiveThumbnails(ThumbnailsHost& host, const ReleaseHook& releaseHook, const Lookup& lookup) {
        if (beginDefiningActiveThumbnailCalls > 0) --beginDefiningActiveThumbnailCalls;
        if (beginDefiningActiveThumbnailCalls != 0) return;

        for (auto& [key, entry] : activeThumbnails) {
            if (!entry.thumbnail || newActiveThumbnailsTempBuffer.contains(key)) continue;
            host.releaseThumbnail(*entry.thumbnail);
            host.thumbnailLeftActiveSet(entry.thumbnail->id());
            if (releaseHook) releaseHook(key, entry.thumbnail);
        }
        bool added = false;
        for (auto& [key, entry] : newActiveThumbnailsTempBuffer) {
            if (auto old = activeThumbnails.find(key); old != activeThumbnails.end()) {
                entry.thumbnail = std::move(old->second.thumbnail);
                continue;
            }
            thumbnailsToCheckForRefresh.push_back(key);
            added = true;
            if (lookup) entry.thumbnail = lookup(key);
        }
        std::swap(activeThumbnails, newActiveThumbnailsTempBuffer);
        newActiveThumbnailsTempBuffer.clear();
        if (added) {
            if (sortThumbnailsToCheckForRefresh) sortThumbnailsToCheckForRefresh(thumbnailsToCheckForRefresh);
            host.armFrameTimer();
        }
        for (const auto& [key, entry] : activeThumbnails)
            if (entry.thumbnail) entry.notify(Update{key, entry.thumbnail, OnUpdateState::immediateCallback});
    }

    // Queues every active key once, sorted.
    void checkAllActiveThumbnailsForRefresh() {
        thumbnailsToCheckForRefresh.clear();
        for (const auto& [key, entry] : activeThumbnails) thumbnailsToCheckForRefresh.push_back(key);
        if (sortThumbnailsToCheckForRefresh) sortThumbnailsToCheckForRefresh(thumbnailsToCheckForRefresh);
    }

    // Gives back every capture and empties the kind; the pass count stays, nobody is told.
    void releaseAll(ThumbnailsHost& host) {
        for (const auto& [key, entry] : activeThumbnails)
            if (entry.thumbnail) host.releaseThumbnail(*entry.thumbnail);
        activeThumbnails.clear();
        newActiveThumbnailsTempBuffer.clear();
        thumbnailsToCheckForRefresh.clear();
    }

    // The key's entry, or null.
    [[nodiscard]] ActiveThumbnail* entry(const Key& key) {
        const auto it = activeThumbnails.find(key);
        return it == activeThumbnails.end() ? nullptr : &it->second;
    }
};

}  // namespace pemlark
