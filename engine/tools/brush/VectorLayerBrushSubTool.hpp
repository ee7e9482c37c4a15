#pragma once
// The brush tool's vector sub-tool: brush, eraser and smudge strokes on vector layers, path
// layers and vector groups. Strokes of a vectorShape brush are stamped into a canvas-sized
// stroke surface and traced at their end into filled outlines (added to a vector layer or a
// path layer, merged with the previous shape when they match, or cut out of shapes and paths by
// the eraser); strokes of a vectorStroke brush become a centre-line path written live into the
// target, and the eraser's line trims what it crosses; the smudge pushes control points along
// the stroke while it is drawn. Geometry that is cut, trimmed or united is handled in double
// precision. Every change is an undoable edit inside the stroke's undo group.
// VectorLayerBrushSubTool.cpp: the requirements, the stroke begin and end and the shared
// operations; +Surface: the stroke surface and its display; +Line: line strokes, fitting and
// the trim; +Traced: traced strokes and the region eraser; +Smudge: the vector smudge.
// Main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/brush/BrushSubTool.hpp"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark {

class AnimationEditor;
class GroupLayer;
class PathLayer;
class ResourceManager;

class VectorLayerBrushSubTool final : public BrushSubTool {
public:
    // A target of the erasers: a path layer or a vector layer.
    using PathOrVectorLayer = std::variant<std::shared_ptr<PathLayer>, std::shared_ptr<VectorLayer>>;
    // Where one trimmed candidate came from; the shape index is 0 for a path layer.
    struct LayerIdAndShapeIndex {
        GUID id;
        int64_t shapeIndex = 0;
    };
    // What prepareVectorGroupTarget found or made.
    struct GroupTarget {
        std::shared_ptr<PathLayer> pathLayer;
        std::optional<GUID> previousParent;
        std::optional<GUID> group;
    };
    // The width of the line eraser, in canvas points.
    static constexpr float LINE_ERASER_WIDTH = 10;
    // A brush without a remembered size starts at this many layer units.
    static constexpr int64_t DEFAULT_SHAPE_SIZE = 50;

    // Owned by the brush tool, which outlives it.
    explicit VectorLayerBrushSubTool(BrushTool& brushTool) : mBrushTool(brushTool) {}
    // Gives the surface back.
    ~VectorLayerBrushSubTool() override;
    VectorLayerBrushSubTool(const VectorLayerBrushSubTool&) = delete;
    VectorLayerBrushSubTool& operator=(const VectorLayerBrushSubTool&) = delete;

    // The surface's placement on the canvas while a recognised shape is shown moved; the
    // identity at every stroke begin.
    AffineTransform tempSurfaceTransform;
    // Set while the sub-tool merges a new path layer into its neighbour: the layer deletion
    // must not flush the editor.
    bool avoidEditorFlushWhenDeletingLayer = false;

