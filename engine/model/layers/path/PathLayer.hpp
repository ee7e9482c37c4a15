#pragma once
// A layer that shows an editable bezier path with a fill and a stroke, trimmed per subpath and
// with rounded corners. Every control point and corner radius has a channel of its own, as have
// opacity, fill, stroke and trims. Evaluated per frame into its render data (the vector shape
// rebuilt only inside the range of its shape keyframes; outside it the engine's geometry cache
// gives the shape back), drawn as one GPU vector shape, deformed by bones. Its geometry also
// turns into plain bezier outlines and into the elements of the vector fill.
//
// Stored form: the base keys, then "v": 2, "op" (when not 1), "bM" (when not normal), "tf", "p",
// "fC" and "sC" (unless a clear colour), "sW" (when not 0), "jS", "cS", "sA" (when not miter,
// butt, center), "sT" (when not 0), "eT" (when not 1). Records of version 1 are the legacy
// decoder's.
//
// Runs on the thread of its owner; takes no lock (the GPU vector buffer manager serialises its
// handles).
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/Forward.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/renderdata/SkinnedRectangle.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/GPUVectorNode.hpp"

#include <optional>

namespace pemlark {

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
    // The box of the path before skinning as the bones carry it: where the layer is hit while
    // bones deform it. None until skinning runs in the frame.
    std::optional<SkinnedRectangle> skinnedBox;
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
    static constexpr int64_t CURRENT_VERSION = 2;

    // Opacity 1, blend mode normal, the new-layer transform, an empty path, clear fill and
    // stroke of width 0, miter joins, butt caps, centred stroke, no trim.
    explicit PathLayer(GUID id) : KindLayer(std::move(id)) {}

    // --- Frame evaluation and drawing (PathLayer+Render.cpp) ------------------------------------
    // Opacity, transform, path (control points, corner radii, else the older whole-path channel),
    // trims, fill and stroke at the local frame; the vector shape is rebuilt, with a new GPU
    // cache handle, unless the frame lies outside the shape keyframes' range and the geometry
    // cache holds the shape of that side. The unskinned path is kept for smart bone actions.
    void update(LayerUpdateContext& context) override;
    // One GPU vector node of the vector shape; nothing when hidden (unless the context ignores
    // visibility) or without commands. The overrides replace opacity and blend mode.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // The vector shape's precise box (or the control polygon's, when the context asks), grown by
    // the stroke when it shows: 0, half or all of its width for inside, center and outside.
    // The zero rectangle without subpaths or a shape.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // The local bounds through concatenatedWith · parent-to-world · local-to-parent; always some.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Inside the local bounds box, edges included, or inside the skinned box while bones deform
    // the path; fill and stroke are not tested.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    // The same bounds of given values; none instead of the zero rectangle.
    [[nodiscard]] static std::optional<Rect> calculateBounds(const BoundsQueryContext& context, const Path& path,
                                                             const std::optional<VectorShape>& vectorShape,
                                                             StrokeAlignment strokeAlignment, float strokeWidth,
                                                             const Fill& strokeColor);

    // --- Skinning and bone actions (PathLayer+Skinning.cpp) ---------------------------------------
    // One control point before and after its anchor was skinned; the handles of afterSkinning
    // are those before skinning until re-aimed.
    struct ControlPointBeforeAndAfterSkinning {
        PathControlPoint beforeSkinning;  // local coordinates
        Float2 beforeSkinningPositionInSkinningSpace;
        PathControlPoint afterSkinning;
        Float2 afterSkinningPositionInSkinningSpace;
    };

