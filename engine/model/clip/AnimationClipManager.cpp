/*
 * Builds clips, keeps them in a map keyed by handle, and passes them to and from a store. Lookups
 * stop at the map, except in get, which falls back to the store. The map is touched only under
 * mMutex, which is not recursive, so a method that holds it must not call another that locks.
 * saveClipBody takes no lock itself, which lets removeCached call it with the mutex held. Loads
 * and saves both stamp the clip's persisted date.
 */
#include "engine/model/clip/AnimationClipManager.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include <vector>

namespace pemlark {

// Touches no member, so it needs no lock. Each layer goes in twice, its id into
// animationLayerOrder and the layer itself into layers; the background's id is pushed before the
// animation layer's.
std::shared_ptr<AnimationClip> AnimationClipManager::makeClip(GUID id, std::optional<std::string> name, float fps,
                                                              Resolution resolution, bool hideBackgroundLayer,
                                                              bool addAnimationLayer) {
    // Only a missing name becomes "Unnamed"; an empty one is kept as given.
    auto clip = std::make_shared<AnimationClip>(std::move(id), name ? std::move(*name) : std::string("Unnamed"), fps,
                                                resolution);
    clip->loadedFromSerializationVersion = AnimationClipCoding::CURRENT_VERSION;

    auto background = std::make_shared<BackgroundLayer>(GUID());
    background->visible = !hideBackgroundLayer;
    // The id has to be read before the next line, which moves the pointer away and leaves
    // background null.
    clip->data.animationLayerOrder.push_back(background->id());
    clip->layers.add(std::move(background));
    if (addAnimationLayer) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID());
        layer->name = localized("layer") + " 1";
        clip->data.animationLayerOrder.push_back(layer->id());
        clip->layers.add(std::move(layer));
    }
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClipManager::get(const AnimationClipHandle& handle, const GUID& projectId,
                                                         Progress* progress) {
    std::lock_guard lock(mMutex);
    if (auto it = mClips.find(handle); it != mClips.end()) return it->second;
    if (!mStore) return nullptr;
    Result<std::shared_ptr<AnimationClip>> loaded = mStore->load(handle, projectId, progress);
    // A failed load leaves no trace in the map, so the next get of this handle asks the store
    // again.
    if (!loaded) {
        Logger::shared().error(loaded.error().message);
        return nullptr;
    }
    std::shared_ptr<AnimationClip> clip = std::move(*loaded);
    // Null without an error is passed on silently: nothing is logged and nothing is cached.
    if (!clip) return nullptr;
    clip->setLastPersistedDate(Date::now());
    mClips.insert_or_assign(handle, clip);
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClipManager::getIfLoaded(const AnimationClipHandle& handle) const {
    std::lock_guard lock(mMutex);
    auto it = mClips.find(handle);
    return it == mClips.end() ? nullptr : it->second;
}

// The list shares the clips but not the map: clips added or removed later do not change it.
std::vector<std::shared_ptr<AnimationClip>> AnimationClipManager::cachedClips() const {
    std::lock_guard lock(mMutex);
    std::vector<std::shared_ptr<AnimationClip>> clips;
    clips.reserve(mClips.size());
    for (const auto& [_, clip] : mClips) clips.push_back(clip);
    return clips;
}

std::shared_ptr<AnimationClip> AnimationClipManager::createAnimationClip(GUID id, std::optional<std::string> name,
                                                                         float fps, Resolution resolution,
                                                                         bool hideBackgroundLayer,
                                                                         bool addAnimationLayer) {
    std::shared_ptr<AnimationClip> clip =
        makeClip(std::move(id), std::move(name), fps, resolution, hideBackgroundLayer, addAnimationLayer);
    // The clip is built before any lock is taken; add locks for itself.
    add(clip);
    return clip;
}

void AnimationClipManager::add(std::shared_ptr<AnimationClip> clip) {
    std::lock_guard lock(mMutex);
    // The clip must not be null. Its handle is taken in a statement of its own because the next
    // one moves the pointer.
    const AnimationClipHandle handle = clip->getHandle();
    mClips.insert_or_assign(handle, std::move(clip));
}

bool AnimationClipManager::isCached(const AnimationClipHandle& handle) const {
    std::lock_guard lock(mMutex);
    return mClips.contains(handle);
}

Status AnimationClipManager::saveAllChanges(const GUID& projectId) {
    std::vector<std::shared_ptr<AnimationClip>> clips;
    {
        // The copied pointers keep each clip alive during its write even if another thread removes
        // it from the map meanwhile.
        std::lock_guard lock(mMutex);
        clips.reserve(mClips.size());
        for (const auto& [handle, clip] : mClips) clips.push_back(clip);
    }
    std::optional<Error> failed;
    for (const std::shared_ptr<AnimationClip>& clip : clips) {
        Status saved = saveClipBody(*clip, projectId);
        if (saved) continue;
        // One failure does not stop the loop. If the second and fifth clips fail with messages A
        // and B, the result carries the second's code and the text "A; B".
        if (failed) failed->message += "; " + saved.error().message;
        else failed = saved.error();
    }
    if (failed) return *failed;
    return {};
}

Status AnimationClipManager::saveClipBody(AnimationClip& clip, const GUID& projectId) {
    if (!clip.hasChangesSincePersisted()) return {};
    // Stamped ahead of the write, so an edit made while the store is writing falls after the
    // stamp.
    clip.setLastPersistedDate(Date::now());
    // Without a store the clip keeps the new stamp and the call succeeds.
    if (!mStore) return {};
    if (Status status = mStore->write(clip, projectId); !status) {
        // Takes back the stamp set above; the date before it was not kept, so none is left.
        clip.setLastPersistedDate(std::nullopt);
        return status.error().reworded(status.error().code, "Saving clip " + clip.id().text() + " of project " +
                                                                projectId.text() + " failed: " + status.error().message);
    }
    return {};
}

void AnimationClipManager::removeCached(const AnimationClipHandle& handle, const GUID& projectId,
                                        bool saveUnsavedChanged) {
    std::lock_guard lock(mMutex);
    auto it = mClips.find(handle);
    if (it == mClips.end()) return;
    // The local pointer keeps the clip alive once its entry is erased. The mutex stays held
    // through the save below, so other users of the map wait for the write.
    std::shared_ptr<AnimationClip> clip = std::move(it->second);
    mClips.erase(it);
    if (!saveUnsavedChanged) return;
    if (Status saved = saveClipBody(*clip, projectId); !saved) Logger::shared().error(saved.error().message);
}

// Unlike the other overload this one never saves; unsaved changes go to the caller with the clip.
std::shared_ptr<AnimationClip> AnimationClipManager::removeCached(const AnimationClipHandle& handle) {
    std::lock_guard lock(mMutex);
    auto it = mClips.find(handle);
    if (it == mClips.end()) return nullptr;
    std::shared_ptr<AnimationClip> clip = std::move(it->second);
    mClips.erase(it);
    return clip;
}

void AnimationClipManager::removeAll() {
    // Nothing is written; clips still held elsewhere live on outside the map.
    std::lock_guard lock(mMutex);
    mClips.clear();
}

}  // namespace pemlark
