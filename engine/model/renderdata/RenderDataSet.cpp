#include "engine/model/renderdata/RenderDataSet.hpp"

#include "engine/model/clip/AnimationClip.hpp"

#include <functional>

namespace pemlark {

size_t RenderDataSetHandle::hash() const {
    size_t h = clipId.hash();  // the hash of the id's text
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
    if (mRenderData.erase(id) > 0) needsUpdate = true;
}

void RenderDataSet::markDirty(const AnimationClipRefreshFlags* flags) {
    needsUpdate = true;
    if (!flags || flags->allAreDirty) {
        allAreDirty = true;
        return;
    }
    if (allAreDirty) return;
    dirtyIds.insert(flags->layersUpdatedSinceLastRefresh.begin(), flags->layersUpdatedSinceLastRefresh.end());
    dirtyIds.insert(flags->drawingsUpdatedSinceLastRefresh.begin(), flags->drawingsUpdatedSinceLastRefresh.end());
    if (!mEffects) return;
    for (const auto& removed : flags->layersRemovedSinceLastRefresh)
        if (isEffect(removed.type) && mRenderData.contains(removed.id)) allAreDirty = true;
}

}  // namespace pemlark
