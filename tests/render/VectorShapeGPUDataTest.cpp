// The tessellation of vector shapes for the GPU: the fill's signed area against the path's own,
// the stroke strip against the band around a polyline, non-finite input, and the vertex layout's
// edge cases.
#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/render/VectorShapeGPUData.hpp"
#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemlark {
namespace {

using Cmd = VectorPathCommand;
using gpu::shader::CompositeVertex;
using test::INF;
using test::NaN;
using test::PI;

Float2 posOf(const CompositeVertex& v) { return {v.position[0], v.position[1]}; }

// Signed: positive when a, b, c turn clockwise on screen with y down. (0,0), (10,0), (10,10) gives
// 100 / 2 = 50, and swapping two corners gives -50. The sign has to match the shoelace sum in
// sampledSignedArea, or the two areas could not be compared.
float triangleArea(Float2 a, Float2 b, Float2 c) { return cross(b - a, c - a) / 2; }

// Fan triangles whole, curve triangles by the part between curve and chord (2/3 of the triangle).
double tessellatedSignedArea(const std::vector<CompositeVertex>& fill) {
    double area = 0;
    // Written as i + 2 < size() so that an empty vector ends the loop at once; size() - 2 would
    // wrap around to a huge unsigned value.
    for (size_t i = 0; i + 2 < fill.size(); i += 3) {
        const double a = triangleArea(posOf(fill[i]), posOf(fill[i + 1]), posOf(fill[i + 2]));
        // The first vertex's uv[1] tells the two kinds of triangle apart: zero marks a curve
        // triangle, anything else a fan triangle.
        const bool curve = fill[i].uv[1] == 0;
        // The sign is kept, so a curve bulging out of the fan adds and one bulging into it
        // subtracts. For a quadratic from (0,0) over (20,-30) to (40,0) the triangle has area 600
        // and the curve part 400.
        area += curve ? a * 2.0 / 3.0 : a;
    }
    return area;
}

// The path's own signed area by the shoelace formula over densely sampled commands, each subpath
// closed back to its start.
double sampledSignedArea(const VectorPath& path) {
    double area = 0;
    Double2 start, current;
    // One shoelace term, the signed triangle between the origin and the edge. The origin's share
    // cancels out once a subpath is closed, so every subpath has to end with closeSubpath. For the
    // 10 by 10 square at the origin, the right and bottom edges give 50 each and the other two
    // give 0: 100 in all.
    const auto edge = [&](Double2 to) {
        area += (current.x * to.y - to.x * current.y) / 2;
        current = to;
    };
    // Leaves current at start, so closing again right away adds nothing.
    const auto closeSubpath = [&] { edge(start); };
    // Fine enough for the chords' error to vanish in the test's tolerance: a full circle in 4000
    // steps loses about 4e-7 of its area, against the 2e-3 allowed.
    constexpr int SAMPLES = 4000;
    for (const auto& command : path.commands) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Cmd::MoveTo>) {
                    // An open subpath is filled as if it were closed, so its closing edge is added
                    // before the start moves on.
                    closeSubpath();
                    start = current = Double2(c.point);
                } else if constexpr (std::is_same_v<C, Cmd::LineTo>) {
                    edge(Double2(c.point));
                } else if constexpr (std::is_same_v<C, Cmd::QuadCurveTo>) {
                    // The start point is copied because edge() moves current at each sample, while
                    // the formula needs the original p0 throughout.
                    const Double2 p0 = current, p1(c.c), p2(c.point);
                    for (int i = 1; i <= SAMPLES; ++i) {
                        const double t = double(i) / SAMPLES, u = 1 - t;
                        edge(p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t));
                    }
                } else if constexpr (std::is_same_v<C, Cmd::CurveTo>) {
                    const Double2 p0 = current, p1(c.c1), p2(c.c2), p3(c.point);
                    for (int i = 1; i <= SAMPLES; ++i) {
                        const double t = double(i) / SAMPLES, u = 1 - t;
                        edge(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
                    }
                } else if constexpr (std::is_same_v<C, Cmd::CircleArc>) {
                    // The sweep and its direction come from the command itself, so a mistake in
                    // sweep() would shift this reference as well; the test checks the tessellation
                    // against it, not the rule.
                    const double sweep = c.sweep();
                    // Begins at 0, unlike the curve loops: the first edge is the straight line
                    // from the current point to the arc's start. It has no length when the two
                    // coincide, as in the pie slice, where both are (30, 0).
                    for (int i = 0; i <= SAMPLES; ++i) {
                        const double a = c.startAngle + sweep * i / SAMPLES;
                        edge(Double2(c.center) + Double2(std::cos(a), std::sin(a)) * double(c.radius));
                    }
                } else if constexpr (std::is_same_v<C, Cmd::Oval>) {
                    // An oval is a subpath of its own, so whatever was open before it is closed
                    // first. Rect(10, 20, 80, 40) gives center (50, 40), radii 40 and 20, and the
                    // start (50, 20).
                    closeSubpath();
                    const Double2 center(c.inRect.center());
                    const double rx = c.inRect.width() / 2, ry = c.inRect.height() / 2;
                    start = current = center + Double2(0, -ry);
                    // From the top through the largest x: clockwise on screen, like the curves.
                    for (int i = 1; i <= SAMPLES; ++i) {
                        const double a = -PI / 2 + 2 * PI * i / SAMPLES;
                        edge(center + Double2(rx * std::cos(a), ry * std::sin(a)));
                    }
                } else {
                    // Closing keeps the current point: a following line starts there.
                    const Double2 before = current;
                    // edge(start) moves current to the old start, hence the saved copy. In the
                    // "line after close" case the first triangle adds 50, the next subpath starts
                    // at (10, 10) and adds 200, 250 in all; starting it at (0, 0) instead would
                    // give 350.
                    closeSubpath();
                    start = current = before;
                }
            },
            command.value);
    }
    // Closes a last subpath left open; after a ClosePath or an oval, start and current already
    // coincide and this adds practically nothing.
    closeSubpath();
    return area;
}

