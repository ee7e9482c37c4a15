/*
 * Defines the longer members of the rectangle template and instantiates them for float and double
 * at the end. Bounds are worked out as a lane-wise lowest and highest corner, then turned back
 * into an origin and a size. The unions, the intersection and the point expansion follow that
 * path, while insets and expansions shift the origin and clamp the size at zero.
 */
#include "engine/foundation/Rect.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {

namespace {

inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// Gives fromJson the type name for its error text.
template <class T>
constexpr const char* nameOf() {
    return std::is_same_v<T, float> ? "Rect" : "Rect64";
}

// The lane-wise bounds of both rectangles, zero-sized ones included.
template <class T>
RectOf<T> boundsOf(const RectOf<T>& l, const RectOf<T>& r) {
    Simd2<T> lo = min(l.origin, r.origin);
    Simd2<T> hi = max(l.maxPoint(), r.maxPoint());
    return {lo, hi - lo};
}

}  // namespace

template <class T>
RectOf<T>::RectOf(const IntRect& r)
    : origin(static_cast<T>(r.origin.x), static_cast<T>(r.origin.y)),
      size(static_cast<T>(r.size.x), static_cast<T>(r.size.y)) {}

// Each of the four values is tested by itself, so an infinite width becomes 0 while a finite
// origin is kept.
template <class T>
RectOf<T>::RectOf(const graphics::Rect& r)
    : origin(static_cast<T>(finiteOrZero(r.origin.x)), static_cast<T>(finiteOrZero(r.origin.y))),
      size(static_cast<T>(finiteOrZero(r.width())), static_cast<T>(finiteOrZero(r.height()))) {}

template <class T>
RectOf<T> RectOf<T>::aabbOf(std::span<const Vector> points) {
    precondition(!points.empty(), std::is_same_v<T, float> ? "Rect::aabbOf of an empty list"
                                                           : "Rect64::aabbOf of an empty list");
    // Starting from the first point, not from zero, keeps (0, 0) out of the bounds: (2, 5) and (4,
    // 3) give origin (2, 3) and size (2, 2).
    Vector lo = points[0], hi = points[0];
    for (size_t i = 1; i < points.size(); ++i) {
        lo = min(lo, points[i]);
        hi = max(hi, points[i]);
    }
    return {lo, hi - lo};
}

template <class T>
RectOf<T> RectOf<T>::aabbOf(Vector p0, Vector p1, Vector p2, Vector p3)
    requires std::same_as<T, float>
{
    const Vector points[] = {p0, p1, p2, p3};
    return aabbOf(points);
}

template <class T>
RectOf<T> RectOf<T>::roundedContaining(const RectOf& r)
    requires std::same_as<T, float>
{
    Vector lo = floor(r.origin);
    // Subtracts the floored corner, not the old origin, so the far edge lands on the rounded-up
    // one: x 1.5 with width 2 ends at 3.5, which gives 1 to 4, a width of 3.
    return {lo, ceil(r.origin + r.size) - lo};
}

template <class T>
RectOf<T> RectOf<T>::unionWithoutIgnoringZeroSizedRects(const RectOf& other) const
    requires std::same_as<T, float>
{
    return boundsOf(*this, other);
}

template <class T>
RectOf<T> RectOf<T>::unionWith(const RectOf& other) const {
    // When both are zero-sized the result is other, with its origin. A size such as (0, 5) is not
    // skipped.
    if (size == Vector::zero) return other;
    if (other.size == Vector::zero) return *this;
    return boundsOf(*this, other);
}

template <class T>
RectOf<T> RectOf<T>::unionWith(const std::optional<RectOf>& first, const RectOf& second)
    requires std::same_as<T, float>
{
    return first ? first->unionWith(second) : second;
}

template <class T>
RectOf<T> RectOf<T>::unionWithoutIgnoringZeroSizedRects(const std::optional<RectOf>& first, const RectOf& second)
    requires std::same_as<T, float>
{
    return first ? first->unionWithoutIgnoringZeroSizedRects(second) : second;
}

