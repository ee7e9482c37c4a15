#pragma once
// A layer that carries only a transform and a rectangle, and draws nothing: its transform,
// animated by the position, rotation and scale channels, places its children; its rectangle
// gives it a size for bounds, hit tests and the transform gizmo. Not skinned; ignores smart
// bone actions.
//
// Stored form: the base keys, then "v": 2, "tf", "bo". Records of version 1 are the legacy
// decoder's.
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::transform> {
    Transform transform;
};

class TransformLayer final : public KindLayer<LayerType::transform>, public TransformableLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 2;
    static constexpr Rect DEFAULT_CONTENT_BOUNDS{-150, -150, 300, 300};

    // The new-layer transform and content bounds, named by "layer.transform.short".
    explicit TransformLayer(GUID id);

    // The transform tweened at the context's local frame.
    void update(LayerUpdateContext& context) override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // contentBounds, untransformed.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // The box of contentBounds through concatenatedWith · parent-to-world · local; never none.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Inside the rectangle as its transform places it, edges included (not the corners of a
    // turned layer's world box).
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    // "pos", "rot", "s".
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    Transform transform = Transform::newLayer;
    Rect contentBounds = DEFAULT_CONTENT_BOUNDS;

private:
    // Records of version 1 (TransformLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object);
};

}  // namespace pemlark
