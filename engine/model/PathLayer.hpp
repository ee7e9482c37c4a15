#pragma once
// A layer that shows an editable bezier path with a fill and a stroke, trimmed per subpath and
// with rounded corners. Its geometry turns into a vector path of commands (rounded, trimmed),
// into the drawable vector shape of its render data, into plain bezier outlines and into the
// elements of the vector fill.
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/Path.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/GPUVectorNode.hpp"

#include <optional>

namespace pemlark {

namespace VectorFill {
struct ShapeOrLine;
}

// The path layer evaluated at one frame. The default (no entry yet in a set) fills black and
// strokes nothing.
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
    Path path;  // deformed by the bones after skinning
    // Derived from the fields above by updateVectorShape().
    std::optional<VectorShape> vectorShape;
    std::optional<PathCornerRadiusInfo> cornerRadiusInfo;
    // Names the uploaded GPU geometry of vectorShape; a new one whenever the shape is rebuilt.
    GPUVectorCacheHandle gpuCacheHandle;
    // The evaluated path before skinning: what smart bone actions measure their offsets from.
    Path pathBeforeSkinningForSmartActions;

    static KindRenderData makeDefault() { return {}; }
    // Rebuilds vectorShape (refilling its commands in place) and cornerRadiusInfo: the rounded
    // conversion when the path has a radius above 0 (a join of round when some corner is not
    // rounded), else the plain one; no fill and no stroke for a path without subpaths.
    void updateVectorShape();
};

class PathLayer final : public KindLayer<LayerType::path>,
                        public LayerWithOpacity,
                        public LayerWithBlendMode,
                        public TransformableLayer {
public:
    using PathCornerRadiusInfo = ::pemlark::PathCornerRadiusInfo;

    explicit PathLayer(GUID id) : KindLayer(std::move(id)) {}

    // --- Geometry (PathLayer+VectorPath.cpp) ----------------------------------------------------
    // result's commands replaced by the path's: per non-empty subpath a moveTo, a lineTo (both
    // handles zero) or curveTo per segment, the closing segment and closePath when closed; each
    // subpath trimmed unless the trim is exactly 0 to 1.
    static void calculateVectorPathWithoutCornerRadius(const Path& path, float startTrim, float endTrim,
                                                       VectorPath& result);
    // The same with every corner that has no handles, two neighbours and a radius above 0
    // rounded by a circular arc (neighbouring rounded corners share their edge half and half;
    // arcs of radius 0.5 or less are left out, the corner staying sharp).
    static PathCornerRadiusInfo calculateVectorPathWithCornerRadius(const Path& path, float startTrim, float endTrim,
                                                                    VectorPath& result);
    // Trims the commands of one subpath, from startIndexToReplace (its moveTo) to the end of the
    // path (for a closed one, its closePath), to [startTrim, endTrim] of its estimated length,
    // clamped into [0, 1]; an empty range removes them. A trimmed subpath is never closed.
    static void trim(bool closed, float startTrim, float endTrim, VectorPath& vectorPath, int64_t startIndexToReplace);
    // Plain bezier control points equivalent to the commands (arcs as quarter cubics of the
    // unit circle, quadratics raised to cubics); no corner radii.
    [[nodiscard]] static Path makeOutlinePath(const VectorPath& vectorPath);

    // --- The vector fill (PathLayer+ShapeOrLine.cpp) ----------------------------------------------
    // A filled shape when the fill is visible (even-odd; open subpaths closed by a straight line;
    // a visible stroke of width above 0 kept with its untransformed width), else a line of the
    // subpaths' curves with the transformed stroke width. The outline is the vector shape's
    // (rounded and trimmed) when the path has radii and a shape is given, else the path itself.
    [[nodiscard]] static VectorFill::ShapeOrLine toShapeOrLine(const AffineTransform& transform, const Fill& fill,
                                                               const Fill& strokeColor, float strokeWidth,
                                                               const Path& path,
                                                               const std::optional<VectorShape>& vectorShape);
    // The layer's render data in the set converted; with checkVisibility none for a hidden layer,
    // an opacity of 0 (with checkOpacity) or a path without subpaths.
    [[nodiscard]] std::optional<VectorFill::ShapeOrLine> toShapeOrLine(const AffineTransform& transform,
                                                                       bool checkVisibility, bool checkOpacity,
                                                                       RenderDataSet& renderData) const;
    // Lines join into one line (lhs's width and fill id); shapes into their boolean add with
    // lhs's fill id and no stroke; a line and a shape into none. rhs without subpaths gives lhs.
    [[nodiscard]] static std::optional<VectorFill::ShapeOrLine> union_(const VectorFill::ShapeOrLine& lhs,
                                                                       const VectorFill::ShapeOrLine& rhs);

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
