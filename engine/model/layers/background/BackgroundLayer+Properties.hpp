#pragma once
// The editable properties of background layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"

namespace pemlark {

struct BackgroundLayerProperties {
    LayerProperty<BackgroundLayer, RGBColor> color;
    LayerProperty<BackgroundLayer, bool> infinite;
    LayerProperty<BackgroundLayer, bool> includeInSymbols;
};

// Registered on first use.
[[nodiscard]] const BackgroundLayerProperties& backgroundLayerProperties();

}  // namespace pemlark
