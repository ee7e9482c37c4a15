/*
 * Checks `trim`, which takes the curves of a cut and a list of shapes and returns replacements
 * keyed by position in that list. A cut stroke loses the whole stretch up to the nearest crossing
 * on either side, and a filled shape divided by a stroke loses the part that the cut enters. Most
 * tests share one scene, a horizontal stroke crossed by two vertical ones, and compare what is
 * left as spans along x.
 */
#include "tests/testkit/GeometryTestSupport.hpp"
#include "tests/geometry/VectorFillTestSupport.hpp"

#include "engine/geometry/VectorTrim.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark {
namespace {

using namespace VectorFill;
using test::polylineStroke;

// The subpaths of a trimmed stroke as (start x, end x) along the x axis.
std::vector<std::pair<double, double>> spansOf(const TrimResult& r, int64_t index) {
    std::vector<std::pair<double, double>> spans;
    auto it = r.trimmedShapes.find(index);
    // No entry, an entry without a shape and a stroke with no subpaths all read as no spans. Tests
    // that must tell them apart look at the map first.
    if (it == r.trimmedShapes.end() || !it->second) return spans;
    // Needs at least one curve in each subpath, and ignores y, so it suits strokes that lie on the
    // x axis.
    for (const auto& s : it->second->asLine()->stroke.subpaths) spans.push_back({s.curves.front().p0.x, s.curves.back().p3.x});
    return spans;
}

void expectSpans(const std::vector<std::pair<double, double>>& actual, const std::vector<std::pair<double, double>>& expected) {
    // Guards the indexing below. On a mismatch it leaves this helper alone, and the calling test
    // goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-6);
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6);
    }
}

// A stroke along the x axis from 0 to 30 crossed by vertical strokes at 10 and 20.
std::vector<ShapeOrLine> crossedStroke() {
    // The stroke to be trimmed is index 0. Its width of 2 is checked after trimming, to show that
    // the style survives.
    return {polylineStroke({{0, 0}, {30, 0}}, 2), polylineStroke({{10, -5}, {10, 5}}), polylineStroke({{20, -5}, {20, 5}})};
}

std::vector<Bezier64> cutAt(double x) { return test::lineCurves({x, -3}, {x, 3}); }

TEST(VectorTrim, NothingToTrim) {
    EXPECT_TRUE(trim({}, crossedStroke()).trimmedShapes.empty());
    EXPECT_TRUE(trim(cutAt(5), {}).trimmedShapes.empty());
    // The cut runs along y = 10, while the vertical strokes end at y = 5, so it touches nothing.
    EXPECT_TRUE(trim(test::lineCurves({0, 10}, {30, 10}), crossedStroke()).trimmedShapes.empty());
}

TEST(VectorTrim, StrokeLosesTheStretchBetweenItsNeighbouringCrossings) {
    struct Case {
        const char* label;
        std::vector<Bezier64> cut;
        std::vector<std::pair<double, double>> spans;
    };
    // The cut at 15 removes 10 to 20. The slanted cut passes exactly through the crossing at (10,
    // 0) and takes the stretches on both sides of it. The bent cut meets the axis at x = 6 and x =
    // 11, so it removes 0 to 10 and 10 to 20 in one go.
    const Case cases[] = {
        {"between the crossings", cutAt(15), {{0, 10}, {20, 30}}},
        {"before the first crossing", cutAt(5), {{10, 30}}},
        {"after the last crossing", cutAt(25), {{0, 20}}},
        {"through a crossing", test::lineCurves({5, -5}, {15, 5}), {{20, 30}}},
        {"across two stretches", {Bezier64::fromLine({5, -3}, {7, 3}), Bezier64::fromLine({7, 3}, {15, -3})}, {{20, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrimResult r = trim(c.cut, crossedStroke());
        ASSERT_TRUE(r.trimmedShapes.contains(0));
        const auto* line = r.trimmedShapes.at(0)->asLine();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->stroke.width, 2);
        expectSpans(spansOf(r, 0), c.spans);
        for (const auto& s : line->stroke.subpaths) EXPECT_FALSE(s.closed);
    }
}

TEST(VectorTrim, TrimmedStrokeBoundsAreTheUnionOfItsPieces) {
    TrimResult r = trim(cutAt(15), crossedStroke());
    const StrokeShape& s = r.trimmedShapes.at(0)->asLine()->stroke;
    ASSERT_EQ(s.subpaths.size(), 2u);
    // The bounds span the removed middle, and follow the curves alone: the stroke width of 2
    // doesn't push them past 0 and 30.
    EXPECT_NEAR(s.aabb.minX(), 0, 1e-9);
    EXPECT_NEAR(s.aabb.maxX(), 30, 1e-9);
}

TEST(VectorTrim, StrokeCrossedOnlyByTheCutDisappears) {
    TrimResult r = trim(cutAt(5), {polylineStroke({{0, 0}, {10, 0}})});
    ASSERT_TRUE(r.trimmedShapes.contains(0));
    // With no crossing to stop at, the whole stroke goes. It remains in the map as a line without
    // subpaths, not as an empty optional.
    ASSERT_TRUE(r.trimmedShapes.at(0).has_value());
    EXPECT_TRUE(r.trimmedShapes.at(0)->asLine()->stroke.subpaths.empty());
}

TEST(VectorTrim, UncrossedSubpathsStayAsTheyAre) {
    VectorFill::StrokeShape::Subpath far{{Bezier64::fromLine({0, 50}, {30, 50})}, Rect64(0, 50, 30, 0), false};
    std::vector<ShapeOrLine> shapes = crossedStroke();
    StrokeShape two({shapes[0].asLine()->stroke.subpaths[0], far}, 2);
    shapes[0] = ShapeOrLine::line(two, 1);
    TrimResult r = trim(cutAt(15), shapes);
    const StrokeShape& s = r.trimmedShapes.at(0)->asLine()->stroke;
    // The two pieces of the crossed subpath, then the other one as it was.
    ASSERT_EQ(s.subpaths.size(), 3u);
    // Curves and bounds are compared exactly, since a subpath that the cut misses is to be passed
    // on unchanged.
    EXPECT_EQ(s.subpaths[2].curves, far.curves);
    EXPECT_EQ(s.subpaths[2].aabb, far.aabb);
}

TEST(VectorTrim, TinyLeftoversAreDropped) {
    // The crossing near the start would leave a piece just 0.00005 long once the cut has removed
    // the rest.
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 0}}), polylineStroke({{0.00005, -5}, {0.00005, 5}})};
    TrimResult r = trim(cutAt(5), shapes);
    EXPECT_TRUE(r.trimmedShapes.at(0)->asLine()->stroke.subpaths.empty());
}

