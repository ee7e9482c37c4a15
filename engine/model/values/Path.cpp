/*
 * Edits, blends, measures and stores vector paths made of subpaths, whose control points keep
 * their two handles as offsets from the point's position. A segment runs from one point to the
 * next, built from the first one's outControl and the second one's inControl; building from
 * segment lists does the reverse. Corner radii live apart from the points, in a map keyed by
 * subpath and point index, so an edit that shifts indexes must shift the keys too, which
 * reindexRadii does within a subpath. The stored form leaves out defaults: zero handles, a true
 * closed flag and an empty radius map.
 */
#include "engine/model/values/Path.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {
namespace {

Float2 lerp2(Float2 a, Float2 b, float t) { return a * (1.0f - t) + b * t; }

// An absent handle reads as zero, the value that PathControlPoint::toJson leaves out.
Result<Float2> optionalPoint(const json::Value& o, std::string_view key) {
    auto v = json::optionalField<Float2>(o, key);
    if (!v) return v.error();
    return v->value_or(Float2{});
}

}  // namespace

PathControlPoint PathControlPoint::tween(const PathControlPoint& a, const PathControlPoint& b, float t) {
    return {lerp2(a.position, b.position, t), lerp2(a.inControl, b.inControl, t),
            lerp2(a.outControl, b.outControl, t)};
}

// The result has as many points as the longer list, whatever t is. With 2 points in a and 4 in b,
// a's last point stands in for its missing third and fourth, so the extra points grow out of it as
// t rises.
std::vector<PathControlPoint> PathControlPoint::tween(const std::vector<PathControlPoint>& a,
                                                      const std::vector<PathControlPoint>& b, float t) {
    const size_t n = std::max(a.size(), b.size());
    std::vector<PathControlPoint> out;
    // The calls to back() below need at least one list with a point in it.
    if (n == 0) return out;
    out.reserve(n);
    // Padding point of each side: its own last point, or the other side's when it has none.
    const PathControlPoint& padA = a.empty() ? b.back() : a.back();
    const PathControlPoint& padB = b.empty() ? a.back() : b.back();
    for (size_t i = 0; i < n; ++i)
        out.push_back(tween(i < a.size() ? a[i] : padA, i < b.size() ? b[i] : padB, t));
    return out;
}

// Moves a point along the curve that a's outControl and b's inControl span between the two
// positions. For t strictly between 0 and 1 it goes by share of curve length, so equal steps of t
// cover about equal distances; at 0, 1 and beyond it takes t as the curve parameter.
PathControlPoint PathControlPoint::tweenOnPath(const PathControlPoint& a, const PathControlPoint& b, float t) {
    const Float2 zero{};
    const CubicBezier curve{a.position, a.position + a.outControl, b.position + b.inControl, b.position};
    if (t > 0 && t < 1) {
        if (a.outControl != zero || b.inControl != zero) {
            const auto [left, right] = Bezier64::fromBezier32(curve).splitAtLengthPercentage(t, 0.001);
            const CubicBezier l = CubicBezier::fromBezier64(left);
            const CubicBezier r = CubicBezier::fromBezier64(right);
            // The split point ends the left half and starts the right one. The inner points next
            // to it, less its position, become handles that keep the curve's shape on both sides.
            const Float2 s = l.p3;
            return {s, l.p2 - s, r.p1 - s};
        }
        // With both handles zero the curve is a straight line, on which the share of length is t
        // itself, so a plain blend in double precision is enough.
        const double td = t;
        const Double2 pa{a.position.x, a.position.y};
        const Double2 pb{b.position.x, b.position.y};
        const Double2 p = pa * (1.0 - td) + pb * td;
        return {{static_cast<float>(p.x), static_cast<float>(p.y)}, zero, zero};
    }
    PathControlPoint out{curve.pointPossiblyExtrapolating(t), zero, zero};
    if (curve.p1 == curve.p0 || curve.p2 == curve.p3) return out;
    const auto [left, right] = curve.split(t);
    out.inControl = left.p2 - left.p3;
    out.outControl = right.p1 - left.p3;
    return out;
}

