#pragma once
// A bezier path layer: fill, stroke and trim.
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/Path.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::path> {
    Transform transform;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    float startTrim = 0;
    float endTrim = 1;
    Fill fill = Fill::color(RGBAColor::black);
    Fill strokeColor = Fill::color(RGBAColor::clear);
    float strokeWidth = 0;
    LineJoinStyle joinStyle = LineJoinStyle::miter;
    LineCapStyle capStyle = LineCapStyle::butt;
    StrokeAlignment strokeAlignment = StrokeAlignment::center;
    Path path;
    Path pathBeforeSkinningForSmartActions;
};

// Its own keys are not stored yet.
class PathLayer final : public KindLayer<LayerType::path>,
                        public LayerWithOpacity,
                        public LayerWithBlendMode,
                        public TransformableLayer {
public:
    explicit PathLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The evaluated path in a set.
    [[nodiscard]] Path getPath(RenderDataSet& renderData) const;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Fill fill = Fill::color(RGBAColor::clear);
    Fill strokeColor = Fill::color(RGBAColor::clear);
    float strokeWidth = 0;
    StrokeAlignment strokeAlignment = StrokeAlignment::center;
    float startTrim = 0;
    float endTrim = 1;
    Path path;
    Transform transform;
};

[[nodiscard]] Path getPathLayerPath(RenderDataSet& renderData, const GUID& layerId);

}  // namespace pemlark