VectorShape filled(std::vector<Cmd> commands) {
    return VectorShape{VectorPath{std::move(commands)}, Fill::color({1, 0, 0, 1}), std::nullopt};
}

struct AreaCase {
    const char* label;
    std::vector<Cmd> commands;
};

// Signed area does not depend on how the triangles overlap, so a fan may run outside the outline
// and cancel itself again. Regions count by their winding: the reversed hole takes 100 from 900
// and leaves 800, and the star's middle counts twice.
TEST(VectorShapeGPUData, FillSignedAreaEqualsThePathsArea) {
    const AreaCase cases[] = {
        {"square", {Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({10, 10}), Cmd::lineTo({0, 10}), Cmd::closePath()}},
        {"concave arrow",
         {Cmd::moveTo({0, 0}), Cmd::lineTo({20, 10}), Cmd::lineTo({0, 20}), Cmd::lineTo({6, 10}), Cmd::closePath()}},
        {"self-crossing star",
         {Cmd::moveTo({50, 0}), Cmd::lineTo({79, 90}), Cmd::lineTo({2, 35}), Cmd::lineTo({98, 35}), Cmd::lineTo({21, 90}),
          Cmd::closePath()}},
        {"square with a reversed hole",
         {Cmd::moveTo({0, 0}), Cmd::lineTo({30, 0}), Cmd::lineTo({30, 30}), Cmd::lineTo({0, 30}), Cmd::closePath(),
          Cmd::moveTo({10, 10}), Cmd::lineTo({10, 20}), Cmd::lineTo({20, 20}), Cmd::lineTo({20, 10}), Cmd::closePath()}},
        {"quadratic bulging out and in",
         {Cmd::moveTo({0, 0}), Cmd::quadCurveTo({40, 0}, {20, -30}), Cmd::quadCurveTo({40, 40}, {25, 20}),
          Cmd::lineTo({0, 40}), Cmd::closePath()}},
        {"cubic blob",
         {Cmd::moveTo({0, 0}), Cmd::curveTo({100, 0}, {30, -60}, {70, 60}), Cmd::curveTo({0, 0}, {140, 120}, {-40, 90}),
          Cmd::closePath()}},
        {"s-shaped cubic",
         {Cmd::moveTo({0, 0}), Cmd::curveTo({200, 0}, {60, 150}, {140, -150}), Cmd::lineTo({200, 100}),
          Cmd::lineTo({0, 100}), Cmd::closePath()}},
        {"oval", {Cmd::oval(Rect(10, 20, 80, 40))}},
        {"full circle arc", {Cmd::moveTo({60, 50}), Cmd::circleArc({50, 50}, 10, 0, 2 * PI, false), Cmd::closePath()}},
        {"three-quarter arc, negative direction",
         {Cmd::moveTo({50, 50}), Cmd::lineTo({70, 50}), Cmd::circleArc({50, 50}, 20, 0, PI / 2, true), Cmd::closePath()}},
        {"pie slice of 100°",
         {Cmd::moveTo({0, 0}), Cmd::lineTo({30, 0}), Cmd::circleArc({0, 0}, 30, 0, 100 * PI / 180, false),
          Cmd::closePath()}},
        {"line after close starts where the closed subpath ended",
         {Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({10, 10}), Cmd::closePath(), Cmd::lineTo({30, 10}),
          Cmd::lineTo({30, 30}), Cmd::closePath()}},
    };
    // Shared by all cases, so each call has to replace the vertices of the shape before it;
    // leftovers would show up as extra area.
    GPUVectorTempBuffers buffers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const VectorShape shape = filled(c.commands);
        const VectorShapeTessellation t = tessellateVectorShape(shape, true, false, buffers);
        ASSERT_TRUE(t.fillBounds);
        // tessellatedSignedArea ignores an incomplete last triangle, so whole triples are checked
        // separately.
        EXPECT_EQ(buffers.fillVertices.size() % 3, 0u);
        const double expected = sampledSignedArea(shape.path);
        // The relative part leaves room for approximated curves; the constant keeps the tolerance
        // above zero for small areas. The square's area of 100 may be off by 0.21.
        EXPECT_NEAR(tessellatedSignedArea(buffers.fillVertices), expected, 0.002 * std::abs(expected) + 0.01);
    }
}

