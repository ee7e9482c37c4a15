#pragma once
// The editable bezier path of path layers (subpaths of control points and a rounding radius per
// corner), and its control points, as keyframe values. Plain values in the owning layer's local
// space.
// Stored forms (no version): PathControlPoint {"p": [x, y], "i": [x, y], "o": [x, y]} with "i" and
// "o" left out when zero; Subpath {"p": [points], "c": false} with "c" left out when closed;
// Path {"s": [subpaths], "r": [index, radius, index, radius, ...]} with "r" left out when empty,
// each index {"s": subpathIndex, "p": pointIndex}.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pemlark {

struct PathControlPoint {
    Float2 position;
    Float2 inControl;   // relative to position; zero is no handle
    Float2 outControl;  // relative to position; zero is no handle

    bool operator==(const PathControlPoint&) const = default;

    // Each of the three fields mixed linearly.
    static PathControlPoint tween(const PathControlPoint& a, const PathControlPoint& b, float t);
    // Point by point after padding the shorter list with copies of its last point (of the longer
    // list's last point when the shorter is empty).
    static std::vector<PathControlPoint> tween(const std::vector<PathControlPoint>& a,
                                               const std::vector<PathControlPoint>& b, float t);
    // The point at fraction t of the arc length of the motion path from a (leaving along its
    // outControl) to b (arriving along its inControl), with the split curve's handles. Outside
    // (0, 1) t is the curve parameter, extrapolating past the ends.
    static PathControlPoint tweenOnPath(const PathControlPoint& a, const PathControlPoint& b, float t);

    [[nodiscard]] json::Value toJson() const;
    static Result<PathControlPoint> fromJson(const json::Value& value);
};

struct Path {
    struct Subpath {
        std::vector<PathControlPoint> controlPoints;
        bool closed = false;

        bool operator==(const Subpath&) const = default;

        // A subpath through cubic curves of absolute points: a point at each curve's p0 with the
        // outgoing handle p1 - p0 and the incoming handle of the previous curve's p2 - p0 (for
        // the first point of a closed subpath of two or more curves, the last curve's); an open
        // subpath or a closed single curve starts without an incoming handle and ends with a
        // point at the last p3 (incoming p2 - p3, no outgoing handle). Only the last curve's p3
        // is read: consecutive curves are taken to join.
        static Subpath fromLegacySegments(std::span<const CubicBezier> segments, bool closed);
        // The same from double-precision curves, every coordinate rounded to single precision.
        static Subpath fromBezierSegments(std::span<const Bezier64> segments, bool closed);

        // One cubic per point k = 1 ... n from point k - 1 to point k mod n; none below two
        // points. The last one, back to the first point, is the curved closing segment when
        // `closed`, else a straight line (what fills of open subpaths close with).
        [[nodiscard]] std::vector<CubicBezier> getCubicBeziers(bool closed) const;
        // The neighbours of point k, wrapping round a closed subpath; none past an open end or
        // outside the list.
        [[nodiscard]] std::optional<PathControlPoint> previousControlPoint(int64_t k) const;
        [[nodiscard]] std::optional<PathControlPoint> nextControlPoint(int64_t k) const;

        // Every point's position through the whole transform, its handles through the linear part.
        void transformInPlace(const AffineTransform& transform);

        [[nodiscard]] json::Value toJson() const;
        static Result<Subpath> fromJson(const json::Value& value);
    };

    struct ControlPointIndex {
        int64_t subpathIndex = 0;
        int64_t pointIndex = 0;

        bool operator==(const ControlPointIndex&) const = default;
        [[nodiscard]] size_t hash() const;
        auto operator<=>(const ControlPointIndex&) const = default;

        [[nodiscard]] json::Value toJson() const;
        static Result<ControlPointIndex> fromJson(const json::Value& value);
    };

    struct ControlPointIndexHash {
        size_t operator()(const ControlPointIndex& i) const { return i.hash(); }
    };

    // A chain of double-precision curves, open or closed, as the geometry hands them over.
    struct BezierSegments {
        std::vector<Bezier64> segments;
        bool closed = false;
    };

    std::vector<Subpath> subpaths;
    // A point without an entry has radius 0. Keys follow their points through the edits below;
    // a key naming no point (a channel may write one) is kept and re-indexed like the others.
    std::unordered_map<ControlPointIndex, float, ControlPointIndexHash> cornerRadius;

    bool operator==(const Path&) const = default;

    // One subpath per input, no corner radii; the closed paths' subpaths are all closed.
    static Path fromBezierPaths(std::span<const BezierSegments> paths);
    static Path fromBezierPaths(std::span<const ClosedBezierPath64> closedPaths);

    // The edits check their indices: out of range they change nothing.
    // pointIndex may equal the point count (appends); radii at or after it move up by one.
    void insert(const PathControlPoint& controlPoint, int64_t subpathIndex, int64_t pointIndex);
    // Drops the point's radius and moves the later ones down; a closed subpath left with fewer
    // than two points opens.
    void removeControlPointAt(int64_t subpathIndex, int64_t pointIndex);
    // Opens the subpath (closed or not) so that the point comes first, rotating the points and
    // their radii; pointIndex may equal the point count (same as 0).
    void openSubpathAt(int64_t subpathIndex, int64_t pointIndex);
    // Positions through the transform, handles through its linear part, radii through
    // AffineTransform::transformedLength.
    void transformInPlace(const AffineTransform& transform);
    // This path's subpaths followed by the other's, whose radii move to the shifted indices
    // (overwriting an entry already there).
    [[nodiscard]] Path combined(const Path& other) const;
    // The union of the exact boxes of every segment (a closing one only for closed subpaths)
    // and, for a one-point subpath, a box of 2^-23 at the point; the zero rectangle without any.
    [[nodiscard]] Rect calculateBounds() const;
    // The box of every control point and handle end; the zero rectangle without points.
    [[nodiscard]] Rect calculateControlPointBounds() const;
    // No subpath, or exactly one with fewer than two points.
    [[nodiscard]] bool isEmptyOrSinglePoint() const;
    // Some stored radius is above 0.
    [[nodiscard]] bool hasAnyCornerRadius() const;

    // Subpath by subpath over the shorter list (closed switches at t = 1); the longer path's
    // extra subpaths follow unchanged. A radius on both sides is mixed; one on one side stays.
    static Path tween(const Path& a, const Path& b, float t);

    [[nodiscard]] json::Value toJson() const;
    static Result<Path> fromJson(const json::Value& value);
};

// What the rounded conversion of a path reports (PathLayer::PathCornerRadiusInfo).
struct PathCornerRadiusInfo {
    // Every control point of every non-empty subpath qualified as a rounded corner.
    bool allCornersAreRounded = false;
    // The corners whose drawn arc came out smaller than their radius: the drawn arc's radius.
    std::unordered_map<Path::ControlPointIndex, float, Path::ControlPointIndexHash> reducedCornerRadius;
    bool operator==(const PathCornerRadiusInfo&) const = default;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::Path::ControlPointIndex> {
    size_t operator()(const pemlark::Path::ControlPointIndex& i) const { return i.hash(); }
};
