/*
 * Encodes and decodes two-lane vectors as JSON arrays. The template bodies live here, so the
 * instantiations at the end supply them to other sources.
 */
#include "engine/foundation/Simd.hpp"

#include "platform/json/Json.hpp"

namespace pemlark {

template <class T>
json::Value Simd2<T>::toJson() const {
    return json::Value(json::Array{json::Value(x), json::Value(y)});
}

template <class T>
Result<Simd2<T>> Simd2<T>::fromJson(const json::Value& v) {
    // The exact size check keeps both element reads below in range.
    if (!v.isArray() || v.size() != 2) return Error::invalid("two-lane vector: expected an array [x, y]");
    const auto& e = v.elements();
    Simd2 r;
    // Each lane type uses its own conversion, and the first lane that fails supplies the error.
    if constexpr (std::is_same_v<T, float>) {
        auto a = e[0].toFloat();
        if (!a) return a.error();
        auto b = e[1].toFloat();
        if (!b) return b.error();
        r = {*a, *b};
    } else {
        auto a = e[0].toDouble();
        if (!a) return a.error();
        auto b = e[1].toDouble();
        if (!b) return b.error();
        r = {*a, *b};
    }
    return r;
}

// Float and double are the only lane types instantiated here.
template json::Value Simd2<float>::toJson() const;
template json::Value Simd2<double>::toJson() const;
template Result<Simd2<float>> Simd2<float>::fromJson(const json::Value&);
template Result<Simd2<double>> Simd2<double>::fromJson(const json::Value&);

}  // namespace pemlark