json::Value PathControlPoint::toJson() const {
    json::Value o = json::Value::object();
    o.set("p", position.toJson());
    if (!(inControl.x == 0 && inControl.y == 0)) o.set("i", inControl.toJson());
    if (!(outControl.x == 0 && outControl.y == 0)) o.set("o", outControl.toJson());
    return o;
}

Result<PathControlPoint> PathControlPoint::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("PathControlPoint: expected an object");
    auto p = json::field<Float2>(value, "p");
    if (!p) return p.error();
    auto i = optionalPoint(value, "i");
    if (!i) return i.error();
    auto o = optionalPoint(value, "o");
    if (!o) return o.error();
    return PathControlPoint{*p, *i, *o};
}

// Handles are offsets, so they are transformed as vectors; treating them as points would add the
// translation to each offset.
void Path::Subpath::transformInPlace(const AffineTransform& transform) {
    for (PathControlPoint& point : controlPoints) {
        point.position = transform * point.position;
        point.inControl = transform.transformVector(point.inControl);
        point.outControl = transform.transformVector(point.outControl);
    }
}

json::Value Path::Subpath::toJson() const {
    json::Value o = json::Value::object();
    o.set("p", json::encode(controlPoints));
    if (!closed) o.set("c", json::Value(false));
    return o;
}

Result<Path::Subpath> Path::Subpath::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("Path.Subpath: expected an object");
    auto points = json::field<std::vector<PathControlPoint>>(value, "p");
    if (!points) return points.error();
    // The flag is written only when false, so a missing one means closed.
    auto closed = json::optionalField<bool>(value, "c");
    if (!closed) return closed.error();
    return Subpath{std::move(*points), closed->value_or(true)};
}

namespace {

// Both precisions build a subpath by one rule; `at(i)` gives segment i in single precision.
template <class At>
Path::Subpath subpathThroughSegments(size_t n, bool closed, At at) {
    // Each segment gives its start point, with the in handle taken from the segment before it. The
    // segments must therefore join end to end, as an inner segment's p3 is not read. Three
    // segments make 3 points when closed and 4 when open.
    Path::Subpath subpath;
    subpath.closed = closed;
    if (n == 0) return subpath;
    // A single closed segment does not wrap onto itself: it keeps both its ends as 2 points, and
    // closed stays set.
    const bool wraps = closed && n >= 2;
    subpath.controlPoints.reserve(wraps ? n : n + 1);
    // The last segment comes before the first when the outline wraps; otherwise the i > 0 test
    // below keeps its handle out of the first point.
    CubicBezier previous = at(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const CubicBezier c = at(i);
        const Float2 in = i > 0 || wraps ? previous.p2 - c.p0 : Float2{};
        subpath.controlPoints.push_back({c.p0, in, c.p1 - c.p0});
        previous = c;
    }
    if (!wraps) subpath.controlPoints.push_back({previous.p3, previous.p2 - previous.p3, Float2{}});
    return subpath;
}

CubicBezier segmentBetween(const PathControlPoint& a, const PathControlPoint& b) {
    return {a.position, a.position + a.outControl, b.position + b.inControl, b.position};
}

// The keys of one subpath rebuilt by f (new point index); other subpaths' keys kept.
template <class F>
void reindexRadii(Path& path, int64_t subpathIndex, F f) {
    // The map is rebuilt because renaming keys in place could overwrite one still waiting to move.
    // f must give different results for the different indexes in the map, or one radius replaces
    // another.
    if (path.cornerRadius.empty()) return;
    decltype(path.cornerRadius) rebuilt;
    rebuilt.reserve(path.cornerRadius.size());
    for (const auto& [index, radius] : path.cornerRadius) {
        if (index.subpathIndex != subpathIndex) rebuilt[index] = radius;
        else rebuilt[{index.subpathIndex, f(index.pointIndex)}] = radius;
    }
    path.cornerRadius = std::move(rebuilt);
}

}  // namespace

Path::Subpath Path::Subpath::fromLegacySegments(std::span<const CubicBezier> segments, bool closed) {
    return subpathThroughSegments(segments.size(), closed, [&](size_t i) { return segments[i]; });
}

