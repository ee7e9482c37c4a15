#pragma once
// Colour values. Components are Float, gamma-encoded sRGB unless a function says it works on
// linear light. RGBColor and RGBAColor compare and hash by their 8-bit channels, so colours
// closer than half a step are equal. JSON forms: {"r", "g", "b"} and {"r", "g", "b", "a"}.
#include "engine/foundation/SimdWide.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

struct HSVColor;
struct HSLColor;

namespace color_detail {
// ≤ 0 gives 0, > 1 gives 1, anything else (NaN included) is returned unchanged.
constexpr float clampUnit(float v) { return v <= 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// ≤ 0 gives 0, ≥ 1 gives the maximum, else component × maximum rounded half away from zero.
// A NaN component gives 0.
inline uint32_t quantize(float v, float maximum) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return static_cast<uint32_t>(maximum);
    return static_cast<uint32_t>(std::lround(v * maximum));
}
}  // namespace color_detail

struct RGBColor {
    Float3 rgb{};

    constexpr RGBColor() = default;
    // The lanes are stored unchanged.
    explicit constexpr RGBColor(Float3 lanes) : rgb(lanes) {}
    // Each component clamped into [0, 1].
    constexpr RGBColor(float r, float g, float b)
        : rgb(color_detail::clampUnit(r), color_detail::clampUnit(g), color_detail::clampUnit(b)) {}
    // 8-bit style components: each divided by 255 and clamped (300 gives 1, -5 gives 0).
    static RGBColor fromInt(int64_t r, int64_t g, int64_t b);
    // "#FFAA00", "ffaa00", "#F A 0": nothing when the text is not a 3- or 6-digit colour.
    static std::optional<RGBColor> fromHex(std::string_view text);
    // Text parsing reads hexadecimal colours.
    static std::optional<RGBColor> parseFromString(std::string_view text) { return fromHex(text); }
    static std::optional<RGBColor> fromString(std::string_view text) { return fromHex(text); }

    static const RGBColor white;
    static const RGBColor black;
    static const RGBColor defaultValue;  // black

    [[nodiscard]] constexpr float r() const { return rgb.x; }
    [[nodiscard]] constexpr float g() const { return rgb.y; }
    [[nodiscard]] constexpr float b() const { return rgb.z; }

    [[nodiscard]] uint8_t rI() const { return static_cast<uint8_t>(color_detail::quantize(rgb.x, 255.0f)); }
    [[nodiscard]] uint8_t gI() const { return static_cast<uint8_t>(color_detail::quantize(rgb.y, 255.0f)); }
    [[nodiscard]] uint8_t bI() const { return static_cast<uint8_t>(color_detail::quantize(rgb.z, 255.0f)); }
    [[nodiscard]] uint16_t rI16() const { return floatToUI16(rgb.x); }
    [[nodiscard]] uint16_t gI16() const { return floatToUI16(rgb.y); }
    [[nodiscard]] uint16_t bI16() const { return floatToUI16(rgb.z); }
    static uint16_t floatToUI16(float v) { return static_cast<uint16_t>(color_detail::quantize(v, 65535.0f)); }

    // "#" and two upper-case hex digits per 8-bit channel: pure red is "#FF0000".
    [[nodiscard]] std::string hexString() const;

    [[nodiscard]] HSVColor toHSV() const;
    [[nodiscard]] HSLColor toHSL() const;

    // The sRGB transfer function on each lane; not clamped.
    [[nodiscard]] Float3 sRGBToLinear() const;
    [[nodiscard]] Float3 linearToSRGB() const;
    static float sRGBtoLinear(float v);
    static float linearToSRGB(float v);

    // Linear-light colour to Oklab (L, a, b), and back (clamped into [0, 1]).
    static Float3 linearToOklab(RGBColor linear);
    static RGBColor oklabToLinear(Float3 lab);

    // a + t·(b − a) per lane on the stored values, then clamped; t is not clamped.
    static RGBColor mix(RGBColor a, RGBColor b, float t);
    static constexpr float clamp(float v) { return color_detail::clampUnit(v); }

    // Interpolation through Oklab in linear light; t is not clamped.
    static RGBColor tween(const RGBColor& a, const RGBColor& b, float t);

    bool operator==(const RGBColor& o) const { return rI() == o.rI() && gI() == o.gI() && bI() == o.bI(); }
    [[nodiscard]] size_t hash() const;

    [[nodiscard]] json::Value toJson() const;
    // The lanes are stored unchanged (no clamping).
    static Result<RGBColor> fromJson(const json::Value& v);
};

