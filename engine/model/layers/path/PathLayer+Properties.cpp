/*
 * Builds the one table that ties each editable path layer field to its property name, by
 * registering the fields through a registrar made for the path layer type.
 */
#include "engine/model/layers/path/PathLayer+Properties.hpp"

namespace pemlark {

const PathLayerProperties& pathLayerProperties() {
    // The initialiser runs once, on the first call, and concurrent first callers wait for it, so
    // the fields are not registered twice and the returned reference stays good until static
    // destruction.
    static const PathLayerProperties properties = [] {
        const LayerPropertyRegistrar<PathLayer> r("PathLayer", LayerType::path);
        return PathLayerProperties{
            .opacity = r.field<&PathLayer::opacity>("opacity"),
            .blendMode = r.field<&PathLayer::blendMode>("blendMode"),
            .transform = r.field<&PathLayer::transform>("transform"),
            .path = r.field<&PathLayer::path>("path"),
            .fill = r.field<&PathLayer::fill>("fill"),
            .strokeColor = r.field<&PathLayer::strokeColor>("strokeColor"),
            .strokeWidth = r.field<&PathLayer::strokeWidth>("strokeWidth"),
            .joinStyle = r.field<&PathLayer::joinStyle>("joinStyle"),
            .capStyle = r.field<&PathLayer::capStyle>("capStyle"),
            .strokeAlignment = r.field<&PathLayer::strokeAlignment>("strokeAlignment"),
            .startTrim = r.field<&PathLayer::startTrim>("startTrim"),
            .endTrim = r.field<&PathLayer::endTrim>("endTrim"),
        };
    }();
    return properties;
}

}  // namespace pemlark
