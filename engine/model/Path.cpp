/*
 * Mixes, converts and stores editable bezier paths. Blending goes down from path to subpath to
 * control point, and the JSON writers and readers nest the same way, a reader handing the first
 * error it meets back to its caller. Handles are kept as offsets from their point, so the code
 * adds the point to build a curve of absolute points and subtracts it again after cutting or
 * importing one.
 */
#include "engine/model/Path.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>

namespace pemlark {
namespace {

Float2 lerp2(Float2 a, Float2 b, float t) { return a * (1.0f - t) + b * t; }

// A missing key reads as (0, 0), which pairs with toJson leaving zero handles out; a value that
// fails to decode is still an error.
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

std::vector<PathControlPoint> PathControlPoint::tween(const std::vector<PathControlPoint>& a,
                                                      const std::vector<PathControlPoint>& b, float t) {
    const size_t n = std::max(a.size(), b.size());
    std::vector<PathControlPoint> out;
    if (n == 0) return out;
    out.reserve(n);
    // Padding point of each side: its own last point, or the other side's when it has none.
    const PathControlPoint& padA = a.empty() ? b.back() : a.back();
    // Once n is above 0 one list has a point, so back() is valid here. A list of 2 against one of
    // 4 repeats its second point for i = 2 and 3.
    const PathControlPoint& padB = b.empty() ? a.back() : b.back();
    for (size_t i = 0; i < n; ++i)
        out.push_back(tween(i < a.size() ? a[i] : padA, i < b.size() ? b[i] : padB, t));
    return out;
}

PathControlPoint PathControlPoint::tweenOnPath(const PathControlPoint& a, const PathControlPoint& b, float t) {
    const Float2 zero{};
    const CubicBezier curve{a.position, a.position + a.outControl, b.position + b.inControl, b.position};
    // Between the ends t is a share of the length, so equal steps of t cover equal distances along
    // a bend; from the ends outwards t goes to the curve as its parameter.
    if (t > 0 && t < 1) {
        if (a.outControl != zero || b.inControl != zero) {
            // Both halves meet at l.p3, the wanted point; its neighbours l.p2 and r.p1 are
            // absolute, so s is taken off to make them handles.
            const auto [left, right] = Bezier64::fromBezier32(curve).splitAtLengthPercentage(t, 0.001);
            const CubicBezier l = CubicBezier::fromBezier64(left);
            const CubicBezier r = CubicBezier::fromBezier64(right);
            const Float2 s = l.p3;
            return {s, l.p2 - s, r.p1 - s};
        }
        // With both handles zero the path is a straight line, where a share of length is a linear
        // mix: (0, 0) to (10, 0) at t = 0.3 gives (3, 0).
        const double td = t;
        const Double2 pa{a.position.x, a.position.y};
        const Double2 pb{b.position.x, b.position.y};
        const Double2 p = pa * (1.0 - td) + pb * td;
        return {{static_cast<float>(p.x), static_cast<float>(p.y)}, zero, zero};
    }
    PathControlPoint out{curve.pointPossiblyExtrapolating(t), zero, zero};
    // One zero handle is enough to return without handles here, whereas the straight line above
    // needs both to be zero.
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

void Path::Subpath::transformInPlace(const AffineTransform& transform) {
    for (PathControlPoint& point : controlPoints) {
        point.position = transform * point.position;
        // Handles are offsets, so a translation must not reach them: moving a path by (5, 0)
        // shifts the positions and leaves the handles alone.
        point.inControl = transform.transformVector(point.inControl);
        point.outControl = transform.transformVector(point.outControl);
    }
}

json::Value Path::Subpath::toJson() const {
    json::Value o = json::Value::object();
    o.set("p", json::encode(controlPoints));
    // An absent key means closed, the opposite of the member's default, so fromJson has to fall
    // back to true.
    if (!closed) o.set("c", json::Value(false));
    return o;
}

Result<Path::Subpath> Path::Subpath::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("Path.Subpath: expected an object");
    auto points = json::field<std::vector<PathControlPoint>>(value, "p");
    if (!points) return points.error();
    auto closed = json::optionalField<bool>(value, "c");
    if (!closed) return closed.error();
    return Subpath{std::move(*points), closed->value_or(true)};
}

Path::Subpath Path::Subpath::fromLegacySegments(std::span<const CubicBezier> segments, bool closed) {
    Subpath subpath;
    subpath.closed = closed;
    if (segments.empty()) return subpath;
    const size_t n = segments.size();
    // Two closed curves give 2 points, the last curve's p2 serving the first point's incoming
    // handle; two open curves give 3, and a single closed one gives 2.
    const bool wraps = closed && n >= 2;
    subpath.controlPoints.reserve(wraps ? n : n + 1);
    for (size_t i = 0; i < n; ++i) {
        const CubicBezier& c = segments[i];
        Float2 in{};
        // The previous curve is expected to end where this one starts, as its own p3 is not read.
        if (i > 0) in = segments[i - 1].p2 - c.p0;
        else if (wraps) in = segments[n - 1].p2 - c.p0;
        subpath.controlPoints.push_back({c.p0, in, c.p1 - c.p0});
    }
    if (!wraps) {
        const CubicBezier& last = segments[n - 1];
        subpath.controlPoints.push_back({last.p3, last.p2 - last.p3, Float2{}});
    }
    return subpath;
}

size_t Path::ControlPointIndex::hash() const {
    const size_t h = std::hash<int64_t>{}(subpathIndex);
    // Shifting h into the sum makes the order of the two indices count, so swapped pairs such as
    // (1, 2) and (2, 1) tend to hash differently.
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

Path Path::tween(const Path& a, const Path& b, float t) {
    Path out;
    const size_t n = std::min(a.subpaths.size(), b.subpaths.size());
    out.subpaths.reserve(std::max(a.subpaths.size(), b.subpaths.size()));
    for (size_t i = 0; i < n; ++i) {
        out.subpaths.push_back({PathControlPoint::tween(a.subpaths[i].controlPoints, b.subpaths[i].controlPoints, t),
                                t < 1 ? a.subpaths[i].closed : b.subpaths[i].closed});
    }
    // With equal counts this picks b and the inserted range is empty; with 1 and 3 subpaths the
    // last two are copied whole at every t.
    const auto& longer = a.subpaths.size() > n ? a.subpaths : b.subpaths;
    out.subpaths.insert(out.subpaths.end(), longer.begin() + static_cast<std::ptrdiff_t>(n), longer.end());
    // Starting from b's radii leaves only a's to visit: an index with 4 in a and 8 in b gives 5 at
    // t = 0.25.
    out.cornerRadius = b.cornerRadius;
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
        // The odd count is refused before the loop, which reads e[i + 1] for each index.
        if (!r->isArray() || r->size() % 2 != 0)
            return Error::invalid("Path: \"r\" must alternate control point indices and radii");
        const json::Array& e = r->elements();
        for (size_t i = 0; i < e.size(); i += 2) {
            auto index = ControlPointIndex::fromJson(e[i]);
            if (!index) return index.error();
            auto radius = e[i + 1].toFloat();
            if (!radius) return radius.error();
            // A repeated index keeps its last radius.
            path.cornerRadius[*index] = *radius;
        }
    }
    return path;
}

}  // namespace pemlark
