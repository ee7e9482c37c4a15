#pragma once
// The camera of a clip.
#include "engine/foundation/Transform.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::camera> {
    Transform transform;
};

// Its update evaluates its transform. Its own keys are not stored yet.
class CameraLayer final : public KindLayer<LayerType::camera>, public TransformableLayer {
public:
    explicit CameraLayer(GUID id) : KindLayer(std::move(id)) {}
    // The camera translation at which parallax layers sit where they were drawn.
    Float2 baseParallaxOffset{0, 0};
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
