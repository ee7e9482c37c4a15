#pragma once
// The engine-wide cache of render data sets by handle: the cached sets in least-recently-used
// order, a weak reference to every set handed out (so a set dropped from the cache but still
// held comes back, all dirty), and the geometry of path and vector layers that outlives sets.
// A value owned by the engine; its users serialise access (no lock).
#include "engine/foundation/LRUCache.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/VectorLayerShapeRenderData.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/GPUVectorNode.hpp"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

class RenderDataSetManager {
public:
    // Limits, applied when get() stores a set.
    static constexpr int64_t MAX_CACHED_SETS = 1000;
    static constexpr int64_t MAX_PATH_LAYER_ENTRIES = 10000;
    static constexpr int64_t MAX_VECTOR_LAYER_ENTRIES = 1000;

    struct WeakRenderDataReference {
        std::weak_ptr<RenderDataSet> value;
    };
    // What a path layer evaluates to where its geometry no longer changes.
    struct PathLayerDataEntry {
        Path path;
        std::optional<VectorShape> vectorShape;
        std::optional<PathCornerRadiusInfo> cornerRadiusInfo;
        GPUVectorCacheHandle gpuCacheHandle;
    };
    // Before the first keyframe (first) and after the last (last).
    struct PathLayerDataEntryPair {
        std::optional<PathLayerDataEntry> first;
        std::optional<PathLayerDataEntry> last;
    };
    // The evaluated shapes of a vector layer, untransformed and unskinned; shared with the
    // render data of every frame of the layer.
    struct VectorLayerDataEntry {
        VectorLayerShapeList shapes;
    };

    using SetCache = LRUCache<RenderDataSetHandle, std::shared_ptr<RenderDataSet>, RenderDataSetHandleHash>;
    using PathLayerCache = LRUCache<GUID, PathLayerDataEntryPair>;
    using VectorLayerCache = LRUCache<GUID, VectorLayerDataEntry>;

    // The cached set (no flag changes, no trimming); else a set still held elsewhere, marked for
    // a full update; else a new one. Never null.
    std::shared_ptr<RenderDataSet> get(const RenderDataSetHandle& handle);
    // Marks one set and drops the geometry of the changed layers (all of it without flags or
    // when everything changed).
    void setNeedsUpdate(RenderDataSet& set, const AnimationClipRefreshFlags* refreshFlags);
    // Marks every live set handed out, forgets the destroyed ones and drops geometry likewise.
    void setAllNeedUpdate(const AnimationClipRefreshFlags* refreshFlags);
    // Removes the layer's entry from every live set (marking those that had one) and its geometry.
    void removeLayerEntryFromAllRenderDataSets(const GUID& layer);
    // Empties the set cache and both geometry caches; sets held elsewhere stay reachable.
    void clearCache();

    [[nodiscard]] const SetCache& values() const { return mValues; }
    [[nodiscard]] int64_t weakReferenceCount() const { return static_cast<int64_t>(mWeakReferences.size()); }
    PathLayerCache& pathLayerDataEntries() { return mPathLayerDataEntries; }
    VectorLayerCache& vectorLayerDataEntries() { return mVectorLayerDataEntries; }

private:
    void dropGeometry(const AnimationClipRefreshFlags* refreshFlags);

    SetCache mValues;
    std::unordered_map<RenderDataSetHandle, WeakRenderDataReference, RenderDataSetHandleHash> mWeakReferences;
    std::vector<RenderDataSetHandle> mEmptyWeakReferences;  // scratch of setAllNeedUpdate, empty between calls
    PathLayerCache mPathLayerDataEntries;
    VectorLayerCache mVectorLayerDataEntries;
};

}  // namespace pemlark
