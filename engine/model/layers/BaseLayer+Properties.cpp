/*
 * Describes the base layer's editable members as typed properties that are built once and shared.
 * The first call to baseLayerProperties fills a table in which each entry ties a member pointer to
 * a path name, and later calls return the same table. The per-channel keyframe property is derived
 * from it on demand.
 */
#include "engine/model/layers/BaseLayer+Properties.hpp"

namespace pemlark {

const BaseLayerProperties& baseLayerProperties() {
    static const BaseLayerProperties properties = [] {
        const LayerPropertyRegistrar<BaseLayer> r("BaseLayer", std::nullopt);
        return BaseLayerProperties{
            .name = r.field<&BaseLayer::name>("name"),
            .visible = r.field<&BaseLayer::visible>("visible"),
            .locked = r.field<&BaseLayer::locked>("locked"),
            .fillReference = r.field<&BaseLayer::fillReference>("fillReference"),
            .maskingData = r.field<&BaseLayer::maskingData>("maskingData"),
            .drawingId = r.field<&BaseLayer::drawingId>("drawingId"),
            .parentGroupId = r.field<&BaseLayer::parentGroupId>("parentGroupId"),
            .effectTargetId = r.field<&BaseLayer::effectTargetId>("effectTargetId"),
            .effects = r.field<&BaseLayer::effects>("effects"),
            .keyframes = r.field<&BaseLayer::keyframes>("keyframes"),
        };
    }();
    return properties;
}

LayerProperty<BaseLayer, std::optional<KeyframeChannelData>> BaseLayerProperties::keyframeChannel(
    const KeyframeChannel& channel) const {
    // Extends the keyframes property step by step: into the optional's value, then its data, then
    // the entry for the channel. The first step is why keyframes must be present.
    return keyframes.value().then<&KeyframeData::data>("data").at(channel);
}

}  // namespace pemlark
