/*
 * Checks `fill`, which takes a tap point, a list of strokes and filled shapes, a gap-closing flag
 * and a mode, and answers with nothing, a new shape or a set of shapes to recolour. Most tests
 * build a small scene, tap it and judge the returned path by even-odd area and containment, so the
 * order and the start of its curves may change without failing them. Lower-level tests feed
 * `applyCurveSplits` by hand, or run the tracing steps one after another: intersections, graph,
 * pruning, boundary. Shape indices in the results are positions in the input list.
 */
#include "tests/testkit/GeometryTestSupport.hpp"
#include "tests/geometry/VectorFillTestSupport.hpp"

#include "engine/geometry/RegionBoundary.hpp"
#include "engine/geometry/RegionTraceGraph.hpp"
#include "engine/geometry/StrokeIntersectionGraph.hpp"
#include "engine/geometry/VectorRegionFill.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

using namespace VectorFill;
using test::polylineStroke;


// Records a failed expectation and hands back an empty shape when the result is missing or of
// another kind, so the caller's own checks fail instead of a null being read. EXPECT is used
// because the ASSERT macros return without a value and can't stand in a function that returns one.
FillResult::NewShape newShapeOf(const std::optional<FillResult>& r) {
    EXPECT_TRUE(r.has_value());
    if (!r) return {};
    EXPECT_NE(r->asNewShape(), nullptr);
    return r->asNewShape() ? *r->asNewShape() : FillResult::NewShape{};
}

// A closed stroke of four quarter arcs.
ShapeOrLine circleStroke(Double2 c, double r, uint32_t fillId = 1, double width = 1) {
    return test::curveStroke(test::circle(c, r).curves, width, fillId, true);
}

TEST(VectorRegionFill, EmptyListFindsNothing) {
    // Gap closing is switched on, so the search for gaps has to cope with an empty list too.
    for (VectorFillMode mode : VECTOR_FILL_MODE_ALL_CASES) EXPECT_FALSE(fill({0, 0}, {}, true, mode).has_value());
}

TEST(VectorRegionFill, SquareOfStrokesFillsItsInside) {
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    for (VectorFillMode mode : VECTOR_FILL_MODE_ALL_CASES) {
        // All three taps lie in the same region and must give the same answer. The last is just
        // 0.5 away from the centre lines of both the top and the right stroke.
        for (Double2 tap : {Double2{5, 5}, Double2{1, 9}, Double2{9.5, 0.5}}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << " at " << tap.x << ", " << tap.y);
            // The recolour modes are also expected to answer with a new shape when the tap meets
            // nothing to recolour.
            FillResult::NewShape r = newShapeOf(fill(tap, shapes, false, mode));
            ASSERT_EQ(r.path.subpaths.size(), 1u);
            // An index is set when the tap falls in a filled shape; this scene holds strokes
            // alone.
            EXPECT_EQ(r.indexOfTappedShape, std::nullopt);
            EXPECT_TRUE(test::evenOddContains(r.path, tap));
            EXPECT_NEAR(test::evenOddArea(r.path), 100, 0.5);
            EXPECT_EQ(r.indexOfLowestBoundaryShape, 0);
        }
    }
}

TEST(VectorRegionFill, TapsOutsideEveryEnclosureFindNothing) {
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    shapes.push_back(circleStroke({40, 5}, 4));
    // The circle spans x from 36 to 44, so (25, 5) has an enclosure on either side and a ray to
    // the left or right of it meets outlines. It must still count as outside.
    for (Double2 tap : {Double2{60, 5}, Double2{25, 5}, Double2{5, 30}, Double2{-20, 5}}) {
        SCOPED_TRACE(testing::Message() << tap.x << ", " << tap.y);
        EXPECT_FALSE(fill(tap, shapes, false, VectorFillMode::addFillShapes).has_value());
    }
}

