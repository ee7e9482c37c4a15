#include "engine/model/clip/AnimationClip+Coding.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/values/GroupDepth.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

// Keeps the ids that are present, in their order.
template <class IsPresent>
void repairFilter(std::vector<GUID>& ids, IsPresent&& isPresent) {
    auto kept = std::stable_partition(ids.begin(), ids.end(), isPresent);
    ids.erase(kept, ids.end());
}

std::shared_ptr<GroupLayer> repairGroup(const std::shared_ptr<BaseLayer>& layer) {
    if (!layer || layer->type() != LayerType::group) return nullptr;
    return std::static_pointer_cast<GroupLayer>(layer);
}

// Drops every group child that leads back to a group on the current path, so the groups form
// no cycle: walks from each group in turn, depth first with an explicit stack.
void repairBreakGroupCycles(const AnimationClip& clip) {
    enum class Mark { unvisited, onPath, done };
    std::unordered_map<GUID, Mark> marks;
    for (const auto& [startId, startLayer] : clip.layers) {
        if (!repairGroup(startLayer) || marks[startId] != Mark::unvisited) continue;
        struct Frame {
            std::shared_ptr<GroupLayer> group;
            size_t next = 0;
        };
        std::vector<Frame> path{{repairGroup(startLayer), 0}};
        marks[startId] = Mark::onPath;
        while (!path.empty()) {
            Frame& frame = path.back();
            std::vector<GUID>& children = frame.group->children;
            if (frame.next >= children.size()) {
                marks[frame.group->id()] = Mark::done;
                path.pop_back();
                continue;
            }
            const GUID child = children[frame.next];
            auto childGroup = repairGroup(clip.layers[child]);
            Mark& mark = marks[child];
            if (childGroup && mark == Mark::onPath) {
                Logger::shared().warning("Group " + frame.group->id().text() + " lists " + child.text() +
                                         ", which contains it. Removing the entry.");
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(frame.next));
                continue;
            }
            ++frame.next;
            if (childGroup && mark == Mark::unvisited) {
                mark = Mark::onPath;
                path.push_back({std::move(childGroup), 0});
            }
        }
    }
}

// The layers a group holds, to any depth: its children and the content of their drawings.
size_t repairCountHeld(const AnimationClip& clip, const GroupLayer& group) {
    std::unordered_set<GUID> held;
    std::vector<GUID> stack(group.children.begin(), group.children.end());
    while (!stack.empty()) {
        const GUID id = stack.back();
        stack.pop_back();
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        if (!layer || !held.insert(id).second) continue;
        if (const auto inner = repairGroup(layer)) {
            stack.insert(stack.end(), inner->children.begin(), inner->children.end());
        } else if (layer->type() == LayerType::standard) {
            for (const GUID& drawingId : static_cast<const StandardAnimationLayer&>(*layer).drawings)
                if (const auto drawing = clip.drawings[drawingId])
                    stack.insert(stack.end(), drawing->layers.begin(), drawing->layers.end());
        }
    }
    return held.size();
}

// Empties every group that sits inside MAX_GROUP_DEPTH groups, counting the groups that hold an
// animation layer for the content groups of its drawings, so that no walk of the tree goes
// deeper. The layers cut off stay in the clip, unreached, and their records in the file as they
// are until written again; how many the clip no longer shows is told in its damage. The walk
// keeps an explicit stack and visits a layer again only when it meets it deeper than before, so
// it ends on any structure (a cycle through drawings deepens until it is cut).
void repairCutDeepGroups(AnimationClip& clip) {
    std::unordered_map<GUID, int64_t> deepestLevel;
    std::vector<std::pair<GUID, int64_t>> stack;  // a layer and the groups it sits inside
    std::vector<std::shared_ptr<GroupLayer>> cut;
    const auto walkFrom = [&](const GUID& root) {
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            const auto [id, level] = stack.back();
            stack.pop_back();
            const auto [seen, first] = deepestLevel.try_emplace(id, level);
            if (!first) {
                if (seen->second >= level) continue;
                seen->second = level;
            }
            const std::shared_ptr<BaseLayer> layer = clip.layers[id];
            if (!layer) continue;
            if (auto group = repairGroup(layer)) {
                if (group->children.empty()) continue;
                if (level >= MAX_GROUP_DEPTH) {
                    cut.push_back(std::move(group));
                    continue;
                }
                for (const GUID& child : group->children) stack.emplace_back(child, level + 1);
            } else if (layer->type() == LayerType::standard) {
                for (const GUID& drawingId : static_cast<const StandardAnimationLayer&>(*layer).drawings)
                    if (const auto drawing = clip.drawings[drawingId])
                        for (const GUID& content : drawing->layers) stack.emplace_back(content, level);
            }
        }
    };
    const auto empty = [&] {
        for (const std::shared_ptr<GroupLayer>& group : cut) group->children.clear();
        cut.clear();
    };
    for (const GUID& id : clip.data.animationLayerOrder) walkFrom(id);
    size_t hidden = 0;
    for (const std::shared_ptr<GroupLayer>& group : cut) hidden += repairCountHeld(clip, *group);
    const bool shownTreeCut = !cut.empty();
    empty();
    // Groups no walk from the top reaches (what was cut off, a damaged file's strays) are bounded
    // from themselves.
    for (const auto& [id, layer] : clip.layers)
        if (repairGroup(layer) && !deepestLevel.contains(id)) walkFrom(id);
    empty();
    if (!shownTreeCut) return;
    Logger::shared().warning("Clip " + clip.id().text() + " nests groups deeper than " +
                             std::to_string(MAX_GROUP_DEPTH) + ". Cutting them there.");
    clip.damageFoundOnLoad.push_back("clip \"" + clip.name() + "\": groups nested deeper than " +
                                     std::to_string(MAX_GROUP_DEPTH) + " are shown empty; the " +
                                     std::to_string(hidden) + " layers inside them stay in the file");
}

}  // namespace

