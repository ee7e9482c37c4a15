#include "engine/model/GroupLayer+Properties.hpp"

namespace pemlark {

const GroupLayerProperties& groupLayerProperties() {
    static const GroupLayerProperties properties = [] {
        const LayerPropertyRegistrar<GroupLayer> r("GroupLayer", LayerType::group);
        return GroupLayerProperties{
            .children = r.field<&GroupLayer::children>("children"),
            .blendMode = r.field<&GroupLayer::blendMode>("blendMode"),
        };
    }();
    return properties;
}

}  // namespace pemlark
