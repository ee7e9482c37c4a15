/*
 * Builds the table of a symbol layer's editable properties inside a function-local static, so the
 * first call registers them for the symbol layer type, even when several threads arrive at once.
 * Later calls return a reference to that same table, which lives until the program ends.
 */
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"

namespace pemlark {

const SymbolLayerProperties& symbolLayerProperties() {
    static const SymbolLayerProperties properties = [] {
        const LayerPropertyRegistrar<SymbolLayer> r("SymbolLayer", LayerType::symbol);
        return SymbolLayerProperties{
            .opacity = r.field<&SymbolLayer::opacity>("opacity"),
            .blendMode = r.field<&SymbolLayer::blendMode>("blendMode"),
            .transform = r.field<&SymbolLayer::transform>("transform"),
            .time = r.field<&SymbolLayer::time>("time"),
            .timeLeadIn = r.field<&SymbolLayer::timeLeadIn>("timeLeadIn"),
            .useOwnFrameRate = r.field<&SymbolLayer::useOwnFrameRate>("useOwnFrameRate"),
            .muted = r.field<&SymbolLayer::muted>("muted"),
            .loop = r.field<&SymbolLayer::loop>("loop"),
        };
    }();
    return properties;
}

}  // namespace pemlark