void repairMissingChildren(AnimationClip& clip, std::optional<bool> drawingsLackLayerIds) {
    AnimationClip::Data& data = clip.data;
    auto layerPresent = [&clip](const GUID& id) { return clip.layers.contains(id); };
    auto drawingPresent = [&clip](const GUID& id) { return clip.drawings.contains(id); };

    // Version 1 clips may hold the camera inside a group.
    if (clip.loadedFromSerializationVersion == 1 && data.cameraLayer &&
        std::find(data.animationLayerOrder.begin(), data.animationLayerOrder.end(), *data.cameraLayer) ==
            data.animationLayerOrder.end()) {
        for (const auto& [id, layer] : clip.layers) {
            auto group = repairGroup(layer);
            if (!group) continue;
            auto it = std::find(group->children.begin(), group->children.end(), *data.cameraLayer);
            if (it == group->children.end()) continue;
            group->children.erase(it);
            data.animationLayerOrder.push_back(*data.cameraLayer);
            break;
        }
    }

    if (!drawingsLackLayerIds) {
        bool lacking = false;
        for (const auto& [id, drawing] : clip.drawings)
            if (!drawing->layerId) lacking = true;
        drawingsLackLayerIds = lacking;
    }
    if (*drawingsLackLayerIds) {
        for (const auto& [id, layer] : clip.layers) {
            if (layer->type() != LayerType::standard) continue;
            const auto& standard = static_cast<const StandardAnimationLayer&>(*layer);
            for (const GUID& drawingId : standard.drawings)
                if (auto drawing = clip.drawings[drawingId]) drawing->layerId = id;
        }
    }

    sanitize(data.transformHierarchy, clip.layers);
    repairFilter(data.animationLayerOrder, layerPresent);
    if (data.cameraLayer) {
        auto camera = clip.layers[*data.cameraLayer];
        if (!camera || camera->type() != LayerType::camera) data.cameraLayer.reset();
    }

    repairBreakGroupCycles(clip);
    repairCutDeepGroups(clip);
    for (const auto& [id, layer] : clip.layers) {
        if (auto group = repairGroup(layer)) {
            if (group->children.empty()) continue;
            bool missing = false;
            for (const GUID& child : group->children) {
                if (auto childLayer = clip.layers[child])
                    childLayer->parentGroupId = id;
                else
                    missing = true;
            }
            if (missing) {
                Logger::shared().warning("Group " + id.text() + " has missing children. Removing the entries.");
                repairFilter(group->children, layerPresent);
            }
        } else if (layer->type() == LayerType::standard) {
            auto& standard = static_cast<StandardAnimationLayer&>(*layer);
            if (!standard.drawings.empty()) repairFilter(standard.drawings, drawingPresent);
        }
    }

    for (const auto& [drawingId, drawing] : clip.drawings) {
        repairFilter(drawing->layers, layerPresent);
        for (const GUID& id : flatten(drawing->layers, clip, false))
            if (auto layer = clip.layers[id]) layer->drawingId = drawingId;
    }
}

}  // namespace pemlark
