#pragma once
// The frame-by-frame animation layer: one drawing per frame range.
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::standard> {
    std::vector<GUID> framesToRender;
    int64_t currentFrameToRenderIndex = -1;
    std::optional<AffineTransform> effectiveLocalToParent;
    bool isLoopedFrame = false;
};

// Its own keys are not stored yet.
class StandardAnimationLayer final : public KindLayer<LayerType::standard>, public LayerWithBlendMode {
public:
    explicit StandardAnimationLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    // The matrix the layer's drawing is placed by at the set's frame; the identity without one.
    [[nodiscard]] AffineTransform effectiveLocalToParent(RenderDataSet& renderData) const;

    // Places the layers of the drawing shown at the context's frame under parentToWorld times
    // the layer's own matrix (shifted by their parallax), and gives that own matrix.
    AffineTransform updateChildTransformsAndGetLocalToParent(const AffineTransform& parentToWorld,
                                                             Float2 maxParallaxOffset,
                                                             LayerUpdateContext& context) const;

    std::vector<GUID> drawings;  // the layer's drawings in time order, without overlaps
    bool isAudioLayer = false;
    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
    bool alphaLock = false;  // paint only where the drawings' layers already have pixels
};

}  // namespace pemlark