TEST(VectorTrim, ClosedStrokeKeepsOnePieceAroundItsJoint) {
    // A circle (joint at (10, 0)) crossed by two strokes in its upper half, cut at the top.
    std::vector<ShapeOrLine> shapes = {test::curveStroke(test::circle({0, 0}, 10).curves, 1, 1, true),
                                       polylineStroke({{0, 0}, {-12, -12}}), polylineStroke({{0, 0}, {12, -12}})};
    TrimResult r = trim(test::lineCurves({0, -8}, {0, -13}), shapes);
    const StrokeShape& s = r.trimmedShapes.at(0)->asLine()->stroke;
    ASSERT_EQ(s.subpaths.size(), 1u);
    const auto& curves = s.subpaths[0].curves;
    EXPECT_FALSE(s.subpaths[0].closed);
    // The two strokes meet the circle on its diagonals, at (±k, -k) with k about 7.07, and the cut
    // crosses it at (0, -10) between them.
    double k = 10 / std::sqrt(2.0);
    // The surviving arc starts at the right crossing, passes the joint at (10, 0) and ends at the
    // left one. Splitting it at the joint would give two subpaths.
    EXPECT_NEAR(length(curves.front().p0 - Double2{k, -k}), 0, 1e-6);
    EXPECT_NEAR(length(curves.back().p3 - Double2{-k, -k}), 0, 1e-6);
    for (size_t i = 0; i + 1 < curves.size(); ++i) EXPECT_NEAR(length(curves[i].p3 - curves[i + 1].p0), 0, 1e-9);
    // It runs through the bottom of the circle.
    bool passesBottom = std::any_of(curves.begin(), curves.end(), [](const Bezier64& c) { return length(c.p3 - Double2{0, 10}) < 1e-9; });
    // The test looks for a curve ending at (0, 10), which works because the circle's quarter arcs
    // meet there.
    EXPECT_TRUE(passesBottom);
}

TEST(VectorTrim, CutAcrossADividedFilledShapeRemovesOnlyItsPart) {
    std::vector<ShapeOrLine> shapes = {test::filledShape({test::rectangle(0, 0, 20, 20)}, 5), polylineStroke({{10, -5}, {10, 25}})};
    // The cut enters from the left and stops at x = 5, before the divider at x = 10, so the right
    // half, 10 × 20 = 200, must survive.
    TrimResult r = trim(test::lineCurves({-5, 10}, {5, 10}), shapes);
    ASSERT_TRUE(r.trimmedShapes.contains(0));
    ASSERT_TRUE(r.trimmedShapes.at(0).has_value());
    const auto* shape = r.trimmedShapes.at(0)->asShape();
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->shape, nullptr);
    EXPECT_TRUE(shape->shape->contains({15, 10}));
    EXPECT_FALSE(shape->shape->contains({5, 10}));
    EXPECT_NEAR(test::evenOddArea(BezierPath64(shape->shape->subpaths)), 200, 1);
    // The stroke is not crossed by the cut and lies on the region's edge.
    if (r.trimmedShapes.contains(1) && r.trimmedShapes.at(1)) {
        // The stroke may be missing from the map or be replaced, but a replacement must not be
        // empty.
        EXPECT_FALSE(r.trimmedShapes.at(1)->asLine()->stroke.subpaths.empty());
    }
}

}  // namespace
}  // namespace pemlark