TEST(VectorRegionFill, LensBetweenTwoArcs) {
    // At x = 5 the first arc is at y = 9 and the second at y = -1, so the lens there spans y from
    // -1 to 9. The arcs cross at y = 4, near x = -0.13 on the left, and run on past the crossing
    // as loose tails.
    Bezier64 upper({-2, 0}, {3, 12}, {7, 12}, {12, 0}), lower({-2, 8}, {3, -4}, {7, -4}, {12, 8});
    std::vector<ShapeOrLine> shapes = {test::curveStroke({upper}), test::curveStroke({lower})};
    FillResult::NewShape r = newShapeOf(fill({5, 4}, shapes, false, VectorFillMode::addFillShapes));
    ASSERT_EQ(r.path.subpaths.size(), 1u);
    EXPECT_TRUE(test::evenOddContains(r.path, {5, 4}));
    EXPECT_FALSE(test::evenOddContains(r.path, {5, 10}));
    // This point is between the tails, just left of the crossing. It would be inside if the
    // boundary followed the arcs to their ends instead of turning at the crossing.
    EXPECT_FALSE(test::evenOddContains(r.path, {-1, 4}));
    EXPECT_TRUE(test::allSubpathsClosed(r.path, 1e-3));
}

TEST(VectorRegionFill, ConcentricStrokesGiveARingWithAHole) {
    std::vector<ShapeOrLine> shapes = {circleStroke({0, 0}, 20), circleStroke({0, 0}, 10)};
    FillResult::NewShape r = newShapeOf(fill({15, 0.5}, shapes, false, VectorFillMode::addFillShapes));
    // One subpath is the outer circle and the other the hole; even-odd counting then leaves the
    // centre empty.
    ASSERT_EQ(r.path.subpaths.size(), 2u);
    EXPECT_TRUE(test::evenOddContains(r.path, {15, 0.5}));
    EXPECT_FALSE(test::evenOddContains(r.path, {0, 0}));
    EXPECT_NEAR(test::evenOddArea(r.path), std::numbers::pi * (400 - 100), 3);

    // A small closed stroke inside the hole lies inside an accepted hole and is dropped.
    shapes.push_back(circleStroke({0, 0}, 3));
    FillResult::NewShape withIsland = newShapeOf(fill({-15, 0.5}, shapes, false, VectorFillMode::addFillShapes));
    EXPECT_EQ(withIsland.path.subpaths.size(), 2u);
    EXPECT_NEAR(test::evenOddArea(withIsland.path), std::numbers::pi * (400 - 100), 3);
}

TEST(VectorRegionFill, GapIsClosedOnlyWhenAsked) {
    // The top stroke stops 0.5 short of the right stroke.
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    shapes[0] = polylineStroke({{-2, 0}, {9.5, 0}});
    // With the gap open the region leaks to the outside, so there is nothing to fill.
    EXPECT_FALSE(fill({5, 5}, shapes, false, VectorFillMode::addFillShapes).has_value());
    FillResult::NewShape r = newShapeOf(fill({5, 5}, shapes, true, VectorFillMode::addFillShapes));
    EXPECT_NEAR(test::evenOddArea(r.path), 100, 1);
    // Closing the gap needs an extra line that isn't in the caller's list. The result may name
    // only the four input strokes, as a higher index would point past the end of that list.
    for (const auto& [index, replaced] : r.replacedEdgeShapes) EXPECT_LT(index, 4);
    EXPECT_LT(r.indexOfLowestBoundaryShape, 4);
}

