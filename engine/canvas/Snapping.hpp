#pragma once
// Snapping of dragged points, boxes and angles onto alignment targets. A SnappingContext lives
// for one drag: its owner adds the targets (points, edges, the edges of rectangles, of the other
// layers and of the canvas) when the drag starts, picks a mode (free, along a line, a box) and
// snaps every new position; the context remembers which alignments the last snap made exact
// (activeSnaps) and turns them into the lines the canvas shows. Targets are matched in insertion
// order: the first one within the threshold wins, not the nearest. Coordinates are the canvas's
// screen space (view points), so the threshold is a distance on screen. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Line.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/OverlayNodes.hpp"

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Canvas;
struct BoundsQueryContext;

struct SnappingEdge {
    Float2 start;
    Float2 end;
    bool operator==(const SnappingEdge&) const = default;
};

// One exact alignment: the left side is what was dragged (a point, or a line of the box), the
// right side the target.
struct ActiveSnap {
    std::optional<SnappingEdge> lhsEdge;
    std::optional<Float2> lhsPoint;
    std::optional<SnappingEdge> rhsEdge;
    std::optional<Float2> rhsPoint;
    bool operator==(const ActiveSnap&) const = default;
};

// What snapping reaches of the animation editor: its canvas, and the bounds-query settings of its
// current clip and frame (none without a clip). The animation editor implements it.
class SnappingEditor {
public:
    virtual ~SnappingEditor() = default;
    [[nodiscard]] virtual std::shared_ptr<Canvas> canvas() const = 0;
    [[nodiscard]] virtual std::optional<BoundsQueryContext> boundsQueryContext() = 0;
};

class SnappingContext {
public:
    static constexpr float DEFAULT_THRESHOLD = 6;                 // screen points
    static constexpr float DEFAULT_ROTATION_SNAP_STEP = 0.7853982f;  // π/4

    SnappingContext() = default;
    SnappingContext(const SnappingContext&) = delete;
    SnappingContext& operator=(const SnappingContext&) = delete;

    float threshold = DEFAULT_THRESHOLD;
    float rotationSnapStep = DEFAULT_ROTATION_SNAP_STEP;  // radians
    std::vector<Float2> snappingPoints;
    // Edges that run at least as much horizontally as vertically, and the others.
    std::vector<SnappingEdge> horizontalEdges;
    std::vector<SnappingEdge> verticalEdges;
    // Positions to snap to; for a box, displacements (setupForBoxSnapping).
    std::vector<float> snapValuesX;
    std::vector<float> snapValuesY;
    // Present while a movement constraint is set.
    std::optional<std::vector<Float2>> snapPointsForConstrainedSnapping;
    // The dragged box, after setupForBoxSnapping.
    std::optional<Rect> contentBounds;
    // The alignments the last snap call found.
    std::vector<ActiveSnap> activeSnaps;

    void add(Float2 point);
    void add(const SnappingEdge& edge);
    // Left, vertical centre, right, top, horizontal centre, bottom.
    void addEdgesFromRect(const Rect& rect);
    // The six edges of every visible content layer of the editor's current clip that lies on
    // the canvas's visible area (transform layers and excludedLayers left out), then those of the
    // canvas itself.
    void addLayerAndCanvasEdges(SnappingEditor& animationEditor, const std::unordered_set<GUID>& excludedLayers);

    // The points where the line a·x + b·y + c = 0 crosses the current snap values; lines parallel
    // to a snap line (within 0.00001) give none.
    void setupForConstrainedSnapping(const Line& movementConstraint);
    void setupForUnconstrainedSnapping();
    // Replaces the snap values by the displacements that put the box's left, centre or right
    // (top, centre or bottom) on a target. Targets must be added before.
    void setupForBoxSnapping(const Rect& bounds);

    // One line per active snap with both sides, each of the width.
    [[nodiscard]] std::vector<LineNode::Line> createVisualizationLines(float width) const;
};

// The point snapped on x and y separately, or along the constraint; sets activeSnaps.
[[nodiscard]] Float2 snap(Float2 point, SnappingContext& context);
// The box's displacement snapped; without setupForBoxSnapping the displacement unchanged (and
// activeSnaps left as it was).
[[nodiscard]] Float2 snapBounds(Float2 origin, SnappingContext& context);
// The nearest multiple of step when the rotation lies within threshold of one, else the rotation.
[[nodiscard]] float snap(float rotation, float step, float threshold);
[[nodiscard]] float snap(float rotation, const SnappingContext& context);

}  // namespace pemlark
