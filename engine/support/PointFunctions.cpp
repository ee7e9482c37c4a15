/*
 * Takes points in doubles but narrows to float for roots, sines and arc functions, so those
 * results have single precision. ccpLength underlies distance and normalisation, and both angle
 * functions work on normalised vectors. ccpLineIntersect is the solver beneath the segment test
 * and the intersection point. No state is kept between calls.
 */
#include "engine/support/PointFunctions.hpp"

#include <cfloat>
#include <cmath>

namespace pemlark {

namespace {

// FLT_EPSILON is about 1.2e-7; a NaN fails the comparison and is passed through.
inline float snapToZero(float angle) { return std::abs(angle) < FLT_EPSILON ? 0.0f : angle; }

}  // namespace

extern "C" {

double ccpLength(graphics::Point v) {
    float sum = static_cast<float>(std::fma(v.x, v.x, v.y * v.y));
    return static_cast<double>(std::sqrt(sum));
}

double ccpDistance(graphics::Point a, graphics::Point b) { return ccpLength({a.x - b.x, a.y - b.y}); }

graphics::Point ccpNormalize(graphics::Point v) {
    double k = 1 / ccpLength(v);
    return {v.x * k, v.y * k};
}

graphics::Point ccpForAngle(float angle) { return {std::cos(angle), std::sin(angle)}; }

float ccpToAngle(graphics::Point v) { return std::atan2(static_cast<float>(v.y), static_cast<float>(v.x)); }

graphics::Point ccpLerp(graphics::Point a, graphics::Point b, float alpha) {
    // Alpha is not limited to 0 to 1: from 0 to 10 with alpha 2, keep is -1 and the result is 20.
    double keep = 1.0f - alpha;
    return {a.x * keep + b.x * alpha, a.y * keep + b.y * alpha};
}

float clampf(float value, float minInclusive, float maxInclusive) {
    if (minInclusive > maxInclusive) {
        float swap = minInclusive;
        minInclusive = maxInclusive;
        maxInclusive = swap;
    }
    // A NaN value fails both comparisons and comes out as the upper bound.
    if (value < minInclusive) return minInclusive;
    if (value < maxInclusive) return value;
    return maxInclusive;
}

graphics::Point ccpClamp(graphics::Point p, graphics::Point minInclusive, graphics::Point maxInclusive) {
    // Each axis orders its own bounds, so the two points may be any opposite corners of the box.
    return {clampf(static_cast<float>(p.x), static_cast<float>(minInclusive.x), static_cast<float>(maxInclusive.x)),
            clampf(static_cast<float>(p.y), static_cast<float>(minInclusive.y), static_cast<float>(maxInclusive.y))};
}

graphics::Point ccpFromSize(graphics::Size s) { return {s.width, s.height}; }

graphics::Point ccpCompOp(graphics::Point p, float (*op)(float)) {
    // Without a function the point keeps its double coordinates; otherwise each passes through
    // float.
    if (!op) return p;
    return {op(static_cast<float>(p.x)), op(static_cast<float>(p.y))};
}

bool ccpFuzzyEqual(graphics::Point a, graphics::Point b, float variance) {
    double v = variance;
    return a.x - v <= b.x && b.x <= a.x + v && a.y - v <= b.y && b.y <= a.y + v;
}

graphics::Point ccpCompMult(graphics::Point a, graphics::Point b) { return {a.x * b.x, a.y * b.y}; }

float ccpAngleSigned(graphics::Point a, graphics::Point b) {
    graphics::Point na = ccpNormalize(a), nb = ccpNormalize(b);
    // Cross product over dot product keeps the sign: from (1, 0) to (0, 1) they are 1 and 0, which
    // gives +π/2.
    float angle = std::atan2(static_cast<float>(na.x * nb.y - na.y * nb.x), static_cast<float>(na.x * nb.x + na.y * nb.y));
    return snapToZero(angle);
}

float ccpAngle(graphics::Point a, graphics::Point b) {
    graphics::Point na = ccpNormalize(a), nb = ccpNormalize(b);
    float cosine = static_cast<float>(na.x * nb.x + na.y * nb.y);
    // The float lengths can leave the product of two equal directions a hair above 1, where
    // acos has no value.
    if (cosine > 1) cosine = 1;
    // Opposite directions can fall just below -1 in the same way.
    if (cosine < -1) cosine = -1;
    return snapToZero(std::acos(cosine));
}

graphics::Point ccpRotateByAngle(graphics::Point v, graphics::Point pivot, float angle) {
    double rx = static_cast<float>(v.x - pivot.x);
    double ry = v.y - pivot.y;
    // The offset from the pivot is turned and moved back: (2, 1) about (1, 1) by π/2 lands at
    // about (1, 2).
    double c = std::cos(angle), s = std::sin(angle);
    return {pivot.x + rx * c - ry * s, pivot.y + rx * s + ry * c};
}

bool ccpLineIntersect(graphics::Point A, graphics::Point B, graphics::Point C, graphics::Point D, float* s, float* t) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
    const float bax = static_cast<float>(B.x - A.x), bay = static_cast<float>(B.y - A.y);
    const float dcx = static_cast<float>(D.x - C.x), dcy = static_cast<float>(D.y - C.y);
    const float acx = static_cast<float>(A.x - C.x), acy = static_cast<float>(A.y - C.y);
    // Solves A + s·(B − A) = C + t·(D − C). For A (0, 0), B (2, 0), C (1, -1), D (1, 1) both
    // numerators are 2 and the denominator is 4, so s and t are 0.5 and the lines meet at (1, 0).
    float sNumerator = dcx * acy - dcy * acx;
    float tNumerator = bax * acy - bay * acx;
    const float denominator = dcy * bax - dcx * bay;
    bool meet = true;
    if (denominator == 0) {
        // Parallel: the lines meet only when they coincide.
        meet = sNumerator == 0 || tNumerator == 0;
    } else {
        sNumerator /= denominator;
        tNumerator /= denominator;
    }
    if (s) *s = sNumerator;
    if (t) *t = tNumerator;
    return meet;
}

bool ccpSegmentIntersect(graphics::Point A, graphics::Point B, graphics::Point C, graphics::Point D) {
    float s = 0, t = 0;
    // Both ranges include their ends, so segments that cross exactly at an end point count as
    // meeting.
    return ccpLineIntersect(A, B, C, D, &s, &t) && s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

graphics::Point ccpIntersectPoint(graphics::Point A, graphics::Point B, graphics::Point C, graphics::Point D) {
    float s = 0, t = 0;
    if (!ccpLineIntersect(A, B, C, D, &s, &t)) return {0, 0};
    return {A.x + s * (B.x - A.x), A.y + s * (B.y - A.y)};
}

}  // extern "C"

}  // namespace pemlark
