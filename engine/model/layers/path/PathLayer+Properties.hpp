#pragma once
// The editable properties of path layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/path/PathLayer.hpp"

namespace pemlark {

struct PathLayerProperties {
    LayerProperty<PathLayer, float> opacity;
    LayerProperty<PathLayer, BlendMode> blendMode;
    LayerProperty<PathLayer, Transform> transform;
    LayerProperty<PathLayer, Path> path;
    LayerProperty<PathLayer, Fill> fill;
    LayerProperty<PathLayer, Fill> strokeColor;
    LayerProperty<PathLayer, float> strokeWidth;
    LayerProperty<PathLayer, LineJoinStyle> joinStyle;
    LayerProperty<PathLayer, LineCapStyle> capStyle;
    LayerProperty<PathLayer, StrokeAlignment> strokeAlignment;
    LayerProperty<PathLayer, float> startTrim;
    LayerProperty<PathLayer, float> endTrim;
};

// Registered on first use.
[[nodiscard]] const PathLayerProperties& pathLayerProperties();

}  // namespace pemlark
