#pragma once
// The evaluated state of every layer of one clip at one frame under one set of options: per
// layer its kind's render data and its cached parent-to-world transform, plus what changed since
// the last update. Layers write into a set while the clip is updated; rendering, bounds, hit
// tests and playback read from it. Used on the thread that updates or reads it; no lock.
#include "engine/core/OnionSkin.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/media/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

struct RenderTransforms {
    std::optional<AffineTransform> parentToWorld;  // none: not computed since the last reset
};

template <class T>
struct AllRenderData {
    T renderData;
    RenderTransforms transforms;
};

// A type-erased entry; the kind's render data is reached only through typed access.
class AnyLayerRenderDataWrapper {
public:
    virtual ~AnyLayerRenderDataWrapper() = default;
    template <class F>
    decltype(auto) withTransforms(F&& f) {
        return f(transforms());
    }

protected:
    virtual RenderTransforms& transforms() = 0;
};

template <class T>
class LayerRenderDataWrapper final : public AnyLayerRenderDataWrapper {
public:
    LayerRenderDataWrapper(T data, RenderTransforms t) : renderData{std::move(data), t} {}
    AllRenderData<T> renderData;

protected:
    RenderTransforms& transforms() override { return renderData.transforms; }
};

struct RenderDataSetHandle {
    GUID clipId;
    int64_t frame = 0;
    bool realtime = false;
    std::optional<OnionSkin> onionSkin;
    bool effects = true;

    bool operator==(const RenderDataSetHandle&) const = default;
    // The clip id's text, frame, real-time flag, 0 or 1 and the onion skin, effects flag.
    [[nodiscard]] size_t hash() const;
};

struct RenderDataSetHandleHash {
    size_t operator()(const RenderDataSetHandle& h) const { return h.hash(); }
};

class RenderDataSet {
public:
    struct VisibleLayers {
        bool initialized = false;
        std::vector<GUID> layers;
    };

    RenderDataSet(GUID clipId, int64_t frame, bool realtime, std::optional<OnionSkin> onionSkin, bool effects);
    // A set tied to no stored clip (a fresh random clip id), effects on, no onion skin.
    static std::shared_ptr<RenderDataSet> dummyRenderDataSetAtFrame(int64_t frame);
    RenderDataSet(const RenderDataSet&) = delete;
    RenderDataSet& operator=(const RenderDataSet&) = delete;

    [[nodiscard]] RenderDataSetHandle handle() const;
    [[nodiscard]] const GUID& clipId() const { return mClipId; }
    [[nodiscard]] int64_t frame() const { return mFrame; }
    [[nodiscard]] bool realtime() const { return mRealtime; }
    [[nodiscard]] const std::optional<OnionSkin>& onionSkin() const { return mOnionSkin; }
    [[nodiscard]] bool effects() const { return mEffects; }

    // The layer's render data of type T, made with its defaults on first access. An entry of
    // another type is a broken invariant (entries are removed before a layer changes kind).
    template <class T, class F>
    decltype(auto) withAllRenderData(const GUID& id, F&& f) {
        return f(entry<T>(id));
    }
    template <class T, class F>
    decltype(auto) withRenderData(const GUID& id, F&& f) {
        return f(entry<T>(id).renderData);
    }
    // The layer's transforms; without an entry a temporary that is discarded (no entry is made).
    template <class F>
    decltype(auto) withRenderTransforms(const GUID& id, F&& f) {
        auto it = mRenderData.find(id);
        if (it == mRenderData.end()) {
            RenderTransforms temporary;
            return f(temporary);
        }
        return it->second->withTransforms(std::forward<F>(f));
    }
    [[nodiscard]] bool hasEntry(const GUID& id) const { return mRenderData.contains(id); }
    [[nodiscard]] size_t entryCount() const { return mRenderData.size(); }

    void resetAllTransforms();
    // All transforms when everything or every transform is dirty, else those of the resolved ids.
    void resetDirtyTransforms();
    // Removes the entry before the layer is replaced by one of another kind; marks the set for
    // an update when there was one.
    void removeEntryForPlaceholderReplace(const GUID& id);
    // Records changes for the next update; no flags mean everything changed.
    void markDirty(const AnimationClipRefreshFlags* refreshFlags);

    // The set of a handle this set depends on (a symbol's content, an onion-skin frame): the one
    // captured before, else the manager's, captured now unless it holds this set already (clips
    // whose symbols show each other, each updated on its own: two sets holding each other would
    // never be freed; the manager's cache keeps such a set). The caller updates it.
    std::shared_ptr<RenderDataSet> getDependent(const RenderDataSetHandle& handle, RenderDataSetManager& manager);
    // Whether other is this set or among the sets it captured, directly or through them.
    [[nodiscard]] bool holds(const RenderDataSet& other) const;

