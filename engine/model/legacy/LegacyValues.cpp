/*
 * Converts the value types of the older format to and from JSON and turns them into current paths,
 * transforms and keyframe channels. Each fromJson checks the object and version 1 first, then
 * reads its required keys. Path handles are offsets from their point, and an absent handle counts
 * as a zero offset when a path is built. migrateControlPoints has to run before toPath if
 * one-handle segments are to come out as cubics, since toPath copies the handles as they are. The
 * tween functions work out a value between two keyframes at t.
 */
#include "engine/model/legacy/LegacyValues.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/values/Path.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>

namespace pemlark {
namespace {

Float2 lerpPoint(Float2 a, Float2 b, float t) { return a * (1.0f - t) + b * t; }

// A handle present on one side only is mixed with a zero offset: absent and (4, 0) at t = 0.5 give
// (2, 0). Absent on both sides stays absent.
std::optional<Float2> mixControl(const std::optional<Float2>& a, const std::optional<Float2>& b, float t) {
    if (!a && !b) return std::nullopt;
    return lerpPoint(a.value_or(Float2{}), b.value_or(Float2{}), t);
}

bool isZeroOrAbsent(const std::optional<Float2>& v) { return !v || (v->x == 0 && v->y == 0); }

// An absent handle is still written, as an empty value, because the reader requires the keys "in"
// and "ou".
json::Value optionalPointJson(const std::optional<Float2>& v) { return v ? v->toJson() : json::Value(); }

json::Value legacyVersioned() {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    return o;
}

Status readLegacyHeader(const json::Value& value, std::string_view type) {
    PEMLARK_TRY(stored::requireObject(value, type));
    auto version = stored::readVersion(value, 1);
    if (!version) return version.error();
    return {};
}

}  // namespace

std::optional<PathControlPointType> pathControlPointTypeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<PathControlPointType, 3>(raw);
}

json::Value LegacyPositionValue::toJson() const {
    json::Value o = legacyVersioned();
    o.set("vl", json::Value(value));
    o.set("i", json::Value(inControl));
    o.set("o", json::Value(outControl));
    return o;
}

Result<LegacyPositionValue> LegacyPositionValue::fromJson(const json::Value& value) {
    PEMLARK_TRY(readLegacyHeader(value, "LegacyPositionValue"));
    LegacyPositionValue v;
    PEMLARK_TRY(stored::readRequired(value, "vl", v.value));
    PEMLARK_TRY(stored::readRequired(value, "i", v.inControl));
    PEMLARK_TRY(stored::readRequired(value, "o", v.outControl));
    return v;
}

json::Value LegacyPathControlPoint::toJson() const {
    json::Value o = legacyVersioned();
    o.set("po", position.toJson());
    o.set("in", optionalPointJson(inControl));
    o.set("ou", optionalPointJson(outControl));
    o.set("pT", stored::raw(pointType));
    o.set("r", json::Value(radius));
    return o;
}

Result<LegacyPathControlPoint> LegacyPathControlPoint::fromJson(const json::Value& value) {
    PEMLARK_TRY(readLegacyHeader(value, "LegacyPathControlPoint"));
    LegacyPathControlPoint p;
    PEMLARK_TRY(stored::readRequired(value, "po", p.position));
    PEMLARK_TRY(stored::readRequired(value, "in", p.inControl));
    PEMLARK_TRY(stored::readRequired(value, "ou", p.outControl));
    PEMLARK_TRY(stored::readRawRequired(value, "pT", pathControlPointTypeFromRaw, "PathControlPointType", p.pointType));
    PEMLARK_TRY(stored::readRequired(value, "r", p.radius));
    return p;
}

json::Value LegacyPath::toJson() const {
    json::Value o = legacyVersioned();
    o.set("cp", json::encode(controlPoints));
    o.set("cl", json::Value(closed));
    return o;
}

