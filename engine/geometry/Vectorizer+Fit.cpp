/*
 * Turns a run of points into a chain of cubics in two passes. The first fits one least-squares
 * curve to a range and splits the range in the middle while the error is too large, so
 * neighbouring curves share their joint point. The second walks the joints in order and swings the
 * handles on both sides towards a common line, undoing a move that costs too much accuracy. Curve
 * end points are input points and neither pass moves them.
 */
#include "engine/geometry/Vectorizer.hpp"

#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

// One cubic from P[0] to P[n − 1] through the points at t = k / (n − 1).
CubicBezier fitOne(std::span<const Float2> P) {
    size_t n = P.size();
    Float2 p0 = P.front(), p3 = P.back();
    if (n == 2) return {p0, p0 + (p3 - p0) * 0.33f, p0 + (p3 - p0) * 0.66f, p3};
    if (n == 3) {
        // The quadratic through the points at t = 0, 0.5 and 1, degree-raised.
        Float2 a2 = (P[1] - p0) * -4.0f + (P[2] - p0) * 2.0f;
        // For the coordinates 0, 1, 4 this gives a2 = -4 + 8 = 4 and a1 = 0, so the handles are 0
        // and 4/3.
        Float2 a1 = (P[2] - p0) - a2;
        return {p0, p0 + a1 / 3.0f, p0 + (a1 * 2.0f + a2) / 3.0f, p3};
    }
    // Least-squares cubic polynomial a0 + a1·t + a2·t² + a3·t³ per coordinate, from the normal
    // equations, eliminating a3, then a2, then a1.
    float S[7] = {};
    Float2 R[4] = {};
    float last = static_cast<float>(n - 1);
    for (size_t k = 0; k < n; ++k) {
        float t = static_cast<float>(k) / last;
        float power = 1;
        for (int j = 0; j < 7; ++j) {
            S[j] += power;
            if (j < 4) R[j] += P[k] * power;
            power *= t;
        }
    }
    float M[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) M[r][c] = S[r + c];
    // Pivoting from the last column upwards leaves a lower triangle, so a0, a1 and a2 follow by
    // forward substitution. a3 is not needed, since the curve ends on p3 itself.
    for (int pivot = 3; pivot >= 1; --pivot) {
        for (int r = 0; r < pivot; ++r) {
            float f = M[r][pivot] / M[pivot][pivot];
            for (int c = 0; c <= pivot; ++c) M[r][c] -= f * M[pivot][c];
            R[r] -= R[pivot] * f;
        }
    }
    Float2 a0 = R[0] / M[0][0];
    Float2 a1 = (R[1] - a0 * M[1][0]) / M[1][1];
    Float2 a2 = (R[2] - a0 * M[2][0] - a1 * M[2][1]) / M[2][2];
    return {p0, a0 + a1 / 3.0f, a0 + (a1 * 2.0f + a2) / 3.0f, p3};
}

void fitRange(std::span<const Float2> points, int64_t from, int64_t to, float maxError, std::vector<Vectorizer::CubicBezierSegment>& out) {
    std::span<const Float2> range = points.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from));
    CubicBezier c = fitOne(range);
    int64_t n = to - from;
    // Ranges of up to 5 points are accepted whatever their error, which ends the recursion. Six
    // points, 0 to 5, split at m = 2 into 0 to 2 and 2 to 5.
    if (n > 5 && c.squaredError(range) / static_cast<float>(n - 1) > maxError) {
        int64_t m = (from + to - 1) / 2;
        fitRange(points, from, m + 1, maxError, out);
        fitRange(points, m, to, maxError, out);
        return;
    }
    out.push_back({c, from, to - 1});
}

// start, start + step, … while at least 0.25, each by a single-precision fused multiply-add.
std::vector<float> factorList(float start, float step) {
    std::vector<float> list;
    for (int j = 0;; ++j) {
        // Rounding decides the last entry: 0.05f is slightly above 0.05, so from 1.0 the sixteenth
        // value falls just below 0.25 and the list ends near 0.3, while from 0.5 the sixth rounds
        // to exactly 0.25 and stays.
        float v = std::fma(static_cast<float>(j), step, start);
        if (!(v >= 0.25f)) break;
        list.push_back(v);
    }
    return list;
}

}  // namespace

std::vector<Vectorizer::CubicBezierSegment> Vectorizer::fitCubic(std::span<const Float2> points, int64_t from, int64_t to, bool precise,
                                                                 float smoothing) {
    precondition(from >= 0 && to <= static_cast<int64_t>(points.size()) && to - from >= 2, "Vectorizer::fitCubic needs at least two points");
    // On the coarse profile smoothing 0 allows 0.05, 0.5 allows 1.525 and 1 allows 3.
    float E = smoothing * 3.0f + (1.0f - smoothing) * (precise ? 0.001f : 0.05f);
    std::vector<CubicBezierSegment> segments;
    fitRange(points, from, to, E, segments);
    if (segments.size() < 2) return segments;

    float limit = (precise ? 2.0f : 10.0f) * E;
    static const std::vector<float> firstPrecise = factorList(1.0f, -0.05f), secondPrecise = factorList(0.5f, -0.05f);
    static const std::vector<float> coarse = factorList(0.5f, -0.25f);
    const std::vector<float>& firstList = precise ? firstPrecise : coarse;
    const std::vector<float>& secondList = precise ? secondPrecise : coarse;
    auto errorOf = [&](const CubicBezierSegment& s) {
        return s.bezier.averageSquaredError(points.subspan(static_cast<size_t>(s.startIndex), static_cast<size_t>(s.endIndex - s.startIndex + 1)));
    };

    // Bring the handles at every joint onto one line, as far as the fit allows.
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        CubicBezierSegment& left = segments[i];
        CubicBezierSegment& right = segments[i + 1];
        Float2 p2 = left.bezier.p2, w = left.bezier.p3, q1 = right.bezier.p1;
        float L1 = length(w - p2), L2 = length(w - q1);
        Float2 din = (w - p2) / L1;

        // The right handle's line extended through the joint, at the left handle's own length.
        Float2 T1 = w + (w - q1) / L2 * L1;
        bool kept = false;
        for (float f : firstList) {
            left.bezier.p2 = p2 + (T1 - p2) * f;
            if (errorOf(left) < limit) {
                kept = true;
                break;
            }
        }
        if (!kept) left.bezier.p2 = p2;

        // din dates from before the left handle moved. With the factor 0.5 on both sides each
        // handle lands on the bisector of the two old directions, so together they form one line.
        Float2 T2 = w + din * L2;
        kept = false;
        for (float f : secondList) {
            right.bezier.p1 = q1 + (T2 - q1) * f;
            if (errorOf(right) < limit) {
                kept = true;
                break;
            }
        }
        if (!kept) right.bezier.p1 = q1;
    }
    return segments;
}

}  // namespace pemlark
