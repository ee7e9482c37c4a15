/*
 * Compares, clamps and interpolates angles, mostly after reducing them to one turn, and tests
 * points against lines and triangles. The range test rests on angleOnCircle, and the arc bounds
 * rest on the range test. The difference helpers take their angles as given, so callers choose the
 * range.
 */
#include "engine/foundation/GeometryHelpers.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// Single-precision π and 3π/2 of the angle helpers (one unit in the last place below the
// nearest Floats, like TWO_PI and HALF_PI_F).
constexpr float PI_F = 3.1415925f;
constexpr float THREE_HALF_PI_F = 4.712389f;

}  // namespace

float MathUtils::degToRad(float degrees) { return degrees * PI_F / 180; }
float MathUtils::radToDeg(float radians) { return radians * 180 / PI_F; }

float MathUtils::angleOnCircle(float angle) {
    // The remainder is taken to the nearest multiple, so it can be negative and needs a turn
    // added: 3π/2 gives −π/2, then 3π/2 again.
    float r = std::remainder(angle, TWO_PI);
    return r < 0 ? r + TWO_PI : r;
}

float MathUtils::normalizeAngleOnSymmetricalRange(float angle) {
    // Shifting by π before the reduction and back after it centres the range on 0: 3π/2 becomes
    // 5π/2, then π/2, then −π/2.
    float r = std::remainder(angle + PI_F, TWO_PI);
    if (r < 0) r += TWO_PI;
    return r - PI_F;
}

float MathUtils::angleZeroToTwoPi(Float2 origin, Float2 point, Float2 zeroAxis, bool reverseWinding) {
    float theta = std::atan2(point.y - origin.y, point.x - origin.x) - std::atan2(zeroAxis.y, zeroAxis.x);
    // fmod keeps the sign of its dividend, so a turn is added first: −π/2 becomes 3π/2 instead of
    // staying negative.
    float r = std::fmod(theta + TWO_PI, TWO_PI);
    return reverseWinding ? TWO_PI - r : r;
}

double MathUtils::angleZeroToTwoPi(Double2 origin, Double2 point, Double2 zeroAxis, bool reverseWinding) {
    double theta = std::atan2(point.y - origin.y, point.x - origin.x) - std::atan2(zeroAxis.y, zeroAxis.x);
    double r = std::fmod(theta + TWO_PI_D, TWO_PI_D);
    return reverseWinding ? TWO_PI_D - r : r;
}

float MathUtils::positiveAngleDifference(float startAngle, float endAngle) {
    // At most one turn is added, so the angles should lie within a turn of each other. From 3 to 1
    // the way is 1 + 6.283 − 3 = 4.283.
    return (startAngle <= endAngle ? endAngle : endAngle + TWO_PI) - startAngle;
}

float MathUtils::negativeAngleDifference(float startAngle, float endAngle) {
    // The same way round backwards, given as a negative number: from 3 to 1 it is −2, from 1 to 3
    // it is −4.283.
    return -((endAngle <= startAngle ? startAngle : startAngle + TWO_PI) - endAngle);
}

float MathUtils::smallestAngleDifference(float startAngle, float endAngle) {
    float p = positiveAngleDifference(startAngle, endAngle);
    float n = negativeAngleDifference(startAngle, endAngle);
    return std::abs(p) < std::abs(n) ? p : n;
}

bool MathUtils::angleIsBetweenInPositiveDirection(float angle, float startAngle, float endAngle) {
    float a = angleOnCircle(angle), s = angleOnCircle(startAngle), e = angleOnCircle(endAngle);
    if (s < e) return s <= a && a <= e;
    // For a range from 3π/2 to π/2 this accepts angles from 3π/2 up or up to π/2. Equal bounds
    // accept the whole circle, which is also how 0 to 2π ends up here.
    return a >= s || a <= e;
}

bool MathUtils::angleIsBetween(float angle, float startAngle, float endAngle, bool inNegativeDirection) {
    // Going backwards from start to end passes the same angles as going forwards from end to
    // start.
    return inNegativeDirection ? angleIsBetweenInPositiveDirection(angle, endAngle, startAngle)
                               : angleIsBetweenInPositiveDirection(angle, startAngle, endAngle);
}

float MathUtils::clampAngle(float angle, float minAngle, float maxAngle) {
    if (minAngle <= angle && angle <= maxAngle) return angle;
    float dLo = normalizeAngleOnSymmetricalRange(minAngle - angle);
    float dHi = normalizeAngleOnSymmetricalRange(maxAngle - angle);
    // The offsets point from the angle to each bound. In the range 0 to 1, 2π + 0.5 gives −0.5 and
    // 0.5 and is returned unreduced; 4 gives 2.283 and −3, so the lower bound wins.
    if (dLo <= 0 && dHi >= 0) return angle;
    return std::abs(dLo) < std::abs(dHi) ? minAngle : maxAngle;
}