// ---- strokes --------------------------------------------------------------------------------

double distanceToSegment(Double2 p, Double2 a, Double2 b) {
    const Double2 ab = b - a;
    const double len2 = lengthSquared(ab);
    // A zero-length segment, as in the single dot, would divide 0 by 0; t = 0 measures the
    // distance to its one point. The clamp makes points beyond an end measure to that end, which
    // gives the band round caps.
    const double t = len2 == 0 ? 0 : std::clamp(dot(p - a, ab) / len2, 0.0, 1.0);
    return length(p - (a + ab * t));
}

// Barycentric weights, with the border counted as inside. Dividing by the signed area makes both
// windings work, which strips need because their triangles alternate. For (0,0), (10,0), (0,10)
// and p = (2,3) the weights are 0.5, 0.2 and 0.3. The weights are meaningful after a true result;
// a flat triangle leaves them unset.
bool insideTriangle(Float2 p, Float2 a, Float2 b, Float2 c, float& wa, float& wb, float& wc) {
    const float area = cross(b - a, c - a);
    if (area == 0) return false;
    wa = cross(b - p, c - p) / area;
    wb = cross(c - p, a - p) / area;
    wc = cross(a - p, b - p) / area;
    return wa >= 0 && wb >= 0 && wc >= 0;
}

// Whether the strips or the circle triangles (their disc part) cover p.
bool strokeCovers(const GPUVectorTempBuffers& b, Float2 p) {
    const auto& s = b.strokeVertices;
    std::vector<size_t> starts{0};
    // Each subpath records where its strip starts, the first one 0, so for two lines of four
    // vertices starts becomes 0, 0, 4, 8. The empty first range is skipped, and no triangle is
    // formed across the gap between two strips.
    for (const auto& sub : b.strokeSubpathIndices) starts.push_back(size_t(sub.totalStrokeVertexCountOfPreviousSubpaths));
    starts.push_back(s.size());
    float wa, wb, wc;
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        for (size_t i = starts[k]; i + 2 < starts[k + 1]; ++i)
            if (insideTriangle(p, s[i], s[i + 1], s[i + 2], wa, wb, wc)) return true;
    const auto& c = b.strokeCircleVertices;
    for (size_t i = 0; i + 2 < c.size(); i += 3) {
        if (!insideTriangle(p, posOf(c[i]), posOf(c[i + 1]), posOf(c[i + 2]), wa, wb, wc)) continue;
        // Interpolates uv at p as the rasterizer would; the disc is where u² + v² <= 1, and the
        // rest of the triangle counts as uncovered.
        const float u = wa * c[i].uv[0] + wb * c[i + 1].uv[0] + wc * c[i + 2].uv[0];
        const float v = wa * c[i].uv[1] + wb * c[i + 1].uv[1] + wc * c[i + 2].uv[1];
        if (u * u + v * v <= 1) return true;
    }
    return false;
}

