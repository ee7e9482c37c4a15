/*
 * Writes colours as flat JSON objects with one number per channel and reads them back. Decoding
 * stops at the first field that fails, in the order r, g, b, a, and returns that field's error.
 */
#include "engine/foundation/Color.hpp"

#include "platform/json/Codec.hpp"

namespace pemlark {

json::Value RGBColor::toJson() const {
    json::Value o = json::Value::object();
    o.set("r", json::Value(rgb.x));
    o.set("g", json::Value(rgb.y));
    o.set("b", json::Value(rgb.z));
    return o;
}

Result<RGBColor> RGBColor::fromJson(const json::Value& v) {
    auto r = json::field<float>(v, "r");
    if (!r) return r.error();
    auto g = json::field<float>(v, "g");
    if (!g) return g.error();
    auto b = json::field<float>(v, "b");
    if (!b) return b.error();
    return RGBColor(Float3(*r, *g, *b));
}

json::Value RGBAColor::toJson() const {
    // Alpha joins the same object as r, g and b, which lets fromJson pass the whole value to
    // RGBColor::fromJson.
    json::Value o = rgb.toJson();
    o.set("a", json::Value(a));
    return o;
}

Result<RGBAColor> RGBAColor::fromJson(const json::Value& v) {
    auto rgb = RGBColor::fromJson(v);
    if (!rgb) return rgb.error();
    auto alpha = json::field<float>(v, "a");
    if (!alpha) return alpha.error();
    // Unlike RGBColor's own, the components are clamped into [0, 1].
    return RGBAColor(rgb->r(), rgb->g(), rgb->b(), *alpha);
}

}  // namespace pemlark
