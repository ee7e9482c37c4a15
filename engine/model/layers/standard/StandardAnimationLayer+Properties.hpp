#pragma once
// The editable properties of frame-by-frame animation layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

namespace pemlark {

struct StandardAnimationLayerProperties {
    LayerProperty<StandardAnimationLayer, std::vector<GUID>> drawings;
};

// Registered on first use.
[[nodiscard]] const StandardAnimationLayerProperties& standardAnimationLayerProperties();

}  // namespace pemlark
