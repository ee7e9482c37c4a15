#pragma once
// A layer that holds layers.
#include "engine/foundation/Transform.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/Loop.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::group> {
    Transform transform;
    float opacity = 1;
    std::optional<int64_t> loopFrame;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
    std::optional<LoopMode> loopMode;  // the loop settings of the last evaluation
};

// Holds layers as children, placed by its transform. Its own keys are not stored yet.
class GroupLayer final : public KindLayer<LayerType::group>,
                         public LayerWithOpacity,
                         public LayerWithBlendMode,
                         public TransformableLayer {
public:
    explicit GroupLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    std::vector<GUID> children;  // the contained layers, bottom first
    bool collapsed = false;      // folded in the layer panels
    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
    Transform transform;
    std::optional<LoopMode> loopMode;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
};

}  // namespace pemlark
