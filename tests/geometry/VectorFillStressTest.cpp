// Seeded random drawings: the fill and the trim must not crash or hang, and their answers must
// have the properties any correct answer has.
#include "tests/testkit/GeometryTestSupport.hpp"
#include "tests/geometry/VectorFillTestSupport.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/VectorRegionFill.hpp"
#include "engine/geometry/VectorTrim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace pemlark {
namespace {

using namespace VectorFill;

// Random open polylines of 2 to 4 points in a 100 × 100 box, some with closed loops.
std::vector<ShapeOrLine> randomDrawing(std::mt19937_64& rng, int strokes) {
    // The engine's number sequence is fixed by the standard but the distributions are not, so a
    // seed stands for the same drawing only with the same standard library.
    std::uniform_real_distribution<double> u(0, 100);
    std::uniform_int_distribution<int> points(2, 4);
    std::vector<ShapeOrLine> shapes;
    for (int i = 0; i < strokes; ++i) {
        std::vector<Double2> p;
        int n = points(rng);
        for (int k = 0; k < n; ++k) p.push_back({u(rng), u(rng)});
        // Every fifth stroke is closed if it has at least three points. A two-point stroke gets no
        // closing curve from polylineStroke, so it must not carry the closed flag either.
        shapes.push_back(test::polylineStroke(p, 1, 1, n > 2 && i % 5 == 0));
    }
    return shapes;
}

// Projects p onto the line through a and b and clamps the position to the segment. For p = (3, 4),
// a = (0, 0) and b = (2, 0), t is 6 / 4 = 1.5, clamped to 1, so the distance is measured from (2,
// 0) and is about 4.12.
double distanceToSegment(Double2 p, Double2 a, Double2 b) {
    Double2 d = b - a;
    double l = lengthSquared(d);
    // A segment of zero length would divide by zero; t = 0 makes it the distance to a.
    double t = l > 0 ? std::clamp(dot(p - a, d) / l, 0.0, 1.0) : 0.0;
    return length(p - (a + d * t));
}

// Distance from p to the straight curves of a drawing of polylines.
double distanceToDrawing(Double2 p, const std::vector<ShapeOrLine>& shapes) {
    // Without curves the result stays infinite, which fails every "close enough" check. Only p0
    // and p3 are read, so the distance is exact for straight curves alone, and each element must
    // be a line because asLine() is dereferenced.
    double best = INFINITY;
    for (const ShapeOrLine& e : shapes)
        for (const auto& s : e.asLine()->stroke.subpaths)
            for (const Bezier64& c : s.curves) best = std::min(best, distanceToSegment(p, c.p0, c.p3));
    return best;
}

TEST(VectorFillStress, RandomDrawingsFillRegionsBoundedByTheirStrokes) {
    // Counts the taps that were filled. Taps without an answer are skipped below, so without the
    // final check on this count a fill that finds nothing would pass.
    int found = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        std::mt19937_64 rng(seed);
        std::vector<ShapeOrLine> shapes = randomDrawing(rng, 25);
        std::uniform_real_distribution<double> u(0, 100);
        for (int tap = 0; tap < 8; ++tap) {
            Double2 p{u(rng), u(rng)};
            SCOPED_TRACE(testing::Message() << "seed " << seed << " tap " << p.x << ", " << p.y);
            std::optional<FillResult> r = fill(p, shapes, false, VectorFillMode::addFillShapes);
            // A tap that no strokes enclose rightly has no answer.
            if (!r) continue;
            const FillResult::NewShape* s = r->asNewShape();
            ASSERT_NE(s, nullptr);
            ++found;
            ASSERT_FALSE(s->path.subpaths.empty());
            EXPECT_TRUE(test::evenOddContains(s->path, p));
            EXPECT_TRUE(test::allSubpathsClosed(s->path, 1e-3));
            EXPECT_GE(s->indexOfLowestBoundaryShape, 0);
            EXPECT_LT(s->indexOfLowestBoundaryShape, static_cast<int64_t>(shapes.size()));
            // Every boundary curve runs along the drawing's strokes.
            for (const ClosedBezierPath64& loop : s->path.subpaths)
                for (const Bezier64& c : loop.curves)
                    for (double t : {0.0, 0.3, 0.7, 1.0}) EXPECT_LT(distanceToDrawing(c.point(t), shapes), 1e-3);
            // The pieces that replace split curves cover the same stroke.
            for (const auto& [index, replaced] : s->replacedEdgeShapes) {
                // Must hold before the index is used to look up the stroke below, hence an
                // assertion that ends the test.
                ASSERT_LT(index, static_cast<int64_t>(shapes.size()));
                for (const auto& sub : replaced.subpaths)
                    for (const Bezier64& c : sub.curves) EXPECT_LT(distanceToDrawing(c.point(0.5), {shapes[static_cast<size_t>(index)]}), 1e-3);
            }
        }
        // With gap closing the answers only grow more likely; they must still hold the tap.
        Double2 p{u(rng), u(rng)};
        // Containment is the one property asked for here; the check that boundaries run along the
        // strokes belongs to the loop above, where gap closing is off.
        if (std::optional<FillResult> g = fill(p, shapes, true, VectorFillMode::addFillShapes)) {
            EXPECT_TRUE(test::evenOddContains(g->asNewShape()->path, p));
        }
    }
    // 12 seeds with 8 taps make 96 tries, of which more than 10 must give a region.
    EXPECT_GT(found, 10);
}

