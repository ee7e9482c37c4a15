/*
 * Builds a popover's outline as one closed path in the popover's own coordinates, with y running
 * down. popoverOutlinePath goes clockwise round the body, one Edge at a time, adding the straight
 * part and then the corner arc at its end. It starts opposite the arrow, so the arrow's edge is
 * the third one walked. Where the arrow comes close to a corner, cornerSweep shortens that
 * corner's arc.
 */
#include "engine/toolkit/popovers/PopoverOutline.hpp"

#include "engine/toolkit/ToolkitGeometry.hpp"

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

using graphics::Point;
constexpr float HALF_PI = std::numbers::pi_v<float> / 2;

struct Edge {
    Point start, direction;
    double length = 0;
    PopoverArrowDirection arrow;

    [[nodiscard]] Point at(double t) const { return {start.x + direction.x * t, start.y + direction.y * t}; }
    [[nodiscard]] Point end() const { return at(length); }
    [[nodiscard]] Point inward() const { return {-direction.y, direction.x}; }
    [[nodiscard]] double cornerAngle() const {
        return double(std::atan2(float(direction.y), float(direction.x)) - HALF_PI);
    }
    // For a top edge 200 long and a radius of 14, the end is (200, 0) and the centre (186, 14);
    // cornerAngle is then -90 degrees, straight up from the centre.
    [[nodiscard]] Point cornerCenter(double r) const {
        const Point e = end();
        return {e.x - r * (direction.y + direction.x), e.y + r * (direction.x - direction.y)};
    }
};

// The sweep of a corner arc whose arrow leaves a gap of `gap` points beside it: a full quarter
// far from the arrow, less (down to none) as the arrow closes in. With no radius there is no arc
// to sweep (the limit of the formula), which keeps 0 / 0 out of the path.
float cornerSweep(float gap, double radius) {
    if (!(radius > 0)) return 0;
    // With radius 14, a gap of 14 gives g = 0.5, a ratio of -1/3 and a sweep of about 0.64
    // radians; a gap of 28 gives g = 1 and a full quarter.
    const float g = gap * 0.5f / float(radius);
    const float alpha = 2 * std::atan(g / (g - 2));
    if (alpha >= 0) return 0;
    if (alpha < -HALF_PI) return HALF_PI;
    return -alpha;
}

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

Point subtract(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// Zeroes each component whose magnitude is below the limit and leaves others unchanged: (0.3, -2)
// with limit 0.5 becomes (0, -2).
Point roundDown(Point p, double limit) {
    return {std::fabs(p.x) < limit ? 0 : p.x, std::fabs(p.y) < limit ? 0 : p.y};
}

graphics::Path popoverOutlinePath(const PopoverOutline& o) {
    using D = PopoverArrowDirection;
    const double w = o.width, h = o.height, r = o.cornerRadius, s = o.arrowSize;
    const Edge edges[4] = {
        {{0, 0}, {1, 0}, w, D::up},
        {{w, 0}, {0, 1}, h, D::right},
        {{w, h}, {-1, 0}, w, D::down},
        {{0, h}, {0, -1}, h, D::left},
    };
    int first = 0;
    switch (o.arrowDirection) {
        case D::down: first = 0; break;
        case D::up: first = 2; break;
        case D::left: first = 1; break;
        case D::right: first = 3; break;
        case D::none: first = 0; break;
    }
    const Point tip = o.tip;
    graphics::Path path;
    path.moveTo(edges[first].at(r));
    for (int k = 0; k < 4; ++k) {
        const Edge& e = edges[(first + k) % 4];
        const double theta = e.cornerAngle();
        const Point corner = e.end();
        if (!o.drawArrow || e.arrow != o.arrowDirection) {
            path.addLineTo(e.at(e.length - r));
            float sweep = HALF_PI;
            if (o.drawArrow && float(distance(tip, corner)) < 1.9f * float(s)) {
                // The cross product is the tip's distance inward from this edge's line. On the
                // edge before the arrow's, that is its distance from the corner along the arrow's
                // edge.
                const float inside = float(e.direction.x * (tip.y - e.start.y) - e.direction.y * (tip.x - e.start.x));
                sweep = cornerSweep(std::max(0.0f, inside - 0.2f * float(s)), r);
            }
            path.addArc(e.cornerCenter(r), r, theta, theta + sweep, false);
            continue;
        }
        const Point n = e.inward();
        // The base lies on the edge when the tip stands arrowSize outside it. With size 14 the
        // arrow reaches 11.9 points to either side of the base.
        const Point base{tip.x + n.x * s, tip.y + n.y * s};
        const double m = 0.85 * s;
        const Point nearCorner{base.x - e.direction.x * m, base.y - e.direction.y * m};
        const Point farCorner{base.x + e.direction.x * m, base.y + e.direction.y * m};
        if (distance(nearCorner, e.start) > m) path.addLineTo(nearCorner);
        path.addLineTo(lerp(nearCorner, tip, 0.75));
        path.addArcToPoint(tip, lerp(farCorner, tip, 0.75), 0.2 * distance(tip, nearCorner));
        if (distance(farCorner, corner) > m) {
            path.addLineTo(farCorner);
            path.addLineTo(e.at(e.length - r));
        }
        const double fromBase = distance(base, corner);
        const float sweep = fromBase > 1.9 * s ? HALF_PI : cornerSweep(float(std::max(0.0, fromBase - 0.2 * s)), r);
        // Past the arrow the arc loses its beginning, not its end, so it still meets the next edge
        // smoothly.
        path.addArc(e.cornerCenter(r), r, theta + HALF_PI - sweep, theta + HALF_PI, false);
    }
    path.closeSubpath();
    return path;
}

}  // namespace pemlark
