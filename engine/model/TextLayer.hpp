/*
 * Declares the text layer and the values a render data set holds for one. The layer has its own
 * text, style and placement, while the getters take a render data set to answer for the current
 * state.
 */
#pragma once
// A text layer.
#include "engine/foundation/Transform.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/render/TextDescriptor.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::text> {
    // Helvetica at 100 points, black with a black outline of width 0, left aligned.
    static TextDescriptor defaultDescriptor();
    // The layer's own style fields start from matching values: size 100, black, outline width 0,
    // left aligned.
    TextDescriptor descriptor = defaultDescriptor();
    float opacity = 1;
    Transform transform;
    // Empty unless skinning has supplied a matrix; unlike transform, it is a full affine matrix.
    std::optional<AffineTransform> skinnedTransform;
    std::optional<TextLayoutData> layoutData;
    float trim = 1;
};

// Its own keys are not stored yet.
class TextLayer final : public KindLayer<LayerType::text>, public LayerWithOpacity, public TransformableLayer {
public:
    explicit TextLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    Transform transform;
    std::string text;
    RGBAColor color = RGBAColor::black;
    RGBAColor strokeColor = RGBAColor::black;
    float strokeWidth = 0;
    float fontSize = 100;
    float lineSpacing = 0;
    float letterSpacing = 0;
    // Starts at 1, as does trim in the render data.
    float endTrim = 1;
    float opacity = 1;
    TextAlignment alignment = TextAlignment::left;
};

}  // namespace pemlark
