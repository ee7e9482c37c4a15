/*
 * Hands out sets by handle and spreads change marks over them. get looks in the cache first, then
 * among the weak references, and builds a set only when both fail. The marking methods walk the
 * weak references instead of the cache, so they also reach sets that were evicted but are still in
 * use. Layer geometry is kept apart from the sets and has to be dropped along with the marks, or a
 * later evaluation could pick up old shapes.
 */
#include "engine/model/renderdata/RenderDataSetManager.hpp"

#include "engine/model/clip/AnimationClip.hpp"

namespace pemlark {
namespace {

template <class Cache>
void trimRenderDataCache(Cache& cache, int64_t limit) {
    while (cache.count() > limit) {
        const auto key = cache.leastRecentlyUsedKey();
        // Without a key there is nothing left to evict, and going on would loop forever.
        if (!key) return;
        cache.set(*key, std::nullopt);
    }
}

}  // namespace

std::shared_ptr<RenderDataSet> RenderDataSetManager::get(const RenderDataSetHandle& handle) {
    if (auto hit = mValues.get(handle)) return std::move(*hit);
    std::shared_ptr<RenderDataSet> set;
    if (auto it = mWeakReferences.find(handle); it != mWeakReferences.end()) set = it->second.value.lock();
    if (set) {
        set->needsUpdate = true;
        set->allAreDirty = true;
    } else {
        set = std::make_shared<RenderDataSet>(handle.clipId, handle.frame, handle.realtime, handle.onionSkin,
                                              handle.effects);
    }
    // The count is checked before the new set goes in and one set at most is evicted, so the cache
    // settles at 1001 sets: at 1001 one leaves and one enters.
    if (mValues.count() > MAX_CACHED_SETS)
        if (const auto lru = mValues.leastRecentlyUsedKey()) mValues.set(*lru, std::nullopt);
    trimRenderDataCache(mPathLayerDataEntries, MAX_PATH_LAYER_ENTRIES);
    trimRenderDataCache(mVectorLayerDataEntries, MAX_VECTOR_LAYER_ENTRIES);
    mValues.set(handle, set);
    // Overwrites, because an expired reference may still sit under this handle.
    mWeakReferences.insert_or_assign(handle, WeakRenderDataReference{set});
    return set;
}

void RenderDataSetManager::dropGeometry(const AnimationClipRefreshFlags* flags) {
    if (flags && !flags->allAreDirty) {
        for (const GUID& id : flags->layersUpdatedSinceLastRefresh) {
            mPathLayerDataEntries.set(id, std::nullopt);
            mVectorLayerDataEntries.set(id, std::nullopt);
        }
        return;
    }
    mPathLayerDataEntries.removeAll(true);
    mVectorLayerDataEntries.removeAll(true);
}

void RenderDataSetManager::setNeedsUpdate(RenderDataSet& set, const AnimationClipRefreshFlags* flags) {
    set.markDirty(flags);
    dropGeometry(flags);
}

void RenderDataSetManager::setAllNeedUpdate(const AnimationClipRefreshFlags* flags) {
    for (const auto& [handle, reference] : mWeakReferences) {
        // Dead handles are only collected here, since erasing from the map inside this loop would
        // invalidate its iterator.
        if (const auto set = reference.value.lock()) set->markDirty(flags);
        else mEmptyWeakReferences.push_back(handle);
    }
    for (const RenderDataSetHandle& handle : mEmptyWeakReferences) mWeakReferences.erase(handle);
    mEmptyWeakReferences.clear();
    dropGeometry(flags);
}

void RenderDataSetManager::removeLayerEntryFromAllRenderDataSets(const GUID& layer) {
    for (const auto& [_, reference] : mWeakReferences)
        if (const auto set = reference.value.lock()) set->removeEntryForPlaceholderReplace(layer);
    mPathLayerDataEntries.set(layer, std::nullopt);
    mVectorLayerDataEntries.set(layer, std::nullopt);
}

// The weak references stay, so get still finds a set that someone holds and marks it all dirty,
// rather than making a second one for the same handle.
void RenderDataSetManager::clearCache() {
    mValues.removeAll(true);
    mPathLayerDataEntries.removeAll(true);
    mVectorLayerDataEntries.removeAll(true);
}

}  // namespace pemlark
