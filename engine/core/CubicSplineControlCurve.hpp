#pragma once
// The user's brush pressure curve: a natural cubic spline through control points (x = raw force,
// y = pressure, ascending x), and the slopes that evaluating it needs.
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <vector>

namespace pemlark {

// The spline's slope at each control point. Holders allocate n + 2 zero entries for n points;
// the solution fills the first n.
struct CubicSplitControlCurveEvaluationData {
    std::vector<float> ks;

    bool operator==(const CubicSplitControlCurveEvaluationData&) const = default;
};

struct CubicSplineControlCurve {
    std::vector<Float2> controlPoints{Float2{0, 0}, Float2{1, 1}};

    bool operator==(const CubicSplineControlCurve&) const = default;

    // Solves the slopes into data.ks (which must hold at least one entry per control point) by
    // Gaussian elimination with partial pivoting; with fewer than two points nothing changes.
    // Coefficients that are not finite (two points with the same x) are left out.
    void makeEvaluationData(CubicSplitControlCurveEvaluationData& data) const;

    // The curve at x: the identity without points, constant with one, the end values outside the
    // points' x range, else the spline segment through the two points around x. Not clamped:
    // callers clamp to [0, 1].
    [[nodiscard]] float evaluate(const CubicSplitControlCurveEvaluationData& data, float x) const;

    // {"p": [[x, y], ...]}; an object without "p" reads as the identity (0, 0), (1, 1).
    [[nodiscard]] json::Value toJson() const;
    static Result<CubicSplineControlCurve> fromJson(const json::Value& value);
};

}  // namespace pemlark
