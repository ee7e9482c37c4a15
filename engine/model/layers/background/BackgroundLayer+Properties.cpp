/*
 * Builds the table of editable background properties once, on the first call, by binding each
 * field of the layer to its string key through one registrar; later calls return the same object.
 */
#include "engine/model/layers/background/BackgroundLayer+Properties.hpp"

namespace pemlark {

const BackgroundLayerProperties& backgroundLayerProperties() {
    static const BackgroundLayerProperties properties = [] {
        const LayerPropertyRegistrar<BackgroundLayer> r("BackgroundLayer", LayerType::background);
        return BackgroundLayerProperties{
            .color = r.field<&BackgroundLayer::color>("color"),
            .infinite = r.field<&BackgroundLayer::infinite>("infinite"),
            .includeInSymbols = r.field<&BackgroundLayer::includeInSymbols>("includeInSymbols"),
        };
    }();
    return properties;
}

}  // namespace pemlark