    // Deforms the evaluated path and the gradient points of fill and stroke by the bones bound
    // to the layer, rebuilds the vector shape's path and takes a new GPU cache handle. Nothing
    // for a hidden layer, a path without subpaths or a clip that is gone.
    void updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) override;
    // Adds to each control point that the action's "cp" channels (i, j) name, in the render
    // data's path and in its unskinned path, the action's offset from the unskinned position,
    // carried through the bones' blended matrix at that point; channels naming missing points
    // are skipped. The progress's local frame is read, its relative amount not.
    void updateFromBoneActions(LayerUpdateContext& context, const SkinningData& skinningData,
                               const KeyframeData& actionKeyframes, const SmartBoneActionProgress& progress) override;

    // The point's skinned position with its handles re-aimed from its neighbours (null when
    // absent): the legacy rule in legacySmooth mode, the smooth rule otherwise.
    [[nodiscard]] static PathControlPoint updateInOutSkinning(const ControlPointBeforeAndAfterSkinning* inControlPoint,
                                                              const ControlPointBeforeAndAfterSkinning& controlPoint,
                                                              const ControlPointBeforeAndAfterSkinning* outControlPoint,
                                                              const AffineTransform& localToSkinning,
                                                              const AffineTransform& skinningToLocal,
                                                              const SkinningData& skinningData,
                                                              const std::optional<BoneIndexBindSet>& bindSet);
    // Both handles turned by the mean of the turns of the two neighbour directions, each scaled
    // by how its neighbour's distance changed.
    [[nodiscard]] static PathControlPoint updateInOutSkinningForLegacySmoothVectorSkinning(
        const ControlPointBeforeAndAfterSkinning* inControlPoint, const ControlPointBeforeAndAfterSkinning& controlPoint,
        const ControlPointBeforeAndAfterSkinning* outControlPoint, const AffineTransform& localToSkinning,
        const AffineTransform& skinningToLocal, const SkinningData& skinningData,
        const std::optional<BoneIndexBindSet>& bindSet);
    // Both handles turned by the previous neighbour's turn plus half the change of the corner's
    // turning angle, each scaled by its neighbour's distance change, and shortened (to 10 % at
    // least) when the bones fold an ordinary corner into a near cusp.
    [[nodiscard]] static PathControlPoint updateInOutSkinningForSmoothVectorSkinning(
        const ControlPointBeforeAndAfterSkinning* inControlPoint, const ControlPointBeforeAndAfterSkinning& controlPoint,
        const ControlPointBeforeAndAfterSkinning* outControlPoint, const AffineTransform& localToSkinning,
        const AffineTransform& skinningToLocal, const SkinningData& skinningData,
        const std::optional<BoneIndexBindSet>& bindSet);
    // Skins every anchor (points no bound bone weighs keep theirs) and, by the skinning data's
    // mode, each handle end on its own (localized) or the handles re-aimed from the neighbours;
    // a gradient's start and end move only when both are weighed.
    static void applySkinning(Path& path, Fill& fill, Fill& strokeColor, const SkinningData& skinningData,
                              const std::optional<BoneIndexBindSet>& bindSet, const AffineTransform& localToWorld,
                              const AffineTransform& worldToLocal);
    // A box of the layer's space carried by the same bones as its anchors.
    [[nodiscard]] static SkinnedRectangle skinnedBox(const Rect& box, const SkinningData& skinningData,
                                                     const std::optional<BoneIndexBindSet>& bindSet,
                                                     const AffineTransform& localToWorld,
                                                     const AffineTransform& worldToLocal);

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
    // The element's subpaths as a path without corner radii: a filled shape's closed outlines, a
    // line's curves with their closed flags.
    [[nodiscard]] static Path pathOf(const VectorFill::ShapeOrLine& element);

    // --- Channels and modification (PathLayer.cpp) -----------------------------------------------
    // "pos", "rot", "s", "op", then "lcp" when the layer has that channel, else the groups "cpg"
    // and "crg", then "fc", "sc", "sw", "st", "et".
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    // "cpg" and "crg": a "cp" or "cr" channel (i, j) per control point of the path.
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const override;
    // "op", "sw", "st", "et" (limited as stored), "fc", "sc", "lcp" (the layer only), "cp" and "cr"
    // (i, j) (out of range: a zero point and radius 0 read, writes ignored), else the transform's.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The localised name of the layer's own channels; a point's channels name the point ("3", or
    // "3 (2)" on the second subpath).
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // Modifies the render data; a change of the shape (any channel but the transform's and
    // "op") rebuilds the vector shape with a new GPU cache handle.
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    // Some "cp" or "cr" channel (i, j), or the "lcp" channel, keyed or not.
    [[nodiscard]] bool hasPathKeyframes() const;

    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The evaluated path in a set.
    [[nodiscard]] Path getPath(RenderDataSet& renderData) const;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    // Whether merging keeps it as vector geometry: nothing a vector shape cannot hold (opacity
    // below 1, keyframes, blending other than normal or passthrough, effects, a rounded corner,
    // clipping, a trim).
    [[nodiscard]] bool isMergeableAsVector() const;
    // --- Duplication (Duplication.cpp) ----------------------------------------------------------
    // Copies everything of source but its id into target, the attached effects duplicated from
    // clip and pointed at target; the result holds only those effect copies, for the caller to
    // apply to the clip (empty when source has none).
    static DuplicationResult copy(const PathLayer& source, PathLayer& target, const ClipDataProvider& clip);
    // Into an existing layer, which keeps its id.
    static DuplicationResult duplicate(const PathLayer& original, const std::shared_ptr<PathLayer>& to,
                                       const ClipDataProvider& clip);

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform = Transform::newLayer;
    Path path;
    Fill fill = Fill::color(RGBAColor::clear);
    Fill strokeColor = Fill::color(RGBAColor::clear);
    float strokeWidth = 0;
    LineJoinStyle joinStyle = LineJoinStyle::miter;
    LineCapStyle capStyle = LineCapStyle::butt;
    StrokeAlignment strokeAlignment = StrokeAlignment::center;
    float startTrim = 0;
    float endTrim = 1;
};

[[nodiscard]] Path getPathLayerPath(RenderDataSet& renderData, const GUID& layerId);

}  // namespace pemlark
