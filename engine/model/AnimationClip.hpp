#pragma once
// A clip: its layers by id, its drawings by id and the data that orders and places them. This
// is the clip's first form (what the layers and drawings read of it); the clip itself grows
// with the document code.
#include "engine/foundation/GUID.hpp"
#include "engine/model/LayerStorage.hpp"
#include "engine/model/TransformHierarchy.hpp"

#include <memory>
#include <optional>
#include <unordered_set>
#include <unordered_map>
#include <vector>

namespace pemlark {

class AnimationDrawing;

// What changed in a clip since the render data sets last refreshed.
struct AnimationClipRefreshFlags {
    struct LayerIdAndType {
        GUID id;
        LayerType type;
        bool operator==(const LayerIdAndType&) const = default;
    };
    std::unordered_set<GUID> layersUpdatedSinceLastRefresh;
    std::unordered_set<GUID> drawingsUpdatedSinceLastRefresh;
    std::vector<LayerIdAndType> layersRemovedSinceLastRefresh;
    bool allAreDirty = false;

    void reset() { *this = {}; }
};

class AnimationClip : public LayerResolver {
public:
    struct Data {
        float fps = 24;
        TransformHierarchy transformHierarchy;
        std::optional<GUID> cameraLayer;
        std::vector<GUID> animationLayerOrder;  // the timeline's root layers, the last on top
    };

    explicit AnimationClip(GUID id) : mId(std::move(id)) {}
    AnimationClip(const AnimationClip&) = delete;
    AnimationClip& operator=(const AnimationClip&) = delete;

    [[nodiscard]] const GUID& id() const { return mId; }
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override { return layers[id]; }
    [[nodiscard]] std::shared_ptr<AnimationDrawing> getDrawing(const GUID& id) const {
        auto it = drawings.find(id);
        return it == drawings.end() ? nullptr : it->second;
    }

    LayerStorage layers;
    std::unordered_map<GUID, std::shared_ptr<AnimationDrawing>> drawings;
    Data data;
    AnimationClipRefreshFlags refreshFlags;

private:
    GUID mId;
};

// Layer ids with group layers replaced by their contents, in render order: each group's
// children in order, nested groups expanded in place, the group's own id after its last
// descendant. Ids the clip does not hold are dropped once any group is expanded; each group is
// expanded once, so a group that contains itself ends.
[[nodiscard]] std::vector<GUID> flatten(const std::vector<GUID>& layers, const AnimationClip& clip,
                                        bool ignoreHiddenGroups);

}  // namespace pemlark
