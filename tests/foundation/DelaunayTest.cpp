#include "engine/foundation/Delaunay.hpp"

#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using Triangulator = DelaunayTriangulator;
using P = Triangulator::Point;

// Twice the signed area of a, b, c with y up.
double cross(P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

std::vector<P> randomPoints(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-100, 100);
    std::vector<P> points(n);
    for (auto& p : points) p = {u(rng), u(rng)};
    return points;
}

// Structural invariants every result keeps.
void expectConsistent(const Triangulator& d, const std::vector<P>& points) {
    ASSERT_EQ(d.triangles.size(), d.halfEdges.size());
    ASSERT_EQ(static_cast<int64_t>(d.triangles.size()), d.numberEdges);
    ASSERT_EQ(d.triangles.size() % 3, 0u);
    EXPECT_EQ(static_cast<int64_t>(d.hull.size()), d.hullSize);
    int64_t hullEdges = 0;
    for (size_t e = 0; e < d.halfEdges.size(); ++e) {
        int64_t o = d.halfEdges[e];
        if (o == -1) {
            ++hullEdges;
            continue;
        }
        ASSERT_GE(o, 0);
        ASSERT_LT(o, d.numberEdges);
        EXPECT_EQ(d.halfEdges[static_cast<size_t>(o)], static_cast<int64_t>(e));
        // Opposite half-edges run between the same two points in opposite directions.
        auto next = [](int64_t h) { return 3 * (h / 3) + (h + 1) % 3; };
        EXPECT_EQ(d.triangles[e], d.triangles[static_cast<size_t>(next(o))]);
        EXPECT_EQ(d.triangles[static_cast<size_t>(o)], d.triangles[static_cast<size_t>(next(static_cast<int64_t>(e)))]);
    }
    if (d.numberEdges > 0) {
        EXPECT_EQ(hullEdges, d.hullSize);
    }
    for (size_t t = 0; t < d.triangles.size(); t += 3) {
        int64_t a = d.triangles[t], b = d.triangles[t + 1], c = d.triangles[t + 2];
        ASSERT_TRUE(a != b && b != c && a != c) << "triangle " << t / 3;
        // Clockwise with y up (counter-clockwise on a y-down screen).
        EXPECT_LT(cross(points[size_t(a)], points[size_t(b)], points[size_t(c)]), 0) << "triangle " << t / 3;
    }
}

// No input point lies strictly inside a triangle's circumcircle (up to rounding).
void expectDelaunay(const Triangulator& d, const std::vector<P>& points) {
    for (size_t t = 0; t < d.triangles.size(); t += 3) {
        P a = points[size_t(d.triangles[t])], b = points[size_t(d.triangles[t + 1])], c = points[size_t(d.triangles[t + 2])];
        double dd = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
        double ux = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / dd;
        double uy = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / dd;
        double r = std::hypot(a.x - ux, a.y - uy);
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_GE(std::hypot(points[i].x - ux, points[i].y - uy), r * (1 - 1e-9)) << "point " << i << " triangle " << t / 3;
    }
}

