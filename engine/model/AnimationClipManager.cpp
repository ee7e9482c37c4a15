/*
 * Looks clips up by handle and loads missing ones on demand, with every method holding the mutex
 * for its whole run.
 */
#include "engine/model/AnimationClipManager.hpp"

namespace pemlark {

std::shared_ptr<AnimationClip> AnimationClipManager::get(const AnimationClipHandle& handle, const GUID& projectId,
                                                         Progress* progress) {
    // The loader runs under this lock, so two threads that ask for the same clip load it once; a
    // loader that calls back into the manager would deadlock.
    std::lock_guard lock(mMutex);
    if (auto it = mClips.find(handle); it != mClips.end()) return it->second;
    if (!mLoader) return nullptr;
    std::shared_ptr<AnimationClip> clip = mLoader(handle, projectId, progress);
    // A failed load is not stored, so the next call asks the loader again.
    if (!clip) return nullptr;
    clip->lastPersistedDate = Date::now();
    mClips.insert_or_assign(handle, clip);
    return clip;
}

void AnimationClipManager::add(std::shared_ptr<AnimationClip> clip) {
    std::lock_guard lock(mMutex);
    const AnimationClipHandle handle = clip->getHandle();
    mClips.insert_or_assign(handle, std::move(clip));
}

std::shared_ptr<AnimationClip> AnimationClipManager::removeCached(const AnimationClipHandle& handle) {
    std::lock_guard lock(mMutex);
    auto it = mClips.find(handle);
    if (it == mClips.end()) return nullptr;
    std::shared_ptr<AnimationClip> clip = std::move(it->second);
    mClips.erase(it);
    return clip;
}

bool AnimationClipManager::isCached(const AnimationClipHandle& handle) const {
    std::lock_guard lock(mMutex);
    return mClips.contains(handle);
}

}  // namespace pemlark
