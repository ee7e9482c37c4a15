#pragma once
// Closed-form quadratic roots and a 4 × 4 linear system solved by elimination.
#include <optional>

namespace pemlark {

struct QuadraticEquationSolver {
    // Real roots; when both are present x1 ≤ x2.
    struct Roots {
        std::optional<double> x1;
        std::optional<double> x2;
        bool operator==(const Roots&) const = default;
    };

    // Roots of a·x² + b·x + c = 0; |a| < 1e-7 is treated as the linear equation b·x + c = 0.
    static Roots solve(double a, double b, double c);
};

struct LinearEquationSolver {
    struct Solution3D {
        float x = 0, y = 0, z = 0;
        bool operator==(const Solution3D&) const = default;
    };
    struct Solution4D {
        float x = 0, y = 0, z = 0, w = 0;
        bool operator==(const Solution4D&) const = default;
    };

    // The system c1·x + c2·y + c3·z + c4·w = c5, c6·x + … + c9·w = c10, c11·x + … = c15,
    // c16·x + … = c20, by elimination without pivoting: a zero pivot yields infinities or NaNs.
    static Solution4D solve(float c1, float c2, float c3, float c4, float c5, float c6, float c7, float c8,
                            float c9, float c10, float c11, float c12, float c13, float c14, float c15,
                            float c16, float c17, float c18, float c19, float c20);
};

}  // namespace pemlark
