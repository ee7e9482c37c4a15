/*
 * Converts colours between RGB, HSV, HSL and Oklab, blends them, and hashes them in step with
 * their equality operators. The results depend on which RGBColor constructor a path ends in: three
 * separate floats are clamped into [0, 1], while a single Float3 is stored as it is. Tweening
 * decodes to linear light, blends in Oklab and encodes again, whereas mix works directly on the
 * stored values. No state is shared between calls.
 */
#include "engine/foundation/Color.hpp"

#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace pemlark {

namespace {

// Feeds values into one hash, order-sensitive (a 64-bit multiply-xorshift mix per step).
struct Hasher {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    void combine(uint64_t v) {
        state ^= v + 0x9E3779B97F4A7C15ull + (state << 6) + (state >> 2);
        state *= 0xBF58476D1CE4E5B9ull;
        state ^= state >> 31;
    }
    // -0.0 and 0.0 compare equal but differ in bits, so both are hashed as 0.0; otherwise two
    // equal HSVColors could hash differently.
    void combine(float v) { combine(static_cast<uint64_t>(std::bit_cast<uint32_t>(v == 0.0f ? 0.0f : v))); }
};

// The sector of a hue: the first of red, green, blue within tolerance of the maximum.
float hueOf(Float3 c, float maxValue, float d, float tolerance) {
    // The caller must have ruled out a near-zero d. When red leads and green is below blue the
    // quotient is negative, so 6 is added: (1, 0, 0.5) gives -0.5 + 6 = 5.5, a hue of about 0.917.
    float h;
    if (std::fabs(c.x - maxValue) < tolerance) {
        h = (c.y - c.z) / d + (c.y < c.z ? 6.0f : 0.0f);
    } else if (std::fabs(c.y - maxValue) < tolerance) {
        h = (c.z - c.x) / d + 2.0f;
    } else {
        h = (c.x - c.y) / d + 4.0f;
    }
    return h / 6.0f;
}

}  // namespace

RGBColor RGBColor::fromInt(int64_t r, int64_t g, int64_t b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
}

size_t RGBColor::hash() const {
    Hasher h;
    // Hashing the rounded channels keeps equal colours on equal hashes: 0.5 and 0.501 both round
    // to 128. The uint64_t is needed because a bare uint8_t would be ambiguous between the two
    // combine overloads.
    h.combine(uint64_t{rI()});
    h.combine(uint64_t{gI()});
    h.combine(uint64_t{bI()});
    return static_cast<size_t>(h.state);
}

size_t RGBAColor::hash() const {
    Hasher h;
    h.combine(uint64_t{rI()});
    h.combine(uint64_t{gI()});
    h.combine(uint64_t{bI()});
    h.combine(uint64_t{aI()});
    return static_cast<size_t>(h.state);
}

size_t HSVColor::hash() const {
    Hasher h;
    h.combine(hsv.x);
    h.combine(hsv.y);
    h.combine(hsv.z);
    return static_cast<size_t>(h.state);
}

HSVColor RGBColor::toHSV() const {
    const float maxValue = std::max({rgb.x, rgb.y, rgb.z});
    const float minValue = std::min({rgb.x, rgb.y, rgb.z});
    const float d = maxValue - minValue;
    constexpr float TOLERANCE = 0.00001f;
    float hue = 0.0f, saturation = 0.0f;
    if (std::fabs(d) >= TOLERANCE) {
        // Lanes stored through the Float3 constructor may be negative, so a spread can come with a
        // maximum at or below zero; saturation is then 0.
        saturation = maxValue > TOLERANCE ? d / maxValue : 0.0f;
        hue = hueOf(rgb, maxValue, d, TOLERANCE);
    }
    return {hue, saturation, maxValue};
}

HSLColor RGBColor::toHSL() const {
    const float maxValue = std::max({rgb.x, rgb.y, rgb.z});
    const float minValue = std::min({rgb.x, rgb.y, rgb.z});
    const float lightness = (maxValue + minValue) * 0.5f;
    const float d = maxValue - minValue;
    constexpr float TOLERANCE = 0.000001f;
    float hue = 0.0f, saturation = 0.0f;
    if (std::fabs(d) >= TOLERANCE) {
        const float sum = maxValue + minValue;
        // Both exact comparisons guard a zero divisor, which with a nonzero spread needs lanes
        // outside [0, 1]. Normally (0.5, 0.25, 0.25) gives 0.25 / 0.75, a third.
        if (lightness < 0.5f) saturation = sum == 0.0f ? 1.0f : d / sum;
        else saturation = sum == 2.0f ? 1.0f : d / (2.0f - maxValue - minValue);
        hue = hueOf(rgb, maxValue, d, TOLERANCE);
    }
    return {hue, saturation, lightness};
}

