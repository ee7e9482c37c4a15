#include "engine/support/UnitBezier.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace pemlark;

namespace {

constexpr double EPS = 0.0001;

struct Curve { const char* label; double p1x, p1y, p2x, p2y; };
const Curve CURVES[] = {
    {"ease", 0.25, 0.1, 0.25, 1.0},
    {"ease in", 0.42, 0.0, 1.0, 1.0},
    {"ease out", 0.0, 0.0, 0.58, 1.0},
    {"ease in out", 0.42, 0.0, 0.58, 1.0},
    {"steep start", 0.0, 1.0, 0.0, 1.0},
    {"flat middle", 1.0, 0.0, 0.0, 1.0},
};

UnitBezierData dataOf(const Curve& c) {
    UnitBezierData d{};
    initUnitBezierData(&d, c.p1x, c.p1y, c.p2x, c.p2y);
    return d;
}

// Reference: bisection in long double on a monotone x(t), to far below any tolerance used here.
long double referenceT(const UnitBezierData& d, long double x) {
    long double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        const long double xm = ((d.ax * mid + d.bx) * mid + d.cx) * mid;
        (xm < x ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

}  // namespace

TEST(UnitBezier, Coefficients) {
    UnitBezierData d{};
    initUnitBezierData(&d, 0.25, 0.1, 0.25, 1.0);
    EXPECT_DOUBLE_EQ(d.cx, 0.75);
    EXPECT_DOUBLE_EQ(d.bx, -0.75);
    EXPECT_DOUBLE_EQ(d.ax, 1.0);
    EXPECT_NEAR(d.cy, 0.3, 1e-15);
    EXPECT_NEAR(d.by, 2.4, 1e-15);
    EXPECT_NEAR(d.ay, -1.7, 1e-15);
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        SCOPED_TRACE(t);
        const double h = 1e-6;
        const double numeric = (sampleCurveX(&d, t + h) - sampleCurveX(&d, t - h)) / (2 * h);
        EXPECT_NEAR(sampleCurveDerivativeX(&d, t), numeric, 1e-8);
    }
    EXPECT_NEAR(sampleCurveX(&d, 1), 1, 1e-15);
    EXPECT_NEAR(sampleCurveY(&d, 1), 1, 1e-15);
    EXPECT_EQ(sampleCurveX(&d, 0), 0);
}

TEST(UnitBezier, StraightLineReturnsX) {
    for (int i = 0; i <= 20; ++i) {
        const double x = i / 20.0;
        EXPECT_NEAR(sampleUnitBezier(0, 0, 1, 1, x, EPS), x, EPS) << x;
    }
}

TEST(UnitBezier, SolvesEveryCurveWithinEpsilon) {
    for (const auto& c : CURVES) {
        SCOPED_TRACE(c.label);
        const UnitBezierData d = dataOf(c);
        for (int i = 0; i <= 50; ++i) {
            const double x = i / 50.0;
            const double t = getCurveTForX(c.p1x, c.p1y, c.p2x, c.p2y, x, EPS);
            ASSERT_NEAR(sampleCurveX(&d, t), x, EPS) << "x " << x;
            EXPECT_EQ(t, solveCurveX(&d, x, EPS));
            EXPECT_EQ(sampleUnitBezier(c.p1x, c.p1y, c.p2x, c.p2y, x, EPS), sampleCurveY(&d, t));
        }
    }
}

TEST(UnitBezier, AgreesWithAPreciseSolution) {
    const Curve ease = CURVES[0];
    const UnitBezierData d = dataOf(ease);
    const double t = solveCurveX(&d, 0.5, EPS);
    const auto reference = static_cast<double>(referenceT(d, 0.5L));
    EXPECT_NEAR(sampleCurveX(&d, t), sampleCurveX(&d, reference), EPS);
    EXPECT_NEAR(sampleUnitBezier(ease.p1x, ease.p1y, ease.p2x, ease.p2y, 0.5, EPS), sampleCurveY(&d, reference),
                3 * EPS);
    // A tight epsilon reaches the reference closely.
    EXPECT_NEAR(solveCurveX(&d, 0.5, 1e-12), reference, 1e-10);
}

TEST(UnitBezier, Endpoints) {
    for (const auto& c : CURVES) {
        SCOPED_TRACE(c.label);
        const UnitBezierData d = dataOf(c);
        EXPECT_EQ(solveCurveX(&d, 0, EPS), 0.0);
        EXPECT_NEAR(solveCurveX(&d, 1, EPS), 1.0, 1e-12);
    }
}

TEST(UnitBezier, TargetBeyondEverySampleStartsNewtonAtX) {
    // x(t) = t exactly: Newton's first test passes at the initial guess t = x.
    UnitBezierData identity{};
    initUnitBezierData(&identity, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3);
    EXPECT_NEAR(solveCurveX(&identity, 1.5, EPS), 1.5, 1e-12);
    EXPECT_NEAR(sampleUnitBezier(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.5, EPS), 1.5, 1e-12);  // not clamped

    // The straight line turns back after t = 1, so x = 1.5 is never reached: four Newton steps
    // from t = 1.5 and no bisection (there is no sample interval to bisect).
    UnitBezierData line{};
    initUnitBezierData(&line, 0, 0, 1, 1);
    double t = 1.5;
    for (int i = 0; i < 4; ++i) t -= (sampleCurveX(&line, t) - 1.5) / sampleCurveDerivativeX(&line, t);
    EXPECT_EQ(solveCurveX(&line, 1.5, EPS), t);
}

TEST(UnitBezier, FlatDerivativeFallsBackToBisection) {
    // Near t = 0 the straight line has x'(t) = 6t: the first Newton step meets a derivative below
    // 1e-7 and the bisection inside [0, 0.1] finds the parameter.
    UnitBezierData line{};
    initUnitBezierData(&line, 0, 0, 1, 1);
    const double x = 1e-9, epsilon = 1e-12;
    const double t = solveCurveX(&line, x, epsilon);
    EXPECT_NEAR(sampleCurveX(&line, t), x, epsilon);
    EXPECT_GT(t, 1e-5);  // far from the interpolated guess of about 3.6e-9
}

TEST(UnitBezier, ControlPointsOutsideTheSquare) {
    // y overshoots below 0 for a "back" style curve and is returned unclamped.
    EXPECT_LT(sampleUnitBezier(0.6, -0.28, 0.735, 0.045, 0.1, EPS), 0.0);
    // A curve whose first sample interval is flat (x(0.1) = x(0) = 0) gives a number, not NaN.
    UnitBezierData flat{};
    initUnitBezierData(&flat, 0.21289866255144038, 0, -1.953125, 1);
    ASSERT_EQ(sampleCurveX(&flat, 0.1), 0.0);
    const double t = getCurveTForX(0.21289866255144038, 0, -1.953125, 1, 0, EPS);
    EXPECT_EQ(t, 0.0);
}
