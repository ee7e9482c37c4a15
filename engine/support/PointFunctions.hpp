#pragma once
// Plain C entry points on two-lane double points: lengths, distances, angles, interpolation,
// clamping, rotation about a pivot and line or segment intersection. Coordinates stay double;
// square roots, sines, cosines and arc functions are taken in single precision. Pure; any
// thread.
#include "platform/graphics/Geometry.hpp"

namespace pemlark {

extern "C" {


// √(x² + y²): the sum formed in double with a fused multiply-add, the root taken in float.
double ccpLength(graphics::Point v);
double ccpDistance(graphics::Point a, graphics::Point b);
// v / length; a zero vector yields infinities or NaN.
graphics::Point ccpNormalize(graphics::Point v);
graphics::Point ccpForAngle(float angle);
float ccpToAngle(graphics::Point v);
// a·(1 − alpha) + b·alpha.
graphics::Point ccpLerp(graphics::Point a, graphics::Point b, float alpha);
// Bounds given in either order.
float clampf(float value, float minInclusive, float maxInclusive);
graphics::Point ccpClamp(graphics::Point p, graphics::Point minInclusive, graphics::Point maxInclusive);
graphics::Point ccpFromSize(graphics::Size s);
graphics::Point ccpCompOp(graphics::Point p, float (*op)(float));
// Both coordinates within ±variance (inclusive).
bool ccpFuzzyEqual(graphics::Point a, graphics::Point b, float variance);
graphics::Point ccpCompMult(graphics::Point a, graphics::Point b);
// Signed angle from a to b in (−π, π]; magnitudes below the float epsilon give 0.
float ccpAngleSigned(graphics::Point a, graphics::Point b);
// Unsigned angle between a and b in [0, π]; magnitudes below the float epsilon give 0.
float ccpAngle(graphics::Point a, graphics::Point b);
graphics::Point ccpRotateByAngle(graphics::Point v, graphics::Point pivot, float angle);
// Whether the lines AB and CD meet. On success s and t (either may be null) receive the
// parameters of the meeting point on AB and CD; for coinciding parallel lines they are the
// unnormalised numerators. A degenerate line (A = B or C = D) gives false and writes nothing.
bool ccpLineIntersect(graphics::Point A, graphics::Point B, graphics::Point C, graphics::Point D, float* s, float* t);
bool ccpSegmentIntersect(graphics::Point A, graphics::Point B, graphics::Point C, graphics::Point D);
// A + s·(B − A), or (0, 0) when the lines do not meet.
graphics::Point ccpIntersectPoint(graphics::Point A, graphics::Point B, graphics::Point C, graphics::Point D);

}  // extern "C"

}  // namespace pemlark