struct StripCase {
    const char* label;
    std::vector<Float2> points;
    float width;
};

// With round caps and joins the stroke is exactly the set of points within half the width of the
// polyline, so one distance decides coverage in both directions: holes and spill both fail.
TEST(VectorShapeGPUData, RoundStrokeStripCoversExactlyItsOffsetBand) {
    const StripCase cases[] = {
        {"long pieces, wide round joins", {{10, 10}, {60, 12}, {40, 50}, {80, 70}}, 8},
        {"a short piece, narrow arc-fan joins", {{10, 40}, {50, 40}, {52, 37}, {90, 10}}, 10},
        {"hairpin reversal", {{10, 30}, {80, 30}, {20, 36}}, 6},
        {"single dot", {{40, 40}, {40, 40}}, 12},
    };
    GPUVectorTempBuffers buffers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Cmd> commands{Cmd::moveTo(c.points[0])};
        for (size_t i = 1; i < c.points.size(); ++i) commands.push_back(Cmd::lineTo(c.points[i]));
        PathStroke stroke;
        stroke.color = RGBAColor(0, 0, 0, 1);
        stroke.width = c.width;
        stroke.lineCap = LineCapStyle::round;
        stroke.lineJoin = LineJoinStyle::round;
        const VectorShape shape{VectorPath{commands}, std::nullopt, stroke};
        // The fill is switched off here, yet fillBounds is still expected: it tells that the path
        // was accepted, not that fill vertices exist.
        ASSERT_TRUE(tessellateVectorShape(shape, false, true, buffers).fillBounds);
        // Points this close to the edge are skipped, since flat facets standing in for an arc may
        // put them on either side. For width 8, h is 4 and the margin 0.24, so distances from 3.76
        // to 4.24 are left out.
        const double h = c.width / 2.0, margin = std::max(0.06 * h, 0.08);
        int checked = 0;
        for (float y = 0; y <= 100; y += 0.7f) {
            for (float x = 0; x <= 100; x += 0.7f) {
                double d = INFINITY;
                for (size_t i = 0; i + 1 < c.points.size(); ++i)
                    d = std::min(d, distanceToSegment({x, y}, Double2(c.points[i]), Double2(c.points[i + 1])));
                if (std::abs(d - h) < margin) continue;
                ++checked;
                ASSERT_EQ(strokeCovers(buffers, {x, y}), d < h) << "at " << x << ", " << y << ", distance " << d;
            }
        }
        // The grid has about 20,400 points; this makes sure the margin did not skip so many that
        // the comparison above proves little.
        EXPECT_GT(checked, 10000);
    }
}

