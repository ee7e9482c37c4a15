/*
 * Pairs the stored state of a vector layer with the values evaluated for drawing it. Opacity,
 * blend mode and transform exist twice: as set on the layer, and in the render data next to the
 * evaluated shapes. The getters that take a RenderDataSet can answer from evaluated values, while
 * getBlendMode reads the layer's own member.
 */
#pragma once
// A layer of vector shapes.
#include "engine/foundation/Transform.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/Path.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::vector> {
    // The evaluated geometry of one shape.
    struct ShapeRenderData {
        Path path;
    };
    // These defaults match the layer's own, so render data that nothing has filled yet stands for
    // an opaque, normally blended layer without shapes.
    Transform transform;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    std::vector<ShapeRenderData> shapes;
};

// Its own keys are not stored yet.
class VectorLayer final : public KindLayer<LayerType::vector>,
                          public LayerWithOpacity,
                          public LayerWithBlendMode,
                          public TransformableLayer {
public:
    static constexpr PropertyModificationValueTypes MODIFIED_VALUE_TYPES = PropertyModificationValueTypes::floatOnly;
    explicit VectorLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    // Needs no render data: the answer changes only when the member itself is set.
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
};

}  // namespace pemlark
