#pragma once
// The records shared by the vector fill, the trim and the stroke intersection graph: fill mode,
// fill ids, the near-stroke test, crossing and overlap records, the trace graph, results and
// rectangle connectivity. Plain values; nothing keeps state between calls.
#include "engine/foundation/Int2.hpp"
#include "engine/geometry/VectorFill.hpp"
#include "engine/geometry/VectorFillMode.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace pemlark {

struct RGBAColor;
struct Fill;


inline constexpr std::array<VectorFillMode, 3> VECTOR_FILL_MODE_ALL_CASES = {
    VectorFillMode::recolorConnectedShapes, VectorFillMode::recolorOnlyTappedShape, VectorFillMode::addFillShapes};

[[nodiscard]] std::optional<VectorFillMode> vectorFillModeFromRaw(int64_t raw);
json::Value toJson(VectorFillMode mode);
Result<VectorFillMode> vectorFillModeFromJson(const json::Value& v);

namespace VectorFill {

namespace detail {
inline size_t hashMix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
// -0 and 0 hash alike.
inline size_t hashDouble(double d) { return std::hash<double>{}(d + 0.0); }
}  // namespace detail

// Curve-parameter tolerance: |t| below it is a curve's start, |t − 1| below it its end.
inline constexpr double MAX_ACCURACY = 0.0001;

// (r8 << 24) | (g8 << 16) | (b8 << 8) | a8 of the colour's 8-bit components.
[[nodiscard]] uint32_t rgbaToFillId(const RGBAColor& color);
// A colour fill's id; a gradient's first stop's id, or 0 for a gradient without stops.
[[nodiscard]] uint32_t fillToFillId(const Fill& fill);

// Whether p lies closer than width / 2 to a curve, each curve sampled 10 to 300 times (by its
// length over the width); curves whose grown control box misses p are skipped. A width that is
// not above 0 contains nothing.
[[nodiscard]] bool containsPointWithinStrokeWidth(const StrokeShape& stroke, Double2 p);
[[nodiscard]] bool containsPointWithinStrokeWidth(Double2 p, double width, std::span<const Bezier64> curves);
[[nodiscard]] bool containsPointWithinStrokeWidth(Double2 p, double width, const BezierPath64::Shape& shape);

// Accessors of an element of the shape list. Subpaths of a filled shape are always closed.
[[nodiscard]] int64_t subpathCount(const ShapeOrLine& element);
// `subpath` must be a valid index.
[[nodiscard]] const std::vector<Bezier64>& subpathCurves(const ShapeOrLine& element, int64_t subpath);
[[nodiscard]] bool isSubpathClosed(const ShapeOrLine& element, int64_t subpath);
[[nodiscard]] inline bool isLine(const ShapeOrLine& element) { return element.asLine() != nullptr; }
// The line's fill id or the filled shape's fill id (not its outline's).
[[nodiscard]] uint32_t fillIdOf(const ShapeOrLine& element);
// The stroke's box, or the filled shape's box.
[[nodiscard]] Rect64 bounds(const ShapeOrLine& element);
// p0 of the first curve of the first subpath that has one.
[[nodiscard]] std::optional<Double2> firstPoint(const ShapeOrLine& element);

// (1000·x, 1000·y), each rounded half away from zero: points closer than about 0.0005 share an
// id. Both products must be finite and inside the 64-bit range.
[[nodiscard]] Int2 pointId(Double2 p);
// The same, or none where the id cannot be formed.
[[nodiscard]] std::optional<Int2> pointIdIfRepresentable(Double2 p);

struct SubpathIndex {
    int64_t shapeIndex = 0, subpathIndex = 0;
    bool operator==(const SubpathIndex&) const = default;
    [[nodiscard]] size_t hash() const { return detail::hashMix(std::hash<int64_t>{}(shapeIndex), std::hash<int64_t>{}(subpathIndex)); }
};

struct TraceCurveIndex {
    int64_t shapeIndex = 0, subpathIndex = 0, curveIndex = 0;
    bool operator==(const TraceCurveIndex&) const = default;
    [[nodiscard]] size_t hash() const {
        size_t h = detail::hashMix(std::hash<int64_t>{}(shapeIndex), std::hash<int64_t>{}(subpathIndex));
        return detail::hashMix(h, std::hash<int64_t>{}(curveIndex));
    }
};

// One crossing of two curves, kept in the list of the subpath on its lhs side.
struct TraceIntersection {
    // A location on a curve; ordered by shape, subpath, curve, then t.
    struct Info {
        int64_t shapeIndex = 0, subpathIndex = 0, curveIndex = 0;
        double t = 0;
        bool operator==(const Info&) const = default;
        auto operator<=>(const Info&) const = default;
        // "shape: 2 subpath: 0 curve: 5 t: 0.25".
        [[nodiscard]] std::string description() const;
    };