TEST(VectorRegionFill, RecolorModes) {
    // The fill id doubles as the colour: shapes count as the same colour when their ids are equal.
    const uint32_t red = 0xFF0000FF, blue = 0x0000FFFF;
    // A red filled square with a red stroke whose end stops 0.3 short of its outline, and a blue
    // stroke elsewhere.
    std::vector<ShapeOrLine> shapes = {test::filledShape({test::rectangle(0, 0, 20, 20)}, red, FilledShapeStroke{1, red}),
                                       polylineStroke({{20.3, 10}, {40, 10}}, 1, red), polylineStroke({{0, 50}, {40, 50}}, 1, blue)};

    // The tap is 0.2 off the centre line of a stroke of width 1, so within its half width of 0.5.
    std::optional<FillResult> only = fill({30, 10.2}, shapes, true, VectorFillMode::recolorOnlyTappedShape);
    ASSERT_TRUE(only && only->asRecolor());
    EXPECT_EQ(only->asRecolor()->indicesOfShapesToRecolor, (std::unordered_set<int64_t>{1}));
    EXPECT_EQ(only->asRecolor()->referenceFillId, red);

    // From the stroke, gap closing bridges to the shape; the gap line itself is not answered.
    std::optional<FillResult> fromStroke = fill({30, 10.2}, shapes, true, VectorFillMode::recolorConnectedShapes);
    ASSERT_TRUE(fromStroke && fromStroke->asRecolor());
    // The set is compared exactly, so a gap line that slipped through would show up as an extra
    // index. The blue stroke, index 2, must stay out.
    EXPECT_EQ(fromStroke->asRecolor()->indicesOfShapesToRecolor, (std::unordered_set<int64_t>{0, 1}));

    // A tap inside the filled shape computes the connections without gap lines.
    std::optional<FillResult> fromShape = fill({10, 10}, shapes, true, VectorFillMode::recolorConnectedShapes);
    ASSERT_TRUE(fromShape && fromShape->asRecolor());
    // The link isn't symmetric: the same two shapes are joined when the tap is on the stroke, but
    // not when it is inside the square.
    EXPECT_EQ(fromShape->asRecolor()->indicesOfShapesToRecolor, (std::unordered_set<int64_t>{0}));
    EXPECT_EQ(fromShape->asRecolor()->referenceFillId, red);

    // On the outline: its colour is the reference.
    std::vector<ShapeOrLine> outlined = {test::filledShape({test::rectangle(0, 0, 20, 20)}, red, FilledShapeStroke{2, blue})};
    // x = 0.3 is inside the square and also within the outline, which has width 2 and so reaches 1
    // inwards. The outline takes precedence over the fill.
    std::optional<FillResult> onOutline = fill({0.3, 10}, outlined, false, VectorFillMode::recolorOnlyTappedShape);
    ASSERT_TRUE(onOutline && onOutline->asRecolor());
    EXPECT_EQ(onOutline->asRecolor()->referenceFillId, blue);
}

TEST(VectorRegionFill, StrokesAreNotHitWhenAddingFillShapes) {
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    std::vector<ShapeOrLine> wide;
    // Rebuilds the same curves with width 4, so the top stroke covers y from -2 to 2 and the tap
    // at y = 0.5 lands on it. Each input must be a line, since `asLine` is dereferenced unchecked.
    for (const ShapeOrLine& s : shapes) wide.push_back(ShapeOrLine::line(StrokeShape(s.asLine()->stroke.subpaths, 4), 1));
    Double2 onTopStroke{5, 0.5};
    std::optional<FillResult> recolor = fill(onTopStroke, wide, false, VectorFillMode::recolorOnlyTappedShape);
    ASSERT_TRUE(recolor && recolor->asRecolor());
    EXPECT_EQ(recolor->asRecolor()->indicesOfShapesToRecolor, (std::unordered_set<int64_t>{0}));
    FillResult::NewShape r = newShapeOf(fill(onTopStroke, wide, false, VectorFillMode::addFillShapes));
    // The region is bounded by the centre lines of the strokes, not by their inner edges: 10 × 10
    // = 100, where the space left between strokes of width 4 would be 6 × 6 = 36.
    EXPECT_NEAR(test::evenOddArea(r.path), 100, 0.5);
}

TEST(VectorRegionFill, TapInsideAFilledShape) {
    const uint32_t red = 1, blue = 2;
    // Returns the optional itself, and the callers test it again with ASSERT before dereferencing,
    // because the EXPECT in here doesn't stop the test.
    auto run = [&](uint32_t dividerColour) {
        std::vector<ShapeOrLine> shapes = {test::filledShape({test::rectangle(0, 0, 20, 20)}, red),
                                           polylineStroke({{10, -5}, {10, 25}}, 1, dividerColour)};
        std::optional<FillResult> r = fill({5, 10}, shapes, true, VectorFillMode::addFillShapes);
        EXPECT_TRUE(r && r->asNewShape());
        return r;
    };
    // A stroke of the fill's own colour does not divide it; one of another colour does.
    std::optional<FillResult> same = run(red);
    ASSERT_TRUE(same && same->asNewShape());
    EXPECT_EQ(same->asNewShape()->indexOfTappedShape, 0);
    // The divider is ignored, so the whole 20 × 20 square comes back. With the other colour, the
    // line at x = 10 leaves the left half, 10 × 20 = 200.
    EXPECT_NEAR(test::evenOddArea(same->asNewShape()->path), 400, 1);
    std::optional<FillResult> other = run(blue);
    ASSERT_TRUE(other && other->asNewShape());
    EXPECT_NEAR(test::evenOddArea(other->asNewShape()->path), 200, 1);
}

