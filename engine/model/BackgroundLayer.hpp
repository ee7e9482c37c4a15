#pragma once
// The clip's background colour.
#include "engine/model/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::background> {
    RGBColor color = RGBColor::white;
};

// Its own keys are not stored yet.
class BackgroundLayer final : public KindLayer<LayerType::background> {
public:
    explicit BackgroundLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    RGBColor color = RGBColor::white;
};

// Read-only queries of a layer's render data in a set, made with defaults on first access.
[[nodiscard]] RGBColor getBackgroundLayerColor(RenderDataSet& renderData, const GUID& layerId);

}  // namespace pemlark