    int64_t lhsShapeIndex = 0, rhsShapeIndex = 0;
    int64_t lhsSubpathIndex = 0, rhsSubpathIndex = 0;
    int64_t lhsCurveIndex = 0, rhsCurveIndex = 0;
    double lhsT = 0, rhsT = 0;  // in [0, 1]
    Double2 point;              // on the lhs curve
    Int2 pointId;

    bool operator==(const TraceIntersection&) const = default;
    [[nodiscard]] size_t hash() const;

    [[nodiscard]] Info lhsInfo() const { return {lhsShapeIndex, lhsSubpathIndex, lhsCurveIndex, lhsT}; }
    // The same crossing seen from the rhs side.
    [[nodiscard]] TraceIntersection swapped() const {
        return {rhsShapeIndex, lhsShapeIndex, rhsSubpathIndex, lhsSubpathIndex, rhsCurveIndex, lhsCurveIndex, rhsT, lhsT, point, pointId};
    }
};

// Per element of the shape list.
struct ShapeIntersections {
    bool hasOverlap = false;  // a curve of this element coincides with another along a stretch
    std::vector<std::vector<TraceIntersection>> subpathIntersections;  // one list per subpath
};

// Two curves that coincide; the ranges are parameters on each (lower ≤ upper).
struct TraceCurveOverlap {
    TraceCurveIndex lhsCurveIndex, rhsCurveIndex;
    ClosedRange64 lhsRange, rhsRange;
    bool operator==(const TraceCurveOverlap&) const = default;
    [[nodiscard]] size_t hash() const;
};

}  // namespace VectorFill
}  // namespace pemlark

template <>
struct std::hash<pemlark::VectorFill::SubpathIndex> {
    size_t operator()(const pemlark::VectorFill::SubpathIndex& v) const { return v.hash(); }
};
template <>
struct std::hash<pemlark::VectorFill::TraceCurveIndex> {
    size_t operator()(const pemlark::VectorFill::TraceCurveIndex& v) const { return v.hash(); }
};
template <>
struct std::hash<pemlark::VectorFill::TraceIntersection> {
    size_t operator()(const pemlark::VectorFill::TraceIntersection& v) const { return v.hash(); }
};
template <>
struct std::hash<pemlark::VectorFill::TraceCurveOverlap> {
    size_t operator()(const pemlark::VectorFill::TraceCurveOverlap& v) const { return v.hash(); }
};

namespace pemlark::VectorFill {

// Overlap records under their lhs curve.
using TraceOverlaps = std::unordered_map<TraceCurveIndex, std::vector<TraceCurveOverlap>>;

enum class TraceDirection : uint8_t { forwards, backwards };

// The stretch of one subpath between two entries of its crossing list, walked in a direction.
struct TraceSegment {
    int64_t shapeIndex = 0, subpathIndex = 0;
    int64_t intersectionIndex = 0, nextIntersectionIndex = 0;  // positions in the subpath's list
    TraceDirection direction = TraceDirection::forwards;

    bool operator==(const TraceSegment&) const = default;
    [[nodiscard]] size_t hash() const;
    // The same stretch walked the other way.
    [[nodiscard]] TraceSegment reversed() const {
        return {shapeIndex, subpathIndex, nextIntersectionIndex, intersectionIndex,
                direction == TraceDirection::forwards ? TraceDirection::backwards : TraceDirection::forwards};
    }
};

}  // namespace pemlark::VectorFill

template <>
struct std::hash<pemlark::VectorFill::TraceSegment> {
    size_t operator()(const pemlark::VectorFill::TraceSegment& v) const { return v.hash(); }
};

