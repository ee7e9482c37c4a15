/*
 * Builds the element list of a path and keeps track of its current point. Each append applies the
 * caller's transform first, so the stored points, mCurrent and mSubpathStart share the path's own
 * space. Arcs, tangent arcs and ellipses are broken down into moves, lines and cubic curves
 * through the same basic methods. closeSubpath takes the current point back to where the last
 * moveTo put it.
 */
#include "platform/graphics/Path.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::graphics {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;
// Cubic control offset of a quarter circle: 4/3·tan(π/8).
constexpr double KAPPA = 0.5522847498307936;

}  // namespace

void Path::moveTo(Point p, const AffineTransform& t) {
    Point q = t.apply(p);
    mElements.push_back({ElementType::moveToPoint, {q}});
    mSubpathStart = mCurrent = q;
}

void Path::addLineTo(Point p, const AffineTransform& t) {
    Point q = t.apply(p);
    mElements.push_back({ElementType::addLineToPoint, {q}});
    mCurrent = q;
}

void Path::addQuadCurveTo(Point p, Point control, const AffineTransform& t) {
    Point q = t.apply(p);
    mElements.push_back({ElementType::addQuadCurveToPoint, {q, t.apply(control)}});
    mCurrent = q;
}

void Path::addCurveTo(Point p, Point control1, Point control2, const AffineTransform& t) {
    Point q = t.apply(p);
    mElements.push_back({ElementType::addCurveToPoint, {q, t.apply(control1), t.apply(control2)}});
    mCurrent = q;
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                  const AffineTransform& t) {
    double sweep = endAngle - startAngle;
    // A NaN or infinite sweep or radius returns before anything is appended, not even the
    // connecting line.
    if (!std::isfinite(sweep) || !std::isfinite(radius)) return;
    // Whole turns are added or removed until the sign fits the direction. From 0 to π/2 clockwise,
    // the sweep π/2 becomes π/2 - 2π = -3π/2, the long way round.
    if (clockwise && sweep > 0) sweep -= TWO_PI * std::ceil(sweep / TWO_PI);
    if (!clockwise && sweep < 0) sweep += TWO_PI * std::ceil(-sweep / TWO_PI);
    if (sweep > TWO_PI) sweep = TWO_PI;
    if (sweep < -TWO_PI) sweep = -TWO_PI;

    auto on = [&](double a) { return Point{center.x + radius * std::cos(a), center.y + radius * std::sin(a)}; };
    Point start = on(startAngle);
    if (mElements.empty()) moveTo(start, t);
    else addLineTo(start, t);

    // The slack keeps a quarter turn that rounding has pushed just over π/2 from being split in
    // two. A sweep of 3π/2 gives three segments.
    int segments = static_cast<int>(std::ceil(std::fabs(sweep) / HALF_PI - 1e-12));
    if (segments <= 0) return;
    double step = sweep / segments;
    // The step keeps the sign of the sweep, so k is negative for a clockwise arc and the controls
    // still lie along the direction of travel.
    double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    double a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        double a1 = a0 + step;
        Point p0 = on(a0), p3 = on(a1);
        Point c1{p0.x - k * std::sin(a0), p0.y + k * std::cos(a0)};
        Point c2{p3.x + k * std::sin(a1), p3.y - k * std::cos(a1)};
        addCurveTo(p3, c1, c2, t);
        a0 = a1;
    }
}

void Path::addArcToPoint(Point tangent1End, Point tangent2End, double radius, const AffineTransform& t) {
    // Worked out in the path's space: the points are transformed first, the radius is not.
    const Point p1 = t.apply(tangent1End), p2 = t.apply(tangent2End);
    if (mElements.empty()) {
        moveTo(p1);
        return;
    }
    const Point p0 = mCurrent;
    const double ax = p0.x - p1.x, ay = p0.y - p1.y, bx = p2.x - p1.x, by = p2.y - p1.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double cross = ax * by - ay * bx;
    // The negated comparison also catches a NaN radius. The cross product is measured against both
    // lengths, so the test depends on the angle and not on scale, and it keeps the divisors
    // tan(half), sin(half) and lbis below away from zero.
    if (!(radius > 0) || la == 0 || lb == 0 || std::fabs(cross) < 1e-12 * la * lb) {
        addLineTo(p1);
        return;
    }
    const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
    const double half = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0)) / 2;
    // From (0, 0) with p1 (10, 0), p2 (10, 10) and radius 5, half is π/4 and reach is 5: the
    // circle has its centre at (5, 5) and touches at (5, 0) and (10, 5).
    const double reach = radius / std::tan(half), toCenter = radius / std::sin(half);
    const double bisX = ux + vx, bisY = uy + vy, lbis = std::hypot(bisX, bisY);
    const Point c{p1.x + bisX / lbis * toCenter, p1.y + bisY / lbis * toCenter};
    const Point t1{p1.x + ux * reach, p1.y + uy * reach}, t2{p1.x + vx * reach, p1.y + vy * reach};
    // Turning from the incoming direction (-u) towards v with a positive cross product sweeps
    // increasing angles, which addArc calls counter-clockwise.
    const bool increasing = (-ux) * vy - (-uy) * vx > 0;
    // atan2 jumps at ±π, which addArc's sweep correction absorbs: 3π/4 to -3π/4 increasing is
    // -3π/2 + 2π = π/2.
    addArc(c, radius, std::atan2(t1.y - c.y, t1.x - c.x), std::atan2(t2.y - c.y, t2.x - c.x), !increasing);
}

void Path::addEllipse(const Rect& rect, const AffineTransform& t) {
    double rx = rect.width() * 0.5, ry = rect.height() * 0.5;
    double cx = rect.minX() + rx, cy = rect.minY() + ry;
    double kx = rx * KAPPA, ky = ry * KAPPA;
    moveTo({cx + rx, cy}, t);
    addCurveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry}, t);
    addCurveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky}, t);
    addCurveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry}, t);
    addCurveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky}, t);
    closeSubpath();
}

void Path::closeSubpath() {
    if (mElements.empty()) return;
    mElements.push_back({ElementType::closeSubpath, {}});
    mCurrent = mSubpathStart;
}

std::optional<Point> Path::currentPoint() const {
    if (mElements.empty()) return std::nullopt;
    return mCurrent;
}

}  // namespace pemlark::graphics
