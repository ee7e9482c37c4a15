#pragma once
// A layer that shows a clip.
#include "engine/foundation/Transform.hpp"
#include "engine/model/AnimationClipHandle.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/Loop.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::symbol> {
    float opacity = 1;
    Transform transform;
    std::optional<Transform> skinnedTransform;  // replaces transform when set
    Loop loop{std::nullopt, std::nullopt, true, LoopMode::normal};  // a symbol loops its clip by default
    int64_t startFrameValue = 1;
    int64_t startFrameLocalFrame = 0;
    double clipFrame = 1;  // fractional while the clip plays at another frame rate
    double clipTimescale = 1;
    std::optional<RenderDataSetHandle> clipRenderDataHandle;
    int64_t localFrame = 0;
    bool useOwnFrameRate = false;
    bool frameWasOverwrittenByModifier = false;
};

// Its own keys are not stored yet.
class SymbolLayer final : public KindLayer<LayerType::symbol>, public LayerWithOpacity, public TransformableLayer {
public:
    explicit SymbolLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The clip frame shown, to the nearest integer (halves away from zero).
    [[nodiscard]] int64_t roundedClipFrame(RenderDataSet& renderData) const;

    float opacity = 1;
    Transform transform;
    int64_t time = 1;  // the frame of the symbol's clip shown, at least 1
    AnimationClipHandle clip;  // the clip the symbol shows
};

}  // namespace pemlark
