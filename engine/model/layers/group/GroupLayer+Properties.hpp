#pragma once
// The editable properties of group layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"

namespace pemlark {

struct GroupLayerProperties {
    LayerProperty<GroupLayer, Transform> transform;
    LayerProperty<GroupLayer, std::vector<GUID>> children;
    LayerProperty<GroupLayer, BlendMode> blendMode;
    LayerProperty<GroupLayer, std::optional<int64_t>> startFrame;
    LayerProperty<GroupLayer, std::optional<int64_t>> endFrame;
    LayerProperty<GroupLayer, std::optional<LoopMode>> loopMode;
};

// Registered on first use.
[[nodiscard]] const GroupLayerProperties& groupLayerProperties();

}  // namespace pemlark
