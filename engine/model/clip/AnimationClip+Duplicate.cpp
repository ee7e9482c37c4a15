// The copy of a whole clip's content into another clip.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/ClipEditHistory.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/BaseLayer.hpp"

#include <algorithm>

namespace pemlark {

// Ids that the map does not know stay as they are, so the result may still name layers that were
// not copied.
TransformHierarchy remapTransformHierarchy(const TransformHierarchy& hierarchy,
                                           const std::unordered_map<GUID, GUID>& idMap) {
    // Returns a reference into the hierarchy or the map, so both must outlive its use; ids are
    // copied only when they enter the result.
    const auto remapped = [&](const GUID& id) -> const GUID& {
        const auto it = idMap.find(id);
        return it == idMap.end() ? id : it->second;
    };
    TransformHierarchy result;
    result.roots.reserve(hierarchy.roots.size());
    for (const GUID& root : hierarchy.roots) result.roots.push_back(remapped(root));
    for (const auto& [parent, children] : hierarchy.children) {
        // Normally the list starts empty and the children are appended in order. If two parents
        // map to the same id they share it, and the later one's children go in front: a, b
        // followed by c, d gives c, d, a, b.
        std::vector<GUID>& list = result.children[remapped(parent)];
        for (size_t j = 0; j < children.size(); ++j)
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(j, list.size())), remapped(children[j]));
    }
    return result;
}

bool AnimationClip::duplicate(AnimationClip& target, Project& project, ClipEditHistory* history) const {
    // Checked before the history is opened, so a refusal leaves no edit group behind.
    if (id() == target.id()) return false;
    if (history) {
        history->beginEdits();
        history->setClipBeingEdited(target.id());
    }
    const Data source = data;
    std::vector<GUID> order;
    std::unordered_map<GUID, GUID> idMap;
    std::optional<GUID> camera;
    for (const GUID& layerId : source.animationLayerOrder) {
        const std::shared_ptr<BaseLayer> layer = layers[layerId];
        // An id in the order without a layer is skipped, so the copy's order can be shorter than
        // the source's.
        if (!layer) continue;
        const DuplicationResult result = duplicateLayer(*layer, *this, DuplicateOptions{true});
        result.apply(history, target, project, false, std::nullopt, std::nullopt);
        order.push_back(result.id);
        // The result lists new id to original; the map is filled the other way round, since the
        // hierarchy is looked up by original id.
        for (const auto& [newId, originalId] : result.originalLayerIds) idMap.insert_or_assign(originalId, newId);
        // The camera is found by layer type, not through the source's camera reference. With
        // several cameras in the order the last one wins, and with none the target has no camera.
        if (layer->type() == LayerType::camera) camera = result.id;
    }
    // Has to wait until the loop is done: a parent may be copied later than its child, and its id
    // would then still be missing from the map.
    TransformHierarchy hierarchy = remapTransformHierarchy(source.transformHierarchy, idMap);
    // Called while the target's data still holds its old values; the assignments must stay below
    // it.
    if (history) history->registerClipDataChange(target.data);
    target.data.fps = source.fps;
    target.data.transformHierarchy = std::move(hierarchy);
    target.data.cameraLayer = camera;
    target.data.animationLayerOrder = std::move(order);
    target.data.thumbFrame = source.thumbFrame;
    target.data.markers = source.markers;
    if (history) {
        history->clearClipBeingEdited();
        history->endEdits();
    }
    return true;
}

}  // namespace pemlark
