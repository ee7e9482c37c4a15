#pragma once
// The fill of a vector shape: a solid colour or a gradient between two points.
// Stored forms: GradientFill {"v": 1, "t": type, "g": gradient, "s": [x, y], "e": [x, y]};
// Fill {"c": colour} or {"g": gradient fill}.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Gradient.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace pemlark {

enum class GradientType : uint8_t { linear = 0, radial = 1 };
[[nodiscard]] std::optional<GradientType> gradientTypeFromRaw(int64_t raw);

struct GradientFill {
    GradientType type = GradientType::linear;
    Gradient gradient;
    Float2 start;  // the centre of a radial fill
    Float2 end;    // its distance to start is a radial fill's radius
    bool operator==(const GradientFill&) const = default;

    static constexpr int64_t CURRENT_VERSION = 1;
    // Type of a; stops mixed as Gradient::tween; start and end mixed linearly.
    static GradientFill tween(const GradientFill& a, const GradientFill& b, float t);

    [[nodiscard]] json::Value toJson() const;
    // Every key is required; a newer version or an unknown type fails.
    static Result<GradientFill> fromJson(const json::Value& value);
};

// Equal when of the same case with equal payloads; colours compare by 8-bit channels.
struct Fill {
    std::variant<RGBAColor, GradientFill> value;

    static Fill color(RGBAColor c) { return {c}; }
    static Fill gradient(GradientFill g) { return {std::move(g)}; }
    [[nodiscard]] const RGBAColor* asColor() const { return std::get_if<RGBAColor>(&value); }
    [[nodiscard]] const GradientFill* asGradient() const { return std::get_if<GradientFill>(&value); }

    bool operator==(const Fill&) const = default;

    // Colour with colour and gradient with gradient mix; a colour and a gradient give a.
    static Fill tween(const Fill& a, const Fill& b, float t);

    [[nodiscard]] json::Value toJson() const;
    // "c" first, then "g" (null under either counts as absent); neither key reads as opaque black.
    static Result<Fill> fromJson(const json::Value& value);
};

}  // namespace pemlark
