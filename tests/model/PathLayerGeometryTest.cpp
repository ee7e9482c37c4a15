/*
 * Checks how a path layer's geometry is turned into drawing commands, outlines and shapes. A Path
 * of control points becomes a VectorPath, with or without rounded corners and trimmed to a share
 * of its length; makeOutlinePath turns those commands back into cubic control points, and
 * toShapeOrLine yields either a filled shape or a stroked line that union_ can merge. Render data
 * caches the result in vectorShape, which updateVectorShape has to refresh after its fields
 * change. Expected commands are worked out by hand, trims are also measured on random paths, and
 * arcs are compared with their cubics pixel by pixel.
 */
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/VectorFill+Model.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "tests/model/PathTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>

namespace pemlark::path_layer_geometry_test {
namespace {

using Cmd = VectorPathCommand;
constexpr float PI = std::numbers::pi_v<float>;

// The two empty handles are offsets from the position, so a segment between two such points is a
// straight line.
PathControlPoint corner(float x, float y) { return {{x, y}, {}, {}}; }

Path::Subpath geometrySubpath(std::vector<PathControlPoint> points, bool closed) { return {std::move(points), closed}; }

// The square (0, 0) to (100, 100), corners in drawing order, each with the radius.
Path roundedSquare(float radius) {
    Path p;
    p.subpaths = {geometrySubpath({corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100)}, true)};
    // Radii are keyed by subpath index and point index. An entry is made for each corner even when
    // the radius is 0.
    for (int64_t j = 0; j < 4; ++j) p.cornerRadius[{0, j}] = radius;
    return p;
}

std::string describe(const Cmd& c) {
    auto pt = [](Float2 p) { return p.description(); };
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The branches have to be if constexpr: each reads members that the other command
            // kinds do not have, and an ordinary if would not compile.
            if constexpr (std::is_same_v<T, Cmd::MoveTo>) return "moveTo" + pt(v.point);
            else if constexpr (std::is_same_v<T, Cmd::LineTo>) return "lineTo" + pt(v.point);
            else if constexpr (std::is_same_v<T, Cmd::CurveTo>) return "curveTo" + pt(v.point) + pt(v.c1) + pt(v.c2);
            else if constexpr (std::is_same_v<T, Cmd::QuadCurveTo>) return "quadCurveTo" + pt(v.point) + pt(v.c);
            else if constexpr (std::is_same_v<T, Cmd::CircleArc>)
                return "arc" + pt(v.center) + " r" + std::to_string(v.radius) + " " + std::to_string(v.startAngle) +
                       " " + std::to_string(v.endAngle) + (v.negativeDirection ? " -" : " +");
            else if constexpr (std::is_same_v<T, Cmd::Oval>) return "oval";
            else return "close";
        },
        c.value);
}

// Commands equal kind by kind with every float within tol.
::testing::AssertionResult commandsNear(const std::vector<Cmd>& actual, const std::vector<Cmd>& expected,
                                        float tol = 1e-3f) {
    auto near = [tol](Float2 a, Float2 b) { return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol; };
    auto nearF = [tol](float a, float b) { return std::abs(a - b) <= tol; };
    std::string text;
    // The whole actual list is described up front, so that a failure message shows the commands
    // around the one that differs.
    for (const Cmd& c : actual) text += describe(c) + "\n";
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "count differs:\n" << text;
    for (size_t k = 0; k < actual.size(); ++k) {
        const Cmd& a = actual[k];
        const Cmd& e = expected[k];
        // The kinds are compared first because the std::get calls below throw when the expected
        // command is of another kind.
        bool same = a.value.index() == e.value.index();
        if (same) {
            if (auto* x = std::get_if<Cmd::MoveTo>(&a.value)) same = near(x->point, std::get<Cmd::MoveTo>(e.value).point);
            if (auto* x = std::get_if<Cmd::LineTo>(&a.value)) same = near(x->point, std::get<Cmd::LineTo>(e.value).point);
            if (auto* x = std::get_if<Cmd::CurveTo>(&a.value)) {
                const auto& y = std::get<Cmd::CurveTo>(e.value);
                same = near(x->point, y.point) && near(x->c1, y.c1) && near(x->c2, y.c2);
            }
            if (auto* x = std::get_if<Cmd::CircleArc>(&a.value)) {
                const auto& y = std::get<Cmd::CircleArc>(e.value);
                // Angles are compared as plain numbers: -PI / 2 and 3 * PI / 2 point the same way
                // but count as different.
                same = near(x->center, y.center) && nearF(x->radius, y.radius) && nearF(x->startAngle, y.startAngle) &&
                       nearF(x->endAngle, y.endAngle) && x->negativeDirection == y.negativeDirection;
            }
        }
        if (!same) return ::testing::AssertionFailure() << "command " << k << " differs:\n" << text;
    }
    return ::testing::AssertionSuccess();
}

