/*
 * Turns a flattened layer tree into the rows of a list and finds a row again by id or position.
 * makeLayerRows walks the nodes once and joins each with its layer, the selection, its keyframe
 * tracks and its thumbnail handle; clipLayerRows only fills in the query for a clip and hands it
 * on. The rows keep the tree they came from and have its order at the moment they are made.
 */
#include "engine/ui/layers/LayerRows.hpp"

#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

namespace pemlark {

// The tree's index is only a first guess: the tree is shared and may have changed since the rows
// were made, as when a drop hides the dragged ids. The id is therefore checked, and a mismatch
// falls back to a search through the rows. The pointer is good only as long as these rows live.
const LayerRow* LayerRows::row(const GUID& id) const {
    const auto index = tree ? tree->getIndex(id) : std::nullopt;
    if (const LayerRow* r = index ? at(*index) : nullptr; r && r->id == id) return r;
    for (const LayerRow& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

const LayerRow* LayerRows::at(int64_t index) const {
    return index >= 0 && index < count() ? &rows[size_t(index)] : nullptr;
}

LayerRows makeLayerRows(const std::shared_ptr<FlattenedHierarchy>& tree, const LayerRowsQuery& query) {
    LayerRows out;
    out.tree = tree;
    out.primary = query.primary;
    out.secondary = query.secondary;
    out.abilities = query.abilities;
    // The selection and abilities are already copied, so a list without a tree still reports them.
    if (!tree) return out;
    out.rows.reserve(tree->nodes().size());
    for (const FlatHierarchyNode& node : tree->nodes()) {
        LayerRow row;
        row.id = node.id;
        row.parent = node.parentId;
        row.depth = node.depth;
        row.expanded = !tree->isCollapsed(node.id);
        const auto layer = query.layers ? query.layers->getLayer(node.id) : nullptr;
        if (layer) {
            row.kind = layer->type();
            row.name = layer->name;
            row.visible = layer->visible;
            row.locked = layer->locked;
        }
        // The predicate gets a null layer for an id that has none and must cope with it, as the
        // one in clipLayerRows does.
        row.canHaveChildren = query.canHaveChildren && query.canHaveChildren(node.id, layer.get());
        row.selected = query.primary == node.id;
        row.secondarySelected = query.secondary && query.secondary->contains(node.id);
        if (query.keyframes)
            if (const auto it = query.keyframes->keyframes.find(node.id); it != query.keyframes->keyframes.end())
                for (const KeyframeTrack& track : it->second.visiblePropertiesOrGroups) {
                    LayerPropertyRow property{track};
                    if (const auto name = it->second.channelNames.find(track); name != it->second.channelNames.end())
                        property.name = name->second;
                    property.selected = query.selectedTracks && query.selectedTracks->contains(track);
                    row.properties.push_back(std::move(property));
                }
        if (query.thumbnails) row.thumbnail = LayerThumbnail::handle(node.id, query.thumbnails->clip, query.thumbnails->project);
        out.rows.push_back(std::move(row));
    }
    return out;
}

LayerRows clipLayerRows(const std::shared_ptr<FlattenedHierarchy>& tree, const AnimationClip& clip,
                        const ProjectEditState& state, ClipLayerList list, const KeyframeUIState* keyframes) {
    const bool animation = list == ClipLayerList::animationLayers;
    LayerRowsQuery query;
    // The query borrows from the clip and the state. That works because makeLayerRows is done with
    // these pointers before it returns and stores none of them in the rows.
    query.layers = &clip.layers;
    query.primary = animation ? state.selectedAnimationLayer : state.selectedDrawingLayer;
    query.secondary = animation ? state.secondarySelectedAnimationLayers : state.secondarySelectedDrawingLayers;
    query.canHaveChildren = [](const GUID&, const BaseLayer* layer) { return layer && layer->type() == LayerType::group; };
    query.keyframes = keyframes;
    query.selectedTracks = &state.selectedChannelsOrGroups;
    // The timeline's rows are not locked from their swipe; the drawing's layers are.
    query.abilities = {.lock = !animation, .duplicate = true, .swipe = true, .emptySelection = !animation};
    return makeLayerRows(tree, query);
}

}  // namespace pemlark
