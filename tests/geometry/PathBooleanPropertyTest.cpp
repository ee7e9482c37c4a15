// Properties every correct boolean has, checked with independent measures (flattened
// even-odd scanline areas and crossing tests): on hand-made, near-degenerate and random shapes.
#include "tests/testkit/GeometryTestSupport.hpp"

#include "engine/geometry/PathBoolean.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace pemlark {
namespace {

using test::circle;
using test::evenOddArea;
using test::evenOddContains;
using test::pathOf;
using test::polygon;
using test::rectangle;
using test::star;

struct Operands {
    std::string label;
    BezierPath64 a, b;
};

// Bounds of both operands.
Rect64 boundsOf(const BezierPath64& a, const BezierPath64& b) {
    Rect64 box = Rect64::zero;
    for (const auto* p : {&a, &b})
        for (const ClosedBezierPath64& s : p->subpaths) box = box.unionWith(s.controlPolygonAABB());
    return box;
}

void checkProperties(const Operands& c, std::mt19937& rng, double relativeTolerance = 2e-3, int points = 150) {
    SCOPED_TRACE(c.label);
    BezierPath64 u = c.a.add(c.b), i = c.a.intersect(c.b), d = c.a.subtract(c.b), x = c.a.xor_(c.b);
    for (const BezierPath64* r : {&u, &i, &d, &x}) EXPECT_TRUE(test::allSubpathsClosed(*r));

    double areaA = evenOddArea(c.a), areaB = evenOddArea(c.b);
    double areaU = evenOddArea(u), areaI = evenOddArea(i), areaD = evenOddArea(d), areaX = evenOddArea(x);
    double tol = relativeTolerance * (areaA + areaB) + 0.05;
    EXPECT_NEAR(areaU, areaA + areaB - areaI, tol) << "union";
    EXPECT_NEAR(areaD + areaI, areaA, tol) << "difference and intersection partition the left operand";
    EXPECT_NEAR(areaX, areaU - areaI, tol) << "xor";

    // Points away from every boundary are inside a result exactly when the operands say so.
    Rect64 box = boundsOf(c.a, c.b);
    std::uniform_real_distribution<double> px(box.minX(), box.maxX()), py(box.minY(), box.maxY());
    int checked = 0;
    for (int k = 0; k < points; ++k) {
        Double2 p{px(rng), py(rng)};
        double margin = 0.02;
        if (test::distanceToBoundary(c.a, p) < margin || test::distanceToBoundary(c.b, p) < margin) continue;
        bool inA = evenOddContains(c.a, p), inB = evenOddContains(c.b, p);
        EXPECT_EQ(evenOddContains(u, p), inA || inB) << "union at " << p.description();
        EXPECT_EQ(evenOddContains(i, p), inA && inB) << "intersection at " << p.description();
        EXPECT_EQ(evenOddContains(d, p), inA && !inB) << "difference at " << p.description();
        EXPECT_EQ(evenOddContains(x, p), inA != inB) << "xor at " << p.description();
        ++checked;
    }
    EXPECT_GT(checked, points / 3);
}

// A circle whose curves start at another angle: the same outline with other joints.
ClosedBezierPath64 rotatedCircle(Double2 c, double r, double startAngle, int arcs) {
    ClosedBezierPath64 path;
    double step = 2 * M_PI / arcs, k = 4.0 / 3.0 * std::tan(step / 4) * r;
    for (int i = 0; i < arcs; ++i) {
        double a0 = startAngle + i * step, a1 = a0 + step;
        Double2 p0 = c + Double2(std::cos(a0), std::sin(a0)) * r, p3 = c + Double2(std::cos(a1), std::sin(a1)) * r;
        path.curves.push_back({p0, p0 + Double2(-std::sin(a0), std::cos(a0)) * k, p3 - Double2(-std::sin(a1), std::cos(a1)) * k, p3});
    }
    return path;
}

// The same outline with each curve split at t, as an imported path might be.
ClosedBezierPath64 splitCurves(const ClosedBezierPath64& outline, double t) {
    ClosedBezierPath64 path;
    for (const Bezier64& e : outline.curves) {
        auto [a, b] = e.split(t);
        path.curves.push_back(a);
        path.curves.push_back(b);
    }
    return path;
}

// The same outline run the other way.
ClosedBezierPath64 reversedOutline(const ClosedBezierPath64& outline) {
    ClosedBezierPath64 path = outline;
    std::reverse(path.curves.begin(), path.curves.end());
    for (Bezier64& b : path.curves) b = b.reversed();
    return path;
}

// Five straight edges joining every second tip of a pentagon.
ClosedBezierPath64 pentagram(Double2 c, double r) {
    std::vector<Double2> corners;
    for (int i = 0; i < 5; ++i) {
        double a = 2 * M_PI * (2 * i % 5) / 5;
        corners.push_back(c + Double2(std::cos(a), std::sin(a)) * r);
    }
    return polygon(corners);
}

TEST(PathBooleanProperties, HandMadeShapes) {
    std::mt19937 rng(1);
    const Operands cases[] = {
        {"overlapping circles", pathOf({circle({0, 0}, 10)}), pathOf({circle({12, 3}, 8)})},
        {"circle and star", pathOf({circle({0, 0}, 10)}), pathOf({star({5, 2}, 12, 5, 5)})},
        {"two stars", pathOf({star({0, 0}, 10, 4, 5)}), pathOf({star({3, 1}, 10, 4, 7, 0.3)})},
        {"square and diamond", pathOf({rectangle(0, 0, 10, 10)}), pathOf({polygon({{5, -3}, {13, 5}, {5, 13}, {-3, 5}})})},
        {"ring and circle", pathOf({circle({0, 0}, 10), circle({0, 0}, 5)}), pathOf({circle({8, 0}, 6)})},
        {"circle across a ring", pathOf({circle({8, 0}, 6)}), pathOf({circle({0, 0}, 10), circle({0, 0}, 5)})},
        {"star through its own hole", pathOf({star({0, 0}, 12, 6, 6), circle({0, 0}, 3)}), pathOf({rectangle(-1, -20, 2, 40)})},
    };
    for (const Operands& c : cases) checkProperties(c, rng);
}

// Imprecise crossings on such geometry once reached a stop on a reversed overlap range; every
// one of these must give sound results.
TEST(PathBooleanProperties, NearDegenerateGeometry) {
    std::mt19937 rng(2);
    const Operands cases[] = {
        {"external tangency", pathOf({circle({0, 0}, 10)}), pathOf({circle({20, 0}, 10)})},
        {"internal tangency", pathOf({circle({0, 0}, 10)}), pathOf({circle({5, 0}, 5)})},
        {"near tangency", pathOf({circle({0, 0}, 10)}), pathOf({circle({20.00001, 0}, 10)})},
        {"shared edge", pathOf({rectangle(0, 0, 10, 10)}), pathOf({rectangle(10, 0, 10, 10)})},
        {"partly shared edge", pathOf({rectangle(0, 0, 10, 10)}), pathOf({rectangle(10, 4, 10, 10)})},
        {"collinear overlap of edges", pathOf({rectangle(0, 0, 10, 10)}), pathOf({rectangle(5, 0, 10, 10)})},
        {"same square, other joints", pathOf({rectangle(0, 0, 10, 10)}), pathOf({splitCurves(rectangle(0, 0, 10, 10), 0.5)})},
        {"same circle, other joints", pathOf({circle({0, 0}, 10)}), pathOf({splitCurves(circle({0, 0}, 10), 0.3)})},
        {"same circle reversed, other joints", pathOf({circle({0, 0}, 10)}),
         pathOf({splitCurves(circle({0, 0}, 10, true), 0.6)})},
        {"same circle reversed", pathOf({circle({0, 0}, 10)}), pathOf({circle({0, 0}, 10, true)})},
        {"circle nudged by 1e-7", pathOf({circle({0, 0}, 10)}), pathOf({circle({1e-7, -1e-7}, 10)})},
        {"circle and offset arc copy", pathOf({rotatedCircle({0, 0}, 10, 0.2, 4)}), pathOf({rotatedCircle({0.5, 0}, 10, 1.1, 3)})},
        {"square with a tangent circle", pathOf({rectangle(0, 0, 10, 10)}), pathOf({circle({5, 15}, 5)})},
        {"star tips on a circle", pathOf({circle({0, 0}, 10)}), pathOf({star({0, 0}, 10, 5, 6)})},
        // Tangencies elsewhere on both curves must not cost a real crossing of theirs.
        {"crossing beside two tangencies", pathOf({circle({25, 40}, 20), circle({0, 15}, 5)}),
         pathOf({circle({0, 25}, 15, true), circle({0, 40}, 5)})},
        // A subpath lying on one of the other shape that also crosses another is walked once.
        {"coincident subpath that also crosses", pathOf({circle({30, 30}, 15, true)}),
         pathOf({circle({30, 30}, 15), circle({40, 25}, 5, true)})},
    };
    for (const Operands& c : cases) checkProperties(c, rng, 3e-3, 80);

    // Identical outlines with different joints behave like identical shapes.
    for (const ClosedBezierPath64& outline : {rectangle(0, 0, 10, 10), circle({0, 0}, 10), star({0, 0}, 10, 4, 5)}) {
        BezierPath64 a = pathOf({outline}), b = pathOf({splitCurves(outline, 0.4)});
        EXPECT_NEAR(evenOddArea(a.add(b)), evenOddArea(a), 0.5);
        EXPECT_NEAR(evenOddArea(a.intersect(b)), evenOddArea(a), 0.5);
        EXPECT_NEAR(evenOddArea(a.subtract(b)), 0, 0.5);
        EXPECT_NEAR(evenOddArea(a.xor_(b)), 0, 0.5);
    }
}

// Two different cubic approximations of one circle cross at near-tangent angles; where the
// search finds a cluster of crossings without a clear start and end of the shared stretch,
// the whole curves count as overlapping, so only soundness is checked here.
TEST(PathBooleanProperties, DifferentApproximationsOfOneCircleStaySound) {
    BezierPath64 a = pathOf({circle({0, 0}, 10)});
    for (int arcs : {3, 5, 6}) {
        BezierPath64 b = pathOf({rotatedCircle({0, 0}, 10, 0.7, arcs)});
        for (const BezierPath64& r : {a.add(b), a.subtract(b), a.intersect(b), a.xor_(b)}) {
            EXPECT_TRUE(test::allSubpathsClosed(r)) << arcs;
            double area = evenOddArea(r);
            EXPECT_GE(area, 0);
            EXPECT_LE(area, evenOddArea(a) * 2.01);
        }
    }
}

TEST(PathBooleanProperties, SeededRandomCirclesAndStars) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> pos(0, 40), radius(3, 15), inner(0.3, 0.8), angle(0, 6.28);
    std::uniform_int_distribution<int> tips(3, 9), count(1, 4);
    auto randomCircle = [&] { return circle({pos(rng), pos(rng)}, radius(rng), rng() % 2 == 0); };
    auto randomStar = [&] {
        double r = radius(rng);
        return star({pos(rng), pos(rng)}, r, r * inner(rng), tips(rng), angle(rng));
    };
    for (int round = 0; round < 12; ++round) {
        std::vector<ClosedBezierPath64> a, b;
        int na = count(rng), nb = count(rng);
        for (int k = 0; k < na; ++k) a.push_back(round % 3 == 1 ? randomStar() : randomCircle());
        for (int k = 0; k < nb; ++k) b.push_back(round % 3 == 0 ? randomCircle() : randomStar());
        checkProperties({"round " + std::to_string(round), pathOf(a), pathOf(b)}, rng, 3e-3, 60);
    }
}

