/*
 * Builds double-precision rectangles from other forms, combines them, and turns them into text and
 * JSON. The combining operations take a lane-wise lowest and highest corner and store the
 * difference as the size. Only the insets clamp a size at zero.
 */
#include "engine/foundation/Rect64.hpp"

#include "engine/foundation/IntRect.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {

namespace {

// NaN and both infinities become 0, so they cannot spread into the sums that later work out the
// edges.
inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

Rect64::Rect64(const IntRect& r)
    : origin(static_cast<double>(r.origin.x), static_cast<double>(r.origin.y)),
      size(static_cast<double>(r.size.x), static_cast<double>(r.size.y)) {}

Rect64::Rect64(const graphics::Rect& r)
    : origin(finiteOrZero(r.origin.x), finiteOrZero(r.origin.y)),
      size(finiteOrZero(r.width()), finiteOrZero(r.height())) {}

Rect64 Rect64::aabbOf(std::span<const Double2> points) {
    precondition(!points.empty(), "Rect64::aabbOf of an empty list");
    // The first point seeds both corners, which is why the list must not be empty.
    Double2 lo = points[0], hi = points[0];
    for (size_t i = 1; i < points.size(); ++i) {
        lo = min(lo, points[i]);
        hi = max(hi, points[i]);
    }
    return {lo, hi - lo};
}

Rect64 Rect64::unionWith(const Rect64& other) const {
    // Without these two returns, an empty rectangle at (0, 0) would stretch the bounds of one at
    // (5, 5) back to (0, 0).
    if (size == Double2::zero) return other;
    if (other.size == Double2::zero) return *this;
    Double2 lo = min(origin, other.origin);
    Double2 hi = max(maxPoint(), other.maxPoint());
    return {lo, hi - lo};
}

Rect64 Rect64::intersect(const Rect64& other) const {
    Double2 lo = max(origin, other.origin);
    Double2 hi = min(maxPoint(), other.maxPoint());
    // A gap on one axis is enough: x 0 to 2 against 3 to 5 gives lo 3 and hi 2, so the result is
    // zero.
    if (hi.x < lo.x || hi.y < lo.y) return zero;
    return {lo, hi - lo};
}

bool Rect64::overlaps(const Rect64& other) const {
    Double2 otherMax = other.maxPoint(), selfMax = maxPoint();
    return otherMax.x >= origin.x && otherMax.y >= origin.y && selfMax.x >= other.origin.x &&
           selfMax.y >= other.origin.y;
}

Rect64 Rect64::expandToInclude(Double2 p) const {
    // A zero-sized rectangle still counts here, unlike in unionWith, so its origin stays within
    // the bounds.
    Double2 lo = min(origin, p);
    return {lo, max(maxPoint(), p) - lo};
}

Rect64 Rect64::inset(double d) const {
    // Both sides move by d, so the size loses twice that: width 10 inset by 3 leaves 4.
    return {origin + d, max(size - 2 * d, Double2::zero)};
}

Rect64 Rect64::inset(const Insets& insets) const {
    // Negative insets move their sides outwards.
    return {origin + Double2{insets.left, insets.top},
            max(size - Double2{insets.left + insets.right, insets.top + insets.bottom}, Double2::zero)};
}

std::string Rect64::description() const {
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

json::Value Rect64::toJson() const {
    json::Value o = json::Value::object();
    o.set("o", origin.toJson());
    o.set("s", size.toJson());
    return o;
}

Result<Rect64> Rect64::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid("Rect64: expected an object");
    auto o = json::field<Double2>(v, "o");
    // An error in o returns before s is read.
    if (!o) return o.error();
    auto s = json::field<Double2>(v, "s");
    if (!s) return s.error();
    return Rect64{*o, *s};
}

}  // namespace pemlark
