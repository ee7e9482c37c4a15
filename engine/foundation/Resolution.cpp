/*
 * Converts a resolution to and from its JSON object, returning bad input as an error instead of a
 * value.
 */
#include "engine/foundation/Resolution.hpp"

#include <limits>  // needed by Codec.hpp
#include <string>

#include "platform/json/Codec.hpp"

namespace pemlark {

json::Value Resolution::toJson() const {
    json::Value o = json::Value::object();
    o.set("w", json::encode(width));
    o.set("h", json::encode(height));
    return o;
}

Result<Resolution> Resolution::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid("Resolution: expected an object");
    auto w = json::field<int64_t>(v, "w");
    if (!w) return w.error();
    auto h = json::field<int64_t>(v, "h");
    if (!h) return h.error();
    // Zero and sizes above maxValue pass here; clamping is left to the caller, so {"w": 0, "h":
    // 5000} decodes as given.
    if (*w < 0 || *h < 0)
        return Error::invalid("Resolution: negative size " + std::to_string(*w) + " x " + std::to_string(*h));
    return Resolution{*w, *h};
}

}  // namespace pemlark
