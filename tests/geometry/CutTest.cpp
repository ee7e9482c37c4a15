/*
 * Cuts strokes and filled shapes with a closed shape through `BezierPath64::cut`, once keeping
 * what lies outside the cutter and once, inverted, what lies inside. The small builders wrap
 * curves into the elements to cut, and the length helpers measure what comes back, so that the two
 * results can be added and compared with the uncut element. A result is read in two parts:
 * `modifiedShape` tells whether the cut changed anything, and `newShape` holds what remains, or
 * nothing when all of it went. Most tests share one circular cutter around the origin.
 */
#include "tests/testkit/GeometryTestSupport.hpp"

#include "engine/geometry/Cut.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark {
namespace {

using test::circle;
using test::pathOf;
using Shape = BezierPath64::Shape;
using StrokeShape = VectorFill::StrokeShape;
using ShapeOrLine = VectorFill::ShapeOrLine;

StrokeShape::Subpath strokeSubpath(std::vector<Bezier64> curves, bool closed) {
    // The box has to be taken before the return statement moves the curves away.
    Rect64 box = controlPolygonAABB(curves);
    return {std::move(curves), box, closed};
}

ShapeOrLine stroke(std::vector<StrokeShape::Subpath> subpaths, double width = 2, uint32_t fillId = 7) {
    return ShapeOrLine::line(StrokeShape(std::move(subpaths), width), fillId);
}

// Polyline length of a list of curves.
double lengthOf(const std::vector<Bezier64>& curves) {
    // Sums 200 chords per curve. For a straight curve they add up to its length apart from
    // rounding; for a bent one they come out slightly short.
    double sum = 0;
    for (const Bezier64& c : curves)
        for (int i = 0; i < 200; ++i) sum += distance(c.point(i / 200.0), c.point((i + 1) / 200.0));
    return sum;
}

double strokeLength(const std::optional<ShapeOrLine>& element) {
    // A missing element or a filled shape counts as length 0, so a side that was removed entirely
    // can still be added to the other side.
    if (!element || !element->asLine()) return 0;
    double sum = 0;
    for (const auto& s : element->asLine()->stroke.subpaths) sum += lengthOf(s.curves);
    return sum;
}

// Radius 10 around the origin, so the expected side of a point follows from its distance to (0,
// 0).
const Shape CUTTER({circle({0, 0}, 10)}, BezierFillRule::evenOdd);

TEST(Cut, EmptyCuttingShape) {
    Shape none(std::vector<ClosedBezierPath64>{}, BezierFillRule::evenOdd);
    ShapeOrLine element = stroke({strokeSubpath({Bezier64::fromLine({0, 0}, {5, 0})}, false)});
    BezierPath64::CutResult kept = BezierPath64::cut(none, element, false);
    // Nothing lies inside an empty cutter: the plain cut hands the stroke back with equal curves
    // and unmodified, while the inverted cut below leaves nothing.
    EXPECT_FALSE(kept.modifiedShape);
    ASSERT_TRUE(kept.newShape && kept.newShape->asLine());
    EXPECT_EQ(kept.newShape->asLine()->stroke.subpaths[0].curves, element.asLine()->stroke.subpaths[0].curves);
    BezierPath64::CutResult gone = BezierPath64::cut(none, element, true);
    EXPECT_TRUE(gone.modifiedShape);
    EXPECT_FALSE(gone.newShape);
}

TEST(Cut, OpenStrokes) {
    struct Case {
        const char* label;
        Double2 from, to;
        size_t pieces, invertedPieces;
    };
    // At y = 1 the circle is crossed at x = ±√99 ≈ ±9.95. A line from x = -20 to 20 thus leaves
    // two pieces outside and one inside, while y = 15 passes above the circle and leaves no inside
    // piece.
    const Case cases[] = {
        {"enters once", {-20, 1}, {0, 1}, 1, 1},
        {"passes through", {-20, 1}, {20, 1}, 2, 1},
        {"stays outside", {-20, 15}, {20, 15}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bezier64 line = Bezier64::fromLine(c.from, c.to);
        ShapeOrLine element = stroke({strokeSubpath({line}, false)}, 3, 42);
        BezierPath64::CutResult outside = BezierPath64::cut(CUTTER, element, false);
        BezierPath64::CutResult inside = BezierPath64::cut(CUTTER, element, true);
        // `newShape` is empty when nothing remains, which counts here as zero pieces.
        size_t outsidePieces = outside.newShape ? outside.newShape->asLine()->stroke.subpaths.size() : 0;
        size_t insidePieces = inside.newShape ? inside.newShape->asLine()->stroke.subpaths.size() : 0;
        EXPECT_EQ(outsidePieces, c.pieces);
        EXPECT_EQ(insidePieces, c.invertedPieces);
        // Both sides together are the whole stroke.
        EXPECT_NEAR(strokeLength(outside.newShape) + strokeLength(inside.newShape), lengthOf({line}), 1e-3);
        if (outside.newShape) {
            // Fill id 42 and width 3 differ from the defaults of `stroke`, so they can only match
            // if the cut carried them over.
            EXPECT_EQ(outside.newShape->asLine()->fillId, 42u);
            EXPECT_EQ(outside.newShape->asLine()->stroke.width, 3);
            for (const auto& s : outside.newShape->asLine()->stroke.subpaths) {
                EXPECT_FALSE(s.closed);
                for (const Bezier64& b : s.curves)
                    EXPECT_GE(length(b.point(0.5)), 10 - 1e-6) << "an outside piece lies outside";
            }
        }
    }
    // Start outside, end inside: the piece from the start to the crossing, and inverted the rest.
    ShapeOrLine entering = stroke({strokeSubpath({Bezier64::fromLine({-20, 0}, {0, 0})}, false)});
    auto out = BezierPath64::cut(CUTTER, entering, false);
    ASSERT_TRUE(out.newShape);
    const auto& piece = out.newShape->asLine()->stroke.subpaths[0].curves;
    // The stroke's own end must survive exactly, whereas the new end is a computed crossing and
    // gets a tolerance.
    EXPECT_EQ(piece.front().p0, Double2(-20, 0));
    EXPECT_NEAR(piece.back().p3.x, -10, 1e-3);
    auto in = BezierPath64::cut(CUTTER, entering, true);
    const auto& rest = in.newShape->asLine()->stroke.subpaths[0].curves;
    EXPECT_NEAR(rest.front().p0.x, -10, 1e-3);
    EXPECT_EQ(rest.back().p3, Double2(0, 0));
}

TEST(Cut, ClosedStrokeBecomesOpenPieces) {
    // The ring spans x = 7 to 17 and meets the cutter twice, at x = 219/24 ≈ 9.1, which gives one
    // arc outside and one inside.
    ClosedBezierPath64 ring = circle({12, 0}, 5);
    ShapeOrLine element = stroke({strokeSubpath(ring.curves, true)});
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        BezierPath64::CutResult r = BezierPath64::cut(CUTTER, element, inverted);
        EXPECT_TRUE(r.modifiedShape);
        ASSERT_TRUE(r.newShape);
        const auto& subpaths = r.newShape->asLine()->stroke.subpaths;
        // The ring's list of curves starts somewhere on one of the two arcs. That arc comes out as
        // a single piece only if its parts are joined across the start, which is why both
        // directions are tested.
        ASSERT_EQ(subpaths.size(), 1u);
        EXPECT_FALSE(subpaths[0].closed);
        EXPECT_EQ(subpaths[0].aabb, controlPolygonAABB(subpaths[0].curves));
        // Neighbouring curves must share their joint exactly, without a tolerance.
        for (size_t i = 1; i < subpaths[0].curves.size(); ++i) EXPECT_EQ(subpaths[0].curves[i - 1].p3, subpaths[0].curves[i].p0);
    }
}

TEST(Cut, StrokesWithoutCrossings) {
    ShapeOrLine inside = stroke({strokeSubpath({Bezier64::fromLine({-2, 0}, {2, 0})}, false)});
    BezierPath64::CutResult removed = BezierPath64::cut(CUTTER, inside, false);
    EXPECT_TRUE(removed.modifiedShape);
    EXPECT_FALSE(removed.newShape);
    // The stroke lies wholly inside, so the inverted cut keeps all of it and reports no change.
    BezierPath64::CutResult kept = BezierPath64::cut(CUTTER, inside, true);
    EXPECT_FALSE(kept.modifiedShape);
    ASSERT_TRUE(kept.newShape);
    // A far stroke is copied without work; an empty subpath goes only when something changes.
    ShapeOrLine mixed = stroke({strokeSubpath({}, false), strokeSubpath({Bezier64::fromLine({50, 0}, {60, 0})}, false)});
    BezierPath64::CutResult untouched = BezierPath64::cut(CUTTER, mixed, false);
    EXPECT_FALSE(untouched.modifiedShape);
    // Inverted, the far stroke is dropped as well as the empty subpath. The result is then no
    // element at all, not one with an empty list.
    BezierPath64::CutResult farInverted = BezierPath64::cut(CUTTER, mixed, true);
    EXPECT_TRUE(farInverted.modifiedShape);
    EXPECT_FALSE(farInverted.newShape);
}

TEST(Cut, CrossingAtAStrokeJointCountsOnce) {
    // Two stroke curves meet exactly on the circle at (−10, 0).
    ShapeOrLine element =
        stroke({strokeSubpath({Bezier64::fromLine({-20, 0}, {-10, 0}), Bezier64::fromLine({-10, 0}, {0, 0})}, false)});
    // The same crossing lies at the end of the first curve and at the start of the second. Only
    // the 10 units from x = -20 to -10 may remain, as one piece.
    BezierPath64::CutResult r = BezierPath64::cut(CUTTER, element, false);
    ASSERT_TRUE(r.newShape);
    const auto& subpaths = r.newShape->asLine()->stroke.subpaths;
    ASSERT_EQ(subpaths.size(), 1u);
    EXPECT_NEAR(subpaths[0].curves.back().p3.x, -10, 1e-6);
    EXPECT_NEAR(strokeLength(r.newShape), 10, 1e-3);
}

TEST(Cut, FilledShapes) {
    auto filled = [](std::vector<ClosedBezierPath64> subpaths) {
        return ShapeOrLine::shape(std::make_shared<const Shape>(std::move(subpaths), BezierFillRule::evenOdd), 5,
                                  VectorFill::FilledShapeStroke{2, 9});
    };
    ShapeOrLine away = filled({circle({40, 0}, 5)});
    BezierPath64::CutResult same = BezierPath64::cut(CUTTER, away, false);
    EXPECT_FALSE(same.modifiedShape);
    ASSERT_TRUE(same.newShape && same.newShape->asShape());
    EXPECT_TRUE(same.newShape->asShape()->stroke);  // keeps its outline stroke

    // Cutting then rejoining loses no area; a cut shape loses its outline stroke.
    std::mt19937 rng(3);
    // The fixed seed repeats the shapes on each run. Centres up to 12 from either axis and radii
    // of 3 to 9 let shapes fall inside, across or outside the cutter.
    std::uniform_real_distribution<double> pos(-12, 12), radius(3, 9);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ShapeOrLine element = filled({circle({pos(rng), pos(rng)}, radius(rng)), test::star({pos(rng), pos(rng)}, 8, 3, 5)});
        BezierPath64 original(element.asShape()->shape->subpaths);
        BezierPath64::CutResult outside = BezierPath64::cut(CUTTER, element, false);
        BezierPath64::CutResult inside = BezierPath64::cut(CUTTER, element, true);
        auto area = [](const BezierPath64::CutResult& r, const BezierPath64& whole) {
            // An unmodified result stands for the whole element, so its area is that of the
            // original; a removed one counts as 0.
            if (!r.modifiedShape) return test::evenOddArea(whole);
            if (!r.newShape) return 0.0;
            EXPECT_FALSE(r.newShape->asShape()->stroke);
            EXPECT_EQ(r.newShape->asShape()->fillId, 5u);
            return test::evenOddArea(BezierPath64(r.newShape->asShape()->shape->subpaths));
        };
        double total = test::evenOddArea(original);
        // The allowance is 0.3 % of the area plus 0.05: for an area of 100 the two sides may miss
        // the total by 0.35.
        EXPECT_NEAR(area(outside, original) + area(inside, original), total, total * 3e-3 + 0.05);
    }
}

}  // namespace
}  // namespace pemlark
