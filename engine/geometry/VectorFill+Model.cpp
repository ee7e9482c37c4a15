/*
 * Turns modes, colours and points into comparable ids, tests points against stroked curves, reads
 * lines and filled shapes through common accessors, and groups nearby rectangles into clusters.
 * The stroke tests loop over curves down to one per-curve check. subpathCount reports 0 for a
 * filled shape without geometry, which keeps subpathCurves and firstPoint from reaching into it.
 * The hashes mix the fields their operator== compares, so equal records hash alike. Only
 * appendEdge and insert change state, that of the object they are called on.
 */
#include "engine/geometry/VectorFill+Model.hpp"

#include "engine/foundation/Color.hpp"
#include "engine/geometry/Fill.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/NumberText.hpp"
#include "platform/json/Json.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// The range check replaces a lookup, so it needs the enumerators numbered from 0 without gaps:
// with three cases, 0 to 2 pass and 3 gives none.
std::optional<VectorFillMode> vectorFillModeFromRaw(int64_t raw) {
    if (raw < 0 || raw >= static_cast<int64_t>(VECTOR_FILL_MODE_ALL_CASES.size())) return std::nullopt;
    return static_cast<VectorFillMode>(raw);
}

json::Value toJson(VectorFillMode mode) { return json::Value(static_cast<long long>(mode)); }

Result<VectorFillMode> vectorFillModeFromJson(const json::Value& v) {
    Result<int64_t> raw = v.toInt();
    if (!raw) return raw.error();
    if (auto mode = vectorFillModeFromRaw(*raw)) return *mode;
    return Error::invalid("VectorFillMode: no case for the raw value " + std::to_string(*raw));
}

