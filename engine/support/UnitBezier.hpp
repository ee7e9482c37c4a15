#pragma once
// Cubic timing curves through (0, 0) and (1, 1) with free control points P1 and P2: given an
// input progress x, find the curve parameter t with x(t) = x and read y(t). Plain C entry points;
// pure functions, callable from any thread, allocation-free.

namespace pemlark {

extern "C" {

// Polynomial coefficients of x(t) = ((ax·t + bx)·t + cx)·t and y(t) likewise.
struct UnitBezierData {
    double ax, bx, cx;
    double ay, by, cy;
};

void initUnitBezierData(UnitBezierData* data, double p1x, double p1y, double p2x, double p2y);
double sampleCurveX(const UnitBezierData* data, double t);
double sampleCurveY(const UnitBezierData* data, double t);
double sampleCurveDerivativeX(const UnitBezierData* data, double t);
// The parameter t with x(t) within epsilon of x (the closest reached when none is found).
double solveCurveX(const UnitBezierData* data, double x, double epsilon);
double getCurveTForX(double p1x, double p1y, double p2x, double p2y, double x, double epsilon);
// y at the parameter that solves x; x, t and the result are not clamped.
double sampleUnitBezier(double p1x, double p1y, double p2x, double p2y, double x, double epsilon);

}  // extern "C"

}  // namespace pemlark
