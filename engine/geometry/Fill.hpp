#pragma once
// The fill of a vector shape: a solid colour or a gradient between two points.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Gradient.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <variant>

namespace pemlark {

enum class GradientType : uint8_t { linear, radial };

struct GradientFill {
    GradientType type = GradientType::linear;
    Gradient gradient;
    Float2 start;  // the centre of a radial fill
    Float2 end;    // its distance to start is a radial fill's radius
    bool operator==(const GradientFill&) const = default;
};

// Equal when of the same case with equal payloads; colours compare by 8-bit channels.
struct Fill {
    std::variant<RGBAColor, GradientFill> value;

    static Fill color(RGBAColor c) { return {c}; }
    static Fill gradient(GradientFill g) { return {std::move(g)}; }
    [[nodiscard]] const RGBAColor* asColor() const { return std::get_if<RGBAColor>(&value); }
    [[nodiscard]] const GradientFill* asGradient() const { return std::get_if<GradientFill>(&value); }

    bool operator==(const Fill&) const = default;
};

}  // namespace pemlark