namespace VectorFill {

// Each component is widened to uint32_t before its shift, because a red of 128 or more shifted by
// 24 does not fit a signed 32-bit int. Components 255, 128, 0, 255 give 0xFF8000FF.
uint32_t rgbaToFillId(const RGBAColor& color) {
    return (static_cast<uint32_t>(color.rI()) << 24) | (static_cast<uint32_t>(color.gI()) << 16) |
           (static_cast<uint32_t>(color.bI()) << 8) | static_cast<uint32_t>(color.aI());
}

// The result 0 is also the id of a colour whose four components are all 0, so it does not prove
// that stops are missing.
uint32_t fillToFillId(const Fill& fill) {
    if (const RGBAColor* c = fill.asColor()) return rgbaToFillId(*c);
    const GradientFill* g = fill.asGradient();
    if (!g || g->gradient.colors.empty()) return 0;
    return rgbaToFillId(g->gradient.colors.front().color);
}

namespace {

// The near-stroke test of one curve; h is half the width.
bool curveContains(const Bezier64& curve, Double2 p, double width, double h) {
    // The negative inset grows the box by h. A Bézier curve stays inside the box of its control
    // points, so a point outside the grown box cannot be within h and the sampling is saved.
    if (!curve.controlPolygonBounds().inset(-h).contains(p)) return false;
    // About one sample per stroke width of length: length 200 at width 4 gives 50. The clamp would
    // let a NaN through to the integer cast, so non-finite values leave first.
    double n = curve.weightedChordAndControlLength() / width;
    if (!std::isfinite(n)) return false;
    n = std::clamp(n, 10.0, 300.0);
    return curve.approxDistance(p, static_cast<int64_t>(n)) < h;
}

}  // namespace

bool containsPointWithinStrokeWidth(Double2 p, double width, std::span<const Bezier64> curves) {
    // The negated comparison refuses a NaN width as well, and it keeps the division by width in
    // curveContains away from 0.
    if (!(width > 0)) return false;
    double h = width / 2;
    for (const Bezier64& c : curves)
        if (curveContains(c, p, width, h)) return true;
    return false;
}

bool containsPointWithinStrokeWidth(const StrokeShape& stroke, Double2 p) {
    if (!(stroke.width > 0)) return false;
    for (const StrokeShape::Subpath& s : stroke.subpaths)
        if (containsPointWithinStrokeWidth(p, stroke.width, s.curves)) return true;
    return false;
}

bool containsPointWithinStrokeWidth(Double2 p, double width, const BezierPath64::Shape& shape) {
    if (!(width > 0)) return false;
    for (const ClosedBezierPath64& s : shape.subpaths)
        if (containsPointWithinStrokeWidth(p, width, s.curves)) return true;
    return false;
}

int64_t subpathCount(const ShapeOrLine& element) {
    if (const auto* line = element.asLine()) return static_cast<int64_t>(line->stroke.subpaths.size());
    const auto* shape = element.asShape();
    return shape->shape ? static_cast<int64_t>(shape->shape->subpaths.size()) : 0;
}

// The precondition also covers a filled shape without geometry: its count is 0, so no index passes
// and the dereference is not reached. The result is a reference, so it must not be used after the
// element's curves change or go away.
const std::vector<Bezier64>& subpathCurves(const ShapeOrLine& element, int64_t subpath) {
    precondition(subpath >= 0 && subpath < subpathCount(element), "VectorFill: subpath index out of range");
    auto i = static_cast<size_t>(subpath);
    if (const auto* line = element.asLine()) return line->stroke.subpaths[i].curves;
    return element.asShape()->shape->subpaths[i].curves;
}

// Only the line branch checks the index; a filled shape answers true for whatever index is passed.
bool isSubpathClosed(const ShapeOrLine& element, int64_t subpath) {
    if (const auto* line = element.asLine()) {
        precondition(subpath >= 0 && subpath < subpathCount(element), "VectorFill: subpath index out of range");
        return line->stroke.subpaths[static_cast<size_t>(subpath)].closed;
    }
    return true;
}

uint32_t fillIdOf(const ShapeOrLine& element) {
    if (const auto* line = element.asLine()) return line->fillId;
    return element.asShape()->fillId;
}

Rect64 bounds(const ShapeOrLine& element) {
    if (const auto* line = element.asLine()) return line->stroke.aabb;
    const auto* shape = element.asShape();
    return shape->shape ? shape->shape->aabb : Rect64::zero;
}

std::optional<Double2> firstPoint(const ShapeOrLine& element) {
    int64_t n = subpathCount(element);
    for (int64_t j = 0; j < n; ++j) {
        const std::vector<Bezier64>& curves = subpathCurves(element, j);
        if (!curves.empty()) return curves.front().p0;
    }
    return std::nullopt;
}

std::optional<Int2> pointIdIfRepresentable(Double2 p) {
    // 2^63 as a double; rounded values must stay strictly below it.
    constexpr double LIMIT = 9223372036854775808.0;
    double x = std::round(1000 * p.x), y = std::round(1000 * p.y);
    // The negated form also rejects NaN, which has no integer value to cast to. Coordinates 1.2341
    // and 1.2344 both round to 1234 and so share an id.
    if (!(std::abs(x) < LIMIT) || !(std::abs(y) < LIMIT)) return std::nullopt;
    return Int2{static_cast<int64_t>(x), static_cast<int64_t>(y)};
}

Int2 pointId(Double2 p) {
    std::optional<Int2> id = pointIdIfRepresentable(p);
    precondition(id.has_value(), "VectorFill::pointId of a point outside the representable range");
    return *id;
}

std::string TraceIntersection::Info::description() const {
    return "shape: " + std::to_string(shapeIndex) + " subpath: " + std::to_string(subpathIndex) +
           " curve: " + std::to_string(curveIndex) + " t: " + shortestText(t);
}

size_t TraceIntersection::hash() const {
    std::hash<int64_t> hi;
    size_t h = hi(lhsShapeIndex);
    for (int64_t v : {rhsShapeIndex, lhsSubpathIndex, rhsSubpathIndex, lhsCurveIndex, rhsCurveIndex}) h = detail::hashMix(h, hi(v));
    // operator== treats 0 and -0 as equal, so the doubles go through hashDouble, which gives both
    // one hash.
    for (double v : {lhsT, rhsT, point.x, point.y}) h = detail::hashMix(h, detail::hashDouble(v));
    return detail::hashMix(h, pointId.hash());
}

size_t TraceCurveOverlap::hash() const {
    size_t h = detail::hashMix(lhsCurveIndex.hash(), rhsCurveIndex.hash());
    for (double v : {lhsRange.lower, lhsRange.upper, rhsRange.lower, rhsRange.upper}) h = detail::hashMix(h, detail::hashDouble(v));
    return h;
}

size_t TraceSegment::hash() const {
    std::hash<int64_t> hi;
    size_t h = hi(shapeIndex);
    for (int64_t v : {subpathIndex, intersectionIndex, nextIntersectionIndex}) h = detail::hashMix(h, hi(v));
    // When both intersection indices are equal, the direction alone separates a segment from its
    // reversed() twin.
    return detail::hashMix(h, static_cast<size_t>(direction));
}

void TraceGraph::appendEdge(const Edge& edge, int64_t node) {
    precondition(node >= 0, "TraceGraph::appendEdge with a negative node index");
    auto i = static_cast<size_t>(node);
    // Skipped nodes get empty lists; `nodes` itself is not extended here.
    if (edges.size() < i + 1) edges.resize(i + 1);
    edges[i].push_back(edge);
}

// Chains are not shortened, so a lookup takes as many steps as there were merges above the node.
int64_t AABBConnectivitySet::root(int64_t node) const {
    int64_t r = node;
    while (auto parent = nodes[static_cast<size_t>(r)].parent) r = *parent;
    return r;
}

// Stored boxes and q are both grown, so gaps of up to about 2 connect: x spans 0 to 10 and 11.5 to
// 20 become -1 to 11 and 10.5 to 21, which overlap.
void AABBConnectivitySet::insert(const Rect64& rect) {
    Rect64 q = rect.inset(Rect64::Insets{-1, -1, -1, -1});
    auto v = static_cast<int64_t>(nodes.size());

    std::vector<int64_t> roots;  // in the order found
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::optional<Cluster>& cluster = nodes[i].cluster;
        if (!cluster || !cluster->aabb.overlaps(q)) continue;
        for (int64_t member : cluster->nodeIndices) {
            // The cluster box is only a coarse filter, as it can span empty space between members;
            // one member that really overlaps settles it.
            if (!nodes[static_cast<size_t>(member)].aabb.overlaps(q)) continue;
            int64_t r = root(member);
            if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
            break;
        }
    }

    if (roots.empty()) {
        nodes.push_back({q, std::nullopt, Cluster{q, {v}}});
        return;
    }
    // Clusters are scanned by ascending index, so the lowest root survives. With roots 0 and 3 and
    // new index 5, node 3 gets parent 0, and cluster 0 takes over its members plus 5.
    int64_t m = roots.front();
    Cluster& target = *nodes[static_cast<size_t>(m)].cluster;
    for (size_t k = 1; k < roots.size(); ++k) {
        Node& b = nodes[static_cast<size_t>(roots[k])];
        b.parent = m;
        if (b.cluster) {
            target.aabb = target.aabb.unionWith(b.cluster->aabb);
            target.nodeIndices.insert(b.cluster->nodeIndices.begin(), b.cluster->nodeIndices.end());
            // An absorbed root must lose its cluster, or later insertions would scan its members
            // twice.
            b.cluster.reset();
        }
    }
    target.aabb = target.aabb.unionWith(q);
    target.nodeIndices.insert(v);
    // Appending may reallocate `nodes` and invalidate `target`, so it comes after the last use of
    // that reference.
    nodes.push_back({q, m, std::nullopt});
}

}  // namespace VectorFill
}  // namespace pemlark
