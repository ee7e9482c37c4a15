#include "engine/foundation/Rect.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {

namespace {

inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

Rect::Rect(const IntRect& r)
    : origin(static_cast<float>(r.origin.x), static_cast<float>(r.origin.y)),
      size(static_cast<float>(r.size.x), static_cast<float>(r.size.y)) {}

Rect::Rect(const graphics::Rect& r)
    : origin(static_cast<float>(finiteOrZero(r.origin.x)), static_cast<float>(finiteOrZero(r.origin.y))),
      size(static_cast<float>(finiteOrZero(r.width())), static_cast<float>(finiteOrZero(r.height()))) {}

Rect Rect::aabbOf(std::span<const Float2> points) {
    precondition(!points.empty(), "Rect::aabbOf of an empty list");
    Float2 lo = points[0], hi = points[0];
    for (size_t i = 1; i < points.size(); ++i) {
        lo = min(lo, points[i]);
        hi = max(hi, points[i]);
    }
    return {lo, hi - lo};
}

Rect Rect::aabbOf(Float2 p0, Float2 p1, Float2 p2, Float2 p3) {
    const Float2 points[] = {p0, p1, p2, p3};
    return aabbOf(points);
}

Rect Rect::roundedContaining(const Rect& r) {
    Float2 lo = floor(r.origin);
    return {lo, ceil(r.origin + r.size) - lo};
}

Rect Rect::unionWithoutIgnoringZeroSizedRects(const Rect& other) const {
    Float2 lo = min(origin, other.origin);
    Float2 hi = max(maxPoint(), other.maxPoint());
    return {lo, hi - lo};
}

Rect Rect::unionWith(const Rect& other) const {
    if (size == Float2::zero) return other;
    if (other.size == Float2::zero) return *this;
    return unionWithoutIgnoringZeroSizedRects(other);
}

Rect Rect::unionWith(const std::optional<Rect>& first, const Rect& second) {
    return first ? first->unionWith(second) : second;
}

Rect Rect::unionWithoutIgnoringZeroSizedRects(const std::optional<Rect>& first, const Rect& second) {
    return first ? first->unionWithoutIgnoringZeroSizedRects(second) : second;
}

Rect Rect::intersect(const Rect& other) const {
    Float2 lo = max(origin, other.origin);
    Float2 hi = min(maxPoint(), other.maxPoint());
    if (hi.x < lo.x || hi.y < lo.y) return zero;
    return {lo, hi - lo};
}

bool Rect::overlaps(const Rect& other) const {
    Float2 otherMax = other.maxPoint(), selfMax = maxPoint();
    return otherMax.x >= origin.x && otherMax.y >= origin.y && selfMax.x >= other.origin.x &&
           selfMax.y >= other.origin.y;
}

Rect Rect::expandToInclude(Float2 p) const {
    Float2 lo = min(origin, p);
    return {lo, max(maxPoint(), p) - lo};
}

Rect Rect::expandToInclude(const std::optional<Rect>& rect, Float2 p) {
    return rect ? rect->expandToInclude(p) : Rect{p, Float2::zero};
}

Rect Rect::inset(float d) const {
    return {origin + d, max(size - 2 * d, Float2::zero)};
}

Rect Rect::inset(const Insets& insets) const {
    return {origin + Float2{insets.left, insets.top},
            max(size - Float2{insets.left + insets.right, insets.top + insets.bottom}, Float2::zero)};
}

Rect Rect::expanded(float d) const {
    return {origin - d, max(size + 2 * d, Float2::zero)};
}

Rect Rect::expanded(const Insets& insets) const {
    return {origin - Float2{insets.left, insets.top},
            max(size + Float2{insets.left + insets.right, insets.top + insets.bottom}, Float2::zero)};
}

Rect Rect::aabbAfterTransform(const AffineTransform& t) const {
    Float2 hi = maxPoint();
    return aabbOf(t * origin, t * Float2{hi.x, origin.y}, t * Float2{origin.x, hi.y}, t * hi);
}

std::string Rect::description() const {
    std::string s = "(x: ";
    s += shortestText(origin.x);
    s += ", y: ";
    s += shortestText(origin.y);
    s += ", w: ";
    s += shortestText(size.x);
    s += ", h: ";
    s += shortestText(size.y);
    s += ")";
    return s;
}

json::Value Rect::toJson() const {
    json::Value o = json::Value::object();
    o.set("o", origin.toJson());
    o.set("s", size.toJson());
    return o;
}

Result<Rect> Rect::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid("Rect: expected an object");
    auto o = json::field<Float2>(v, "o");
    if (!o) return o.error();
    auto s = json::field<Float2>(v, "s");
    if (!s) return s.error();
    return Rect{*o, *s};
}

}  // namespace pemlark