Path::Subpath Path::Subpath::fromBezierSegments(std::span<const Bezier64> segments, bool closed) {
    return subpathThroughSegments(segments.size(), closed,
                                  [&](size_t i) { return CubicBezier::fromBezier64(segments[i]); });
}

// Gives n curves for n points, the last one leading back to the start: along the handles when
// closedFlag is set, as a straight line otherwise. The argument decides, not the subpath's own
// closed. Fewer than 2 points give no curves.
std::vector<CubicBezier> Path::Subpath::getCubicBeziers(bool closedFlag) const {
    std::vector<CubicBezier> curves;
    const size_t n = controlPoints.size();
    if (n < 2) return curves;
    curves.reserve(n);
    for (size_t k = 1; k < n; ++k) curves.push_back(segmentBetween(controlPoints[k - 1], controlPoints[k]));
    const PathControlPoint& last = controlPoints[n - 1];
    const PathControlPoint& first = controlPoints[0];
    curves.push_back(closedFlag ? segmentBetween(last, first) : CubicBezier::fromLine(last.position, first.position));
    return curves;
}

// In a closed subpath the last point comes before the first, so a lone closed point is its own
// neighbour. In an open one, index 0 has no previous point.
std::optional<PathControlPoint> Path::Subpath::previousControlPoint(int64_t k) const {
    const int64_t n = static_cast<int64_t>(controlPoints.size());
    if (n == 0) return std::nullopt;
    if (k == 0 && closed) return controlPoints.back();
    if (k - 1 >= 0 && k - 1 < n) return controlPoints[static_cast<size_t>(k - 1)];
    return std::nullopt;
}

// Mirrors previousControlPoint: with 4 points, index 3 leads to point 0 when closed and to none
// when open.
std::optional<PathControlPoint> Path::Subpath::nextControlPoint(int64_t k) const {
    const int64_t n = static_cast<int64_t>(controlPoints.size());
    if (n == 0) return std::nullopt;
    if (k + 1 == n && closed) return controlPoints.front();
    if (k + 1 >= 0 && k + 1 < n) return controlPoints[static_cast<size_t>(k + 1)];
    return std::nullopt;
}

Path Path::fromBezierPaths(std::span<const BezierSegments> paths) {
    Path path;
    path.subpaths.reserve(paths.size());
    for (const BezierSegments& p : paths) path.subpaths.push_back(Subpath::fromBezierSegments(p.segments, p.closed));
    return path;
}

Path Path::fromBezierPaths(std::span<const ClosedBezierPath64> closedPaths) {
    Path path;
    path.subpaths.reserve(closedPaths.size());
    for (const ClosedBezierPath64& p : closedPaths) path.subpaths.push_back(Subpath::fromBezierSegments(p.curves, true));
    return path;
}

// pointIndex may equal the point count, which appends; indexes out of range change nothing.
// Inserting at 2 moves the radii of points 2 and 3 to 3 and 4, and the new point starts without
// one.
void Path::insert(const PathControlPoint& controlPoint, int64_t subpathIndex, int64_t pointIndex) {
    if (subpathIndex < 0 || subpathIndex >= static_cast<int64_t>(subpaths.size())) return;
    auto& points = subpaths[static_cast<size_t>(subpathIndex)].controlPoints;
    if (pointIndex < 0 || pointIndex > static_cast<int64_t>(points.size())) return;
    points.insert(points.begin() + pointIndex, controlPoint);
    reindexRadii(*this, subpathIndex, [pointIndex](int64_t j) { return j >= pointIndex ? j + 1 : j; });
}

void Path::removeControlPointAt(int64_t subpathIndex, int64_t pointIndex) {
    if (subpathIndex < 0 || subpathIndex >= static_cast<int64_t>(subpaths.size())) return;
    Subpath& subpath = subpaths[static_cast<size_t>(subpathIndex)];
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(subpath.controlPoints.size())) return;
    subpath.controlPoints.erase(subpath.controlPoints.begin() + pointIndex);
    // A subpath left with fewer than two points cannot stay closed. An emptied subpath remains in
    // the list, which keeps the indexes of later subpaths valid.
    if (subpath.controlPoints.size() < 2 && subpath.closed) subpath.closed = false;
    // Must come before the shift: when point 1 goes, point 2's key becomes 1 and would meet the
    // old radius there.
    cornerRadius.erase({subpathIndex, pointIndex});
    reindexRadii(*this, subpathIndex, [pointIndex](int64_t j) { return j > pointIndex ? j - 1 : j; });
}

