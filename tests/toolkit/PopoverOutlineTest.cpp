// The popover's outline: where it starts, closed, within the rectangle grown by the arrow,
// symmetric for a centred tip with the area of the rounded rectangle plus the arrow, and free of
// NaN at corner radius 0.
#include "engine/toolkit/popovers/PopoverOutline.hpp"

#include "engine/toolkit/ToolkitGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace pemlark::popover_outline_test {
namespace {

using graphics::Path;
using graphics::Point;
using D = PopoverArrowDirection;

// The path as a polygon: curves sampled at 16 steps.
std::vector<Point> flattened(const Path& path) {
    std::vector<Point> out;
    // The end of the previous element, which is where a curve starts. It is already in the output,
    // so sampling begins at t = 1/16.
    Point current;
    for (const auto& e : path.elements()) {
        switch (e.type) {
            case Path::ElementType::moveToPoint:
            case Path::ElementType::addLineToPoint: out.push_back(current = e.points[0]); break;
            case Path::ElementType::addCurveToPoint:
                for (int i = 1; i <= 16; ++i) {
                    const double t = i / 16.0, u = 1 - t;
                    // The end point is stored first, ahead of the two control points.
                    const auto& [p, c1, c2] = e.points;
                    out.push_back({u * u * u * current.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p.x,
                                   u * u * u * current.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p.y});
                }
                current = e.points[0];
                break;
            default: break;
        }
    }
    return out;
}

// The shoelace sum. The modulo joins the last point to the first, so flattened() need not repeat
// the start for a closed path, and the absolute value makes the winding direction irrelevant. An
// empty polygon gives 0.
double area(const std::vector<Point>& poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point& p = poly[i];
        const Point& q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::abs(a) / 2;
}

bool finite(const Path& path) {
    for (const auto& e : path.elements())
        for (const auto& p : e.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// The rectangle spans (0, 0) to (300, 200), so a tip 13 points out lies at -13, or at 313 across
// and 213 down. Tests copy this and set direction, tip and drawArrow.
const PopoverOutline WIDE{.width = 300, .height = 200, .cornerRadius = 14, .arrowSize = 13};

TEST(PopoverOutline, StartsOnAnEdgeWithoutTheArrowAndCloses) {
    struct Case {
        const char* label;
        D direction;
        bool drawArrow;
        Point tip;
        Point start;
    };
    // Every start lies one radius from a corner, such as 300 - 14 = 286 on the bottom edge. With a
    // drawn arrow it is on the edge opposite the tip, so the arrow falls in the middle of the
    // path.
    const Case cases[] = {
        {"no arrow", D::none, false, {}, {14, 0}},
        {"down, not drawn", D::down, false, {150, 213}, {14, 0}},
        {"up, not drawn: the bottom edge", D::up, false, {150, -13}, {286, 200}},
        {"down: the top edge", D::down, true, {150, 213}, {14, 0}},
        {"left: the right edge", D::left, true, {-13, 100}, {300, 14}},
        {"right: the left edge", D::right, true, {313, 100}, {0, 186}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PopoverOutline o = WIDE;
        o.arrowDirection = c.direction;
        o.drawArrow = c.drawArrow;
        o.tip = c.tip;
        const Path path = popoverOutlinePath(o);
        // Stops here on an empty path, since front() and back() below need an element.
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(path.elements().front().type, Path::ElementType::moveToPoint);
        EXPECT_NEAR(path.elements().front().points[0].x, c.start.x, 1e-9);
        EXPECT_NEAR(path.elements().front().points[0].y, c.start.y, 1e-9);
        EXPECT_EQ(path.elements().back().type, Path::ElementType::closeSubpath);
        for (const Point& p : flattened(path)) {
            EXPECT_GE(p.x, -13 - 1e-9);
            EXPECT_LE(p.x, 313 + 1e-9);
            EXPECT_GE(p.y, -13 - 1e-9);
            EXPECT_LE(p.y, 213 + 1e-9);
        }
        if (!c.drawArrow) {
            // Each corner loses a square of side 14 less a quarter circle, about 168 in all,
            // leaving some 59832. The tolerance of about 6 allows for curves sampled as straight
            // pieces.
            const double rounded = 300 * 200 - (4 - std::numbers::pi) * 14 * 14;
            EXPECT_NEAR(area(flattened(path)), rounded, rounded * 1e-4);
        }
    }
}

TEST(PopoverOutline, ACentredTipIsSymmetricAndAddsTheArrowsTriangle) {
    PopoverOutline o = WIDE;
    o.arrowDirection = D::up;
    o.drawArrow = true;
    o.tip = {150, -13};
    const auto poly = flattened(popoverOutlinePath(o));
    double top = 0;
    for (const Point& p : poly) top = std::min(top, p.y);
    EXPECT_GT(top, -13) << "the tip is rounded";
    EXPECT_LT(top, -11);
    for (const Point& p : poly) {
        // Mirrored about x = 150, p lands at (300 - p.x, p.y), so (14, 0) should find (286, 0).
        // The nearest point is taken because samples on the two sides need not pair up exactly.
        double nearest = 1e9;
        for (const Point& q : poly) nearest = std::min(nearest, std::hypot(300 - p.x - q.x, p.y - q.y));
        EXPECT_LT(nearest, 0.6) << p.x << "," << p.y;
    }
    const double expected = 300 * 200 - (4 - std::numbers::pi) * 14 * 14 + 0.85 * 13 * 13;
    EXPECT_NEAR(area(poly), expected, expected * 0.01);
}

TEST(PopoverOutline, ATipNearACornerShortensItsArcAndARadiusOfZeroStaysFinite) {
    PopoverOutline o = WIDE;
    o.arrowDirection = D::up;
    o.drawArrow = true;
    // Only 4 points to the right of x = 14, where the full corner arc would meet the top edge.
    o.tip = {18, -13};
    const Path near = popoverOutlinePath(o);
    EXPECT_TRUE(finite(near));
    // The top-left corner's arc (the last one) no longer reaches the top edge at (14, 0).
    const auto poly = flattened(near);
    for (const Point& p : poly)
        if (p.x < 14 && p.y < 14 && p.y >= 0) {
            // Points in the corner's square must not cut inside the circle of radius 14 around
            // (14, 14); 0.1 is left for the curve's approximation. Points with negative y belong
            // to the arrow and are left out.
            EXPECT_GT(std::hypot(p.x - 14, p.y - 14), 13.9);
        }
    // The tips cover both corners, 5 points from each, and the middle.
    for (const double tipX : {0.0, 5.0, 150.0, 295.0, 300.0}) {
        SCOPED_TRACE(tipX);
        PopoverOutline sharp = o;
        sharp.cornerRadius = 0;
        sharp.tip = {tipX, -13};
        EXPECT_TRUE(finite(popoverOutlinePath(sharp)));
        sharp.arrowDirection = D::left;
        // Dividing by 1.5 maps the width of 300 onto the height of 200, so 300 becomes the bottom
        // corner and 150 the middle of the left side.
        sharp.tip = {-13, tipX / 1.5};
        EXPECT_TRUE(finite(popoverOutlinePath(sharp)));
    }
}

TEST(PopoverOutline, PointHelpers) {
    EXPECT_DOUBLE_EQ(distance(Point{0, 0}, Point{3, 4}), 5);
    EXPECT_EQ(subtract(Point{5, 7}, Point{2, 3}), (Point{3, 4}));
    EXPECT_EQ(roundDown(Point{0.4, -0.6}, 0.5), (Point{0, -0.6}));
}

}  // namespace
}  // namespace pemlark::popover_outline_test
