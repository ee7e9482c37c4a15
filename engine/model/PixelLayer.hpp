#pragma once
// A raster layer.
#include "engine/foundation/Transform.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::pixel> {
    // The bone deformation of the layer's texture.
    struct SkinningData {
        WarpTransformOffsets warpOffsets;
        bool operator==(const SkinningData&) const = default;
    };
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    Transform transform;
    std::optional<SkinningData> skinningData;
};

// The transform channels then the kind's own; the opacity and transform queries read the
// render data. Its own keys are not stored yet.
class PixelLayer final : public KindLayer<LayerType::pixel>,
                         public LayerWithOpacity,
                         public LayerWithBlendMode,
                         public TransformableLayer {
public:
    explicit PixelLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The content rectangle r as the bones deform it: the bounds of the skinning warp applied to
    // r when the set holds skinning data for the layer, else r.
    [[nodiscard]] Rect skinnedBounds(RenderDataSet& renderData, const Rect& r) const;
    [[nodiscard]] bool hasSkinningData(RenderDataSet& renderData) const;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
    Date lastContentModifiedDate = Date::now();
};

}  // namespace pemlark