TEST(VectorRegionFill, EdgeCurvesAreSplitAtTheRegion) {
    // Each side is one curve running 2 past the corners: every crossing lies inside a curve.
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    FillResult::NewShape r = newShapeOf(fill({5, 5}, shapes, false, VectorFillMode::addFillShapes));
    // The keys are input indices, and each of the four sides gets a replacement because its curve
    // is cut at two corners.
    ASSERT_EQ(r.replacedEdgeShapes.size(), 4u);
    for (const auto& [index, replaced] : r.replacedEdgeShapes) {
        SCOPED_TRACE(index);
        ASSERT_EQ(replaced.subpaths.size(), 1u);
        const std::vector<Bezier64>& curves = replaced.subpaths[0].curves;
        // A side running from -2 to 12 is cut at 0 and 10 into a tail, the edge of the region and
        // another tail.
        ASSERT_EQ(curves.size(), 3u);
        const Bezier64& original = subpathCurves(shapes[static_cast<size_t>(index)], 0)[0];
        // Exact equality is meant here: the outer ends must keep their coordinates, and
        // neighbouring pieces must share one identical point, so that cutting opens no crack.
        EXPECT_EQ(curves.front().p0, original.p0);
        EXPECT_EQ(curves.back().p3, original.p3);
        for (size_t i = 0; i + 1 < curves.size(); ++i) EXPECT_EQ(curves[i].p3, curves[i + 1].p0);
        // The middle piece runs between two corners of the square.
        for (Double2 p : {curves[1].p0, curves[1].p3}) {
            // A coordinate c is 0 or 10 just when |c - 5| is 5. For (10, 0) both terms vanish; for
            // (10, 5) the y term gives 5 and the point is rejected.
            bool corner = std::abs(std::abs(p.x - 5) - 5) < 1e-6 && std::abs(std::abs(p.y - 5) - 5) < 1e-6;
            EXPECT_TRUE(corner) << p.x << ", " << p.y;
        }
    }

    // Crossings within 0.1 of the curve ends split nothing.
    FillResult::NewShape tight = newShapeOf(fill({5, 5}, test::squareOfStrokes(0, 0, 10, 0.05), false, VectorFillMode::addFillShapes));
    // The sides now run just 0.05 past the corners, so each crossing is too near a curve end to be
    // worth a cut, and the edge shapes stay whole.
    EXPECT_TRUE(tight.replacedEdgeShapes.empty());
}

TEST(VectorRegionFill, CloseSplitsDropTheTinyPiece) {
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 0}})};
    CurveSplits splits;
    // The key is shape, subpath and curve; the value is the curve parameter and the point to cut
    // at. The later split is added first, so the result must not depend on the order of adding.
    splits.add({0, 0, 0}, {0.5, {4.05, 0}});
    splits.add({0, 0, 0}, {0.4, {4, 0}});
    auto replaced = applyCurveSplits(splits, shapes);
    ASSERT_EQ(replaced.size(), 1u);
    const std::vector<Bezier64>& curves = replaced[0].subpaths[0].curves;
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].p0, Double2(0, 0));
    // The piece from 4 to 4.05 is dropped, which leaves a break of 0.05 between the two survivors.
    // Their ends take the points as given: parameter 0.5 on this line would be x = 5, yet the
    // second piece starts at 4.05.
    EXPECT_EQ(curves[0].p3, Double2(4, 0));
    EXPECT_EQ(curves[1].p0, Double2(4.05, 0));
    EXPECT_EQ(curves[1].p3, Double2(10, 0));
}

TEST(VectorRegionFill, SplitsOfFilledShapesBecomeClosedSubpaths) {
    std::vector<ShapeOrLine> shapes = {test::filledShape({test::rectangle(0, 0, 10, 10), test::rectangle(2, 2, 2, 2)}, 1)};
    CurveSplits splits;
    splits.add({0, 1, 2}, {0.5, subpathCurves(shapes[0], 1)[2].point(0.5)});
    auto replaced = applyCurveSplits(splits, shapes);
    // A replacement holds the shape's whole set of subpaths, so the untouched outer rectangle is
    // there with its 4 curves, while the split one has 4 + 1 = 5.
    ASSERT_EQ(replaced[0].subpaths.size(), 2u);
    EXPECT_TRUE(replaced[0].subpaths[0].closed);
    // Bounds aren't worked out for these subpaths; a reader that needs them can't take them from
    // here.
    EXPECT_EQ(replaced[0].subpaths[0].aabb, Rect64::zero);
    EXPECT_EQ(replaced[0].subpaths[0].curves.size(), 4u);
    EXPECT_EQ(replaced[0].subpaths[1].curves.size(), 5u);
}

