/*
 * Binds four members of the pixel layer to property handles under the type name "PixelLayer". The
 * set is built once, by the first caller, and each later call returns the same object.
 */
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"

namespace pemlark {

const PixelLayerProperties& pixelLayerProperties() {
    static const PixelLayerProperties properties = [] {
        const LayerPropertyRegistrar<PixelLayer> r("PixelLayer", LayerType::pixel);
        return PixelLayerProperties{
            .opacity = r.field<&PixelLayer::opacity>("opacity"),
            .blendMode = r.field<&PixelLayer::blendMode>("blendMode"),
            .transform = r.field<&PixelLayer::transform>("transform"),
            .alphaLock = r.field<&PixelLayer::alphaLock>("alphaLock"),
        };
    }();
    return properties;
}

}  // namespace pemlark
