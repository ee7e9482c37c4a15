/*
 * Tracks what changed in a set between two updates and stamps it with a value of one shared count.
 * Changes come in through markDirty and removeEntryForPlaceholderReplace, which only leave marks
 * behind. resetDirtyTransforms and noteChanges act on those marks, so both need the resolved ids
 * filled in first and must run before the marks are cleared. changedAt then reads the stamps back
 * per layer.
 */
#include "engine/model/renderdata/RenderDataSet.hpp"

#include "engine/model/clip/AnimationClip.hpp"

#include <algorithm>
#include <atomic>
#include <functional>

namespace pemlark {

size_t RenderDataSetHandle::hash() const {
    size_t h = clipId.hash();  // the hash of the id's text
    // Folds one value into the running hash, so the order of the calls matters. A field added to
    // the handle's comparison may be left out here, but one that the comparison ignores must not
    // be added, since equal handles have to hash alike.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int64_t>{}(frame));
    mix(realtime);
    if (onionSkin) {
        mix(1);
        mix(onionSkin->hash());
    } else {
        mix(0);
    }
    mix(effects);
    return h;
}

RenderDataSet::RenderDataSet(GUID clipId, int64_t frame, bool realtime, std::optional<OnionSkin> onionSkin,
                             bool effects)
    : mClipId(std::move(clipId)), mFrame(frame), mRealtime(realtime), mOnionSkin(std::move(onionSkin)),
      mEffects(effects) {}

std::shared_ptr<RenderDataSet> RenderDataSet::dummyRenderDataSetAtFrame(int64_t frame) {
    return std::make_shared<RenderDataSet>(GUID(), frame, false, std::nullopt, true);
}

namespace {

std::atomic<uint64_t> changeCount{0};

}  // namespace

uint64_t RenderDataSet::currentChangeCount() { return changeCount.load(); }

uint64_t RenderDataSet::changedAt(const GUID& id) const {
    const auto it = mChangedAt.find(id);
    // Stamps 7 for everything and 9 for this id give 9; an id without its own stamp gives 7.
    return std::max(mEverythingChangedAt, it == mChangedAt.end() ? uint64_t(0) : it->second);
}

void RenderDataSet::noteChanges(const AnimationClip& clip) {
    const uint64_t now = ++changeCount;
    mLastChangeAt = now;
    bool everything = allAreDirty || allTransformsAreDirty || mEverythingChangesNext;
    mEverythingChangesNext = false;
    // An id that is neither a layer nor a drawing of the clip can no longer be traced to what it
    // affected, so the whole set counts as changed.
    if (!everything)
        for (const GUID& id : dirtyIds)
            if (!clip.layers[id] && !clip.drawings[id]) everything = true;
    if (everything) {
        mEverythingChangedAt = now;
        // The older stamps are all below the new one and could not win in changedAt any more.
        mChangedAt.clear();
        return;
    }
    for (const GUID& id : resolvedDirtyIds) mChangedAt[id] = now;
}

RenderDataSetHandle RenderDataSet::handle() const { return {mClipId, mFrame, mRealtime, mOnionSkin, mEffects}; }

void RenderDataSet::resetAllTransforms() {
    for (auto& [_, e] : mRenderData) e->withTransforms([](RenderTransforms& t) { t.parentToWorld.reset(); });
}

void RenderDataSet::resetDirtyTransforms() {
    if (allAreDirty || allTransformsAreDirty) {
        resetAllTransforms();
        return;
    }
    for (const GUID& id : resolvedDirtyIds)
        if (auto it = mRenderData.find(id); it != mRenderData.end())
            it->second->withTransforms([](RenderTransforms& t) { t.parentToWorld.reset(); });
}

void RenderDataSet::removeEntryForPlaceholderReplace(const GUID& id) {
    if (mRenderData.erase(id) == 0) return;
    needsUpdate = true;
    // No dirty id records the removal, so this flag carries it to the next noteChanges.
    mEverythingChangesNext = true;
}

void RenderDataSet::markDirty(const AnimationClipRefreshFlags* flags) {
    needsUpdate = true;
    if (!flags || flags->allAreDirty) {
        allAreDirty = true;
        return;
    }
    if (allAreDirty) return;
    if (!flags->layersRemovedSinceLastRefresh.empty()) mEverythingChangesNext = true;
    dirtyIds.insert(flags->layersUpdatedSinceLastRefresh.begin(), flags->layersUpdatedSinceLastRefresh.end());
    dirtyIds.insert(flags->drawingsUpdatedSinceLastRefresh.begin(), flags->drawingsUpdatedSinceLastRefresh.end());
    if (!mEffects) return;
    // Removed ids never enter dirtyIds, so resolving could not reach what the effect acted on; a
    // full update covers it.
    for (const auto& removed : flags->layersRemovedSinceLastRefresh)
        if (isEffect(removed.type) && mRenderData.contains(removed.id)) allAreDirty = true;
}

}  // namespace pemlark
