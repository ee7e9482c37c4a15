/*
 * Inverts, decomposes, builds, hashes and serialises 2-D affine transforms, with one body of
 * arithmetic for float and double. Most members of AffineTransformOf forward to the templates in
 * the unnamed namespace, while forScale and forRotation multiply three matrices, relying on the
 * right operand applying first. The instantiations at the end emit the code that the header
 * declares extern.
 */
#include "engine/foundation/AffineTransform.hpp"

#include "platform/json/Json.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace pemlark {

namespace {

template <class M>
M invertedOf(const M& m) {
    // For {2, 0, 0, 4, 6, 8} det is 8 and the result {0.5, 0, 0, 0.25, -3, -2}, which takes the
    // image (8, 8) of (1, 0) back to (1, 0).
    auto det = m.a * m.d - m.b * m.c;
    if (det == 0) return m;
    auto k = 1 / det;
    return {m.d * k, -m.b * k, -m.c * k, m.a * k, (m.b * m.ty - m.d * m.tx) * k, (m.c * m.tx - m.a * m.ty) * k};
}

template <class M>
std::optional<M> inverseOf(const M& m) {
    const auto det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const M inverse = invertedOf(m);
    // A finite determinant is not enough: a tiny one can overflow 1 / det, and tx and ty take no
    // part in it, so a NaN there shows up only here.
    for (auto v : {inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty})
        if (!std::isfinite(v)) return std::nullopt;
    return inverse;
}

template <class M>
Transform decompositionOf(const M& m) {
    using T = decltype(m.a);
    // Scales are the lengths of the matrix columns, signed by the diagonal. A half turn {-1, 0, 0,
    // -1} therefore comes out as scale (-1, -1) with rotation 0, not as an angle of π.
    T lengthX = std::sqrt(m.a * m.a + m.c * m.c);
    T lengthY = std::sqrt(m.b * m.b + m.d * m.d);
    T sx = m.a < 0 ? -lengthX : lengthX;
    T sy = m.d < 0 ? -lengthY : lengthY;
    T rotation = 0;
    // Rounding may push the sine a hair past ±1, where asin has no value.
    if (lengthX != 0) rotation = std::asin(std::clamp<T>(m.c / sx, -1, 1));
    else if (lengthY != 0) rotation = -std::asin(std::clamp<T>(m.b / sy, -1, 1));
    Transform t;
    t.position = {static_cast<float>(m.tx), static_cast<float>(m.ty)};
    t.rotation = static_cast<float>(rotation);
    t.scale = {static_cast<float>(sx), static_cast<float>(sy)};
    t.pivot = std::nullopt;
    t.autoUpdatePivot = true;
    return t;
}

// -0.0 is fed as +0.0 so that equal values hash equally.
inline uint32_t bitsOf(float v) { return v == 0 ? 0u : std::bit_cast<uint32_t>(v); }
inline uint64_t bitsOf(double v) { return v == 0 ? 0u : std::bit_cast<uint64_t>(v); }

template <class M>
size_t hashOf(const M& m) {
    size_t h = 0;
    // Each step mixes in the hash so far, so the order of the fields matters.
    for (auto v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
        h ^= std::hash<uint64_t>{}(bitsOf(v)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

template <class M>
json::Value jsonOf(const M& m) {
    return json::Value(json::Array{json::Value(m.a), json::Value(m.b), json::Value(m.c), json::Value(m.d),
                                   json::Value(m.tx), json::Value(m.ty)});
}

// An array of numbers; fewer than six decodes as the identity, more than six uses the first six.
template <class M>
Result<M> transformFromJson(const json::Value& v, const char* what) {
    using T = decltype(M{}.a);
    if (!v.isArray()) return Error::invalid(std::string(what) + ": expected an array of six numbers");
    T f[6] = {};
    size_t i = 0;
    for (const auto& e : v.elements()) {
        // Elements past the sixth are still checked, so a string in seventh place fails the decode
        // although its value would be unused.
        if (!e.isNumber()) return Error::invalid(std::string(what) + ": expected an array of numbers");
        if constexpr (std::is_same_v<T, float>) {
            auto n = e.toFloat();
            if (!n) return Error{n.error().code, std::string(what) + ": " + n.error().message};
            if (i < 6) f[i] = *n;
        } else {
            auto n = e.toDouble();
            if (!n) return Error{n.error().code, std::string(what) + ": " + n.error().message};
            if (i < 6) f[i] = *n;
        }
        ++i;
    }
    if (i < 6) return M::identity;
    return M{f[0], f[1], f[2], f[3], f[4], f[5]};
}

}  // namespace

template <class T>
AffineTransformOf<T> AffineTransformOf<T>::inverted() const {
    return invertedOf(*this);
}

template <class T>
std::optional<AffineTransformOf<T>> AffineTransformOf<T>::inverse() const {
    return inverseOf(*this);
}

template <class T>
Transform AffineTransformOf<T>::decompose() const {
    return decompositionOf(*this);
}

template <class T>
T AffineTransformOf<T>::decomposeScaleX() const
    requires std::same_as<T, float>
{
    // Same formula as the x scale in decompose(), without the work for the angle and the y scale.
    float lengthX = std::sqrt(a * a + c * c);
    return a < 0 ? -lengthX : lengthX;
}

template <class T>
AffineTransformOf<T> AffineTransformOf<T>::forScale(Vector scale, Vector around) {
    AffineTransformOf toOrigin{1, 0, 0, 1, -around.x, -around.y};
    AffineTransformOf scaling{scale.x, 0, 0, scale.y, 0, 0};
    AffineTransformOf back{1, 0, 0, 1, around.x, around.y};
    // Scaling by 2 around (10, 0) gives tx = 2 · -10 + 10 = -10, so the point (10, 0) maps to
    // itself.
    return back * scaling * toOrigin;
}

template <class T>
AffineTransformOf<T> AffineTransformOf<T>::forRotation(T angle, Vector around) {
    // Float takes cosine and sine from separate single-precision calls, double from one
    // combined call.
    T sinA, cosA;
    if constexpr (std::is_same_v<T, float>) {
        cosA = std::cos(angle);
        sinA = std::sin(angle);
    } else {
        ::sincos(angle, &sinA, &cosA);
    }
    AffineTransformOf toOrigin{1, 0, 0, 1, -around.x, -around.y};
    AffineTransformOf rotation{cosA, -sinA, sinA, cosA, 0, 0};
    AffineTransformOf back{1, 0, 0, 1, around.x, around.y};
    return back * rotation * toOrigin;
}

template <class T>
T AffineTransformOf<T>::transformedLength(T length) const
    requires std::same_as<T, float>
{
    static constexpr float INV_SQRT2 = 1.0f / 1.4142135f;
    float v = length * INV_SQRT2;
    // Scales 3 and 1 turn a length of 2 into |(4.24, 1.41)| ≈ 4.47. The qualified name is needed
    // because the parameter hides the function length.
    return pemlark::length(Float2{a * v + b * v, c * v + d * v});
}

template <class T>
size_t AffineTransformOf<T>::hash() const {
    return hashOf(*this);
}

template <class T>
json::Value AffineTransformOf<T>::toJson() const {
    return jsonOf(*this);
}

template <class T>
Result<AffineTransformOf<T>> AffineTransformOf<T>::fromJson(const json::Value& v) {
    return transformFromJson<AffineTransformOf>(v, std::is_same_v<T, float> ? "AffineTransform" : "AffineTransform64");
}

// Members constrained to float are left out of the double instantiation. Another scalar type would
// need its own line here, or its non-inline members would not link.
template struct AffineTransformOf<float>;
template struct AffineTransformOf<double>;

}  // namespace pemlark