TEST(VectorRegionFill, TimeoutReportsNothingBeforeTheOuterLoop) {
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    TraceIntersections data = computeTraceIntersections(shapes, false, 0, true);
    // From here on the steps work with `data.shapes` and not with the input list, so that indices
    // in the graph and the intersections match.
    TraceGraph graph = buildTraceGraph(data.shapes, data.intersections);
    // Pruning changes the graph in place and has to come before the trace that reads it.
    pruneTraceGraph(graph, data.intersections, data.shapes, data.overlaps, std::nullopt);
    // The tap is in a region that is otherwise found; the 0.0 in the last argument makes the trace
    // give up at once.
    RegionTrace r = traceRegionBoundary({5, 5}, graph, data.shapes, data.intersections, 4, false, {0.0, 1});
    EXPECT_FALSE(r.boundary.has_value());
    ASSERT_TRUE(r.timeout);
    EXPECT_EQ(r.timeout->message, "Vector Fill Trace TIMEOUT");
}

// Imprecise crossings of ordinary geometry: tangent circles, shared edges, repeated points.
TEST(VectorRegionFill, NearDegenerateGeometry) {
    struct Case {
        const char* label;
        std::vector<ShapeOrLine> shapes;
        Double2 tap;
        double area;
    };
    std::vector<Case> cases;
    cases.push_back({"tangent circles", {circleStroke({0, 0}, 10), circleStroke({20, 0}, 10)}, {-5, 3}, std::numbers::pi * 100});
    cases.push_back({"tangent circles, other side", {circleStroke({0, 0}, 10), circleStroke({20, 0}, 10)}, {25, 3}, std::numbers::pi * 100});
    // The inner circle touches the outer one at (10, 0), which pinches the region to a point
    // there. Its area is 100π - 25π = 75π.
    cases.push_back({"circle inside, touching", {circleStroke({0, 0}, 10), circleStroke({5, 0}, 5)}, {-5, 3}, std::numbers::pi * 75});
    cases.push_back({"squares sharing an edge",
                     {polylineStroke({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 1, true),
                      polylineStroke({{10, 0}, {20, 0}, {20, 10}, {10, 10}}, 1, 1, true)},
                     {5, 5},
                     100});
    // The tapped square spans x from 10 to 20, and the stroke at y = 5 halves it: 10 × 5 = 50.
    cases.push_back({"filled squares sharing an edge",
                     {test::filledShape({test::rectangle(0, 0, 10, 10)}, 1), test::filledShape({test::rectangle(10, 0, 10, 10)}, 2),
                      polylineStroke({{-5, 5}, {25, 5}})},
                     {15, 2},
                     50});
    // Two of the curves have no length and so no direction, at (10, 0) and at (10, 10); the walk
    // has to pass over them.
    cases.push_back({"repeated points and a zero-length curve",
                     {test::curveStroke({Bezier64::fromLine({0, 0}, {10, 0}), Bezier64({10, 0}, {10, 0}, {10, 0}, {10, 0}),
                                         Bezier64::fromLine({10, 0}, {10, 10}), Bezier64::fromLine({10, 10}, {10, 10}),
                                         Bezier64::fromLine({10, 10}, {0, 10}), Bezier64::fromLine({0, 10}, {0, 0})},
                                        1, 1, true)},
                     {5, 5},
                     100});
    // The side from (0, 0) to (10, 0) is drawn twice by one stroke, so the overlap is within a
    // single shape.
    cases.push_back({"stroke doubling back on itself",
                     {polylineStroke({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}})},
                     {5, 5},
                     100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // These regions are closed already, so closing gaps must not change the answer.
        for (bool gaps : {false, true}) {
            std::optional<FillResult> r = fill(c.tap, c.shapes, gaps, VectorFillMode::addFillShapes);
            ASSERT_TRUE(r && r->asNewShape());
            EXPECT_TRUE(test::evenOddContains(r->asNewShape()->path, c.tap));
            EXPECT_NEAR(test::evenOddArea(r->asNewShape()->path), c.area, c.area * 0.01);
        }
    }
}

}  // namespace
}  // namespace pemlark