// Miter tips reach past the band and bevels cut into it, so distance alone does not settle
// coverage near a joint. Two one-sided checks replace the exact comparison: nothing spills where
// it may not, and nothing is missing away from the joints.
TEST(VectorShapeGPUData, MiterAndBevelStripsStayInsideTheBandBesideTheirJoins) {
    const std::vector<Float2> points{{10, 20}, {70, 20}, {40, 70}, {90, 80}};
    for (LineJoinStyle join : {LineJoinStyle::miter, LineJoinStyle::bevel}) {
        SCOPED_TRACE(join == LineJoinStyle::miter ? "miter" : "bevel");
        std::vector<Cmd> commands{Cmd::moveTo(points[0])};
        for (size_t i = 1; i < points.size(); ++i) commands.push_back(Cmd::lineTo(points[i]));
        PathStroke stroke;
        stroke.color = RGBAColor(0, 0, 0, 1);
        stroke.width = 8;
        stroke.lineJoin = join;
        GPUVectorTempBuffers buffers;
        ASSERT_TRUE(tessellateVectorShape({VectorPath{commands}, std::nullopt, stroke}, false, true, buffers).fillBounds);
        const double h = 4;
        for (float y = 0; y <= 100; y += 0.9f) {
            for (float x = 0; x <= 100; x += 0.9f) {
                double d = INFINITY, toJoint = INFINITY;
                bool interior = false;  // closest point strictly inside a piece, away from its ends
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    const Double2 a(points[i]), b(points[i + 1]), ab = b - a;
                    const double di = distanceToSegment({x, y}, a, b);
                    // Not clamped, unlike in distanceToSegment, so that a point beyond an end gets
                    // t below 0 or above 1 and does not count as interior.
                    const double t = dot(Double2(x, y) - a, ab) / lengthSquared(ab);
                    if (di < d) d = di, interior = t > 0.01 && t < 0.99;
                    // From the second piece on, a is an inner joint, here (70, 20) and (40, 70);
                    // the two open ends of the line are left out.
                    if (i > 0) toJoint = std::min(toJoint, length(Double2(x, y) - a));
                }
                const bool covered = strokeCovers(buffers, {x, y});
                // The miter tip of these corners reaches at most 3 h from the joint.
                if (covered && d > h + 0.05) {
                    // A miter tip lies h / sin(half the corner angle) from its joint, about 2.03 h
                    // at (70, 20), where the corner is about 59°. A bevel has no such excuse, so
                    // with it any spill fails.
                    ASSERT_TRUE(join == LineJoinStyle::miter && toJoint < 3 * h) << x << ", " << y;
                }
                // Cap regions drop out through interior, and corners through the distance of more
                // than 6 from a joint, where a bevel may rightly leave points uncovered.
                if (interior && d < h - 0.05 && toJoint > 1.5 * h) {
                    ASSERT_TRUE(covered) << x << ", " << y;
                }
            }
        }
    }
}

// ---- input that builds nothing ---------------------------------------------------------------

