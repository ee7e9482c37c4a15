#include "engine/geometry/QuadraticBezier.hpp"

#include <limits>

namespace pemlark {

Rect QuadraticBezier::calculatePreciseAABB() const {
    Float2 lo = min(p0, p2), hi = max(p0, p2);
    if (p1.x >= lo.x && p1.x <= hi.x && p1.y >= lo.y && p1.y <= hi.y) return {lo, hi - lo};
    Float2 t = (p0 - p1) / (p0 - p1 * 2.0f + p2);
    for (size_t axis = 0; axis < 2; ++axis) {
        float ta = t[axis];
        if (!(ta > 0)) ta = 0;  // also NaN
        else if (ta >= 1) ta = 1;
        float u = 1 - ta;
        t[axis] = p0[axis] * (u * u) + p1[axis] * (2 * u * ta) + p2[axis] * (ta * ta);
    }
    return Rect{lo, hi - lo}.expandToInclude(t);
}

void QuadraticBezier::approximateAsLines(float tolerance, std::vector<Float2>& result,
                                         std::vector<QuadraticBezier>& tmpBuffer) const {
    result.clear();
    tmpBuffer.clear();
    // Below a few ulps of the coordinates the flatness test only sees rounding noise and would
    // subdivide without end; a negative tolerance is treated the same way.
    float magnitude = reduceMax(max(max(abs(p0), abs(p1)), abs(p2)));
    float floor = 4 * std::numeric_limits<float>::epsilon() * magnitude;
    float tol = tolerance > floor ? tolerance : floor;
    tmpBuffer.push_back(*this);
    while (!tmpBuffer.empty()) {
        QuadraticBezier q = tmpBuffer.back();
        tmpBuffer.pop_back();
        if (length(q.p2 - q.p0) + tol < length(q.p1 - q.p0) + length(q.p2 - q.p1)) {
            auto [first, second] = q.split(0.5f);
            tmpBuffer.push_back(second);
            tmpBuffer.push_back(first);
        } else {
            result.push_back(q.p2);
        }
    }
}

}  // namespace pemlark