// Positions along a polyline stroke: (curve, t) pairs ordered as the stroke runs.
struct Position {
    int64_t curve;
    double t;
    // Compares the curve first and t second, so (0, 0.9) comes before (1, 0.1). The interval test
    // below relies on this order of the fields.
    auto operator<=>(const Position&) const = default;
};

// Checks trim against an independent calculation: the crossings are computed again with intersect,
// and the original stroke is sampled to see which stretches the remaining pieces still cover.
// Coverage and crossings are then compared in both directions.
TEST(VectorFillStress, TrimLeavesTheStrokeMinusTheCutStretches) {
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        std::mt19937_64 rng(seed * 7919);
        std::vector<ShapeOrLine> shapes = randomDrawing(rng, 20);
        // Reopens the closed strokes. Their closing curve stays and the flag goes, so each stroke
        // is one run from first curve to last, and no uncovered stretch can wrap around from its
        // end to its start.
        for (ShapeOrLine& e : shapes)
            if (e.asLine()->stroke.subpaths[0].closed)
                e = test::curveStroke(e.asLine()->stroke.subpaths[0].curves, 1, 1, false);
        std::uniform_real_distribution<double> u(0, 100);
        std::vector<Bezier64> cut = test::lineCurves({u(rng), u(rng)}, {u(rng), u(rng)});
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TrimResult r = trim(cut, shapes);
        for (const auto& [index, replacement] : r.trimmedShapes) {
            ASSERT_TRUE(replacement.has_value());
            const auto& original = shapes[static_cast<size_t>(index)].asLine()->stroke.subpaths[0].curves;
            const auto& pieces = replacement->asLine()->stroke.subpaths;
            // The pieces are wrapped as strokes so that distanceToDrawing can measure against
            // them. The list is empty when nothing of the stroke is left.
            std::vector<ShapeOrLine> remaining;
            for (const auto& s : pieces) remaining.push_back(test::curveStroke(s.curves));
            // Every remaining piece lies on the original stroke.
            for (const auto& s : pieces)
                for (const Bezier64& c : s.curves)
                    for (double t : {0.0, 0.5, 1.0}) EXPECT_LT(distanceToDrawing(c.point(t), {shapes[static_cast<size_t>(index)]}), 1e-6);

            // Where the cut crosses this stroke.
            std::vector<Position> cutPoints;
            for (const Bezier64& c : cut) {
                for (size_t k = 0; k < original.size(); ++k) {
                    Bezier64::IntersectionResult x = original[k].intersect(c, 9, true, std::nullopt);
                    // The first value of a pair is the parameter on original[k], the curve the
                    // call is made on; point(c.t) further down depends on that.
                    for (const auto& [t, _] : x.t) cutPoints.push_back({static_cast<int64_t>(k), t});
                }
            }
            // A stroke reported as trimmed must really meet the cut.
            ASSERT_FALSE(cutPoints.empty());
            // Sample the original: every uncovered run holds a cut point, and every cut point is
            // uncovered.
            std::vector<std::pair<Position, bool>> samples;
            for (size_t k = 0; k < original.size(); ++k)
                for (int i = 0; i <= 200; ++i) {
                    // Both ends are included, which makes 201 samples a curve, 0.005 apart. A
                    // joint is therefore sampled twice, as t = 1 of one curve and t = 0 of the
                    // next.
                    double t = i / 200.0;
                    Double2 q = original[k].point(t);
                    bool covered = !remaining.empty() && distanceToDrawing(q, remaining) < 1e-7;
                    samples.push_back({{static_cast<int64_t>(k), t}, covered});
                }
            // Walks over runs of equal coverage. The header has no increment: a covered sample
            // moves i by one, and an uncovered run moves it to the run's end.
            for (size_t i = 0; i < samples.size();) {
                if (samples[i].second) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < samples.size() && !samples[j].second) ++j;
                // The run is widened to the covered samples on either side, since a cut may fall
                // between samples. If t = 0.30 and 0.35 are the covered neighbours, a cut must lie
                // strictly between them. At the start of the stroke t = -1 stands in, so that a
                // cut at exactly t = 0 still counts, and at the end a position beyond every curve
                // does the same.
                Position lo = i > 0 ? samples[i - 1].first : Position{0, -1};
                Position hi = j < samples.size() ? samples[j].first : Position{1 << 30, 2};
                bool holdsCut = std::any_of(cutPoints.begin(), cutPoints.end(), [&](Position c) { return lo < c && c < hi; });
                EXPECT_TRUE(holdsCut) << "uncovered stretch without a cut point on stroke " << index;
                i = j;
            }
            // The other direction: each crossing must itself be gone. It is measured directly,
            // because a gap shorter than the sample spacing would slip through the run check.
            for (Position c : cutPoints) {
                Double2 q = original[static_cast<size_t>(c.curve)].point(c.t);
                if (!remaining.empty()) {
                    EXPECT_GT(distanceToDrawing(q, remaining), 1e-9);
                }
            }
        }
    }
}

