/*
 * Mixes keyframe values of the older format. A path hands its two point lists to the point tween,
 * which runs to the longer length and blends pair by pair through the two helpers, leaving its
 * inputs untouched.
 */
#include "engine/model/LegacyValues.hpp"

#include <algorithm>

namespace pemlark {
namespace {

Float2 lerpPoint(Float2 a, Float2 b, float t) { return a * (1.0f - t) + b * t; }

// With one side missing the handle grows from zero or shrinks to it: (4, 0) against none at t =
// 0.25 gives (3, 0).
std::optional<Float2> mixControl(const std::optional<Float2>& a, const std::optional<Float2>& b, float t) {
    if (!a && !b) return std::nullopt;
    return lerpPoint(a.value_or(Float2{}), b.value_or(Float2{}), t);
}

}  // namespace

LegacyPositionValue LegacyPositionValue::tween(const LegacyPositionValue& a, const LegacyPositionValue& b, float t) {
    return {a.value * (1.0f - t) + b.value * t, 0, 0};
}

std::vector<LegacyPathControlPoint> LegacyPathControlPoint::tween(const std::vector<LegacyPathControlPoint>& a,
                                                                  const std::vector<LegacyPathControlPoint>& b,
                                                                  float t) {
    const size_t n = std::max(a.size(), b.size());
    std::vector<LegacyPathControlPoint> out;
    if (n == 0) return out;
    out.reserve(n);
    // The return above leaves at least one list with a point, so whichever back() is picked here
    // has an element.
    const LegacyPathControlPoint& padA = a.empty() ? b.back() : a.back();
    const LegacyPathControlPoint& padB = b.empty() ? a.back() : b.back();
    for (size_t i = 0; i < n; ++i) {
        const LegacyPathControlPoint& x = i < a.size() ? a[i] : padA;
        const LegacyPathControlPoint& y = i < b.size() ? b[i] : padB;
        out.push_back({lerpPoint(x.position, y.position, t), mixControl(x.inControl, y.inControl, t),
                       mixControl(x.outControl, y.outControl, t), x.pointType, x.radius * (1.0f - t) + y.radius * t});
    }
    return out;
}

LegacyPath LegacyPath::tween(const LegacyPath& a, const LegacyPath& b, float t) {
    return {LegacyPathControlPoint::tween(a.controlPoints, b.controlPoints, t), t < 1 ? a.closed : b.closed};
}

}  // namespace pemlark