// `count` circles, ellipses and stars over a square that grows with √count, so that most of
// them overlap several others. All wound the same way unless mixed.
BezierPath64 randomOverlappingShapes(std::mt19937& rng, int count, bool mixedDirections, Double2 origin = {0, 0}) {
    double side = 14 * std::sqrt(static_cast<double>(count));
    std::uniform_real_distribution<double> pos(0, side), radius(4, 16), squash(0.35, 1), inner(0.35, 0.8), angle(0, 6.28);
    std::uniform_int_distribution<int> kind(0, 2), tips(3, 9);
    std::vector<ClosedBezierPath64> shapes;
    for (int k = 0; k < count; ++k) {
        Double2 c = origin + Double2(pos(rng), pos(rng));
        double r = radius(rng);
        bool reversed = mixedDirections && rng() % 3 == 0;
        switch (kind(rng)) {
            case 0: shapes.push_back(circle(c, r, reversed)); break;
            case 1: shapes.push_back(test::ellipse(c, r, r * squash(rng), angle(rng), reversed)); break;
            default: {
                ClosedBezierPath64 s = star(c, r, r * inner(rng), tips(rng), angle(rng));
                if (reversed) s = reversedOutline(s);
                shapes.push_back(std::move(s));
            }
        }
    }
    return pathOf(std::move(shapes));
}