float MathUtils::lerpInClosestDirection(float startAngle, float endAngle, float t) {
    float s = angleOnCircle(startAngle), e = angleOnCircle(endAngle);
    float p = std::abs((s <= e ? e : e + TWO_PI) - s);
    float n = std::abs((e <= s ? s : s + TWO_PI) - e);
    float target;
    // Moving the target by a turn lets a plain interpolation cross 0. From 6 to 0.5 the forward
    // way is 0.783, so the target is 6.783 and t = 0.5 gives about 6.39.
    if (p < n) target = s > e ? e + TWO_PI : e;
    else target = e > s ? e - TWO_PI : e;
    return (1 - t) * s + t * target;
}

float MathUtils::equivalentAngleWithin180Degress(float from, float angle) {
    float delta = std::abs(angle - from);
    if (delta <= 180) return angle;
    // The fewest whole turns that bring the gap to 180 or less: from 0 to 500, ceil(320 / 360) = 1
    // turn, giving 140.
    float turns = std::ceil((delta - 180) / 360);
    return from < angle ? angle - 360 * turns : angle + 360 * turns;
}

float MathUtils::shortestDistanceRayRectCenterToAnyRectEdge(float angle, const Rect& rect) {
    // Folded into [0, π/2]; a zero cosine or sine divides to +∞ and the other value wins.
    float a = angleOnCircle(angle);
    if (a > THREE_HALF_PI_F) a = TWO_PI - a;
    else if (a > PI_F) a = a - PI_F;
    else if (a > HALF_PI_F) a = PI_F - a;
    Float2 half = rect.size * 0.5f;
    // Ray lengths to a vertical and to a horizontal side; the ray leaves through the nearer. A 4 ×
    // 2 rectangle at π/4 gives 2.83 and 1.41, so 1.41.
    float u = half.x / std::abs(std::cos(a));
    float v = half.y / std::abs(std::sin(a));
    return v < u ? v : u;
}

bool MathUtils::pointIsOnLineBetweenPoints(Float2 point, Float2 lineStart, Float2 lineEnd, float maxDistance) {
    Float2 foot = project(point, lineStart, lineEnd);
    // Zero while the foot lies between the ends; a foot d past an end adds 2d. Coincident ends
    // make the foot NaN, which fails the comparison below and returns false.
    float slack = distance(lineStart, foot) + distance(lineEnd, foot) - distance(lineStart, lineEnd);
    if (std::abs(slack) < 0.1f) return distance(point, foot) < maxDistance;
    return false;
}

bool MathUtils::pointIsInTriangle(Float2 p, Float2 c0, Float2 c1, Float2 c2) {
    // s, t and d are cross products whose signs tell on which side of the edges c0–c1, c2–c0 and
    // c1–c2 the point lies. Inside, they agree for either winding.
    float s = (p.y - c0.y) * (c1.x - c0.x) - (p.x - c0.x) * (c1.y - c0.y);
    float t = (c0.x - c2.x) * (p.y - c2.y) - (c0.y - c2.y) * (p.x - c2.x);
    if (s != 0 && t != 0 && (s < 0) != (t < 0)) return false;
    float d = (p.y - c1.y) * (c2.x - c1.x) - (p.x - c1.x) * (c2.y - c1.y);
    if (d == 0) return true;
    // The sum stands for the common sign of s and t, since one of them may be zero.
    return (d < 0) == (s + t <= 0);
}

Rect MathUtils::boundingBoxOfCircleArc(Float2 center, float radius, float startAngle, float endAngle,
                                       bool negativeDirection) {
    float rangeStart = negativeDirection ? endAngle : startAngle;
    float rangeEnd = negativeDirection ? startAngle : endAngle;
    auto covers = [&](float a) { return angleIsBetweenInPositiveDirection(a, rangeStart, rangeEnd); };
    Float2 p = center + radius * Float2{std::cos(startAngle), std::sin(startAngle)};
    Float2 q = center + radius * Float2{std::cos(endAngle), std::sin(endAngle)};
    // The arc reaches the circle's extreme on an axis only if it passes that axis angle; otherwise
    // an end point bounds it. A unit arc from 0 to π/2 about the origin gives roughly the box from
    // (0, 0) to (1, 1).
    float maxX = covers(0) ? center.x + radius : std::max(p.x, q.x);
    float maxY = covers(HALF_PI_F) ? center.y + radius : std::max(p.y, q.y);
    float minX = covers(PI_F) ? center.x - radius : std::min(p.x, q.x);
    float minY = covers(THREE_HALF_PI_F) ? center.y - radius : std::min(p.y, q.y);
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace pemlark