TEST(VectorFillStress, RandomShapesAndStrokesNeverStopTheProgram) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        std::mt19937_64 rng(seed * 31);
        std::uniform_real_distribution<double> u(0, 100), r(3, 25);
        std::vector<ShapeOrLine> shapes = randomDrawing(rng, 12);
        for (int i = 0; i < 5; ++i) {
            Double2 c{u(rng), u(rng)};
            double radius = r(rng);
            std::optional<FilledShapeStroke> outline;
            if (i % 2) outline = FilledShapeStroke{2, static_cast<uint32_t>(i)};
            // The rectangle lies wholly within the circle: for a radius of 12 it runs from 4
            // before the centre to 2 past it. Under the even-odd rule it is a hole.
            shapes.push_back(test::filledShape({test::circle(c, radius), test::rectangle(c.x - radius / 3, c.y - radius / 3, radius / 2, radius / 2)},
                                               static_cast<uint32_t>(i % 3), outline));
            // Shapes repeated exactly and edges shared: coincident curves everywhere.
            if (i == 2) {
                ShapeOrLine copy = shapes.back();
                shapes.push_back(copy);
            }
        }
        // Two identical lines across the middle overlap along their full length instead of
        // crossing at points.
        shapes.push_back(test::polylineStroke({{0, 50}, {100, 50}}));
        shapes.push_back(test::polylineStroke({{0, 50}, {100, 50}}));
        for (VectorFillMode mode : VECTOR_FILL_MODE_ALL_CASES) {
            for (int tap = 0; tap < 4; ++tap) {
                Double2 p{u(rng), u(rng)};
                // Even taps close gaps and odd taps do not, so each mode runs both ways.
                std::optional<FillResult> result = fill(p, shapes, tap % 2 == 0, mode);
                if (result && result->asNewShape()) {
                    EXPECT_TRUE(test::evenOddContains(result->asNewShape()->path, p));
                }
                if (result && result->asRecolor()) {
                    for (int64_t i : result->asRecolor()->indicesOfShapesToRecolor) EXPECT_LT(i, static_cast<int64_t>(shapes.size()));
                }
            }
        }
        // The cut goes through a mix of strokes and filled shapes, and the check asks just that
        // the reported indices refer to the input.
        TrimResult t = trim(test::lineCurves({u(rng), u(rng)}, {u(rng), u(rng)}), shapes);
        for (const auto& [index, _] : t.trimmedShapes) EXPECT_LT(index, static_cast<int64_t>(shapes.size()));
    }
}

