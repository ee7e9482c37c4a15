#pragma once
// The editable properties of pixel layers, for the editor's undoable edits.
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/LayerProperty.hpp"

namespace pemlark {

struct PixelLayerProperties {
    LayerProperty<PixelLayer, float> opacity;
    LayerProperty<PixelLayer, BlendMode> blendMode;
    LayerProperty<PixelLayer, Transform> transform;
    LayerProperty<PixelLayer, bool> alphaLock;
};

// Registered on first use.
[[nodiscard]] const PixelLayerProperties& pixelLayerProperties();

}  // namespace pemlark
