#pragma once
// A layer that only places its children.
#include "engine/foundation/Transform.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::transform> {
    Transform transform;
};

// Its update evaluates its transform. Its own keys are not stored yet.
class TransformLayer final : public KindLayer<LayerType::transform>, public TransformableLayer {
public:
    explicit TransformLayer(GUID id) : KindLayer(std::move(id)) {}

    void update(LayerUpdateContext& context) override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    Transform transform;
};

}  // namespace pemlark