Result<LegacyPath> LegacyPath::fromJson(const json::Value& value) {
    PEMLARK_TRY(readLegacyHeader(value, "LegacyPath"));
    LegacyPath p;
    PEMLARK_TRY(stored::readRequired(value, "cp", p.controlPoints));
    PEMLARK_TRY(stored::readRequired(value, "cl", p.closed));
    return p;
}

// Rewrites, in place, each segment that has exactly one nonzero handle: that handle marks the
// control point of a quadratic curve, and the segment becomes the cubic of the same shape. Points
// keep their positions, types and radii.
void LegacyPath::migrateControlPoints() {
    const size_t n = controlPoints.size();
    const Float2 zero{};
    for (size_t i = 0; i < n; ++i) {
        // The last point of an open path starts no segment. In a closed path it does, and the
        // modulo below leads back to point 0, whose in handle may then change.
        if (i + 1 >= n && !closed) continue;
        LegacyPathControlPoint& point = controlPoints[i];
        if (point.radius != 0) continue;
        LegacyPathControlPoint& next = controlPoints[(i + 1) % n];
        // A rounded corner without handles ends the segment unconverted. An end point that has a
        // radius and also a nonzero handle does not stop the conversion.
        if (isZeroOrAbsent(next.inControl) && isZeroOrAbsent(next.outControl) && next.radius > 0) continue;
        const Float2 out = point.outControl.value_or(zero);
        const Float2 in = next.inControl.value_or(zero);
        const bool outZero = out.x == 0 && out.y == 0;
        const bool inZero = in.x == 0 && in.y == 0;
        // Two zero handles make a straight line and two nonzero ones are already a cubic, so
        // neither needs work.
        if (outZero == inZero) continue;
        const Float2 q = outZero ? next.position + in : point.position + out;
        // From (0, 0) to (6, 0) with out handle (3, 3), q is (3, 3) and the cubic's inner points
        // are (2, 2) and (4, 2). Stored as offsets from their own ends, they become out (2, 2) and
        // in (-2, 2).
        const CubicBezier c = CubicBezier::fromQuadratic(point.position, q, next.position);
        point.outControl = c.p1 - c.p0;
        next.inControl = c.p2 - c.p3;
    }
}