inline constexpr RGBColor RGBColor::white{1.0f, 1.0f, 1.0f};
inline constexpr RGBColor RGBColor::black{0.0f, 0.0f, 0.0f};
inline constexpr RGBColor RGBColor::defaultValue{0.0f, 0.0f, 0.0f};

struct RGBAColor {
    RGBColor rgb{};
    float a = 0;  // never clamped by this type

    constexpr RGBAColor() = default;
    // Both stored unchanged.
    constexpr RGBAColor(RGBColor rgb_, float a_) : rgb(rgb_), a(a_) {}
    // r, g, b clamped into [0, 1]; a stored unchanged.
    constexpr RGBAColor(float r, float g, float b, float a_) : rgb(r, g, b), a(a_) {}

    static const RGBAColor white;
    static const RGBAColor black;
    static const RGBAColor clear;

    [[nodiscard]] constexpr float r() const { return rgb.r(); }
    [[nodiscard]] constexpr float g() const { return rgb.g(); }
    [[nodiscard]] constexpr float b() const { return rgb.b(); }
    [[nodiscard]] constexpr Float4 rgba() const { return {rgb.rgb, a}; }

    [[nodiscard]] uint8_t rI() const { return rgb.rI(); }
    [[nodiscard]] uint8_t gI() const { return rgb.gI(); }
    [[nodiscard]] uint8_t bI() const { return rgb.bI(); }
    [[nodiscard]] uint8_t aI() const { return static_cast<uint8_t>(color_detail::quantize(a, 255.0f)); }
    [[nodiscard]] uint16_t rI16() const { return rgb.rI16(); }
    [[nodiscard]] uint16_t gI16() const { return rgb.gI16(); }
    [[nodiscard]] uint16_t bI16() const { return rgb.bI16(); }
    [[nodiscard]] uint16_t aI16() const { return RGBColor::floatToUI16(a); }

    // rgb as RGBColor::tween; alpha mixed linearly. t is not clamped.
    static RGBAColor tween(const RGBAColor& a, const RGBAColor& b, float t);

    bool operator==(const RGBAColor& o) const { return rgb == o.rgb && aI() == o.aI(); }
    [[nodiscard]] size_t hash() const;

    [[nodiscard]] json::Value toJson() const;
    // r, g, b are clamped into [0, 1]; a is stored unchanged.
    static Result<RGBAColor> fromJson(const json::Value& v);
};

inline constexpr RGBAColor RGBAColor::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr RGBAColor RGBAColor::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr RGBAColor RGBAColor::clear{0.0f, 0.0f, 0.0f, 0.0f};

// Hue is a fraction of a full turn in [0, 1], not degrees. Lanes are stored unchanged.
struct HSVColor {
    Float3 hsv{};

    constexpr HSVColor() = default;
    constexpr HSVColor(float hue, float saturation, float value) : hsv(hue, saturation, value) {}

    [[nodiscard]] constexpr float hue() const { return hsv.x; }
    [[nodiscard]] constexpr float saturation() const { return hsv.y; }
    [[nodiscard]] constexpr float value() const { return hsv.z; }
    [[nodiscard]] constexpr float h() const { return hsv.x; }
    [[nodiscard]] constexpr float s() const { return hsv.y; }
    [[nodiscard]] constexpr float v() const { return hsv.z; }

    // Clamped. The hue must lie in [0, 1]: a negative hue stops the program.
    [[nodiscard]] RGBColor toRGB() const;

    bool operator==(const HSVColor&) const = default;
    [[nodiscard]] size_t hash() const;
};

// Hue is a fraction of a full turn in [0, 1]. Lanes are stored unchanged.
struct HSLColor {
    Float3 hsl{};

    constexpr HSLColor() = default;
    constexpr HSLColor(float hue, float saturation, float lightness) : hsl(hue, saturation, lightness) {}

    [[nodiscard]] constexpr float hue() const { return hsl.x; }
    [[nodiscard]] constexpr float saturation() const { return hsl.y; }
    [[nodiscard]] constexpr float lightness() const { return hsl.z; }
    [[nodiscard]] constexpr float h() const { return hsl.x; }
    [[nodiscard]] constexpr float s() const { return hsl.y; }
    [[nodiscard]] constexpr float l() const { return hsl.z; }

    // Clamped.
    [[nodiscard]] RGBColor toRGB() const;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::RGBColor> {
    size_t operator()(const pemlark::RGBColor& c) const { return c.hash(); }
};
template <>
struct std::hash<pemlark::RGBAColor> {
    size_t operator()(const pemlark::RGBAColor& c) const { return c.hash(); }
};
template <>
struct std::hash<pemlark::HSVColor> {
    size_t operator()(const pemlark::HSVColor& c) const { return c.hash(); }
};