namespace pemlark::VectorFill {

// The planar graph of the region fill: a node per crossing point, an edge per stretch between
// consecutive crossings in each direction.
struct TraceGraph {
    struct Node {
        Double2 point;
        Int2 id;  // the pointId
        bool alreadyVisitedDuringBacktracking = false;
    };
    struct Edge {
        int64_t targetNodeIndex = 0;
        TraceSegment segment;
        Rect64 aabb;
        bool hasBeenFirstTraceSegment = false;
    };
    // Edge number `edge` in the list of node `node`.
    struct EdgeIndex {
        int64_t node = 0, edge = 0;
        bool operator==(const EdgeIndex&) const = default;
        [[nodiscard]] size_t hash() const { return detail::hashMix(std::hash<int64_t>{}(node), std::hash<int64_t>{}(edge)); }
    };

    std::vector<Node> nodes;
    std::vector<std::vector<Edge>> edges;  // list i: the edges leaving node i
    std::unordered_map<Int2, int64_t> pointIdToNodeIndex;

    // Appends to node's list, first extending `edges` up to that index. node must not be negative.
    void appendEdge(const Edge& edge, int64_t node);
};

}  // namespace pemlark::VectorFill

template <>
struct std::hash<pemlark::VectorFill::TraceGraph::EdgeIndex> {
    size_t operator()(const pemlark::VectorFill::TraceGraph::EdgeIndex& v) const { return v.hash(); }
};

namespace pemlark::VectorFill {

// The new curves of an element whose curves are split along a new fill region.
struct ReplacedEdgeShape {
    std::vector<StrokeShape::Subpath> subpaths;
};

// The answer of the region fill.
struct FillResult {
    // A closed region to add, with the edge elements split where the region meets them.
    struct NewShape {
        BezierPath64 path;  // the outer loop, then the holes
        std::optional<int64_t> indexOfTappedShape;
        int64_t indexOfLowestBoundaryShape = 0;
        std::unordered_map<int64_t, ReplacedEdgeShape> replacedEdgeShapes;  // by element index
    };
    struct Recolor {
        std::unordered_set<int64_t> indicesOfShapesToRecolor;
        uint32_t referenceFillId = 0;
    };

    std::variant<NewShape, Recolor> value;

    [[nodiscard]] const NewShape* asNewShape() const { return std::get_if<NewShape>(&value); }
    [[nodiscard]] const Recolor* asRecolor() const { return std::get_if<Recolor>(&value); }
};

// The answer of the trim: per changed element its replacement, or none to remove it.
struct TrimResult {
    std::unordered_map<int64_t, std::optional<ShapeOrLine>> trimmedShapes;
};

// Records of the boundary search and the result assembly.
struct ContinuationOption {
    int64_t index = 0;         // position in the node's edge list
    double angleForSort = 0;  // in [0, 2π]
};
struct TraceSegmentAndPathChoices {
    int64_t fromNodeIndex = 0, toNodeIndex = 0;
    int64_t edgeIndex = 0;  // in the list of fromNodeIndex
    std::vector<ContinuationOption> sortedPathChoices;
    int64_t nextPathChoice = 0;
};
struct PotentialFirstSegment {
    int64_t nodeIndex = 0, edgeIndex = 0;
    double crossSign = 1;  // +1 or −1
    double distanceToStartPoint = 0;
};
struct PotentialHole {
    ClosedBezierPath64 path;
    int64_t lowestEdgeShapeIndex = 0;
};
struct CurveModificationIndex {
    int64_t shapeIndex = 0, subpathIndex = 0, curveIndex = 0;
    bool operator==(const CurveModificationIndex&) const = default;
    [[nodiscard]] size_t hash() const {
        return TraceCurveIndex{shapeIndex, subpathIndex, curveIndex}.hash();
    }
};
struct CurveModificationSplit {
    double t = 0;
    Double2 point;
};

// A union-find forest of rectangles, each grown by 1 on insertion; rectangles that touch end up
// in one cluster. One thread at a time.
struct AABBConnectivitySet {
    struct Cluster {
        Rect64 aabb;
        std::unordered_set<int64_t> nodeIndices;
    };
    struct Node {
        Rect64 aabb;                    // the inserted rectangle grown by 1 on every side
        std::optional<int64_t> parent;  // none exactly for roots
        std::optional<Cluster> cluster;  // exactly the roots carry one
    };

    std::vector<Node> nodes;

    void insert(const Rect64& rect);
    // Follows the parent chain of node to its root.
    [[nodiscard]] int64_t root(int64_t node) const;
};

}  // namespace pemlark::VectorFill

template <>
struct std::hash<pemlark::VectorFill::CurveModificationIndex> {
    size_t operator()(const pemlark::VectorFill::CurveModificationIndex& v) const { return v.hash(); }
};
