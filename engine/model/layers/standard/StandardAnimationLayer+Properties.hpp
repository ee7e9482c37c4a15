#pragma once
// The editable properties of frame-by-frame animation layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

namespace pemlark {

struct StandardAnimationLayerProperties {
    LayerProperty<StandardAnimationLayer, std::vector<GUID>> drawings;
    LayerProperty<StandardAnimationLayer, float> opacity;
    LayerProperty<StandardAnimationLayer, BlendMode> blendMode;
    LayerProperty<StandardAnimationLayer, bool> onionSkinEnabled;
    LayerProperty<StandardAnimationLayer, bool> muted;
};

// Registered on first use.
[[nodiscard]] const StandardAnimationLayerProperties& standardAnimationLayerProperties();

}  // namespace pemlark