// Cuts a closed outline at a point, which becomes the first one; the segment that led into it is
// no longer part of the outline. With 4 points and pointIndex 1, old points 1, 2, 3, 0 become 0,
// 1, 2, 3.
void Path::openSubpathAt(int64_t subpathIndex, int64_t pointIndex) {
    if (subpathIndex < 0 || subpathIndex >= static_cast<int64_t>(subpaths.size())) return;
    Subpath& subpath = subpaths[static_cast<size_t>(subpathIndex)];
    const int64_t n = static_cast<int64_t>(subpath.controlPoints.size());
    if (pointIndex < 0 || pointIndex > n) return;
    subpath.closed = false;
    // An empty subpath has nothing to rotate, and n is the divisor below.
    if (n == 0) return;
    std::rotate(subpath.controlPoints.begin(), subpath.controlPoints.begin() + pointIndex, subpath.controlPoints.end());
    // Keys naming no point take part in the same modular rotation, so they stay in step.
    reindexRadii(*this, subpathIndex, [pointIndex, n](int64_t j) { return ((j - pointIndex + n) % n + n) % n; });
}

void Path::transformInPlace(const AffineTransform& transform) {
    for (Subpath& subpath : subpaths) subpath.transformInPlace(transform);
    // Radii are lengths in the path's own units, so they must change along with the points.
    for (auto& [_, radius] : cornerRadius) radius = transform.transformedLength(radius);
}

// The other path's subpaths come after this one's, so its radius keys move up by this path's
// subpath count: with 2 subpaths here, {0, 3} becomes {2, 3}.
Path Path::combined(const Path& other) const {
    Path out = *this;
    const int64_t shift = static_cast<int64_t>(subpaths.size());
    out.subpaths.insert(out.subpaths.end(), other.subpaths.begin(), other.subpaths.end());
    for (const auto& [index, radius] : other.cornerRadius)
        out.cornerRadius[{index.subpathIndex + shift, index.pointIndex}] = radius;
    return out;
}

