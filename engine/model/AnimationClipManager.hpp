#pragma once
// The loaded clips of the open project by handle, behind one mutex. A clip that is not cached is
// asked of the loader (the project's clip files); a clip it gives is cached with its persisted
// date set to now. Any thread.
#include "engine/model/AnimationClip.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pemlark {

class Progress;

class AnimationClipManager {
public:
    // The clip of a handle in a project, or null when it cannot be loaded.
    using Loader = std::function<std::shared_ptr<AnimationClip>(const AnimationClipHandle&, const GUID& projectId,
                                                                Progress* progress)>;

    // Without a loader only cached clips are found.
    explicit AnimationClipManager(Loader loader = {}) : mLoader(std::move(loader)) {}
    AnimationClipManager(const AnimationClipManager&) = delete;
    AnimationClipManager& operator=(const AnimationClipManager&) = delete;

    // The cached clip, else the loaded one (then cached), else null.
    [[nodiscard]] std::shared_ptr<AnimationClip> get(const AnimationClipHandle& handle, const GUID& projectId,
                                                     Progress* progress = nullptr);
    // Enters a clip (new, or read elsewhere) into the cache, replacing one with its id.
    void add(std::shared_ptr<AnimationClip> clip);
    // Takes the clip out of the cache; null when it was not cached.
    std::shared_ptr<AnimationClip> removeCached(const AnimationClipHandle& handle);
    [[nodiscard]] bool isCached(const AnimationClipHandle& handle) const;

private:
    Loader mLoader;
    mutable std::mutex mMutex;
    std::unordered_map<AnimationClipHandle, std::shared_ptr<AnimationClip>> mClips;  // guarded by mMutex
};

}  // namespace pemlark