Path LegacyPath::toPath() const {
    Path path;
    Path::Subpath subpath;
    subpath.closed = closed;
    subpath.controlPoints.reserve(controlPoints.size());
    for (size_t k = 0; k < controlPoints.size(); ++k) {
        const LegacyPathControlPoint& p = controlPoints[k];
        subpath.controlPoints.push_back({p.position, p.inControl.value_or(Float2{}), p.outControl.value_or(Float2{})});
        // Only positive radii get an entry, keyed by subpath and point: a radius of 5 on point 2
        // is stored under {0, 2}.
        if (p.radius > 0) path.cornerRadius[{0, static_cast<int64_t>(k)}] = p.radius;
    }
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// Position is handled apart from the other properties, because its two axes are stored as separate
// lists that the current model can hold as one channel of 2D points. An axis without keyframes
// leaves that part of the transform's position as it was.
void LegacyTransformProperty::apply(Transform& transform, std::optional<KeyframeData>& keyframes) const {
    if (const LegacyPositionValue* x = positionX.firstValue()) transform.position.x = x->value;
    if (const LegacyPositionValue* y = positionY.firstValue()) transform.position.y = y->value;
    rotation.apply(transform.rotation, KeyframeChannel::channel("rot"), keyframes);
    scaleX.apply(transform.scale.x, KeyframeChannel::channel("sX"), keyframes);
    scaleY.apply(transform.scale.y, KeyframeChannel::channel("sY"), keyframes);
    transform.pivot = pivot;
    transform.autoUpdatePivot = autoUpdatePivot;

    const auto& kx = positionX.keyframes;
    const auto& ky = positionY.keyframes;
    if (kx.size() == 1 && ky.size() == 1) return;
    // One "pos" channel has a single list of frames and easings, so both axes must agree on them.
    // With equal easings, x and y at frames 0 and 10 are joined; x at 0 and 10 with y at 0 and 12
    // become the channels "x" and "y".
    bool together = kx.size() == ky.size() && !kx.empty();
    for (size_t i = 0; together && i < kx.size(); ++i)
        together = kx[i].frame == ky[i].frame && kx[i].easing == ky[i].easing;
    if (together) {
        KeyframeChannelData data;
        std::vector<PathControlPoint> values;
        for (size_t i = 0; i < kx.size(); ++i) {
            data.localFrames.push_back(kx[i].frame);
            data.easingCurves.push_back(kx[i].easing);
            const LegacyPositionValue& x = kx[i].value;
            const LegacyPositionValue& y = ky[i].value;
            // The handles of each axis pair up into 2D handles. An x of 100 with in -5 and out 10,
            // and a y of 40 with in 0 and out 8, give position (100, 40), in (-5, 0) and out (10,
            // 8).
            values.push_back({{x.value, y.value}, {x.inControl, y.inControl}, {x.outControl, y.outControl}});
        }
        data.values = KeyframeValues{std::move(values)};
        if (!keyframes) keyframes.emplace();
        keyframes->set(KeyframeChannel::channel("pos"), std::move(data));
        return;
    }
    // A separate axis channel holds plain floats, so the in and out handles are dropped. An axis
    // with a single keyframe gets no channel and keeps the value set at the top.
    auto axisChannel = [&](const std::vector<Keyframe<LegacyPositionValue>>& axis, const char* name) {
        if (axis.size() < 2) return;
        KeyframeChannelData data;
        std::vector<float> values;
        for (const Keyframe<LegacyPositionValue>& k : axis) {
            data.localFrames.push_back(k.frame);
            data.easingCurves.push_back(k.easing);
            values.push_back(k.value.value);
        }
        data.values = KeyframeValues{std::move(values)};
        if (!keyframes) keyframes.emplace();
        keyframes->set(KeyframeChannel::channel(name), std::move(data));
    };
    axisChannel(kx, "x");
    axisChannel(ky, "y");
}

json::Value LegacyTransformProperty::toJson() const {
    json::Value o = legacyVersioned();
    o.set("pX", positionX.toJson());
    o.set("pY", positionY.toJson());
    o.set("r", rotation.toJson());
    o.set("sX", scaleX.toJson());
    o.set("sY", scaleY.toJson());
    o.set("pi", pivot.toJson());
    o.set("aU", json::Value(autoUpdatePivot));
    return o;
}

Result<LegacyTransformProperty> LegacyTransformProperty::fromJson(const json::Value& value) {
    PEMLARK_TRY(readLegacyHeader(value, "LegacyTransformProperty"));
    LegacyTransformProperty t;
    PEMLARK_TRY(stored::readRequired(value, "pX", t.positionX));
    PEMLARK_TRY(stored::readRequired(value, "pY", t.positionY));
    PEMLARK_TRY(stored::readRequired(value, "r", t.rotation));
    PEMLARK_TRY(stored::readRequired(value, "sX", t.scaleX));
    PEMLARK_TRY(stored::readRequired(value, "sY", t.scaleY));
    PEMLARK_TRY(stored::readRequired(value, "pi", t.pivot));
    PEMLARK_TRY(stored::readRequired(value, "aU", t.autoUpdatePivot));
    return t;
}

// Each subpath is built as closed. The colour has no place in a Path, so callers that need it read
// it from the stroke.
Path LegacyVectorStroke::toPath() const {
    Path path;
    path.subpaths.reserve(subpaths.size());
    for (const ClosedBezierPath& s : subpaths) path.subpaths.push_back(Path::Subpath::fromLegacySegments(s.curves, true));
    return path;
}

json::Value LegacyVectorStroke::toJson() const {
    json::Value o = legacyVersioned();
    json::Value sp = json::Value::array();
    for (const ClosedBezierPath& s : subpaths) {
        json::Value points = json::Value::array();
        // Neighbouring curves share an end point, so the first p0 is written once and each curve
        // adds three points: two curves give seven. This relies on each curve starting where the
        // one before it ends.
        if (!s.curves.empty()) points.push(s.curves.front().p0.toJson());
        for (const CubicBezier& c : s.curves) {
            points.push(c.p1.toJson());
            points.push(c.p2.toJson());
            points.push(c.p3.toJson());
        }
        sp.push(std::move(points));
    }
    o.set("sp", std::move(sp));
    o.set("co", color.toJson());
    return o;
}

Result<LegacyVectorStroke> LegacyVectorStroke::fromJson(const json::Value& value) {
    PEMLARK_TRY(readLegacyHeader(value, "LegacyVectorStroke"));
    LegacyVectorStroke stroke;
    std::vector<std::vector<Float2>> points;
    PEMLARK_TRY(stored::readRequired(value, "sp", points));
    PEMLARK_TRY(stored::readRequired(value, "co", stroke.color));
    stroke.subpaths.reserve(points.size());
    for (const std::vector<Float2>& p : points) {
        ClosedBezierPath subpath;
        // Four points are the least that make a curve, and the test also keeps size() - 1 from
        // wrapping on an empty list. Seven points give two curves that share point 3; with nine,
        // the last two are ignored. A shorter list still adds an empty subpath, so the subpath
        // count is kept.
        if (p.size() >= 4) {
            const size_t curves = (p.size() - 1) / 3;
            subpath.curves.reserve(curves);
            for (size_t i = 0; i < curves; ++i) subpath.curves.push_back({p[3 * i], p[3 * i + 1], p[3 * i + 2], p[3 * i + 3]});
        }
        stroke.subpaths.push_back(std::move(subpath));
    }
    return stroke;
}

LegacyPositionValue LegacyPositionValue::tween(const LegacyPositionValue& a, const LegacyPositionValue& b, float t) {
    // The mixed value carries zero handles, even at t = 0 and t = 1.
    return {a.value * (1.0f - t) + b.value * t, 0, 0};
}

std::vector<LegacyPathControlPoint> LegacyPathControlPoint::tween(const std::vector<LegacyPathControlPoint>& a,
                                                                  const std::vector<LegacyPathControlPoint>& b,
                                                                  float t) {
    const size_t n = std::max(a.size(), b.size());
    std::vector<LegacyPathControlPoint> out;
    if (n == 0) return out;
    out.reserve(n);
    // The shorter list is padded with its own last point: for two points against four, points 2
    // and 3 move out from the end of the short one. An empty list borrows the other's last point,
    // which exists because n is not 0 here.
    const LegacyPathControlPoint& padA = a.empty() ? b.back() : a.back();
    const LegacyPathControlPoint& padB = b.empty() ? a.back() : b.back();
    for (size_t i = 0; i < n; ++i) {
        const LegacyPathControlPoint& x = i < a.size() ? a[i] : padA;
        const LegacyPathControlPoint& y = i < b.size() ? b[i] : padB;
        // The point type cannot be mixed, so it comes from the first side at each t, 1 included.
        out.push_back({lerpPoint(x.position, y.position, t), mixControl(x.inControl, y.inControl, t),
                       mixControl(x.outControl, y.outControl, t), x.pointType, x.radius * (1.0f - t) + y.radius * t});
    }
    return out;
}

LegacyPath LegacyPath::tween(const LegacyPath& a, const LegacyPath& b, float t) {
    // The closed flag switches only when t reaches 1; at 0.99 it is still the first path's.
    return {LegacyPathControlPoint::tween(a.controlPoints, b.controlPoints, t), t < 1 ? a.closed : b.closed};
}

}  // namespace pemlark
