#pragma once
// The editable properties of vector layers and transform layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"

namespace pemlark {

struct VectorLayerProperties {
    LayerProperty<VectorLayer, float> opacity;
    LayerProperty<VectorLayer, BlendMode> blendMode;
    LayerProperty<VectorLayer, Transform> transform;
    LayerProperty<VectorLayer, std::vector<VectorLayerShape>> shapes;
};

struct TransformLayerProperties {
    LayerProperty<TransformLayer, Transform> transform;
    LayerProperty<TransformLayer, Rect> contentBounds;
};

// Registered on first use.
[[nodiscard]] const VectorLayerProperties& vectorLayerProperties();
[[nodiscard]] const TransformLayerProperties& transformLayerProperties();

}  // namespace pemlark
