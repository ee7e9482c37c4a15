#pragma once
// The camera of a clip: a rectangle of `resolution` pixels, from (0, 0) to (width, height) of
// its own space, placed by a keyframable transform. It has no content: in the editor it draws a
// thin black outline and, during real-time playback or when asked, darkens everything outside;
// a symbol of the clip is drawn through it.
//
// Stored form: the base record, then "v" 2, "tf", "re", "oD" (when not 0.5), "aD" (when true) and
// "pO" (when not (0, 0)).
#include "engine/foundation/Resolution.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::camera> {
    Transform transform;
};

class CameraLayer final : public KindLayer<LayerType::camera>, public TransformableLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 2;

    // Resolution 1 × 1 at the origin (pivot (0, 0)), named by "layer.camera.short".
    explicit CameraLayer(GUID id);

    // Evaluates the transform at the context's frame.
    void update(LayerUpdateContext& context) override;
    // The outline, after the darkening outside during real-time playback or when always asked;
    // only in an editing render with visualisation overlays, never inside a symbol.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // The rectangle (0, 0)–(width, height).
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    // The camera rectangle in its own space.
    [[nodiscard]] Rect rect() const;

    Transform transform;
    Resolution resolution{1, 1};
    float outsideDarkening = 0.5f;  // opacity of the black laid outside the rectangle
    bool alwaysDarkenOutside = false;
    // The camera translation at which parallax layers sit where they were drawn.
    Float2 baseParallaxOffset{0, 0};

private:
    // Records of version 1 (CameraLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object);
};

}  // namespace pemlark
