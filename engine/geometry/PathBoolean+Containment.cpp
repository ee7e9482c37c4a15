/*
 * Tells whether a point lies in a shape, and how deep, by testing just the subpaths whose boxes
 * hold the point. The constructor prepares strips over those boxes and one ray index per subpath;
 * both queries take their candidates from the strip at the point's y, or go through all subpaths
 * when there are no strips. The shape is held by reference, so it has to outlive the object
 * unchanged.
 */
#include "engine/geometry/PathBoolean+Private.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark::path_boolean {

ShapeContainment::ShapeContainment(const Shape& shape) : mShape(shape) {
    size_t n = shape.subpaths.size();
    // Surplus boxes are ignored, but with fewer boxes than subpaths first(n) would reach past the
    // end.
    precondition(shape.polygonAABBs.size() >= n, "BezierPath64::Shape: fewer polygon boxes than subpaths");
    mSubpathBands = BoxBands::of(std::span<const Rect64>(shape.polygonAABBs).first(n));
    mRayIndices.reserve(n);
    for (size_t i = 0; i < n; ++i) mRayIndices.push_back(ClosedBezierPath64::RayIndex::of(shape.subpaths[i]));
}

bool ShapeContainment::contains(Double2 p) const {
    // As Shape::contains; the subpaths left out by the strips fail its box test, and the sums
    // do not depend on the order.
    const Shape& s = mShape;
    if (!s.aabb.contains(p)) return false;
    std::span<const uint32_t> banded;
    if (mSubpathBands) banded = mSubpathBands->withY(p.y);
    size_t count = mSubpathBands ? banded.size() : s.subpaths.size();
    int64_t winding = 0, inside = 0;
    for (size_t k = 0; k < count; ++k) {
        size_t i = mSubpathBands ? banded[k] : k;
        if (!s.polygonAABBs[i].contains(p)) continue;
        int64_t w = 0;
        if (s.subpaths[i].contains(p, s.fillRule, &w, &mRayIndices[i])) ++inside;
        if (s.fillRule == BezierFillRule::winding) winding += w;
    }
    // Under even-odd two nested squares around p give inside = 2, and 2 % 2 = 0 puts p in the
    // hole.
    return s.fillRule == BezierFillRule::evenOdd ? inside % 2 == 1 : winding != 0;
}

int64_t ShapeContainment::depthAlong(Double2 p, RayDirection direction) const {
    const Shape& s = mShape;
    if (!s.aabb.contains(p)) return 0;
    std::span<const uint32_t> banded;
    if (mSubpathBands) banded = mSubpathBands->withY(p.y);
    size_t count = mSubpathBands ? banded.size() : s.subpaths.size();
    const bool winding = s.fillRule == BezierFillRule::winding;
    int64_t depth = 0;
    for (size_t k = 0; k < count; ++k) {
        size_t i = mSubpathBands ? banded[k] : k;
        if (!s.polygonAABBs[i].contains(p)) continue;
        int64_t w = 0;
        const bool odd = s.subpaths[i].rayCrossings(direction, winding, w, p, &mRayIndices[i]);
        depth += winding ? w : int64_t(odd);
    }
    return depth;
}

}  // namespace pemlark::path_boolean
