#pragma once
// Shared by the fuzz targets of layer records: a group read is evaluated over a child whose drawing
// ends at frame 5, in a clip whose content runs to frame 100, at frames from the far past to the
// far future.
#include "fuzz/FuzzSupport.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <limits>
#include <memory>

namespace pemlark::fuzz {

// At every frame the group's children replay a frame not before 1, or none.
inline void evaluateGroup(const std::shared_ptr<BaseLayer>& layer, const char* target) {
    const auto group = std::dynamic_pointer_cast<GroupLayer>(layer);
    if (!group) return;
    auto clip = std::make_shared<AnimationClip>(GUID("fuzz.clip"));
    for (const auto& [id, end] : {std::pair{"fuzz.child", int64_t{5}}, std::pair{"fuzz.long", int64_t{100}}}) {
        auto animation = std::make_shared<StandardAnimationLayer>(GUID(id));
        auto drawing = std::make_shared<AnimationDrawing>(GUID(std::string(id) + ".drawing"), animation->id(), 1, end);
        animation->drawings = {drawing->id()};
        clip->drawings.add(drawing);
        clip->layers.add(animation);
    }
    clip->layers[GUID("fuzz.child")]->parentGroupId = group->id();
    group->children = {GUID("fuzz.child")};
    group->drawingId.reset();
    group->parentGroupId.reset();
    clip->layers.add(group);
    clip->data.animationLayerOrder = {GUID("fuzz.long"), group->id()};
    for (const int64_t frame : {std::numeric_limits<int64_t>::min() + 1, int64_t{1}, int64_t{6}, int64_t{99},
                                int64_t{1} << 53, std::numeric_limits<int64_t>::max()}) {
        RenderDataSet set(clip->id(), 1, false, std::nullopt, true);
        LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::nullopt, true, GUID("fuzz.project"), clip);
        group->update(context);
        const std::optional<int64_t> looped =
            set.withRenderData<GroupLayer::RenderData>(group->id(), [](GroupLayer::RenderData& d) { return d.loopFrame; });
        require(!looped || *looped >= 1, target, "a group replays a frame before 1");
    }
}

}  // namespace pemlark::fuzz
