/*
 * Derives polygons from closed cubic subpaths and answers point queries against whole shapes. A
 * Shape built from its subpaths caches one control polygon and one box per subpath, index for
 * index, plus the union of the boxes. Its containment test discards subpaths by box before casting
 * rays through the curves, so the cached boxes must match the subpaths at that moment. The
 * remaining functions sample a single path or convert all curves of a path one by one.
 */
#include "engine/geometry/BezierPath.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

Polygon ClosedBezierPath64::controlPolygon() const {
    Polygon polygon;
    if (curves.empty()) return polygon;
    polygon.corners.reserve(curves.size() * 3 + 1);
    polygon.corners.push_back(curves[0].p0);
    // A later curve's p0 is taken to coincide with the p3 before it, so two curves give 7 corners.
    for (const Bezier64& c : curves) {
        polygon.corners.push_back(c.p1);
        polygon.corners.push_back(c.p2);
        polygon.corners.push_back(c.p3);
    }
    return polygon;
}

// Samples lie on the curve, which can bulge past them: unlike the control polygon, this one's box
// need not enclose the path.
Polygon ClosedBezierPath64::approximatingPolygon() const {
    Polygon polygon;
    if (curves.empty()) return polygon;
    polygon.corners.reserve(curves.size() * 3 + 1);
    polygon.corners.push_back(curves[0].p0);
    for (const Bezier64& c : curves) {
        polygon.corners.push_back(c.point(0.33));
        polygon.corners.push_back(c.point(0.66));
        polygon.corners.push_back(c.p3);
    }
    return polygon;
}

// From three curves on, the points come from three different curves: n = 7 uses curves 0, 2 and 4.
std::optional<ClosedBezierPath64::ThreePoints> ClosedBezierPath64::getThreePointsOnPath() const {
    size_t n = curves.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return ThreePoints{curves[0].p0, curves[0].point(0.3333), curves[0].point(0.6666)};
    if (n == 2) return ThreePoints{curves[0].p0, curves[0].point(0.6666), curves[1].point(0.3333)};
    return ThreePoints{curves[0].p0, curves[n / 3].point(0.6147), curves[2 * n / 3].point(0.256)};
}

bool ClosedBezierPath64::containsMajority(Double2 a, Double2 b, Double2 c) const {
    bool inA = contains(a, BezierFillRule::evenOdd);
    bool inB = contains(b, BezierFillRule::evenOdd);
    // When a and b disagree, c alone makes the majority, so the third test runs only then.
    if (inA == inB) return inA;
    return contains(c, BezierFillRule::evenOdd);
}

BezierPath64::Shape::Shape(std::vector<ClosedBezierPath64> subpaths_, std::vector<Polygon> polygons_,
                           std::vector<Rect64> polygonAABBs_, Rect64 aabb_, FillRule fillRule_)
    : subpaths(std::move(subpaths_)), polygons(std::move(polygons_)), polygonAABBs(std::move(polygonAABBs_)), aabb(aabb_),
      fillRule(fillRule_) {}

BezierPath64::Shape::Shape(std::vector<ClosedBezierPath64> subpaths_, FillRule fillRule_)
    : subpaths(std::move(subpaths_)), fillRule(fillRule_) {
    polygons.reserve(subpaths.size());
    polygonAABBs.reserve(subpaths.size());
    // Reads the member, as the parameter has been moved from.
    for (const ClosedBezierPath64& s : subpaths) {
        polygons.push_back(s.controlPolygon());
        polygonAABBs.push_back(polygons.back().AABB());
        // A box of size (0, 0) does not widen the union (nor pull it towards the origin).
        aabb = aabb.unionWith(polygonAABBs.back());
    }
}

std::shared_ptr<BezierPath64::Shape> BezierPath64::Shape::copy(const Shape& other) {
    return std::make_shared<Shape>(other.subpaths, other.polygons, other.polygonAABBs, other.aabb, other.fillRule);
}

bool BezierPath64::Shape::contains(Double2 p) const {
    if (!aabb.contains(p)) return false;
    precondition(polygonAABBs.size() >= subpaths.size(), "BezierPath64::Shape: fewer polygon boxes than subpaths");
    int64_t winding = 0, inside = 0;
    for (size_t i = 0; i < subpaths.size(); ++i) {
        // A curve stays within the hull of its control points, so a subpath whose box misses p
        // adds nothing under either rule.
        if (!polygonAABBs[i].contains(p)) continue;
        int64_t w = 0;
        if (subpaths[i].contains(p, fillRule, &w)) ++inside;
        if (fillRule == FillRule::winding) winding += w;
    }
    // Inside an outline and its hole, even-odd counts 2 and says outside; winding sums +1 and -1
    // to 0 for opposite directions, but +2 for equal ones, which is inside.
    return fillRule == FillRule::evenOdd ? inside % 2 == 1 : winding != 0;
}

BezierPath64 BezierPath64::fromPath32(const BezierPath& path) {
    BezierPath64 result;
    result.subpaths.reserve(path.subpaths.size());
    for (const ClosedBezierPath& s : path.subpaths) {
        ClosedBezierPath64 wide;
        wide.curves.reserve(s.curves.size());
        for (const CubicBezier& c : s.curves) wide.curves.push_back(Bezier64::fromBezier32(c));
        result.subpaths.push_back(std::move(wide));
    }
    return result;
}

BezierPath64 BezierPath64::applying(const AffineTransform64& t) const {
    BezierPath64 result = *this;
    for (ClosedBezierPath64& s : result.subpaths)
        for (Bezier64& c : s.curves) c = {t * c.p0, t * c.p1, t * c.p2, t * c.p3};
    return result;
}

}  // namespace pemlark
