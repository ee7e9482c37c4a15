#pragma once
// Angle and range constants and the small geometric helpers of the canvas, gizmos, rulers,
// thumbnails, import and export: size fitting, projection, angles on the circle, point tests
// and circle-arc bounds. Angles are radians unless a name says degrees.
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/graphics/Geometry.hpp"

#include <array>
#include <cstdint>

namespace pemlark {

// The Float angle constants lie one unit in the last place below the Floats nearest to 2π
// and π/2; the single-precision helpers use exactly these values.
inline constexpr float TWO_PI = 6.283185f;
inline constexpr double TWO_PI_D = 6.283185307179586;
inline constexpr double HALF_PI = 1.5707963267948966;
inline constexpr float HALF_PI_F = 1.5707962f;
inline constexpr double TWO_THIRDS_CIRCLE_RAD = 4.1887902047863905;
inline constexpr float TWO_THIRDS_CIRCLE_RAD_F = 4.18879f;
inline constexpr float INT_MAX_F = 9223372036854775808.0f;   // 2^63
inline constexpr float INT_MIN_F = -9223372036854775808.0f;  // −2^63
inline constexpr double INT_MAX_D = 9223372036854775808.0;   // 2^63
inline constexpr double ONE_THIRD = 1.0 / 3.0;
inline constexpr double TWO_THIRDS = 2.0 / 3.0;

// Corners of the unit square in the order the perspective compositor maps them.
inline constexpr std::array<Float2, 4> unitQuadCorners{Float2{0, 0}, Float2{1, 0}, Float2{0, 1}, Float2{1, 1}};

struct MathUtils {
    MathUtils() = delete;

    // The largest size with the aspect ratio of `size` that fits into `box` (sizes: x is the
    // width). A size with a zero lane gives the box; negative lanes count as positive.
    static Float2 sizeThatFits(Float2 size, Float2 box);
    static Double2 sizeThatFits(Double2 size, Double2 box);
    // Computed in Double, each lane truncated toward zero.
    static Int2 sizeThatFits(Int2 size, Int2 box);
    // The smallest size with that aspect ratio that covers `box`.
    static Float2 sizeThatFills(Float2 size, Float2 box);
    static Double2 sizeThatFills(Double2 size, Double2 box);
    // Fits size into maximum when it is larger in either lane; never scales up.
    static Int2 proportionallyDownscaleSizeIfNecessary(Int2 size, Int2 maximum);

    // Vector projection of a onto b; a zero b gives NaN lanes.
    static Float2 project(Float2 a, Float2 onto);
    // Foot of the perpendicular from point on the infinite line through p0 and p1.
    static Float2 project(Float2 point, Float2 p0, Float2 p1);
    static float dotProduct(Float2 a, Float2 b) { return a.x * b.x + a.y * b.y; }
    // a.x·b.y − a.y·b.x as one fused multiply-add.
    static float crossZ(Float2 a, Float2 b);
    static double crossZ(Double2 a, Double2 b);
    // a·b ≥ 0: perpendicular vectors count as less than 90° apart.
    static bool angleDifferenceIsLessThan90(Float2 a, Float2 b) { return dot(a, b) >= 0; }
    static bool angleDifferenceIsLessThan90(Double2 a, Double2 b) { return dot(a, b) >= 0; }
    static float relativeToAbsoluteValue(float v, float minValue, float maxValue) {
        return (maxValue - minValue) * v + minValue;
    }

    // Distance from the rectangle's centre along the ray at `angle` to its border; only the
    // size is used.
    static float shortestDistanceRayRectCenterToAnyRectEdge(float angle, const Rect& rect);
    // Negative inside, zero on the border, positive outside.
    static float signedDistance(Float2 point, const Rect& rect);
    // The largest of the four margins between the rectangles, each at least 0.
    static double calculateMaxDistanceBetween(const graphics::Rect& innerRect, const graphics::Rect& outerRect);

    static float degToRad(float degrees);
    static float radToDeg(float radians);
    // Normalised to [0, 2π).
    static float angleOnCircle(float angle);
    // Normalised to [−π, π).
    static float normalizeAngleOnSymmetricalRange(float angle);
    // Angle of point around origin measured from zeroAxis, in [0, 2π); reverse winding
    // gives 2π − angle (so 0 becomes 2π).
    static float angleZeroToTwoPi(Float2 origin, Float2 point, Float2 zeroAxis, bool reverseWinding);
    static double angleZeroToTwoPi(Double2 origin, Double2 point, Double2 zeroAxis, bool reverseWinding);
    static float positiveAngleDifference(float startAngle, float endAngle);
    static float negativeAngleDifference(float startAngle, float endAngle);
    // The shorter of the two differences; a tie gives the negative one. Inputs are not
    // normalised.
    static float smallestAngleDifference(float startAngle, float endAngle);
    // Inclusive; a range with start ≥ end wraps through 0.
    static bool angleIsBetweenInPositiveDirection(float angle, float startAngle, float endAngle);
    static bool angleIsBetween(float angle, float startAngle, float endAngle, bool inNegativeDirection);
    // The angle when it lies in [minAngle, maxAngle] (also modulo 2π), else the nearer bound.
    static float clampAngle(float angle, float minAngle, float maxAngle);
    // Interpolates through the shorter way round; the result is not normalised.
    static float lerpInClosestDirection(float startAngle, float endAngle, float t);
    // Degrees: angle moved by whole turns to within 180 of `from`.
    static float equivalentAngleWithin180Degress(float from, float angle);

    // Whether point lies within maxDistance (strict) of the segment, with the foot of its
    // perpendicular on the segment up to 0.1 length units.
    static bool pointIsOnLineBetweenPoints(Float2 point, Float2 lineStart, Float2 lineEnd, float maxDistance);
    // Edges count as inside; whether c0 itself does depends on the winding of the corners.
    static bool pointIsInTriangle(Float2 point, Float2 c0, Float2 c1, Float2 c2);
    // Bounds of the arc from startAngle to endAngle in the positive direction (or from
    // endAngle to startAngle when negativeDirection is set).
    static Rect boundingBoxOfCircleArc(Float2 center, float radius, float startAngle, float endAngle,
                                       bool negativeDirection);

    // Bytes available on the volume of the user's home directory; −1 when unknown.
    static int64_t availableStorageCapacity();
};

}  // namespace pemlark
