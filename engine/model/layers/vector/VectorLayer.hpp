#pragma once
// A layer of vector artwork: shapes drawn in order, each a path with a fill and a stroke, placed
// by the layer's keyframable transform and blended with its opacity and blend mode. The shapes
// themselves are not animated: their drawable form is built once per layer and kept in the
// engine's geometry cache until the layer changes.
//
// Stored form: the base record, then "v" 3, "op" (when not 1), "bM" (when not normal), "tf" and
// "s" (the shapes). A shape: "p" (path), "f" and "sC" (when not the clear colour), "sW" (when not
// 0), "jS", "cS" and "sA" (when not miter, butt and center); no version of its own.
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/Forward.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/renderdata/SkinnedRectangle.hpp"
#include "engine/model/renderdata/VectorLayerShapeRenderData.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/Forward.hpp"

namespace pemlark {

// One shape of a vector layer. Fills compare colours by their 8-bit components.
struct VectorLayerShape {
    Path path;
    Fill fill = Fill::color(RGBAColor::clear);
    Fill strokeColor = Fill::color(RGBAColor::clear);
    float strokeWidth = 0;
    LineJoinStyle joinStyle = LineJoinStyle::miter;
    LineCapStyle capStyle = LineCapStyle::butt;
    StrokeAlignment strokeAlignment = StrokeAlignment::center;

    bool operator==(const VectorLayerShape&) const = default;

    // What the renderers draw: the path without corner radii, the fill, and a stroke of the
    // stroke fields (built even when it draws nothing).
    [[nodiscard]] VectorShape drawableShape() const;
    // How much the stroke reaches past the path: none for a colour of 8-bit alpha 0; else 0
    // inside, half the width centred, the width outside.
    [[nodiscard]] float strokeAllowance() const;

    [[nodiscard]] json::Value toJson() const;
    // Every key is optional; a wrong type or a style outside its cases fails.
    static Result<VectorLayerShape> fromJson(const json::Value& value);
};

// The outline of a path without corner radii: per subpath with points a move to the first, a
// line or cubic per pair of points, and for a closed one the segment back to the first point
// (with two or more points) and a close. Replaces the commands of result, keeping its storage.
void vectorPathWithoutCornerRadius(const Path& path, VectorPath& result);

template <>
struct KindRenderData<LayerType::vector> {
    using ShapeRenderData = VectorLayerShapeRenderData;
    Transform transform;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    VectorLayerShapeList shapes;  // entry i belongs to shape i of the layer
    // The box of the shapes before skinning as the bones carry it: where the layer is hit while
    // bones deform it. None until skinning runs in the frame.
    std::optional<SkinnedRectangle> skinnedBox;
};

class VectorLayer final : public KindLayer<LayerType::vector>,
                          public LayerWithOpacity,
                          public LayerWithBlendMode,
                          public TransformableLayer {
public:
    static constexpr PropertyModificationValueTypes MODIFIED_VALUE_TYPES = PropertyModificationValueTypes::floatOnly;
    static constexpr int64_t CURRENT_VERSION = 3;

    // Opacity 1, blend mode normal, the identity transform with its pivot at (0, 0), no shapes.
    explicit VectorLayer(GUID id);

    // Evaluates opacity, blend mode and transform at the context's frame; the shapes come from
    // the engine's geometry cache, built and cached on a miss. Nothing without the engine.
    void update(LayerUpdateContext& context) override;
    // Deforms the frame's shapes by the rig (a copy: the cached shapes stay as they are), each with
    // a new GPU cache handle. Nothing for a hidden layer, without shapes, clip or engine.
    void updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) override;
    // One GPU vector node per drawable shape; inside one composite group when the opacity is
    // below 1 or the blend mode is neither normal nor passthrough.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // The union of the shapes' boxes (exact, or of the control polygons when the context asks),
    // each grown by its stroke allowance; the zero rectangle without any.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // The local bounds under parent-to-world · transform (after concatenatedWith); never none.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Whether the point lies in the local bounds box, edges included, or in the skinned box while
    // bones deform the shapes.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    // Replaces the entries with the drawable form of every shape, each with a new cache slot of
    // the manager (none without one); keeps the array's storage.
    void buildShapeRenderData(std::vector<VectorLayerShapeRenderData>& into, GPUVectorBufferManager* buffers) const;

    // Whether merging keeps its shapes as vector geometry: opacity exactly 1 without opacity
    // keyframes, normal or passthrough blending, no effects, no clipping.
    [[nodiscard]] bool isMergeableAsVector() const;

    static DuplicationResult duplicate(const VectorLayer& original, const ClipDataProvider& clip);
    // Into an existing layer, which keeps its id.
    static DuplicationResult duplicate(const VectorLayer& original, const std::shared_ptr<VectorLayer>& to,
                                       const ClipDataProvider& clip);

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
    std::vector<VectorLayerShape> shapes;

private:
    // Records of version 2 and older (VectorLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object);
};

}  // namespace pemlark
