/*
 * Builds the group layer's property table on the first call, registering its transform and
 * children, and returns that same table from then on.
 */
#include "engine/model/GroupLayer+Properties.hpp"

namespace pemlark {

const GroupLayerProperties& groupLayerProperties() {
    static const GroupLayerProperties properties = [] {
        const LayerPropertyRegistrar<GroupLayer> r("GroupLayer", LayerType::group);
        return GroupLayerProperties{
            .transform = r.field<&GroupLayer::transform>("transform"),
            .children = r.field<&GroupLayer::children>("children"),
        };
    }();
    return properties;
}

}  // namespace pemlark