// The estimated length of what the commands draw, as the trim measures it.
float drawnLength(const VectorPath& path) {
    float total = 0;
    // Commands store where they end but not where they begin, so the current point is carried from
    // one command to the next.
    Float2 current{};
    for (const Cmd& c : path.commands) {
        total += c.calculateLength(current);
        current = c.nextTargetPoint(current);
    }
    return total;
}

// With the default range of 0 to 1 nothing is trimmed.
std::vector<Cmd> plain(const Path& p, float s = 0, float e = 1) {
    VectorPath out;
    PathLayer::calculateVectorPathWithoutCornerRadius(p, s, e, out);
    return out.commands;
}

TEST(PathLayerVectorPath, PlainConversion) {
    // The out handle of b is an offset, so the curve from b to c gets the absolute control point
    // (10, 0) + (0, 5) = (10, 5). c has no in handle, which puts the second control point on c
    // itself. From a to b neither facing handle is set, so that segment stays a line.
    const PathControlPoint a = corner(0, 0), b{{10, 0}, {0, 0}, {0, 5}}, c = corner(10, 10);
    struct Case {
        const char* name;
        std::vector<Path::Subpath> subpaths;
        std::vector<Cmd> expected;
    };
    const Case cases[] = {
        {"open lines", {geometrySubpath({a, corner(10, 0), c}, false)},
         {Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::lineTo({10, 10})}},
        {"a handle makes a curve", {geometrySubpath({a, b, c}, false)},
         {Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::curveTo({10, 10}, {10, 5}, {10, 10})}},
        {"closed adds the closing segment and closePath", {geometrySubpath({a, b, c}, true)},
         {Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::curveTo({10, 10}, {10, 5}, {10, 10}), Cmd::lineTo({0, 0}),
          Cmd::closePath()}},
        {"a closed point is moveTo and closePath", {geometrySubpath({c}, true)}, {Cmd::moveTo({10, 10}), Cmd::closePath()}},
        {"empty subpaths are skipped", {geometrySubpath({}, true), geometrySubpath({a}, false)}, {Cmd::moveTo({0, 0})}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Path p;
        p.subpaths = k.subpaths;
        // A tolerance of 0 asks for exact floats, as an untrimmed conversion copies or adds small
        // whole numbers.
        EXPECT_TRUE(commandsNear(plain(p), k.expected, 0));
    }
}

TEST(PathLayerVectorPath, TrimRanges) {
    Path square;
    square.subpaths = {geometrySubpath({corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100)}, true),
                       geometrySubpath({corner(0, 200), corner(10, 200), corner(20, 200)}, false)};
    // Once trimmed, a closed subpath ends with a line back to its start and has no closePath.
    const std::vector<Cmd> squareOpen = {Cmd::moveTo({0, 0}), Cmd::lineTo({100, 0}), Cmd::lineTo({100, 100}),
                                         Cmd::lineTo({0, 100}), Cmd::lineTo({0, 0})};
    const std::vector<Cmd> line = {Cmd::moveTo({0, 200}), Cmd::lineTo({10, 200}), Cmd::lineTo({20, 200})};
    const auto join = [](std::vector<Cmd> x, const std::vector<Cmd>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    struct Case {
        const char* name;
        float s, e;
        std::vector<Cmd> expected;
    };
    std::vector<Cmd> squareClosed = squareOpen;
    squareClosed.push_back(Cmd::closePath());
    // For 0.5 to 0.75 the square keeps lengths 200 to 300, which is its third side from (100, 100)
    // to (0, 100), and the line keeps 10 to 15. For 0.3 to 0.45 the square keeps 120 to 180, so
    // both cuts fall on the second side, at y = 20 and y = 80.
    const Case cases[] = {
        {"exactly 0 to 1 trims nothing", 0, 1, join(squareClosed, line)},
        {"an end past 1 only opens closed subpaths", 0, 1.5f, join(squareOpen, line)},
        {"a start below 0 likewise", -0.2f, 1, join(squareOpen, line)},
        {"start after end removes everything", 0.6f, 0.4f, {}},
        {"a start past 1 removes everything", 1.2f, 2, {}},
        {"half to three quarters", 0.5f, 0.75f,
         {Cmd::moveTo({100, 100}), Cmd::lineTo({0, 100}), Cmd::moveTo({10, 200}), Cmd::lineTo({15, 200})}},
        {"both cuts in one command", 0.3f, 0.45f,
         {Cmd::moveTo({100, 20}), Cmd::lineTo({100, 80}), Cmd::moveTo({6, 200}), Cmd::lineTo({9, 200})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(commandsNear(plain(square, c.s, c.e), c.expected));
    }
    // A cut inside a curve starts on the curve, at that share of its length.
    Path curve;
    // The absolute control points are (0, 50) and (100, 50), so the curve is symmetric and half
    // its length lies at parameter 0.5. There x is 50 and y is 0.75 * 50 = 37.5.
    curve.subpaths = {geometrySubpath({{{0, 0}, {}, {0, 50}}, {{100, 0}, {0, 50}, {}}}, false)};
    const std::vector<Cmd> cut = plain(curve, 0.5f, 1);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_NEAR(std::get<Cmd::MoveTo>(cut[0].value).point.x, 50, 0.1f);
    EXPECT_NEAR(std::get<Cmd::MoveTo>(cut[0].value).point.y, 37.5f, 0.1f);
}

TEST(PathLayerVectorPath, RoundedSquares) {
    VectorPath out;
    const PathCornerRadiusInfo small = PathLayer::calculateVectorPathWithCornerRadius(roundedSquare(10), 0, 1, out);
    EXPECT_TRUE(small.allCornersAreRounded);
    // An entry here would mean a radius had been lowered; 10 fits on sides of 100.
    EXPECT_TRUE(small.reducedCornerRadius.empty());
    const float h = PI / 2;
    // At a right angle the arc starts one radius before the corner: the top side stops at (90, 0)
    // and the arc around (90, 10) runs from -h to 0. The path begins where the arc of corner 0
    // ends, so that arc comes last, before closePath.
    EXPECT_TRUE(commandsNear(out.commands, {
                                               Cmd::moveTo({10, 0}),
                                               Cmd::lineTo({90, 0}),
                                               Cmd::circleArc({90, 10}, 10, -h, 0, false),
                                               Cmd::lineTo({100, 90}),
                                               Cmd::circleArc({90, 90}, 10, 0, h, false),
                                               Cmd::lineTo({10, 100}),
                                               Cmd::circleArc({10, 90}, 10, h, PI, false),
                                               Cmd::lineTo({0, 10}),
                                               Cmd::circleArc({10, 10}, 10, PI, -h, false),
                                               Cmd::closePath(),
                                           }));

    // Radius 80: each tangent distance is half a side, every arc joins the previous one: a circle.
    const PathCornerRadiusInfo large = PathLayer::calculateVectorPathWithCornerRadius(roundedSquare(80), 0, 1, out);
    EXPECT_TRUE(large.allCornersAreRounded);
    // Two corners share each side of 100, so a radius of 80 is cut to 50 at all four.
    ASSERT_EQ(large.reducedCornerRadius.size(), 4u);
    for (const auto& [_, r] : large.reducedCornerRadius) EXPECT_FLOAT_EQ(r, 50);
    // The sides have shrunk to nothing, so no lineTo is left between the arcs. out still held the
    // commands of the first call, so this also checks that they are replaced and not appended to.
    EXPECT_TRUE(commandsNear(out.commands, {
                                               Cmd::moveTo({50, 0}),
                                               Cmd::circleArc({50, 50}, 50, -h, 0, false),
                                               Cmd::circleArc({50, 50}, 50, 0, h, false),
                                               Cmd::circleArc({50, 50}, 50, h, PI, false),
                                               Cmd::circleArc({50, 50}, 50, PI, -h, false),
                                               Cmd::closePath(),
                                           }));
}

TEST(PathLayerVectorPath, WhichCornersRound) {
    struct Case {
        const char* name;
        Path path;
        bool allRounded;
        int arcs;
    };
    Path polyline;
    polyline.subpaths = {geometrySubpath({corner(0, 0), corner(50, 0), corner(50, 50)}, false)};
    // Point 1 is the middle point, the one corner of this open subpath that has a segment on
    // either side.
    polyline.cornerRadius[{0, 1}] = 10;
    Path handled = roundedSquare(10);
    handled.subpaths[0].controlPoints[1].outControl = {0, 5};
    Path coincident = roundedSquare(10);
    coincident.subpaths[0].controlPoints[1].position = {0, 0};  // on top of corner 0
    Path zeroRadius = roundedSquare(10);
    zeroRadius.cornerRadius[{0, 2}] = 0;
    // 0.4 is below the 0.5 under which no arc is drawn, yet these corners still count as rounded.
    Path tiny = roundedSquare(0.4f);
    const Case cases[] = {
        {"the ends of an open subpath never round", polyline, false, 1},
        {"a point with a handle stays sharp", handled, false, 3},
        {"a neighbour on the same spot keeps both sharp but counts as rounded", coincident, true, 2},
        {"a zero radius is no rounded corner", zeroRadius, false, 3},
        {"arcs of radius 0.5 or less are left out", tiny, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorPath out;
        // The returned info and the arcs drawn are checked apart because they can disagree:
        // coincident corners and tiny radii count as rounded without giving an arc.
        const PathCornerRadiusInfo info = PathLayer::calculateVectorPathWithCornerRadius(c.path, 0, 1, out);
        EXPECT_EQ(info.allCornersAreRounded, c.allRounded);
        int arcs = 0;
        for (const Cmd& cmd : out.commands) arcs += std::holds_alternative<Cmd::CircleArc>(cmd.value);
        EXPECT_EQ(arcs, c.arcs);
    }
    // Its render data strokes with round joins when not every corner is rounded.
    KindRenderData<LayerType::path> d;
    d.path = polyline;
    d.strokeWidth = 2;
    // The shape is derived from the fields set above, so this call has to follow them.
    d.updateVectorShape();
    EXPECT_EQ(d.vectorShape->stroke->lineJoin, LineJoinStyle::round);
    ASSERT_TRUE(d.cornerRadiusInfo);
    EXPECT_FALSE(d.cornerRadiusInfo->allCornersAreRounded);
}

TEST(PathLayerVectorPath, VectorShapeOfTheRenderData) {
    KindRenderData<LayerType::path> d;
    // An empty path still sets vectorShape, to a default shape and not to nullopt.
    d.updateVectorShape();
    ASSERT_TRUE(d.vectorShape);
    EXPECT_EQ(*d.vectorShape, VectorShape{});

    GradientFill g;
    g.gradient.colors = {{RGBAColor{1, 0, 0, 1}, 0}};
    d.path = roundedSquare(0);  // radii of 0: the plain conversion
    // Set beforehand so that the check for no info after the update proves it was cleared, and not
    // just left unset.
    d.cornerRadiusInfo = PathCornerRadiusInfo{};
    d.strokeColor = Fill::gradient(g);
    d.fill = Fill::color(RGBAColor::clear);
    d.strokeWidth = 4;
    d.capStyle = LineCapStyle::round;
    d.joinStyle = LineJoinStyle::bevel;
    d.strokeAlignment = StrokeAlignment::outside;
    d.updateVectorShape();
    EXPECT_FALSE(d.cornerRadiusInfo);
    EXPECT_EQ(d.vectorShape->path.commands, plain(d.path));
    EXPECT_EQ(d.vectorShape->fill, Fill::color(RGBAColor::clear));  // kept, transparent or not
    // A gradient stroke fills the gradient member and leaves the one before it empty. The bevel
    // join is kept, as there is no corner info to replace it with round joins.
    const PathStroke expected{std::nullopt, g, 4, LineCapStyle::round, LineJoinStyle::bevel, StrokeAlignment::outside, std::nullopt};
    EXPECT_EQ(d.vectorShape->stroke, expected);
    // Fill and stroke are still set, but without a path the update falls back to the default shape
    // and drops the previous one.
    d.path = Path{};
    d.updateVectorShape();
    EXPECT_EQ(*d.vectorShape, VectorShape{});
}

TEST(PathLayerOutline, ArcsBecomeQuarterCubics) {
    const float q = PI / 2;
    struct Case {
        const char* name;
        float sweep;
        bool negative;
        size_t curves;
    };
    // Each started quarter costs one curve, so 3.5 quarters need 4, the last one cut short. The
    // sliver exceeds a quarter by about 0.00008 radians, which is too little to earn a second
    // curve.
    const Case cases[] = {
        {"a quarter turn", q, false, 1},
        {"a quarter and a sliver", q * 1.00005f, false, 1},
        {"a half turn", 2 * q, false, 2},
        {"a half turn backwards", -2 * q, true, 2},
        {"three and a half quarters", 3.5f * q, false, 4},
        {"no sweep", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorPath vp;
        // The moveTo is already at the arc's start, angle 0 on radius 10, so no joining line adds
        // a point. That gives one anchor for the start and one for each curve.
        vp.commands = {Cmd::moveTo({10, 0}), Cmd::circleArc({0, 0}, 10, 0, c.sweep, c.negative)};
        const Path outline = PathLayer::makeOutlinePath(vp);
        ASSERT_EQ(outline.subpaths.size(), 1u);
        EXPECT_EQ(outline.subpaths[0].controlPoints.size(), c.curves + 1);
        EXPECT_TRUE(outline.cornerRadius.empty());
        // Every anchor lies on the circle, the last at the arc's end (a part of a quarter, cut
        // at its parameter, to within the table's slight asymmetry).
        for (const PathControlPoint& p : outline.subpaths[0].controlPoints) EXPECT_NEAR(length(p.position), 10, 1e-2f);
        // With no sweep there is just the moveTo point and no arc end to check.
        if (c.curves > 0) {
            const Float2 end = outline.subpaths[0].controlPoints.back().position;
            EXPECT_NEAR(end.x, 10 * std::cos(c.sweep), 1e-2f);
            EXPECT_NEAR(end.y, 10 * std::sin(c.sweep), 1e-2f);
        }
    }
}

TEST(PathLayerOutline, LinesQuadraticsOvalsAndClosing) {
    VectorPath vp;
    // The quadratic from (10, 0) to (10, 10) with control (13, 3) becomes a cubic whose handles
    // reach two thirds of the way to that control: (2, 2) out of the start and (2, -4.667) into
    // the end.
    vp.commands = {Cmd::moveTo({0, 0}), Cmd::lineTo({10, 0}), Cmd::quadCurveTo({10, 10}, {13, 3}),
                   Cmd::curveTo({0, 0}, {5, 20}, {0, 5}), Cmd::closePath(), Cmd::oval(Rect{{0, 0}, {20, 10}}),
                   Cmd::moveTo({50, 50}), Cmd::lineTo({60, 50})};
    const Path p = PathLayer::makeOutlinePath(vp);
    ASSERT_EQ(p.subpaths.size(), 3u);
    const auto& first = p.subpaths[0];
    EXPECT_TRUE(first.closed);
    ASSERT_EQ(first.controlPoints.size(), 3u);  // the curve back to (0, 0) merged into the first point
    // The last curve ends on the subpath's first point, so its second control point, (0, 5),
    // becomes that point's in handle and no fourth point is added.
    EXPECT_EQ(first.controlPoints[0].inControl, (Float2{0, 5}));
    EXPECT_NEAR(first.controlPoints[1].outControl.x, 2, 1e-5f);
    EXPECT_NEAR(first.controlPoints[2].inControl.y, -4.6666667f, 1e-5f);
    // The control point (5, 20) is stored as an offset from (10, 10), which is (-5, 10).
    EXPECT_EQ(first.controlPoints[2].outControl, (Float2{-5, 10}));
    // The oval makes a closed subpath of its own without a moveTo before it.
    const auto& oval = p.subpaths[1];
    EXPECT_TRUE(oval.closed);
    EXPECT_EQ(oval.controlPoints.size(), 4u);
    EXPECT_EQ(p.subpaths[2], geometrySubpath({corner(50, 50), corner(60, 50)}, false));
}

// Narrows the double end point to float so that it can be compared with a Float2.
Float2 curveEnd(const Bezier64& b) { return {float(b.p3.x), float(b.p3.y)}; }

TEST(PathLayerShapeOrLine, ShapesLinesAndTheirWidths) {
    Path triangle;
    triangle.subpaths = {geometrySubpath({corner(0, 0), corner(10, 0), corner(10, 10)}, false)};
    const AffineTransform twice{2, 0, 0, 2, 0, 0};
    const Fill opaque = Fill::color(RGBAColor{1, 0, 0, 1});
    const Fill clear = Fill::color(RGBAColor::clear);

    // A clear fill makes the result a line. Its points and its width are both transformed: 3 * 2 =
    // 6.
    const auto line = PathLayer::toShapeOrLine(twice, clear, opaque, 3, triangle, std::nullopt);
    ASSERT_TRUE(line.asLine());
    EXPECT_NEAR(line.asLine()->stroke.width, 6, 1e-5);
    // A line has no fill of its own, so its fill id comes from the stroke colour.
    EXPECT_EQ(line.asLine()->fillId, VectorFill::fillToFillId(opaque));
    ASSERT_EQ(line.asLine()->stroke.subpaths.size(), 1u);
    EXPECT_EQ(line.asLine()->stroke.subpaths[0].curves.size(), 2u);  // open: no closing line
    EXPECT_EQ(curveEnd(line.asLine()->stroke.subpaths[0].curves[1]), (Float2{20, 20}));
    // The bounds are those of the transformed points; the stroke width of 6 does not widen them.
    EXPECT_EQ(line.asLine()->stroke.aabb, (Rect64{{0, 0}, {20, 20}}));

    const auto shape = PathLayer::toShapeOrLine(twice, opaque, opaque, 3, triangle, std::nullopt);
    ASSERT_TRUE(shape.asShape());
    ASSERT_TRUE(shape.asShape()->stroke);
    EXPECT_EQ(shape.asShape()->stroke->width, 3);  // untransformed
    EXPECT_EQ(shape.asShape()->shape->subpaths[0].curves.size(), 3u);  // closed by a straight line
    // The scaled triangle is (0, 0), (20, 0), (20, 20), and (15, 5) lies under its diagonal.
    EXPECT_TRUE(shape.asShape()->shape->contains({15, 5}));
    // A clear stroke leaves a shape with no stroke at all, despite the width of 3.
    EXPECT_FALSE(PathLayer::toShapeOrLine(twice, opaque, clear, 3, triangle, std::nullopt).asShape()->stroke);
    // A default gradient fill counts as nothing to fill, so the result is a line, as with a clear
    // colour.
    GradientFill empty;
    EXPECT_TRUE(PathLayer::toShapeOrLine(twice, Fill::gradient(empty), opaque, 3, triangle, std::nullopt).asLine());

    // With radii and a vector shape, the shape's rounded, trimmed outline is used.
    KindRenderData<LayerType::path> d;
    d.path = roundedSquare(50);
    // Has to run before d.vectorShape is passed on, since the rounded outline is read from there.
    d.updateVectorShape();
    const auto circle = PathLayer::toShapeOrLine(AffineTransform::identity, opaque, clear, 0, d.path, d.vectorShape);
    // A radius of 50 turns the square into a circle around (50, 50). (2, 2) is about 68 from the
    // centre and so outside, while (45, 55) is about 7 away.
    EXPECT_FALSE(circle.asShape()->shape->contains({2, 2}));
    EXPECT_TRUE(circle.asShape()->shape->contains({45, 55}));
    // Without a vector shape the control points are used as they are and the radii in the path
    // have no effect, so the corner at (2, 2) is filled again.
    const auto sharp = PathLayer::toShapeOrLine(AffineTransform::identity, opaque, clear, 0, d.path, std::nullopt);
    EXPECT_TRUE(sharp.asShape()->shape->contains({2, 2}));
}

TEST(PathLayerShapeOrLine, LayerLookupAndUnion) {
    RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
    PathLayer layer(GUID("L"));
    const AffineTransform id = AffineTransform::identity;
    EXPECT_FALSE(layer.toShapeOrLine(id, true, true, set));  // default render data: no subpaths
    // Even though the lookup gave no result, the set now holds an entry for the layer.
    EXPECT_TRUE(set.hasEntry(layer.id()));
    EXPECT_TRUE(layer.toShapeOrLine(id, false, false, set));
    // Edits the layer's entry inside the set, so the lookups below see the new path and opacity.
    set.withRenderData<PathLayer::RenderData>(layer.id(), [](auto& d) {
        d.path = roundedSquare(0);
        d.opacity = 0;
    });
    // This call and the next differ in the last flag alone: with it an opacity of 0 gives no
    // result, without it the opacity is ignored.
    EXPECT_FALSE(layer.toShapeOrLine(id, true, true, set));
    EXPECT_TRUE(layer.toShapeOrLine(id, true, false, set));
    // A hidden layer is refused even with the last flag off, the call that succeeded just before.
    layer.visible = false;
    EXPECT_FALSE(layer.toShapeOrLine(id, true, false, set));

    const Fill red = Fill::color(RGBAColor{1, 0, 0, 1});
    const Fill clear = Fill::color(RGBAColor::clear);
    Path left, right;
    left.subpaths = {geometrySubpath({corner(0, 0), corner(10, 0), corner(10, 10), corner(0, 10)}, true)};
    right.subpaths = {geometrySubpath({corner(5, 5), corner(15, 5), corner(15, 15), corner(5, 15)}, true)};
    const auto lineA = PathLayer::toShapeOrLine(id, clear, red, 1, left, std::nullopt);
    // A clear fill gives a line even when the stroke is clear too; the width of 2 tells this line
    // from lineA in the union.
    const auto lineB = PathLayer::toShapeOrLine(id, clear, clear, 2, right, std::nullopt);
    const auto shapeA = PathLayer::toShapeOrLine(id, red, clear, 0, left, std::nullopt);
    const auto shapeB = PathLayer::toShapeOrLine(id, red, clear, 0, right, std::nullopt);
    // An opaque fill makes this a shape although it has no subpaths.
    const auto emptyShape = PathLayer::toShapeOrLine(id, red, clear, 0, Path{}, std::nullopt);

    // Subpaths of both lines are kept, while width and fill id come from the first: 1 and red, not
    // 2 and clear. The bounds 0 to 10 and 5 to 15 merge into 0 to 15.
    const auto lines = PathLayer::union_(lineA, lineB);
    ASSERT_TRUE(lines && lines->asLine());
    EXPECT_EQ(lines->asLine()->stroke.subpaths.size(), 2u);
    EXPECT_FLOAT_EQ(lines->asLine()->stroke.width, 1);
    EXPECT_EQ(lines->asLine()->fillId, VectorFill::fillToFillId(red));
    EXPECT_EQ(lines->asLine()->stroke.aabb, (Rect64{{0, 0}, {15, 15}}));
    const auto shapes = PathLayer::union_(shapeA, shapeB);
    ASSERT_TRUE(shapes && shapes->asShape());
    // (12, 12) lies in the right square alone and (2, 2) in the left alone. (12, 2) is inside the
    // common bounds but in neither square, so a union of bounding boxes would fail here.
    EXPECT_TRUE(shapes->asShape()->shape->contains({12, 12}));
    EXPECT_TRUE(shapes->asShape()->shape->contains({2, 2}));
    EXPECT_FALSE(shapes->asShape()->shape->contains({12, 2}));
    EXPECT_FALSE(shapes->asShape()->stroke);
    // An empty shape adds nothing, so the line is returned. A line and a shape that has an area
    // cannot be merged, whichever comes first.
    EXPECT_TRUE(PathLayer::union_(lineA, emptyShape)->asLine());
    EXPECT_FALSE(PathLayer::union_(lineA, shapeB));
    EXPECT_FALSE(PathLayer::union_(shapeA, lineB));
}

TEST(PathLayerProperties, TrimmingPolylinesAndArcsKeepsTheShareOfTheLength) {
    // The fixed seed gives the same paths on each run, and the traced round number finds the
    // failing one.
    test::PathRandom random(5);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Polylines, or rounded polygons whose arcs and lines split exactly.
        const bool arcs = round % 2 == 1;
        Path p = test::randomPath(random, 400, false, arcs);
        for (auto& [_, r] : p.cornerRadius) r *= 4;
        VectorPath whole;
        if (arcs) PathLayer::calculateVectorPathWithCornerRadius(p, 0, 1, whole);
        else PathLayer::calculateVectorPathWithoutCornerRadius(p, 0, 1, whole);
        // s is drawn before e, so the lower limit for e is known and the range is never reversed.
        const float s = random.uniform(0, 1), e = random.uniform(s, 1);
        for (int64_t i = 0; i < int64_t(p.subpaths.size()); ++i) {
            // Each subpath is tested alone, because the trim share applies to its own length and a
            // sum over several would hide which one is off.
            Path one;
            one.subpaths = {p.subpaths[size_t(i)]};
            // The radii have to move along: the subpath now has index 0, so {2, 5} becomes {0, 5}.
            for (const auto& [index, r] : p.cornerRadius)
                if (index.subpathIndex == i) one.cornerRadius[{0, index.pointIndex}] = r;
            VectorPath full, cut;
            if (arcs) {
                PathLayer::calculateVectorPathWithCornerRadius(one, 0, 1, full);
                PathLayer::calculateVectorPathWithCornerRadius(one, s, e, cut);
            } else {
                PathLayer::calculateVectorPathWithoutCornerRadius(one, 0, 1, full);
                PathLayer::calculateVectorPathWithoutCornerRadius(one, s, e, cut);
            }
            const float total = drawnLength(full);
            // A total of 200 trimmed from 0.2 to 0.7 has to leave 100, give or take 0.2. For
            // totals under 1 the tolerance stays at 0.001, so that very short paths do not demand
            // more than floats can give.
            EXPECT_NEAR(drawnLength(cut), (e - s) * total, 1e-3f * std::max(1.0f, total));
        }
    }
}

// Alpha of every pixel of a 160 × 160 fill of the graphics path, even-odd.
std::vector<uint8_t> coverage(const graphics::Path& path) {
    auto context = graphics::BitmapContext::make(160, 160);
    EXPECT_TRUE(context);
    (*context)->beginPath();
    (*context)->addPath(path);
    (*context)->fillPath(graphics::FillRule::evenOdd);
    const std::byte* pixels = (*context)->pixels();
    std::vector<uint8_t> alpha;
    // Pixels take 4 bytes with alpha in the last. Rows are stepped by bytesPerRow, which may
    // exceed 160 * 4. The result has no padding, so index k is pixel (k % 160, k / 160).
    for (int64_t y = 0; y < 160; ++y)
        for (int64_t x = 0; x < 160; ++x) alpha.push_back(uint8_t(pixels[y * (*context)->bytesPerRow() + x * 4 + 3]));
    return alpha;
}

graphics::Path cubicsOf(const Path& outline) {
    graphics::Path g;
    auto pt = [](Float2 p) { return graphics::Point{p.x, p.y}; };
    for (const Path::Subpath& s : outline.subpaths) {
        // Without this the first control point would be read from an empty list.
        if (s.controlPoints.empty()) continue;
        g.moveTo(pt(s.controlPoints[0].position));
        // addCurveTo takes the end point first and the two control points after it.
        for (const CubicBezier& c : s.getCubicBeziers(s.closed)) g.addCurveTo(pt(c.p3), pt(c.p1), pt(c.p2));
        // Open subpaths are closed as well. A fill treats them as closed by a straight line
        // anyway, so the covered area stays the same.
        g.closeSubpath();
    }
    return g;
}

TEST(PathLayerOutline, DrawsLikeTheArcsItReplaces) {
    struct Case {
        const char* name;
        float radius, s, e;
    };
    // On a side of 100 a radius of 25 leaves straight parts between the arcs, while 80 is cut to
    // 50 and leaves arcs alone.
    const Case cases[] = {{"rounded", 25, 0, 1}, {"rounded and trimmed", 25, 0.1f, 0.85f}, {"a circle", 80, 0, 1},
                          {"a trimmed circle", 80, 0.2f, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path p = roundedSquare(c.radius);
        // Moves the square to 30 to 130, so that its edges lie well inside the 160 pixel bitmap
        // and nothing is clipped.
        p.transformInPlace(AffineTransform{1, 0, 0, 1, 30, 30});
        VectorPath vp;
        PathLayer::calculateVectorPathWithCornerRadius(p, c.s, c.e, vp);
        // Both pictures come from the same commands, so a difference can only come from replacing
        // arcs by cubics.
        const std::vector<uint8_t> arcs = coverage(vp.toCGPath());
        const std::vector<uint8_t> cubics = coverage(cubicsOf(PathLayer::makeOutlinePath(vp)));
        double coveredByArcs = 0, coveredByCubics = 0;
        for (size_t k = 0; k < arcs.size(); ++k) {
            coveredByArcs += arcs[k] / 255.0;
            coveredByCubics += cubics[k] / 255.0;
            if (arcs[k] == cubics[k]) continue;
            // Two fills may differ where the boundary crosses a pixel, so at least one alpha has
            // to be partial. A pixel that is full in one picture and empty in the other fails.
            const bool edge = (arcs[k] != 0 && arcs[k] != 255) || (cubics[k] != 0 && cubics[k] != 255);
            EXPECT_TRUE(edge) << "pixel " << k % 160 << ", " << k / 160;
        }
        // Small edge differences that lean the same way would pass the pixel check, so the total
        // area is limited to 0.5 percent as well.
        EXPECT_NEAR(coveredByCubics, coveredByArcs, coveredByArcs * 0.005);
        // The untrimmed circle has a known area, pi * 50 * 50 or about 7854 pixels. This ties the
        // arc picture itself to a true value, where the checks above just compare the two
        // pictures.
        if (c.radius == 80 && c.e == 1) {
            EXPECT_NEAR(coveredByArcs, std::numbers::pi * 2500, std::numbers::pi * 2500 * 0.005);
        }
    }
}

}  // namespace
}  // namespace pemlark::path_layer_geometry_test