RGBColor HSVColor::toRGB() const {
    const float x = hsv.x * 6.0f;
    const float sector = std::floor(x);
    // 2^63 as a Float: the first value outside the signed 64-bit range.
    constexpr float INT64_LIMIT = 9223372036854775808.0f;
    // Converting an out-of-range float to an integer is undefined, so this must come before the
    // cast. NaN fails both comparisons too.
    precondition(sector >= -INT64_LIMIT && sector < INT64_LIMIT, "HSVColor: hue outside the integer range");
    const int64_t i = static_cast<int64_t>(sector);
    const float f = x - static_cast<float>(i);
    const float s = hsv.y, v = hsv.z;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - f * s);
    const float t = v * (1.0f - (1.0f - f) * s);
    // Hue 1 gives sector 6, which wraps to 0 and matches hue 0. Hue 0.25 at full saturation and
    // value gives sector 1 with f = 0.5, hence (0.5, 1, 0).
    switch (i % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    case 5: return {v, p, q};
    default: fatalError("HSVColor::toRGB: a hue below 0 has a negative sector: Mathematically impossible!");
    }
}

RGBColor HSLColor::toRGB() const {
    const float h = hsl.x, s = hsl.y, l = hsl.z;
    if (s == 0.0f) return {l, l, l};
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    // Over one turn a channel climbs from p to q, holds q until one half, falls back by two
    // thirds, then stays at p. The single wrap suffices for hues in [0, 1], even after the shift
    // by a third.
    auto channel = [p, q](float t) {
        if (t < 0.0f) t += 1.0f;
        if (t > 1.0f) t -= 1.0f;
        if (6.0f * t < 1.0f) return p + (q - p) * 6.0f * t;
        if (2.0f * t < 1.0f) return q;
        if (3.0f * t < 2.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
        return p;
    };
    constexpr float THIRD = 0.33333334f;
    return {channel(h + THIRD), channel(h), channel(h - THIRD)};
}

RGBColor RGBColor::mix(RGBColor a, RGBColor b, float t) {
    const Float3 m = a.rgb + t * (b.rgb - a.rgb);
    return {m.x, m.y, m.z};
}

// sRGB transfer function of IEC 61966-2-1. Negative inputs take the linear segment.
float RGBColor::sRGBtoLinear(float v) {
    return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float RGBColor::linearToSRGB(float v) {
    // The linear segment also keeps negative inputs away from pow, which would return NaN for
    // them.
    return v < 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

Float3 RGBColor::sRGBToLinear() const {
    return {sRGBtoLinear(rgb.x), sRGBtoLinear(rgb.y), sRGBtoLinear(rgb.z)};
}

Float3 RGBColor::linearToSRGB() const {
    return {linearToSRGB(rgb.x), linearToSRGB(rgb.y), linearToSRGB(rgb.z)};
}

// The published Oklab matrices: linear sRGB to cone responses, then cube roots to Lab.
Float3 RGBColor::linearToOklab(RGBColor linear) {
    const float r = linear.rgb.x, g = linear.rgb.y, b = linear.rgb.z;
    // cbrt accepts the negative sums that out-of-range lanes can produce. Each row of weights adds
    // up to 1, so white gives three ones and an L of about 1.
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

RGBColor RGBColor::oklabToLinear(Float3 lab) {
    const float l_ = lab.x + 0.3963377774f * lab.y + 0.2158037573f * lab.z;
    const float m_ = lab.x - 0.1055613458f * lab.y - 0.0638541728f * lab.z;
    const float s_ = lab.x - 0.0894841775f * lab.y - 1.2914855480f * lab.z;
    // Cubing undoes the cube roots of linearToOklab.
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

RGBColor RGBColor::tween(const RGBColor& a, const RGBColor& b, float t) {
    const Float3 labA = linearToOklab(RGBColor(a.sRGBToLinear()));
    const Float3 labB = linearToOklab(RGBColor(b.sRGBToLinear()));
    // Halfway from black to white L is 0.5, which cubes to 0.125 in linear light and encodes to
    // about 0.39, where mix would give 0.5.
    const Float3 lab = labA * (1.0f - t) + labB * t;
    return RGBColor(oklabToLinear(lab).linearToSRGB());
}

RGBAColor RGBAColor::tween(const RGBAColor& a, const RGBAColor& b, float t) {
    // Colour is blended without weighting by alpha, so a fade to RGBAColor::clear also darkens
    // towards black.
    return {RGBColor::tween(a.rgb, b.rgb, t), a.a * (1.0f - t) + b.a * t};
}

}  // namespace pemlark