// The region a winding-filled set of overlapping outlines covers, measured on the input by its
// windings and on the result by the even-odd rule.
TEST(PathBooleanProperties, WindingToEvenOddCoversTheWindingArea) {
    struct Case {
        std::string label;
        BezierPath64 path;
    };
    std::vector<Case> cases = {
        {"three circles, the smallest known loss",
         pathOf({circle({26.689118, 28.635673}, 8.948391), circle({38.894761, 34.350832}, 16.261300),
                 circle({7.785012, 21.387394}, 17.278742)})},
        {"figure eight", pathOf({polygon({{0, 0}, {20, 20}, {20, 0}, {0, 20}})})},
        {"pentagram, its centre wound twice", pathOf({pentagram({0, 0}, 20)})},
    };
    std::mt19937 rng(31);
    for (int count : {2, 3, 4, 6, 9, 14, 20, 30})
        for (bool mixed : {false, true})
            cases.push_back({std::to_string(count) + (mixed ? " mixed" : " same-direction"),
                             randomOverlappingShapes(rng, count, mixed)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BezierPath64 r = BezierPath64::windingToEvenOdd(c.path);
        EXPECT_TRUE(test::allSubpathsClosed(r));
        double expected = test::windingArea(c.path, 1000);
        EXPECT_NEAR(evenOddArea(r, 1000), expected, 0.005 * expected);
    }
}

// Union, intersection and difference of two such sets, each first made even-odd, against the
// area their input windings give.
TEST(PathBooleanProperties, BooleansOfOverlappingSetsCoverTheirWindingAreas) {
    using Op = BezierPath64::BooleanOperation;
    struct Expected {
        Op op;
        const char* name;
        bool (*inside)(int64_t, int64_t);
    };
    const Expected ops[] = {
        {Op::add, "union", [](int64_t a, int64_t b) { return a != 0 || b != 0; }},
        {Op::intersect, "intersection", [](int64_t a, int64_t b) { return a != 0 && b != 0; }},
        {Op::subtract, "difference", [](int64_t a, int64_t b) { return a != 0 && b == 0; }},
    };
    std::mt19937 rng(47);
    for (int count : {2, 5, 12, 30}) {
        for (bool mixed : {false, true}) {
            std::string label = std::to_string(count) + (mixed ? " mixed" : " same-direction");
            SCOPED_TRACE(label);
            BezierPath64 a = randomOverlappingShapes(rng, count, mixed), b = randomOverlappingShapes(rng, count, mixed, {6, 4});
            BezierPath64::Shape lhs(BezierPath64::windingToEvenOdd(a).subpaths, BezierFillRule::evenOdd);
            BezierPath64::Shape rhs(BezierPath64::windingToEvenOdd(b).subpaths, BezierFillRule::evenOdd);
            for (const Expected& e : ops) {
                SCOPED_TRACE(e.name);
                BezierPath64 r = BezierPath64::performBooleanOperation(lhs, rhs, e.op, {}).first;
                EXPECT_TRUE(test::allSubpathsClosed(r));
                double expected = test::windingArea(a, b, e.inside, 1000);
                EXPECT_NEAR(evenOddArea(r, 1000), expected, 0.005 * expected + 0.5);
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
