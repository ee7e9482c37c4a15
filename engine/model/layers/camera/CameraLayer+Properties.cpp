/*
 * Builds the table of editable camera properties on the first call and returns the same object
 * after that. The layer's resolution and parallax offset have no entry in it.
 */
#include "engine/model/layers/camera/CameraLayer+Properties.hpp"

namespace pemlark {

const CameraLayerProperties& cameraLayerProperties() {
    static const CameraLayerProperties properties = [] {
        const LayerPropertyRegistrar<CameraLayer> r("CameraLayer", LayerType::camera);
        return CameraLayerProperties{
            .transform = r.field<&CameraLayer::transform>("transform"),
            .outsideDarkening = r.field<&CameraLayer::outsideDarkening>("outsideDarkening"),
            .alwaysDarkenOutside = r.field<&CameraLayer::alwaysDarkenOutside>("alwaysDarkenOutside"),
        };
    }();
    return properties;
}

}  // namespace pemlark