    // The update request: finds the set's clip (nothing happens without one), hands its pending
    // refresh flags to the manager (dropping the clip's cached data; the flags stay with the
    // clip), then updates when the set needs it.
    void updateIfNecessary(const RenderDataServices& services, const GUID& projectId,
                           const std::unordered_set<GUID>& parentClipIds,
                           const std::optional<GUID>& selectedAnimationLayer);
    // Evaluates the clip into the set: resolves the dirty ids, runs the clip update with a
    // context of this set, then clears every dirty mark.
    void update(const RenderDataServices& services, const GUID& projectId, const std::shared_ptr<AnimationClip>& clip,
                const std::unordered_set<GUID>& parentClipIds, const std::optional<GUID>& selectedAnimationLayer);
    // Marks what a dirty layer's change reaches (its ancestors, an effect's target and the
    // target's ancestors, everything for changes that move other layers); gives the drawing id
    // whose layers to resolve next. Nothing once everything is dirty.
    std::optional<GUID> resolveDirtyLayer(const BaseLayer& layer, const AnimationClip& clip, int64_t frame);
    // The ids of the visible content layers, gathered once per update; empty without a clip.
    const std::vector<GUID>& getVisibleContentLayers(const RenderDataServices& services, const GUID& projectId);

    // When a layer's render data last changed, as a value of one process-wide count that each
    // update of any set takes the next value of: the last update that reached the layer (a layer
    // reaches its ancestors, an effect its target), or the last that redid every layer or every
    // transform, or met an id of nothing (a removed layer or drawing), whichever is later. 0 for
    // a set never updated.
    [[nodiscard]] uint64_t changedAt(const GUID& id) const;
    // The last update of the set that changed anything at all.
    [[nodiscard]] uint64_t lastChangeAt() const { return mLastChangeAt; }
    // The count's value now: no update of any set has taken a value above it yet.
    [[nodiscard]] static uint64_t currentChangeCount();

    // Sample frames of audio per clip frame: sampling rate ÷ frame rate, truncated, plus 3000 for
    // real-time playback; 0 for a frame rate that is not positive and finite (or a count that
    // does not fit).
    static int64_t audioFrameCount(const AudioOutputSettings& output, float fps, bool realtime);

    VisibleLayers visibleContentLayers;
    std::unordered_map<RenderDataSetHandle, std::shared_ptr<RenderDataSet>, RenderDataSetHandleHash> capturedRenderDataSets;
    bool needsUpdate = true;
    std::unordered_set<GUID> dirtyIds;
    std::unordered_set<GUID> resolvedDirtyIds;
    bool allAreDirty = true;
    bool allTransformsAreDirty = true;

    // The entry of a layer when it holds render data of type T; null otherwise. Never creates one.
    template <class T>
    AllRenderData<T>* findEntry(const GUID& id) {
        auto it = mRenderData.find(id);
        if (it == mRenderData.end()) return nullptr;
        auto* typed = dynamic_cast<LayerRenderDataWrapper<T>*>(it->second.get());
        return typed ? &typed->renderData : nullptr;
    }

private:
    void resolveDirtyIds(const AnimationClip& clip);

    template <class T>
    AllRenderData<T>& entry(const GUID& id) {
        auto it = mRenderData.find(id);
        if (it == mRenderData.end())
            it = mRenderData.emplace(id, std::make_unique<LayerRenderDataWrapper<T>>(T{}, RenderTransforms{})).first;
        auto* typed = dynamic_cast<LayerRenderDataWrapper<T>*>(it->second.get());
        if (!typed) fatalError("RenderDataSet: a layer's entry holds render data of another kind");
        return typed->renderData;
    }

    // Notes this update's value of the count for what it changes.
    void noteChanges(const AnimationClip& clip);

    GUID mClipId;
    int64_t mFrame;
    bool mRealtime;
    std::optional<OnionSkin> mOnionSkin;
    bool mEffects;
    std::unordered_map<GUID, std::unique_ptr<AnyLayerRenderDataWrapper>> mRenderData;
    uint64_t mLastChangeAt = 0;
    uint64_t mEverythingChangedAt = 0;
    bool mEverythingChangesNext = false;  // set between updates by what the dirty ids cannot tell
    std::unordered_map<GUID, uint64_t> mChangedAt;
};

}  // namespace pemlark