TEST(VectorFillStress, DamagedGeometryNeverStopsTheProgram) {
    const double nan = std::nan(""), inf = INFINITY;
    // An intact square comes first, so that a real region exists among the damaged elements.
    std::vector<ShapeOrLine> shapes = test::squareOfStrokes(0, 0, 10);
    shapes.push_back(test::polylineStroke({{nan, 0}, {5, 5}, {10, nan}}));
    shapes.push_back(test::polylineStroke({{-inf, 3}, {inf, 3}}));
    // These coordinates are finite, but their squares and products overflow to infinity.
    shapes.push_back(test::polylineStroke({{1e300, 1e300}, {-1e300, -1e300}}));
    // At this size a coordinate has no point id, as the model test for pointIdIfRepresentable
    // shows.
    shapes.push_back(test::polylineStroke({{1e17, 4}, {-1e17, 4}}));
    // Three equal points make two curves of zero length, which have no direction.
    shapes.push_back(test::polylineStroke({{2, 2}, {2, 2}, {2, 2}}));
    // Subpaths without curves, one closed and one open, so code that takes a first or last curve
    // meets an empty list.
    shapes.push_back(ShapeOrLine::line(StrokeShape({{{}, Rect64::zero, true}, {{}, Rect64::zero, false}}, 1), 1));
    shapes.push_back(ShapeOrLine::shape(nullptr, 1));
    shapes.push_back(test::filledShape({ClosedBezierPath64{}, test::rectangle(3, 3, 0, 0)}, 2, FilledShapeStroke{nan, 1}));
    // The end points are finite and the damage is in a control point, so looking at the ends alone
    // does not reveal it.
    shapes.push_back(test::curveStroke({Bezier64({4, 4}, {nan, nan}, {6, 6}, {7, 7})}, inf));
    for (VectorFillMode mode : VECTOR_FILL_MODE_ALL_CASES) {
        // The taps include the square's centre, the collapsed stroke's point, non-finite positions
        // and a point at the height of the infinite line.
        for (Double2 tap : {Double2{5, 5}, Double2{2, 2}, Double2{nan, 5}, Double2{inf, inf}, Double2{5, 3}}) {
            for (bool gaps : {false, true}) {
                std::optional<FillResult> r = fill(tap, shapes, gaps, mode);
                // With such input no particular answer is expected: the calls must return, and
                // recoloured indices must stay below the number of elements.
                if (r && r->asRecolor()) {
                    for (int64_t i : r->asRecolor()->indicesOfShapesToRecolor) EXPECT_LT(i, static_cast<int64_t>(shapes.size()));
                }
            }
        }
    }
    // One cut crosses the square from side to side, one has a NaN end, and one is a curve shrunk
    // to a single point.
    for (const std::vector<Bezier64>& cut : {test::lineCurves({5, -5}, {5, 15}), test::lineCurves({nan, 0}, {5, 5}),
                                             std::vector<Bezier64>{Bezier64({0, 0}, {0, 0}, {0, 0}, {0, 0})}}) {
        TrimResult t = trim(cut, shapes);
        for (const auto& [index, _] : t.trimmedShapes) EXPECT_LT(index, static_cast<int64_t>(shapes.size()));
    }
}

}  // namespace
}  // namespace pemlark
