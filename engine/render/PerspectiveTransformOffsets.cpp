/*
 * Stores a quad as the offsets of its corners from the unit square and derives everything else
 * from them. Handles are read and moved through a 3 × 3 grid of places, and edits are not checked
 * for validity. The bounds and the tween test the quad first, then map points with the homography
 * or fall back to a fixed result. All loops and maps rely on one corner order: top row, then
 * bottom row.
 */
#include "engine/render/PerspectiveTransformOffsets.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"

#include <algorithm>

namespace pemlark {

namespace {
// FLT_EPSILON: W never falls to 0 or below, so points behind the eye stay finite.
constexpr float MIN_W = 1.1920929e-7f;

enum class Band { low, middle, high };
// The places 0, 0.5 and 1 land in low, middle and high. A NaN fails both comparisons and counts as
// middle.
Band band(float v) { return v <= 0.34f ? Band::low : v >= 0.66f ? Band::high : Band::middle; }

// Same order as operator[], so entry i plus offset i is corner Pi.
constexpr Float2 UNIT_CORNERS[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
}  // namespace

Float2& PerspectiveTransformOffsets::operator[](int64_t index) {
    return index <= 0 ? p0 : index == 1 ? p1 : index == 2 ? p2 : p3;
}

Float2 PerspectiveTransformOffsets::operator[](int64_t index) const {
    return index <= 0 ? p0 : index == 1 ? p1 : index == 2 ? p2 : p3;
}

Float2 PerspectiveTransformOffsets::at(float x, float y) const {
    const Band bx = band(x), by = band(y);
    if (bx == Band::low && by == Band::low) return p0;
    if (bx == Band::high && by == Band::low) return p1;
    if (bx == Band::low && by == Band::high) return p2;
    if (bx == Band::high && by == Band::high) return p3;
    if (bx == Band::low && by == Band::middle) return (p0 + p2) / 2.0f;
    if (bx == Band::high && by == Band::middle) return (p1 + p3) / 2.0f;
    if (bx == Band::middle && by == Band::low) return (p0 + p1) / 2.0f;
    if (bx == Band::middle && by == Band::high) return (p2 + p3) / 2.0f;
    return p0;
}

void PerspectiveTransformOffsets::setAt(float x, float y, Float2 value) {
    const Band bx = band(x), by = band(y);
    // Taken before any corner moves. With p0 = (0, 0) and p2 = (0.2, 0) the left midpoint is (0.1,
    // 0); setting it to (0.3, 0) gives a change of 0.2, so the corners become 0.2 and 0.4 and
    // average 0.3 again.
    const Float2 d = value - at(x, y);
    if (bx == Band::low && by == Band::low) p0 = value;
    else if (bx == Band::high && by == Band::low) p1 = value;
    else if (bx == Band::low && by == Band::high) p2 = value;
    else if (bx == Band::high && by == Band::high) p3 = value;
    else if (bx == Band::low && by == Band::middle) { p0 += d; p2 += d; }
    else if (bx == Band::high && by == Band::middle) { p1 += d; p3 += d; }
    else if (bx == Band::middle && by == Band::low) { p0 += d; p1 += d; }
    else if (bx == Band::middle && by == Band::high) { p2 += d; p3 += d; }
}

bool PerspectiveTransformOffsets::isValid() const {
    const Float2 c0 = UNIT_CORNERS[0] + p0, c1 = UNIT_CORNERS[1] + p1;
    const Float2 c2 = UNIT_CORNERS[2] + p2, c3 = UNIT_CORNERS[3] + p3;
    constexpr float MIN_TURN = 0.01f;
    // Each cross product is twice the area of a triangle on three corners: 1 for the undistorted
    // square, negative for a mirrored one. A NaN offset fails the comparison, so it counts as not
    // valid.
    return cross(c1 - c0, c3 - c0) > MIN_TURN && cross(c3 - c1, c2 - c1) > MIN_TURN &&
           cross(c2 - c3, c0 - c3) > MIN_TURN && cross(c0 - c2, c1 - c2) > MIN_TURN;
}

// Does no check of its own: P0, P1 and P2 must not lie on one line, or m has no inverse.
Float3x3 PerspectiveTransformOffsets::homography() const {
    const Float2 c0 = UNIT_CORNERS[0] + p0, c1 = UNIT_CORNERS[1] + p1;
    const Float2 c2 = UNIT_CORNERS[2] + p2, c3 = UNIT_CORNERS[3] + p3;
    // A maps the projective basis (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 1) to P1, P2, P0, P3;
    // B does the same for the unit corners (1, 0), (0, 1), (0, 0), (1, 1).
    const Float3x3 m{{c1.x, c1.y, 1}, {c2.x, c2.y, 1}, {c0.x, c0.y, 1}};
    // The inverse times P3 gives the weights with which the three columns add up to P3. For the
    // unit corners below they are 1, 1 and -1. With zero offsets a equals b, and the result is the
    // identity.
    const Float3x3 a = m.scaledColumns(m.inverse() * Float3{c3.x, c3.y, 1});
    const Float3x3 s{{1, 0, 1}, {0, 1, 1}, {0, 0, 1}};
    const Float3x3 b = s.scaledColumns(s.inverse() * Float3{1, 1, 1});
    return a * b.inverse();
}

Rect PerspectiveTransformOffsets::transformedGridPoints(const Rect& r) const {
    if (!isValid()) return Rect{};
    const Float3x3 h = homography();
    Float2 points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = perspectivePoint(h, UNIT_CORNERS[i].x, UNIT_CORNERS[i].y) * r.size + r.origin;
    return Rect::aabbOf(points[0], points[1], points[2], points[3]);
}

PerspectiveTransformOffsets PerspectiveTransformOffsets::tween(const PerspectiveTransformOffsets& a,
                                                               const PerspectiveTransformOffsets& b, float t) {
    const auto mix = [t](Float2 x, Float2 y) { return x * (1 - t) + y * t; };
    const PerspectiveTransformOffsets blended{mix(a.p0, b.p0), mix(a.p1, b.p1), mix(a.p2, b.p2), mix(a.p3, b.p3)};
    // Two valid ends can have an invalid blend: between a quad and itself turned by 180° about its
    // centre, all corners meet at one point at t = 0.5. The end returned instead is not tested.
    if (blended.isValid()) return blended;
    return t < 1 ? a : b;
}

PerspectiveTransformOffsets operator*(const AffineTransform& t, const PerspectiveTransformOffsets& offsets) {
    PerspectiveTransformOffsets result;
    // The transform has to act on the corner itself, not on the offset, so the unit corner is
    // added first and taken off afterwards.
    for (int i = 0; i < 4; ++i) result[i] = t * (UNIT_CORNERS[i] + offsets[i]) - UNIT_CORNERS[i];
    return result;
}

Float2 perspectivePoint(const Float3x3& h, float x, float y) {
    const Float3 p = h * Float3{x, y, 1};
    const float w = std::max(p.z, MIN_W);
    return {p.x / w, p.y / w};
}

Float2 inversePerspectivePoint(const Float3x3& h, float x, float y) {
    // The matrix is inverted on each call; for many points, invert once and use perspectivePoint.
    return perspectivePoint(h.inverse(), x, y);
}

}  // namespace pemlark
