#pragma once
// The editable properties every layer kind has, for the editor's undoable edits.
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProperty.hpp"

namespace pemlark {

struct BaseLayerProperties {
    LayerProperty<BaseLayer, std::string> name;
    LayerProperty<BaseLayer, bool> visible;
    LayerProperty<BaseLayer, bool> locked;
    LayerProperty<BaseLayer, bool> fillReference;
    LayerProperty<BaseLayer, LayerMaskingData> maskingData;
    LayerProperty<BaseLayer, std::optional<GUID>> drawingId;
    LayerProperty<BaseLayer, std::optional<GUID>> parentGroupId;
    LayerProperty<BaseLayer, std::optional<GUID>> effectTargetId;
    LayerProperty<BaseLayer, std::optional<std::vector<GUID>>> effects;
    LayerProperty<BaseLayer, std::optional<KeyframeData>> keyframes;

    // The layer's keyframes of one channel; the layer's keyframes must be present.
    [[nodiscard]] LayerProperty<BaseLayer, std::optional<KeyframeChannelData>> keyframeChannel(
        const KeyframeChannel& channel) const;
};

// Registered on first use.
[[nodiscard]] const BaseLayerProperties& baseLayerProperties();

}  // namespace pemlark
