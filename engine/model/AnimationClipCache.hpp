#pragma once
// The clips in memory by their handles: the engine's cache of loaded and new clips. Any thread;
// one mutex guards the map.
#include "engine/model/AnimationClip.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pemlark {

class AnimationClipCache {
public:
    // Stores the clip under its handle, replacing a clip stored there.
    void insert(std::shared_ptr<AnimationClip> clip) {
        std::lock_guard lock(mMutex);
        mClips.insert_or_assign(clip->getHandle(), std::move(clip));
    }
    [[nodiscard]] std::shared_ptr<AnimationClip> get(const AnimationClipHandle& handle) const {
        std::lock_guard lock(mMutex);
        auto it = mClips.find(handle);
        return it == mClips.end() ? nullptr : it->second;
    }
    void remove(const AnimationClipHandle& handle) {
        std::lock_guard lock(mMutex);
        mClips.erase(handle);
    }
    void removeAll() {
        std::lock_guard lock(mMutex);
        mClips.clear();
    }

private:
    mutable std::mutex mMutex;
    std::unordered_map<AnimationClipHandle, std::shared_ptr<AnimationClip>> mClips;
};

}  // namespace pemlark
