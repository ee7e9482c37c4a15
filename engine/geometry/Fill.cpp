/*
 * Mixes fills for animation and converts them to and from JSON. A fill delegates to its colour or
 * its gradient fill, and reading stops at the first field that fails, passing that error up. Only
 * the gradient form carries a version number.
 */
#include "engine/geometry/Fill.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

// Compares the full 64-bit value, so an out-of-range number such as 256 is refused instead of
// being narrowed to a valid type.
std::optional<GradientType> gradientTypeFromRaw(int64_t raw) {
    if (raw == 0) return GradientType::linear;
    if (raw == 1) return GradientType::radial;
    return std::nullopt;
}

GradientFill GradientFill::tween(const GradientFill& a, const GradientFill& b, float t) {
    GradientFill out;
    // The type cannot be mixed, so it stays that of a even at t = 1.
    out.type = a.type;
    out.gradient = Gradient::tween(a.gradient, b.gradient, t);
    out.start = a.start * (1.0f - t) + b.start * t;
    out.end = a.end * (1.0f - t) + b.end * t;
    return out;
}

json::Value GradientFill::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("t", json::Value(static_cast<int64_t>(type)));
    o.set("g", gradient.toJson());
    o.set("s", start.toJson());
    o.set("e", end.toJson());
    return o;
}

Result<GradientFill> GradientFill::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("GradientFill: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    // Checked before the other keys, so data in a newer format is reported as such and not as a
    // missing or malformed field.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto rawType = json::field<int64_t>(value, "t");
    if (!rawType) return rawType.error();
    const std::optional<GradientType> type = gradientTypeFromRaw(*rawType);
    if (!type) return Error::invalid("GradientFill: no gradient type has the raw value " + std::to_string(*rawType));
    auto gradient = json::field<Gradient>(value, "g");
    if (!gradient) return gradient.error();
    auto start = json::field<Float2>(value, "s");
    if (!start) return start.error();
    auto end = json::field<Float2>(value, "e");
    if (!end) return end.error();
    return GradientFill{*type, std::move(*gradient), *start, *end};
}

Fill Fill::tween(const Fill& a, const Fill& b, float t) {
    if (const RGBAColor* ca = a.asColor()) {
        if (const RGBAColor* cb = b.asColor()) return color(RGBAColor::tween(*ca, *cb, t));
        // Mixed kinds return a for every t, so an animation between them does not reach b through
        // this function.
        return a;
    }
    const GradientFill* gb = b.asGradient();
    if (!gb) return a;
    // Fill has two alternatives and a is not a colour, so asGradient cannot be null here.
    return gradient(GradientFill::tween(*a.asGradient(), *gb, t));
}

json::Value Fill::toJson() const {
    json::Value o = json::Value::object();
    if (const RGBAColor* c = asColor()) o.set("c", c->toJson());
    else o.set("g", asGradient()->toJson());
    return o;
}

Result<Fill> Fill::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("Fill: expected an object");
    // The outer result tells whether reading worked, the inner optional whether a colour was
    // present. An error under "c" ends the read, and "g" is not tried as a substitute.
    auto c = json::optionalField<RGBAColor>(value, "c");
    if (!c) return c.error();
    if (*c) return color(**c);
    auto g = json::optionalField<GradientFill>(value, "g");
    if (!g) return g.error();
    if (*g) return gradient(std::move(**g));
    return color(RGBAColor::black);
}

}  // namespace pemlark
