#pragma once
// The editable bezier path of path layers, and its control points, as keyframe values.
// Stored forms (no version): PathControlPoint {"p": [x, y], "i": [x, y], "o": [x, y]} with "i" and
// "o" left out when zero; Subpath {"p": [points], "c": false} with "c" left out when closed;
// Path {"s": [subpaths], "r": [index, radius, index, radius, ...]} with "r" left out when empty,
// each index {"s": subpathIndex, "p": pointIndex}.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pemlark {

struct CubicBezier;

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
        // point at the last p3 (incoming p2 - p3, no outgoing handle).
        static Subpath fromLegacySegments(std::span<const CubicBezier> segments, bool closed);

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

    std::vector<Subpath> subpaths;
    std::unordered_map<ControlPointIndex, float, ControlPointIndexHash> cornerRadius;

    bool operator==(const Path&) const = default;

    // Subpath by subpath over the shorter list (closed switches at t = 1); the longer path's
    // extra subpaths follow unchanged. A radius on both sides is mixed; one on one side stays.
    static Path tween(const Path& a, const Path& b, float t);

    [[nodiscard]] json::Value toJson() const;
    static Result<Path> fromJson(const json::Value& value);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::Path::ControlPointIndex> {
    size_t operator()(const pemlark::Path::ControlPointIndex& i) const { return i.hash(); }
};
