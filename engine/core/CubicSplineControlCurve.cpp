/*
 * Fits a smooth curve through the control points and evaluates it. makeEvaluationData sets up one
 * linear equation per point and solves them for the slopes; evaluate then blends the two points
 * around x using those slopes. The slopes live in a separate object and are not part of the JSON,
 * so they have to be solved again whenever the points change or are loaded.
 */
#include "engine/core/CubicSplineControlCurve.hpp"

#include "engine/core/StoredForm.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>
#include <utility>

namespace pemlark {
namespace {

// Row-major n x (n + 1) matrix; the last column is the right-hand side.
class Matrix {
public:
    explicit Matrix(size_t n) : mN(n), mValues(n * (n + 1), 0.0f) {}
    float& at(size_t row, size_t column) { return mValues[row * (mN + 1) + column]; }
    // Writes only finite values.
    void setIfFinite(size_t row, size_t column, float v) {
        if (std::isfinite(v)) at(row, column) = v;
    }

private:
    size_t mN;
    std::vector<float> mValues;
};

}  // namespace

void CubicSplineControlCurve::makeEvaluationData(CubicSplitControlCurveEvaluationData& data) const {
    const size_t n = controlPoints.size();
    if (n < 2) return;
    precondition(data.ks.size() >= n, "CubicSplineControlCurve: evaluation data smaller than the point count");

    const auto& p = controlPoints;
    auto w = [&](size_t i) { return p[i + 1].x - p[i].x; };
    auto r = [&](size_t i) { return p[i + 1].y - p[i].y; };

    // The first and last rows make the curvature zero at the ends; the rows between make it
    // continuous at each inner point. For (0, 0), (1, 1) the rows are [2 1 | 3] and [1 2 | 3],
    // which solve to slopes 1 and 1, a straight line.
    Matrix m(n);
    m.setIfFinite(0, 0, 2 / w(0));
    m.setIfFinite(0, 1, 1 / w(0));
    m.setIfFinite(0, n, 3 * r(0) / (w(0) * w(0)));
    for (size_t i = 1; i + 1 < n; ++i) {
        m.setIfFinite(i, i - 1, 1 / w(i - 1));
        m.setIfFinite(i, i, 2 * (1 / w(i - 1) + 1 / w(i)));
        m.setIfFinite(i, i + 1, 1 / w(i));
        m.setIfFinite(i, n, 3 * (r(i - 1) / (w(i - 1) * w(i - 1)) + r(i) / (w(i) * w(i))));
    }
    m.setIfFinite(n - 1, n - 2, 1 / w(n - 2));
    m.setIfFinite(n - 1, n - 1, 2 / w(n - 2));
    m.setIfFinite(n - 1, n, 3 * r(n - 2) / (w(n - 2) * w(n - 2)));

    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t row = c + 1; row < n; ++row)
            if (std::fabs(m.at(row, c)) > std::fabs(m.at(pivot, c))) pivot = row;
        if (pivot != c)
            for (size_t k = 0; k <= n; ++k) std::swap(m.at(c, k), m.at(pivot, k));
        for (size_t row = c + 1; row < n; ++row) {
            // If the column is zero from the pivot down, the factor is 0 / 0 and setIfFinite drops
            // each write, so the row stays as it was.
            const float factor = m.at(row, c) / m.at(c, c);
            for (size_t k = c; k <= n; ++k) m.setIfFinite(row, k, m.at(row, k) - factor * m.at(c, k));
        }
    }

    // Runs from the last column to the first; testing before the decrement keeps the unsigned
    // index from wrapping below 0.
    for (size_t c = n; c-- > 0;) {
        const float k = m.at(c, n) / m.at(c, c);
        for (size_t row = 0; row < c; ++row) {
            m.setIfFinite(row, n, m.at(row, n) - k * m.at(row, c));
            m.at(row, c) = 0;
        }
        // A singular column (coincident points) keeps its slope at 0 rather than NaN.
        data.ks[c] = std::isfinite(k) ? k : 0.0f;
    }
}

float CubicSplineControlCurve::evaluate(const CubicSplitControlCurveEvaluationData& data, float x) const {
    const auto& p = controlPoints;
    if (p.empty()) return x;
    if (p.size() == 1 || x <= p.front().x) return p.front().y;
    if (x >= p.back().x) return p.back().y;
    // Any x but NaN is now strictly between the end points, so the search stops at the last point
    // at the latest. It leaves p[i - 1].x < x <= p[i].x, which keeps dx positive even where points
    // share an x.
    size_t i = 1;
    while (p[i].x < x) ++i;
    auto slope = [&](size_t k) { return k < data.ks.size() ? data.ks[k] : 0.0f; };
    const float dx = p[i].x - p[i - 1].x;
    const float dy = p[i].y - p[i - 1].y;
    const float t = (x - p[i - 1].x) / dx;
    const float a = slope(i - 1) * dx - dy;
    const float b = -slope(i) * dx + dy;
    // The last term vanishes at t = 0 and t = 1, so the segment meets both points exactly; a and b
    // hold how far each end slope departs from the straight line.
    return (1 - t) * p[i - 1].y + t * p[i].y + t * (1 - t) * ((1 - t) * a + t * b);
}

json::Value CubicSplineControlCurve::toJson() const {
    json::Value o = json::Value::object();
    o.set("p", json::encode(controlPoints));
    return o;
}

Result<CubicSplineControlCurve> CubicSplineControlCurve::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "CubicSplineControlCurve"));
    CubicSplineControlCurve curve;
    PEMLARK_TRY(stored::readIfPresent(value, "p", curve.controlPoints));
    return curve;
}

}  // namespace pemlark