TEST(VectorShapeGPUData, NonFiniteInputBuildsNothing) {
    PathStroke stroke;
    stroke.color = RGBAColor(0, 0, 0, 1);
    stroke.width = 3;
    // Round caps, so that circle vertices would be built too if the input were accepted, and the
    // check that they are empty means something.
    stroke.lineCap = LineCapStyle::round;
    PathStroke infiniteWidth = stroke;
    infiniteWidth.width = INF;
    // A finite path, so the width is the one bad value in its case; the fill is expected to be
    // dropped along with the stroke.
    const std::vector<Cmd> square{Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({10, 10}), Cmd::closePath()};
    const struct {
        const char* label;
        std::vector<Cmd> commands;
        PathStroke stroke;
    } cases[] = {
        {"NaN start", {Cmd::moveTo({NaN, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({10, 10})}, stroke},
        {"infinite line end", {Cmd::moveTo({0, 0}), Cmd::lineTo({INF, 0}), Cmd::lineTo({10, 10})}, stroke},
        {"NaN cubic control", {Cmd::moveTo({0, 0}), Cmd::curveTo({10, 0}, {NaN, 5}, {5, 5})}, stroke},
        {"infinite quadratic control", {Cmd::moveTo({0, 0}), Cmd::quadCurveTo({10, 0}, {5, -INF})}, stroke},
        {"NaN arc radius", {Cmd::moveTo({0, 0}), Cmd::circleArc({0, 0}, NaN, 0, 1, false)}, stroke},
        {"infinite oval", {Cmd::oval(Rect(0, 0, INF, 10))}, stroke},
        {"infinite stroke width", square, infiniteWidth},
    };
    GPUVectorTempBuffers buffers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const VectorShape shape{VectorPath{c.commands}, Fill::color({1, 0, 0, 1}), c.stroke};
        const VectorShapeTessellation t = tessellateVectorShape(shape, true, true, buffers);
        // Missing bounds set rejected input apart from a path that merely has nothing to draw: a
        // lone move also has 0 bytes but does have bounds.
        EXPECT_FALSE(t.fillBounds);
        EXPECT_EQ(t.byteCount(buffers), 0);
        EXPECT_TRUE(buffers.fillVertices.empty() && buffers.strokeVertices.empty() &&
                    buffers.strokeCircleVertices.empty());
    }
}

// ---- vertex layout ---------------------------------------------------------------------------

TEST(VectorShapeGPUData, DegenerateAndClosedPathsGiveTheirVertexCounts) {
    // The same stroke is altered from block to block and keeps its earlier settings, so the order
    // of the blocks matters: the width of 2 set for the inside stroke still holds for the
    // collinear and two-subpath cases.
    PathStroke stroke;
    stroke.color = RGBAColor(0, 0, 0, 1);
    stroke.width = 4;
    GPUVectorTempBuffers b;

    // A lone move: a point seen, no vertices.
    auto t = tessellateVectorShape({VectorPath{{Cmd::moveTo({3, 4})}}, std::nullopt, stroke}, true, true, b);
    ASSERT_TRUE(t.fillBounds);
    EXPECT_EQ(t.byteCount(b), 0);

    // A zero-length line: a dot pair, and with round caps two half discs.
    const VectorPath dot{{Cmd::moveTo({5, 5}), Cmd::lineTo({5, 5})}};
    t = tessellateVectorShape({dot, std::nullopt, stroke}, false, true, b);
    // Two vertices make no triangle, so without round caps the dot covers nothing.
    EXPECT_EQ(b.strokeVertices.size(), 2u);
    EXPECT_TRUE(b.strokeCircleVertices.empty());
    stroke.lineCap = LineCapStyle::round;
    t = tessellateVectorShape({dot, std::nullopt, stroke}, false, true, b);
    EXPECT_EQ(b.strokeVertices.size(), 2u);
    // Four triangles, two for each half disc.
    EXPECT_EQ(b.strokeCircleVertices.size(), 12u);
    // Width 4 gives a disc of radius 2 around (5, 5), probed just inside and just outside its
    // edge.
    EXPECT_TRUE(strokeCovers(b, {5 + 1.9f, 5}));
    EXPECT_FALSE(strokeCovers(b, {5 + 2.1f, 5}));

    // An inside stroke is built twice as wide; the bounds grow by half of that.
    stroke.lineCap = LineCapStyle::butt;
    stroke.alignment = StrokeAlignment::inside;
    stroke.width = 2;
    const VectorPath square{{Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({10, 10}), Cmd::lineTo({0, 10}),
                             Cmd::closePath()}};
    // The shape has no Fill, but the flag asks for fill vertices and they are built all the same.
    t = tessellateVectorShape({square, std::nullopt, stroke}, true, true, b);
    EXPECT_EQ(t.effectiveStrokeWidth, 4);
    // The effective width of 4 grows the 10 by 10 square by 2 on each side: from -2 to 12, a size
    // of 14.
    EXPECT_EQ(t.totalBounds(), Rect(-2, -2, 14, 14));
    EXPECT_EQ(b.fillVertices.size(), 9u);  // three fan triangles (the first degenerate)
    // The closed strip ends with a copy of its first pair.
    ASSERT_GE(b.strokeVertices.size(), 4u);
    // The strip has no other way back to its beginning, so the copied pair is what draws the last
    // stretch; exact equality leaves no gap at the seam.
    EXPECT_EQ(b.strokeVertices[b.strokeVertices.size() - 2], b.strokeVertices[0]);
    EXPECT_EQ(b.strokeVertices.back(), b.strokeVertices[1]);

    // Collinear lines: a miter join adds no vertex between the two pieces.
    stroke.alignment = StrokeAlignment::center;
    t = tessellateVectorShape({VectorPath{{Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({20, 0})}}, std::nullopt,
                               stroke},
                              false, true, b);
    // Two pieces with a pair of vertices at each end: 2 × 2 × 2. The pair at (10, 0) appears
    // twice, once for each piece.
    EXPECT_EQ(b.strokeVertices.size(), 8u);

    // Two subpaths: the second strip's start is recorded.
    t = tessellateVectorShape({VectorPath{{Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::moveTo({0, 10}),
                                           Cmd::lineTo({10, 10})}},
                               std::nullopt, stroke},
                              false, true, b);
    ASSERT_EQ(b.strokeSubpathIndices.size(), 2u);
    EXPECT_EQ(b.strokeSubpathIndices[0], (VectorShapeGPUData::StrokeSubpathIndices{0, 0}));
    // Four vertices come before the second strip; 32 is their size in bytes, at two floats of 4
    // bytes each. strokeCovers relies on the count to keep the strips apart.
    EXPECT_EQ(b.strokeSubpathIndices[1], (VectorShapeGPUData::StrokeSubpathIndices{32, 4}));
}

// What the fill's triangles tell of their coverage: a convex fan covers each point once; a fan
// that turns back, two subpaths or curves do not; a concave outline's fan turns both ways.
TEST(VectorShapeGPUData, FillCoverageOfItsTriangles) {
    // Appends to the commands passed in, so calls can be nested to build several subpaths; in "two
    // squares" the inner call's square comes first in the path.
    const auto polygon = [](std::vector<Float2> points, std::vector<Cmd> commands = {}) {
        commands.push_back(Cmd::moveTo(points[0]));
        for (size_t i = 1; i < points.size(); ++i) commands.push_back(Cmd::lineTo(points[i]));
        commands.push_back(Cmd::closePath());
        return commands;
    };
    struct Case {
        const char* label;
        std::vector<Cmd> path;
        FillCoverage expected;
    };
    const std::vector<Float2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The square's fan halves it into right triangles with legs of 10, whose smallest altitude is
    // 100 / 14.14 = 7.07, or 10 / √2. A closing line to the start adds a triangle without area,
    // which must not pull that down to 0. Two squares lie apart and still do not count as covered
    // once. The arrow's two triangles have cross products of 100 and -40, so its fan is not
    // one-sided.
    const Case cases[] = {
        {"square", polygon(square), {true, true, false, 10 / std::sqrt(2.0f)}},
        {"square closed by a line to its start", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
         {true, true, false, 10 / std::sqrt(2.0f)}},
        {"two squares", polygon({{20, 0}, {30, 0}, {30, 10}, {20, 10}}, polygon(square)),
         {true, false, false, 10 / std::sqrt(2.0f)}},
        {"concave arrow", polygon({{0, 0}, {10, 5}, {0, 10}, {4, 5}}), {false, false, false, 0}},
        {"flat triangle", polygon({{0, 0}, {5, 0}, {10, 0}}), {false, false, false, 0}},
    };
    GPUVectorTempBuffers buffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        (void)tessellateVectorShape({VectorPath{c.path}, Fill::color({1, 0, 0, 1}), std::nullopt}, true, false, buffers);
        // Judged from the vertices alone, without the path, so it holds for whatever the call
        // above left in the buffer.
        const FillCoverage coverage = fillCoverageOf(buffers.fillVertices);
        EXPECT_EQ(coverage.oneSided, c.expected.oneSided);
        EXPECT_EQ(coverage.coveredOnce, c.expected.coveredOnce);
        EXPECT_EQ(coverage.curves, c.expected.curves);
        EXPECT_NEAR(coverage.minAltitude, c.expected.minAltitude, 1e-4f);
    }
    // An oval: its fan and the curve triangles outside it all turn one way, and overlap nowhere
    // in a way that matters only to an opaque source-over fill.
    (void)tessellateVectorShape({VectorPath{{Cmd::oval(Rect(0, 0, 40, 20))}}, Fill::color({1, 0, 0, 1}), std::nullopt},
                                true, false, buffers);
    const FillCoverage oval = fillCoverageOf(buffers.fillVertices);
    EXPECT_TRUE(oval.oneSided);
    EXPECT_FALSE(oval.coveredOnce);
    EXPECT_TRUE(oval.curves);
    // The exact value depends on how finely the oval is split into curves, so the test just asks
    // that no sliver brings it down to zero.
    EXPECT_GT(oval.minAltitude, 0);
}

}  // namespace
}  // namespace pemlark
