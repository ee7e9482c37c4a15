/*
 * Pairs the group layer members that can be edited with the string names they are registered
 * under. The table is built inside a function-local static, so the registrar runs once, on the
 * first call, and callers share one object.
 */
#include "engine/model/layers/group/GroupLayer+Properties.hpp"

namespace pemlark {

const GroupLayerProperties& groupLayerProperties() {
    static const GroupLayerProperties properties = [] {
        const LayerPropertyRegistrar<GroupLayer> r("GroupLayer", LayerType::group);
        return GroupLayerProperties{
            .transform = r.field<&GroupLayer::transform>("transform"),
            .children = r.field<&GroupLayer::children>("children"),
            .blendMode = r.field<&GroupLayer::blendMode>("blendMode"),
            .startFrame = r.field<&GroupLayer::startFrame>("startFrame"),
            .endFrame = r.field<&GroupLayer::endFrame>("endFrame"),
            .loopMode = r.field<&GroupLayer::loopMode>("loopMode"),
        };
    }();
    return properties;
}

}  // namespace pemlark
