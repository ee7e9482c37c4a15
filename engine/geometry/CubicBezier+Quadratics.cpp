/*
 * Replaces a cubic with quadratics by trying one piece, then two and so on, until an attempt stays
 * within the error limit. Attempts with several pieces cut the curve at equal steps of t and
 * derive one control point for each piece. The error is judged on a difference curve, which is
 * halved until its size is certain. A failed attempt restores the caller's vector, so the next one
 * starts afresh.
 */
#include "engine/geometry/CubicBezier.hpp"

#include "engine/foundation/Line.hpp"
#include "engine/geometry/QuadraticBezier.hpp"

#include <cmath>
#include <limits>

namespace pemlark {

namespace {

constexpr float TWO_THIRDS = 0.6666667f;

bool hasNaN(Float2 v) { return std::isnan(v.x) || std::isnan(v.y); }

// Whether the difference curve (d0, d1, d2, d3) between a piece and its quadratic stays within
// limit: its control points within limit (plus a little slack), or, recursively, both halves.
bool differenceWithin(CubicBezier d, float limit) {
    for (;;) {
        // NaN fails the comparisons below and never equals itself, so without this test the
        // halving would not end.
        if (hasNaN(d.p0) || hasNaN(d.p1) || hasNaN(d.p2) || hasNaN(d.p3)) return false;
        // The end points are not measured here: they are zero, checked by the caller, or midpoints
        // that passed the test below.
        if (length(d.p1) <= limit + 0.00005f && length(d.p2) <= limit + 0.00005f) return true;
        Float2 mid = (d.p0 + (d.p1 + d.p2) * 3.0f + d.p3) * 0.125f;
        if (length(mid) > limit) return false;
        auto [first, second] = d.split(0.5f);
        // A half equal to its parent made no progress in single precision: accept it.
        if (!(first == d) && !differenceWithin(first, limit)) return false;
        if (second == d) return true;
        d = second;
    }
}

// Raises the quadratic to a cubic before subtracting, so the result at t is the gap between both
// curves at that t.
CubicBezier differenceCurve(Float2 start, Float2 control, Float2 end, const CubicBezier& piece) {
    return {start - piece.p0, start + (control - start) * TWO_THIRDS - piece.p1,
            end + (control - end) * TWO_THIRDS - piece.p2, end - piece.p3};
}

}  // namespace

bool CubicBezier::appendQuadraticApproximation(std::vector<QuadraticBezier>& into, int64_t pieces, float maxError) const {
    if (pieces < 1) return false;
    if (pieces == 1) {
        // The control must lie on both end tangents; if they do not meet, the attempt fails.
        std::optional<Float2> x = Line(p0, p1).intersection(Line(p2, p3));
        if (!x) return false;
        if (!differenceWithin({Float2::zero, p0 + (*x - p0) * TWO_THIRDS - p1, p3 + (*x - p3) * TWO_THIRDS - p2, Float2::zero},
                              maxError))
            return false;
        into.push_back({p0, *x, p3});
        return true;
    }

    size_t n = static_cast<size_t>(pieces);
    size_t first = into.size();
    into.reserve(first + n);
    std::vector<CubicBezier> cut(n);
    CubicBezier rest = *this;
    float step = 1.0f / static_cast<float>(n);
    for (size_t j = 0; j + 1 < n; ++j) {
        // With three pieces the cuts fall at 1/3 of the whole, then at (1/3)/(2/3) = 1/2 of the
        // rest.
        float remaining = 1.0f - step * static_cast<float>(j);
        auto [piece, tail] = rest.split(step / remaining);
        cut[j] = piece;
        rest = tail;
    }
    cut[n - 1] = rest;

    std::vector<Float2> controls(n);
    for (size_t j = 0; j < n; ++j) {
        const CubicBezier& c = cut[j];
        // Raised to a cubic, control a would reproduce p1 and control b would reproduce p2. The
        // first piece takes a and the last takes b, which keeps the end tangents.
        Float2 a = c.p0 + (c.p1 - c.p0) * 1.5f;
        Float2 b = c.p3 + (c.p2 - c.p3) * 1.5f;
        controls[j] = lerp(a, b, static_cast<float>(j) / static_cast<float>(n - 1));
        into.push_back({c.p0, controls[j], c.p3});
    }

    auto fail = [&] {
        into.resize(first);
        return false;
    };
    // Junction j sits between piece j − 1 and piece j; it moves to the midpoint of their controls.
    std::vector<Float2> junctions(n + 1);
    junctions[0] = p0;
    junctions[n] = p3;
    for (size_t j = 1; j < n; ++j) {
        junctions[j] = (controls[j - 1] + controls[j]) * 0.5f;
        if (length(junctions[j] - cut[j].p0) > maxError) return fail();
    }
    for (size_t j = 0; j < n; ++j) {
        if (!differenceWithin(differenceCurve(junctions[j], controls[j], junctions[j + 1], cut[j]), maxError))
            return fail();
    }
    return true;
}

void CubicBezier::approximateAsQuadratics(std::vector<QuadraticBezier>& into, float maxError, int64_t maxQuadratics) const {
    for (int64_t n = 1; n <= maxQuadratics; ++n) {
        float limit = n == maxQuadratics ? std::numeric_limits<float>::infinity() : maxError;
        if (appendQuadraticApproximation(into, n, limit)) return;
    }
}

}  // namespace pemlark