template <class T>
RectOf<T> RectOf<T>::intersect(const RectOf& other) const {
    Vector lo = max(origin, other.origin);
    Vector hi = min(maxPoint(), other.maxPoint());
    // Strictly below, so a shared edge passes: 0 to 2 and 2 to 5 on x give a width of 0. Without
    // this test disjoint rectangles would give a negative size.
    if (hi.x < lo.x || hi.y < lo.y) return zero;
    return {lo, hi - lo};
}

template <class T>
bool RectOf<T>::overlaps(const RectOf& other) const {
    Vector otherMax = other.maxPoint(), selfMax = maxPoint();
    return otherMax.x >= origin.x && otherMax.y >= origin.y && selfMax.x >= other.origin.x &&
           selfMax.y >= other.origin.y;
}

template <class T>
RectOf<T> RectOf<T>::expandToInclude(Vector p) const {
    Vector lo = min(origin, p);
    // The size is measured from the new corner, so the far edge stays put when the origin moves
    // back: x 2 to 5 extended to 1 gives origin 1 and width 4.
    return {lo, max(maxPoint(), p) - lo};
}

template <class T>
RectOf<T> RectOf<T>::expandToInclude(const std::optional<RectOf>& rect, Vector p)
    requires std::same_as<T, float>
{
    return rect ? rect->expandToInclude(p) : RectOf{p, Vector::zero};
}

template <class T>
RectOf<T> RectOf<T>::inset(T d) const {
    // The origin moves by the whole d even when the size is clamped: x 0 and width 10 inset by 6
    // give x 6 and width 0.
    return {origin + d, max(size - 2 * d, Vector::zero)};
}

template <class T>
RectOf<T> RectOf<T>::inset(const Insets& insets) const {
    // Left and top move the origin as well as shrinking the size; right and bottom only shrink it.
    return {origin + Vector{insets.left, insets.top},
            max(size - Vector{insets.left + insets.right, insets.top + insets.bottom}, Vector::zero)};
}

template <class T>
RectOf<T> RectOf<T>::expanded(T d) const
    requires std::same_as<T, float>
{
    // The clamp matters for a negative d, which shrinks the rectangle.
    return {origin - d, max(size + 2 * d, Vector::zero)};
}

template <class T>
RectOf<T> RectOf<T>::expanded(const Insets& insets) const
    requires std::same_as<T, float>
{
    return {origin - Vector{insets.left, insets.top},
            max(size + Vector{insets.left + insets.right, insets.top + insets.bottom}, Vector::zero)};
}

template <class T>
RectOf<T> RectOf<T>::aabbAfterTransform(const AffineTransform& t) const
    requires std::same_as<T, float>
{
    Vector hi = maxPoint();
    // All four corners are needed, since under a rotation or shear any of them can be the extreme
    // one.
    return aabbOf(t * origin, t * Vector{hi.x, origin.y}, t * Vector{origin.x, hi.y}, t * hi);
}

template <class T>
std::string RectOf<T>::description() const {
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

template <class T>
json::Value RectOf<T>::toJson() const {
    json::Value o = json::Value::object();
    o.set("o", origin.toJson());
    o.set("s", size.toJson());
    return o;
}

template <class T>
Result<RectOf<T>> RectOf<T>::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid(std::string(nameOf<T>()) + ": expected an object");
    // The first field that fails ends the read with its own error, o before s. The sign of the
    // size is not checked.
    auto o = json::field<Vector>(v, "o");
    if (!o) return o.error();
    auto s = json::field<Vector>(v, "s");
    if (!s) return s.error();
    return RectOf{*o, *s};
}

// Rect.hpp declares these extern, so other files link to the code made here. They stay below the
// definitions, because an explicit instantiation covers only members already defined; the
// float-only members are left out for double.
template struct RectOf<float>;
template struct RectOf<double>;

}  // namespace pemlark