// Takes in each point and both its handle ends, so the box can be larger than the drawn curve.
Rect Path::calculateControlPointBounds() const {
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (const Subpath& subpath : subpaths)
        for (const PathControlPoint& p : subpath.controlPoints)
            for (const Float2 q : {p.position, p.position + p.inControl, p.position + p.outControl}) {
                minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
                minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
            }
    // With no points the limits keep their infinite start values, so a minimum above the maximum
    // marks that case.
    if (minX > maxX) return Rect{};
    return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

// Measures segments instead of handle ends, so it can be tighter than calculateControlPointBounds.
// The closing segment counts only in a closed subpath.
Rect Path::calculateBounds() const {
    constexpr float POINT_SIZE = 1.1920929e-7f;  // 2^-23
    Rect box = Rect::zero;
    for (const Subpath& subpath : subpaths) {
        const auto& points = subpath.controlPoints;
        const size_t n = points.size();
        if (n == 0) continue;
        // A lone point has no segment to measure, so it counts as a box of tiny but non-zero size.
        if (n == 1) {
            box = box.unionWith(Rect{points[0].position, {POINT_SIZE, POINT_SIZE}});
            continue;
        }
        for (size_t k = 1; k < n; ++k) box = box.unionWith(segmentBetween(points[k - 1], points[k]).calculatePreciseAABB());
        if (subpath.closed) box = box.unionWith(segmentBetween(points[n - 1], points[0]).calculatePreciseAABB());
    }
    return box;
}

// Two subpaths give false even when neither has a point.
bool Path::isEmptyOrSinglePoint() const {
    return subpaths.empty() || (subpaths.size() == 1 && subpaths[0].controlPoints.size() < 2);
}

// The map may hold radii of 0, so a map with entries is not enough for true.
bool Path::hasAnyCornerRadius() const {
    for (const auto& [_, radius] : cornerRadius)
        if (radius > 0) return true;
    return false;
}

size_t Path::ControlPointIndex::hash() const {
    const size_t h = std::hash<int64_t>{}(subpathIndex);
    return h ^ (std::hash<int64_t>{}(pointIndex) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

json::Value Path::ControlPointIndex::toJson() const {
    json::Value o = json::Value::object();
    o.set("s", json::Value(subpathIndex));
    o.set("p", json::Value(pointIndex));
    return o;
}

Result<Path::ControlPointIndex> Path::ControlPointIndex::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("Path.ControlPointIndex: expected an object");
    auto s = json::field<int64_t>(value, "s");
    if (!s) return s.error();
    auto p = json::field<int64_t>(value, "p");
    if (!p) return p.error();
    return ControlPointIndex{*s, *p};
}

// Subpaths that both paths have are blended pairwise; those that only the longer path has are
// copied unchanged, whatever t is.
Path Path::tween(const Path& a, const Path& b, float t) {
    Path out;
    const size_t n = std::min(a.subpaths.size(), b.subpaths.size());
    out.subpaths.reserve(std::max(a.subpaths.size(), b.subpaths.size()));
    for (size_t i = 0; i < n; ++i) {
        // A closed flag cannot be blended, so a's holds until t reaches 1.
        out.subpaths.push_back({PathControlPoint::tween(a.subpaths[i].controlPoints, b.subpaths[i].controlPoints, t),
                                t < 1 ? a.subpaths[i].closed : b.subpaths[i].closed});
    }
    const auto& longer = a.subpaths.size() > n ? a.subpaths : b.subpaths;
    out.subpaths.insert(out.subpaths.end(), longer.begin() + static_cast<std::ptrdiff_t>(n), longer.end());
    out.cornerRadius = b.cornerRadius;
    // Radii set in both paths are blended, so 4 in a and 8 in b give 5 at t = 0.25. One set in a
    // single path keeps its full value whatever t is.
    for (const auto& [index, ra] : a.cornerRadius) {
        auto it = out.cornerRadius.find(index);
        if (it == out.cornerRadius.end()) out.cornerRadius.emplace(index, ra);
        else it->second = (1.0f - t) * ra + t * it->second;
    }
    return out;
}

json::Value Path::toJson() const {
    json::Value o = json::Value::object();
    o.set("s", json::encode(subpaths));
    if (!cornerRadius.empty()) {
        // Written in index order so that equal paths give equal text.
        std::vector<std::pair<ControlPointIndex, float>> entries(cornerRadius.begin(), cornerRadius.end());
        std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        // Index and radius alternate in one flat list, two entries for each corner, as fromJson
        // expects.
        json::Array r;
        r.reserve(entries.size() * 2);
        for (const auto& [index, radius] : entries) {
            r.push_back(index.toJson());
            r.push_back(json::Value(radius));
        }
        o.set("r", json::Value(std::move(r)));
    }
    return o;
}

Result<Path> Path::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("Path: expected an object");
    auto subpaths = json::field<std::vector<Subpath>>(value, "s");
    if (!subpaths) return subpaths.error();
    Path path;
    path.subpaths = std::move(*subpaths);
    const json::Value* r = value.find("r");
    if (r && !r->isNull()) {
        // The even count is what makes e[i + 1] below valid.
        if (!r->isArray() || r->size() % 2 != 0)
            return Error::invalid("Path: \"r\" must alternate control point indices and radii");
        const json::Array& e = r->elements();
        for (size_t i = 0; i < e.size(); i += 2) {
            auto index = ControlPointIndex::fromJson(e[i]);
            if (!index) return index.error();
            auto radius = e[i + 1].toFloat();
            if (!radius) return radius.error();
            // When an index is repeated, its last radius wins.
            path.cornerRadius[*index] = *radius;
        }
    }
    return path;
}

}  // namespace pemlark