TEST(Delaunay, DegenerateInputs) {
    struct Case { const char* label; std::vector<P> points; std::vector<int64_t> hull; };
    const Case cases[] = {
        {"no points", {}, {}},
        {"one point", {{3, 4}}, {0}},
        {"two points by x", {{5, 0}, {1, 9}}, {1, 0}},
        {"two points by y", {{1, 5}, {1, -2}}, {1, 0}},
        {"collinear with a duplicate", {{2, 2}, {0, 0}, {3, 3}, {1, 1}, {2, 2}}, {1, 3, 0, 4, 2}},
        {"coincident", {{1, 1}, {1, 1}, {1, 1}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = Triangulator::triangulate(c.points);
        EXPECT_TRUE(d.triangles.empty());
        EXPECT_TRUE(d.halfEdges.empty());
        EXPECT_EQ(d.numberEdges, 0);
        EXPECT_EQ(d.hull, c.hull);
        EXPECT_EQ(d.numberPoints, static_cast<int64_t>(c.points.size()));
    }
    auto empty = Triangulator::triangulate({});
    EXPECT_TRUE(empty.coords.empty());
    EXPECT_TRUE(empty.hullPrev.empty());
}

TEST(Delaunay, UnitSquare) {
    std::vector<P> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto d = Triangulator::triangulate(square);
    expectConsistent(d, square);
    EXPECT_EQ(d.triangles.size(), 6u);
    EXPECT_EQ(d.hull.size(), 4u);
    EXPECT_EQ(std::set<int64_t>(d.hull.begin(), d.hull.end()), (std::set<int64_t>{0, 1, 2, 3}));
    int linked = 0;
    for (int64_t h : d.halfEdges) linked += h != -1;
    EXPECT_EQ(linked, 2);
    EXPECT_EQ(d.maxTriangles, 3);
    EXPECT_EQ(d.hashSize, 2);
    EXPECT_EQ(d.hashFactor, 0.5);
    EXPECT_EQ(d.coords, (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST(Delaunay, RandomPointsAreDelaunay) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        auto points = randomPoints(300, seed);
        auto d = Triangulator::triangulate(points);
        expectConsistent(d, points);
        expectDelaunay(d, points);
        // Euler: 2n − 2 − h triangles for distinct points in general position.
        EXPECT_EQ(d.numberEdges / 3, 2 * 300 - 2 - d.hullSize);
        // The hull is convex and every point lies on or inside it.
        for (size_t k = 0; k < d.hull.size(); ++k) {
            P a = points[size_t(d.hull[k])], b = points[size_t(d.hull[(k + 1) % d.hull.size()])];
            for (const auto& p : points) EXPECT_LE(cross(a, b, p), 1e-9);  // clockwise with y up
        }
    }
}

TEST(Delaunay, GridCoversItsArea) {
    // Many co-circular quadruples; the triangles must tile the square exactly.
    std::vector<P> grid;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) grid.push_back({double(x), double(y)});
    auto d = Triangulator::triangulate(grid);
    expectConsistent(d, grid);
    double area = 0;
    for (size_t t = 0; t < d.triangles.size(); t += 3)
        area += -cross(grid[size_t(d.triangles[t])], grid[size_t(d.triangles[t + 1])], grid[size_t(d.triangles[t + 2])]) / 2;
    EXPECT_NEAR(area, 81, 1e-9);
    EXPECT_EQ(d.triangles.size(), 3u * 162);
    EXPECT_EQ(d.hullSize, 36);
}

TEST(Delaunay, DuplicatesAreSkipped) {
    std::vector<P> points{{0, 0}, {4, 0}, {0, 4}, {1, 1}, {1, 1}, {4, 0}, {3, 3}};
    auto d = Triangulator::triangulate(points);
    expectConsistent(d, points);
    std::set<int64_t> used(d.triangles.begin(), d.triangles.end());
    // One of each duplicate pair takes part; all distinct positions are present.
    EXPECT_EQ(used.size(), 5u);
    EXPECT_EQ(d.numberEdges / 3, 2 * 5 - 2 - d.hullSize);
}

TEST(Delaunay, DuplicateMetOutOfTurnKeepsLaterPoints) {
    // The seed (0, 0), (0, 1), (1, 0) has its circumcentre at (0.5, 0.5). Points 3 and 5
    // coincide, and point 4 lies exactly as far from that centre, so the insertion order
    // meets 3, 4, 5: the copy 5 is not next to its twin and sees no hull edge. The corners
    // inserted after it must still take part.
    std::vector<P> points{{0, 0},    {0, 1},     {1, 0},     {-4.5, 1.5}, {5.5, 1.5},
                          {-4.5, 1.5}, {20, 20}, {-20, 20}, {20, -20},  {-20, -20}};
    auto d = Triangulator::triangulate(points);
    EXPECT_EQ(d.centre, (P{0.5, 0.5}));
    expectConsistent(d, points);
    expectDelaunay(d, points);
    std::set<int64_t> used(d.triangles.begin(), d.triangles.end());
    EXPECT_EQ(used, (std::set<int64_t>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(d.hullSize, 4);
}

TEST(Delaunay, ManyIdenticalPoints) {
    // 100,000 equal sort keys: the insertion order must come without deep recursion.
    std::vector<P> points(100000, P{5, 5});
    points.push_back({0, 0});
    points.push_back({10, 0});
    auto d = Triangulator::triangulate(points);
    expectConsistent(d, points);
    EXPECT_EQ(d.triangles.size(), 3u);
}

TEST(Delaunay, NonFiniteCoordinatesDoNotBreakTheRest) {
    auto points = randomPoints(50, 9);
    points.push_back({std::numeric_limits<double>::quiet_NaN(), 1});
    points.push_back({std::numeric_limits<double>::infinity(), 1});
    points.push_back({1, -std::numeric_limits<double>::infinity()});
    auto d = Triangulator::triangulate(points);
    ASSERT_EQ(d.triangles.size(), d.halfEdges.size());
    std::set<int64_t> used(d.triangles.begin(), d.triangles.end());
    for (int64_t i = 0; i < 50; ++i) EXPECT_TRUE(used.count(i)) << "point " << i;
    for (int64_t h : d.halfEdges) EXPECT_TRUE(h == -1 || d.halfEdges[size_t(h)] >= 0);
    std::vector<P> onlyNaN(5, P{std::numeric_limits<double>::quiet_NaN(), 0});
    EXPECT_TRUE(Triangulator::triangulate(onlyNaN).triangles.empty());
}

TEST(Delaunay, PointEqualityHashAndJson) {
    EXPECT_EQ((P{0.0, 1}), (P{-0.0, 1}));
    EXPECT_EQ((P{0.0, 1}).hash(), (P{-0.0, 1}).hash());
    std::unordered_set<P> set{{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ((P{1, 2.5}).toJson().dump(), R"({"x":1.0,"y":2.5})");
    auto back = P::fromJson(*json::parse(R"({"x":1,"y":2})"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, (P{1, 2}));
    EXPECT_FALSE(P::fromJson(*json::parse(R"({"x":1})")).ok());
    EXPECT_FALSE(P::fromJson(*json::parse(R"([1,2])")).ok());
}

}  // namespace
}  // namespace pemlark
