#pragma once
// Delaunay triangulation of 2-D points in double precision by an incremental sweep hull:
// points are inserted in order of distance from a seed triangle, each joins the hull edges it
// sees, and edges are flipped until the Delaunay condition holds. The result holds the
// triangle corner indices, a half-edge adjacency list and the convex hull.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pemlark {

struct DelaunayTriangulator {
    // Input point. JSON form: {"x": x, "y": y}.
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
        // x then y by their 64-bit patterns, −0.0 fed as +0.0.
        [[nodiscard]] size_t hash() const;
        [[nodiscard]] json::Value toJson() const;
        static Result<Point> fromJson(const json::Value& v);
    };

    // Three entries per triangle: corner indices into the input, all triangles in the same
    // rotational order (counter-clockwise on a y-down screen).
    std::vector<int64_t> triangles;
    // Per entry e of triangles (the half-edge from corner e to the next corner of triangle
    // e / 3): the opposite half-edge in the neighbouring triangle, or −1 on the hull.
    std::vector<int64_t> halfEdges;
    // Convex-hull point indices from hullStart; for collinear input, all points along the line.
    std::vector<int64_t> hull;
    int64_t numberEdges = 0;   // entries in triangles
    int64_t numberPoints = 0;  // n
    int64_t maxTriangles = 0;  // 2n − 5 when 2n ≥ 6, else 0
    int64_t hashSize = 0;      // ⌈√n⌉
    int64_t hullStart = 0;
    int64_t hullSize = 0;
    double hashFactor = 0;     // ⌈√n⌉ / 4
    std::vector<int64_t> hullTri;   // per point: half-edge of the hull edge leaving it
    std::vector<int64_t> hullPrev;  // per point: predecessor on the hull
    Point centre;                   // circumcentre of the seed triangle
    std::vector<double> coords;     // x0, y0, x1, y1, …

    // Never fails: degenerate input (fewer than three points, all collinear or coincident)
    // gives no triangles.
    static DelaunayTriangulator triangulate(std::span<const Point> points);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::DelaunayTriangulator::Point> {
    size_t operator()(const pemlark::DelaunayTriangulator::Point& p) const { return p.hash(); }
};