    // --- BrushSubTool ---------------------------------------------------------------------------
    [[nodiscard]] BrushSubToolType type() const override { return BrushSubToolType::vector; }
    // brush "action.vector_brush_stroke", eraser "action.vector_eraser_stroke", smudge
    // "action.smudge_stroke".
    [[nodiscard]] std::string_view localizationKey() const override;
    [[nodiscard]] const std::optional<GUID>& currentLayer() const override { return mCurrentLayer; }
    void startEditing(const std::optional<GUID>& layerId) override { mCurrentLayer = layerId; }
    // The surface released and the held shape state dropped; the smudge progress stays.
    void endEditing() override;
    // The input transform brought up to date and the surface made (again when the canvas's
    // pixel size changed); the eraser at full strength, no mask, no alpha lock.
    void refresh(RefreshFlags flags) override;
    void preDisplayRender(RenderQueue& queue) override;
    // Outside a stroke the layer renders itself; during one, the layer with the live stroke in
    // one composite group, the stroke behind the content when the brush draws behind.
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] Brush::SurfaceTransform getSurfaceTransform() const override;
    // No mask and no alpha lock; the eraser at full strength; the size and settings in the
    // layer's units (strokeSettingsOverride).
    void completeStrokeSetup(BrushStrokeSetup& setup) const override;
    void beginStroke(bool forAutoShape) override;
    void didAddInputs(const Rect& dirtyRect) override;
    void setNeedsRender(const Rect& surfaceRect) override;
    void endStroke(bool discard, bool forAutoShape) override;
    void restoreSurface(RenderQueue& queue) override;
    [[nodiscard]] bool hasTempSurface() const override { return mTempSurface.has_value(); }

    // --- Shared -----------------------------------------------------------------------------
    // The size and settings a stroke uses: the line eraser LINE_ERASER_WIDTH canvas points wide
    // (rounded up, in layer units); a vectorShape brush its remembered size (DEFAULT_SHAPE_SIZE
    // without one) in layer units; none for a vectorStroke brush or without a brush.
    [[nodiscard]] std::optional<std::pair<int64_t, BrushSettings>> strokeSettingsOverride() const;
    // Edited layer to canvas.
    [[nodiscard]] AffineTransform layerToCanvasTransform() const;
    // Where the pencil recogniser puts the stroke's points: the target layer's space for
    // vectorStroke brushes, canvas pixels otherwise.
    void updateInputTransform();
    [[nodiscard]] std::shared_ptr<BaseLayer> currentLayerObject() const;

    // --- Line strokes (+Line) -----------------------------------------------------------------
    // Writes the stroke's centre line into the target path layer or vector layer shape.
    void updateLiveVectorStroke(bool final);
    // Makes sure a path layer in a vector group is the target.
    GroupTarget prepareVectorGroupTarget();
    // Each subpath's points replaced by a chain of fitted cubics; nothing without smoothing for
    // brushes spaced 0.5 or wider.
    static void fitStrokePath(std::vector<Path::Subpath>& subpaths, const BrushSettings& settings);
    // Cuts from the layers' shapes what the world-space line crosses, each change an undoable
    // edit; a path layer trimmed away completely is deleted, a vector layer's emptied shape
    // removed.
    static void trim(const std::vector<Bezier64>& line, const std::vector<PathOrVectorLayer>& layers,
                     AnimationEditor& animationEditor, std::string_view localizationKey);

    // --- Traced strokes and the region eraser (+Traced) ---------------------------------------
    // The world-space region cut out of the targets' shapes and paths.
    void eraseTracedRegion(const std::vector<std::vector<Bezier64>>& region, const std::vector<PathOrVectorLayer>& targets,
                           bool inGroup, bool forAutoShape);
    void eraseInGroup(const GroupLayer& group, bool forAutoShape, const std::vector<std::vector<Bezier64>>& traced);

    // --- Smudge (+Smudge) ---------------------------------------------------------------------
    struct SmudgeParameters {
        Float2 direction;
        float amount = 0;
        Float2 center;
        float radius = 0;
    };
    void smudgeVectors();
    [[nodiscard]] static SmudgeParameters smudgeParameters(const AffineTransform& transform, float strength, Float2 to,
                                                           Float2 from, Float2 size);
    // Moves the point and its handles, keeping mirrored and aligned handle pairs so.
    static void smudge(PathControlPoint& controlPoint, const SmudgeParameters& parameters);

    // --- What the tests read ------------------------------------------------------------------
    [[nodiscard]] const std::optional<TextureHandle>& tempSurface() const { return mTempSurface; }
    [[nodiscard]] int64_t lastVectorSmudgeStrokeIndex() const { return mLastVectorSmudgeStrokeIndex; }
    [[nodiscard]] const std::optional<int64_t>& vectorShapeIndexForCurrentVectorStroke() const {
        return mVectorShapeIndexForCurrentVectorStroke;
    }
    [[nodiscard]] const std::optional<GUID>& previouslySelectedGroupAtStrokeBegin() const {
        return mPreviouslySelectedGroupAtStrokeBegin;
    }

private:
    [[nodiscard]] Editor& editor() const;
    [[nodiscard]] Canvas& canvas() const;
    [[nodiscard]] Brush& brush() const;
    [[nodiscard]] std::optional<BrushMode> effectiveMode() const;
    void clearTempSurface();
    void releaseTempSurface();
    void makeTempSurface();
    void clearStrokeBeginSelection(bool keepLayer);
    void restoreSelectionAfterStroke(bool forAutoShape);
    [[nodiscard]] std::shared_ptr<GroupLayer> vectorGroup(const BaseLayer& layer) const;
    [[nodiscard]] int64_t autoMergeSiblingOffset() const;
    void endEditGroup();
    [[nodiscard]] bool usesVectorLayerWorkflow() const;
    [[nodiscard]] std::optional<GUID> addVectorLayer();
    void restoreAutoShapeAfterState();
    void endLineStroke(bool discard, bool forAutoShape);
    // The centre line fitted and mapped into world space, as a line's curves; none when it is no line.
    [[nodiscard]] std::optional<std::vector<Bezier64>> worldEraserLine();
    void endTracedStroke(const Rect& modifiedArea, const std::vector<AffineTransform>& symmetryTransforms,
                         bool forAutoShape);
    void smudgeTarget(const std::vector<std::shared_ptr<PathLayer>>& paths, const std::shared_ptr<VectorLayer>& vector,
                      const std::vector<std::pair<Float2, Float2>>& moves, const std::vector<Float2>& sizes);
    [[nodiscard]] std::vector<std::shared_ptr<PathLayer>> collectSmudgeTargets(const GroupLayer& group) const;

    BrushTool& mBrushTool;
    std::shared_ptr<ResourceManager> mManager;
    std::optional<TextureHandle> mTempSurface;
    RGBColor mCurrentStrokeColor = RGBColor::black;
    int64_t mLastVectorSmudgeStrokeIndex = -1;
    std::optional<int64_t> mVectorShapeIndexForCurrentVectorStroke;
    std::unordered_map<GUID, Path> mPathBeforeAutoShape;
    std::unordered_map<GUID, Path> mPathAfterAutoShape;
    std::optional<std::vector<VectorLayerShape>> mVectorStrokesBeforeAutoShape;
    std::optional<std::vector<VectorLayerShape>> mVectorStrokesAfterAutoShape;
    std::optional<GUID> mCurrentLayer;
    std::optional<GUID> mPreviouslySelectedGroupAtStrokeBegin;
    std::optional<GUID> mPreviouslySelectedLayerIdAtStrokeBegin;
};

}  // namespace pemlark
