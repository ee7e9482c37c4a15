#pragma once
// The editable properties of symbol layers, for the editor's undoable edits.
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/LayerProperty.hpp"

namespace pemlark {

struct SymbolLayerProperties {
    LayerProperty<SymbolLayer, float> opacity;
    LayerProperty<SymbolLayer, BlendMode> blendMode;
    LayerProperty<SymbolLayer, Transform> transform;
    LayerProperty<SymbolLayer, int64_t> time;
    LayerProperty<SymbolLayer, int64_t> timeLeadIn;
    LayerProperty<SymbolLayer, bool> useOwnFrameRate;
    LayerProperty<SymbolLayer, bool> muted;
    LayerProperty<SymbolLayer, Loop> loop;
};

// Registered on first use.
[[nodiscard]] const SymbolLayerProperties& symbolLayerProperties();

}  // namespace pemlark
