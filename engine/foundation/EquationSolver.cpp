/*
 * Solves a quadratic by the sign of its discriminant, and a 4 × 4 system by removing one unknown
 * per stage and substituting back.
 */
#include "engine/foundation/EquationSolver.hpp"

#include <array>
#include <cmath>

namespace pemlark {

QuadraticEquationSolver::Roots QuadraticEquationSolver::solve(double a, double b, double c) {
    if (std::abs(a) < 1e-7) {
        // With a and b both gone no root is reported, even for c = 0, where every x would satisfy
        // the equation.
        if (b == 0) return {};
        return {-c / b, std::nullopt};
    }
    double discriminant = b * b + (-4 * a) * c;
    if (discriminant < 0) return {};
    // A double root is reported once, in x1: x² − 2x + 1 gives −2 · −0.5 / 1 = 1.
    if (discriminant == 0) return {b * -0.5 / a, std::nullopt};
    // A NaN discriminant falls through to two NaN roots.
    double s = std::sqrt(discriminant);
    double r1 = (b - s) * -0.5 / a;
    double r2 = (s + b) * -0.5 / a;
    // The sign of a decides which root is smaller. For x² − 3x + 2, s = 1, r1 = 2 and r2 = 1, so
    // they are swapped.
    if (r1 < r2) return {r1, r2};
    return {r2, r1};
}

LinearEquationSolver::Solution4D LinearEquationSolver::solve(float c1, float c2, float c3, float c4, float c5,
                                                             float c6, float c7, float c8, float c9, float c10,
                                                             float c11, float c12, float c13, float c14, float c15,
                                                             float c16, float c17, float c18, float c19,
                                                             float c20) {
    // Each equation as (x, y, z, w, right-hand side).
    using Eq = std::array<float, 5>;
    enum { X, Y, Z, W, RHS };
    const Eq eq1{c1, c2, c3, c4, c5}, eq2{c6, c7, c8, c9, c10}, eq3{c11, c12, c13, c14, c15},
        eq4{c16, c17, c18, c19, c20};

    // Scales f until its x coefficient equals c1 and subtracts it from the first equation. The
    // pivot must be f's own x coefficient: c1 = 2 and pivot 4 leave 2 − 2 · 4 / 4 = 0.
    auto eliminateX = [&](const Eq& f, float pivot) {
        Eq e;
        for (int i = 0; i < 5; ++i) e[i] = eq1[i] - c1 * f[i] / pivot;
        return e;
    };
    auto subtract = [](const Eq& e, const Eq& f, float k) {
        Eq r;
        for (int i = 0; i < 5; ++i) r[i] = e[i] - k * f[i];
        return r;
    };

    const Eq e2 = eliminateX(eq2, c6), e3 = eliminateX(eq3, c11), e4 = eliminateX(eq4, c16);
    const Eq f1 = subtract(e2, e3, e2[Y] / e3[Y]);
    const Eq f2 = subtract(e2, e4, e2[Y] / e4[Y]);
    const Eq g = subtract(f1, f2, f1[Z] / f2[Z]);

    // Back substitution runs from w to x, as each line needs the unknowns found before it.
    Solution4D s;
    s.w = g[RHS] / g[W];
    s.z = (f1[RHS] - s.w * f1[W]) / f1[Z];
    s.y = (e2[RHS] - s.w * e2[W] - s.z * e2[Z]) / e2[Y];
    s.x = (c5 - c4 * s.w - c3 * s.z - c2 * s.y) / c1;
    return s;
}

}  // namespace pemlark
