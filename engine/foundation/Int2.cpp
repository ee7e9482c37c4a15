/*
 * Turns float and double vectors into integer lanes and gives Int2 its text, hash, JSON and
 * distance. The conversions share one checked truncation, so a lane that does not fit stops the
 * program before the cast.
 */
#include "engine/foundation/Int2.hpp"

#include "engine/foundation/Simd.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Truncation toward zero of a lane that must be finite and inside the signed 64-bit range.
template <class T>
int64_t truncatedLane(T v) {
    // The upper bound is exclusive because 2^63 is exact in float and double while 2^63 - 1 is
    // not. NaN fails both comparisons.
    precondition(v >= T(-9223372036854775808.0) && v < T(9223372036854775808.0),
                 "Int2: lane not finite or outside the 64-bit range");
    return static_cast<int64_t>(v);
}

}  // namespace

Int2::Int2(const Simd2<float>& v) : x(truncatedLane(v.x)), y(truncatedLane(v.y)) {}
Int2::Int2(const Simd2<double>& v) : x(truncatedLane(v.x)), y(truncatedLane(v.y)) {}

Int2 Int2::rounding(const Simd2<float>& v) {
    return {truncatedLane(std::round(v.x)), truncatedLane(std::round(v.y))};
}

std::string Int2::description() const {
    std::string s = "(";
    s += std::to_string(x);
    s += ", ";
    s += std::to_string(y);
    s += ")";
    return s;
}

size_t Int2::hash() const {
    size_t h = std::hash<int64_t>{}(x);
    h ^= std::hash<int64_t>{}(y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

json::Value Int2::toJson() const {
    json::Value o = json::Value::object();
    o.set("x", json::encode(x));
    o.set("y", json::encode(y));
    return o;
}

Result<Int2> Int2::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid("Int2: expected an object");
    auto x = json::field<int64_t>(v, "x");
    if (!x) return x.error();
    auto y = json::field<int64_t>(v, "y");
    if (!y) return y.error();
    return Int2{*x, *y};
}

float distance(Int2 a, Int2 b) {
    // Converting before measuring loses detail in large lanes: 16777217 and 16777216 become the
    // same float, so they are 0 apart.
    return distance(Float2(a), Float2(b));
}

}  // namespace pemlark
