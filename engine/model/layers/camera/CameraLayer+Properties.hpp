#pragma once
// The editable properties of camera layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"

namespace pemlark {

struct CameraLayerProperties {
    LayerProperty<CameraLayer, Transform> transform;
    LayerProperty<CameraLayer, float> outsideDarkening;
    LayerProperty<CameraLayer, bool> alwaysDarkenOutside;
};

// Registered on first use.
[[nodiscard]] const CameraLayerProperties& cameraLayerProperties();

}  // namespace pemlark
