/*
 * Evaluates cubic timing curves by turning the control points into polynomial coefficients,
 * solving x(t) = x for t, and reading y at that t. The solver guesses from a coarse table, refines
 * with Newton steps and falls back to bisection.
 */
#include "engine/support/UnitBezier.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// Count and step belong together: (11 - 1) * 0.1 must reach t = 1.
constexpr int SAMPLE_COUNT = 11;          // x(t) at t = 0, 0.1, ..., 1
constexpr double SAMPLE_STEP = 0.1;
constexpr double NEWTON_EPSILON_CAP = 1e-7;
constexpr double DERIVATIVE_FLOOR = 1e-7;
constexpr int NEWTON_ITERATIONS = 4;
constexpr int BISECTION_ITERATIONS = 101;

// Expands the Bezier form with its ends fixed at 0 and 1. For p1x 0.25 and p2x 0.75: cx = 0.75, bx
// = 1.5 - 0.75 = 0.75, ax = -0.5. The three sum to 1, so x(1) = 1.
void initX(UnitBezierData& d, double p1x, double p2x) {
    d.cx = 3.0 * p1x;
    d.bx = 3.0 * (p2x - p1x) - d.cx;
    d.ax = 1.0 - d.cx - d.bx;
}

void initY(UnitBezierData& d, double p1y, double p2y) {
    d.cy = 3.0 * p1y;
    d.by = 3.0 * (p2y - p1y) - d.cy;
    d.ay = 1.0 - d.cy - d.by;
}

}  // namespace

extern "C" {

void initUnitBezierData(UnitBezierData* data, double p1x, double p1y, double p2x, double p2y) {
    initX(*data, p1x, p2x);
    initY(*data, p1y, p2y);
}

double sampleCurveX(const UnitBezierData* data, double t) {
    return ((data->ax * t + data->bx) * t + data->cx) * t;
}

double sampleCurveY(const UnitBezierData* data, double t) {
    return ((data->ay * t + data->by) * t + data->cy) * t;
}

double sampleCurveDerivativeX(const UnitBezierData* data, double t) {
    return (3.0 * data->ax * t + 2.0 * data->bx) * t + data->cx;
}

double solveCurveX(const UnitBezierData* data, double x, double epsilon) {
    double samples[SAMPLE_COUNT];
    for (int i = 0; i < SAMPLE_COUNT; ++i) samples[i] = sampleCurveX(data, i * SAMPLE_STEP);

    // Initial guess: linear interpolation inside the first sample interval that reaches x.
    double t = x, t1 = 0.0, t2 = 0.0;
    for (int i = 0; i < SAMPLE_COUNT - 1; ++i) {
        if (samples[i + 1] >= x) {
            t2 = (i + 1) * SAMPLE_STEP;
            t1 = t2 - SAMPLE_STEP;
            // With those control points and x = 0.3, the samples 0.279 and 0.388 enclose x, so t
            // starts at 0.3 + 0.1 * 0.021 / 0.109, about 0.319.
            const double span = samples[i + 1] - samples[i];
            // A flat interval (only possible outside the unit square) has no slope to follow.
            t = span != 0.0 ? t1 + (t2 - t1) * (x - samples[i]) / span : t1;
            break;
        }
    }

    // Newton stops early only at this tighter bound, even if the caller accepts more; the caller's
    // epsilon decides after the loop.
    const double newtonEpsilon = std::min(epsilon, NEWTON_EPSILON_CAP);
    double error = 0.0;
    for (int i = 0; i < NEWTON_ITERATIONS; ++i) {
        const double xt = sampleCurveX(data, t);
        error = std::fabs(xt - x);
        if (error < newtonEpsilon) return t;
        const double d = sampleCurveDerivativeX(data, t);
        // Dividing by a slope this small would throw t far away, so bisection takes over.
        if (std::fabs(d) < DERIVATIVE_FLOOR) break;
        t -= (xt - x) / d;
    }
    if (error < epsilon) return t;

    // Narrows the sample interval found above, relying on x(t) rising across it. When no sample
    // reached x, as for x above 1, t1 and t2 are both 0 and the loop is skipped.
    for (int i = 0; i < BISECTION_ITERATIONS && t1 < t2; ++i) {
        const double xt = sampleCurveX(data, t);
        if (std::fabs(xt - x) < epsilon) return t;
        if (xt < x) t1 = t;
        else t2 = t;
        t = (t1 + t2) * 0.5;
    }
    return t;
}

double getCurveTForX(double p1x, double /*p1y*/, double p2x, double /*p2y*/, double x, double epsilon) {
    // Only the x coefficients are filled in, as solveCurveX reads no others.
    UnitBezierData d{};
    initX(d, p1x, p2x);
    return solveCurveX(&d, x, epsilon);
}

double sampleUnitBezier(double p1x, double p1y, double p2x, double p2y, double x, double epsilon) {
    UnitBezierData d{};
    initX(d, p1x, p2x);
    const double t = solveCurveX(&d, x, epsilon);
    initY(d, p1y, p2y);
    return sampleCurveY(&d, t);
}

}  // extern "C"

}  // namespace pemlark
