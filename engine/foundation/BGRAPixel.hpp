#pragma once
// Pixel values of CPU buffers and their arithmetic. BGRAPixel is 4 bytes in memory order
// b, g, r, a (the little-endian word b | g << 8 | r << 16 | a << 24), colour normally
// premultiplied by alpha. All arithmetic is single precision and truncates toward zero; the
// per-pixel operations are inline and branch-light so loops over buffers vectorise.
#include <bit>
#include <cstdint>

namespace pemlark {

struct RGBAColor;

inline constexpr float UINT16_MAX_F = 65535.0f;
inline constexpr float UINT32_MAX_F = 4294967296.0f;  // 2^32 - 1 rounded to single precision

namespace pixel_detail {
// v truncated into a byte; values outside [0, 255] (and NaN) saturate instead of overflowing.
constexpr uint8_t truncateByte(float v) {
    return v > 0.0f ? static_cast<uint8_t>(v < 255.0f ? v : 255.0f) : 0;
}
}  // namespace pixel_detail

// A sign and a magnitude.
struct SUInt8 {
    bool positive = false;
    uint8_t value = 0;
    bool operator==(const SUInt8&) const = default;
};

struct BGRAPixelDifference {
    SUInt8 b, g, r, a;
    static const BGRAPixelDifference zero;
    bool operator==(const BGRAPixelDifference&) const = default;
};

inline constexpr BGRAPixelDifference BGRAPixelDifference::zero{{true, 0}, {true, 0}, {true, 0}, {true, 0}};

constexpr uint8_t absDif(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

struct BGRAPixel {
    uint8_t b = 0, g = 0, r = 0, a = 0;

    constexpr BGRAPixel() = default;
    constexpr BGRAPixel(uint8_t b_, uint8_t g_, uint8_t r_, uint8_t a_) : b(b_), g(g_), r(r_), a(a_) {}

    [[nodiscard]] uint32_t word() const { return std::bit_cast<uint32_t>(*this); }

    bool operator==(const BGRAPixel& o) const { return word() == o.word(); }
    [[nodiscard]] constexpr bool rgbEqual(const BGRAPixel& o) const { return b == o.b && g == o.g && r == o.r; }

    // Each colour channel times a / 255, truncated; a unchanged.
    [[nodiscard]] constexpr BGRAPixel premultiplied() const {
        const float alpha = static_cast<float>(a) / 255.0f;
        return {static_cast<uint8_t>(alpha * b), static_cast<uint8_t>(alpha * g), static_cast<uint8_t>(alpha * r), a};
    }

    // Each colour channel divided by a / 255 (at least 0.0001), limited to 255, truncated.
    // Alpha 0 and 255 return the pixel unchanged.
    [[nodiscard]] constexpr BGRAPixel unpremultiplied() const {
        float alpha = static_cast<float>(a) / 255.0f;
        alpha = alpha > 0.0001f ? alpha : 0.0001f;
        auto channel = [alpha](uint8_t c) {
            const float v = static_cast<float>(c) / alpha;
            return static_cast<uint8_t>(v < 255.0f ? v : 255.0f);
        };
        const BGRAPixel divided{channel(b), channel(g), channel(r), a};
        return (a == 0 || a == 255) ? *this : divided;
    }

    // Unpremultiplies with the old alpha, sets the new one and premultiplies again.
    constexpr void changeAlpha(uint8_t alpha) {
        if (alpha == a) return;
        BGRAPixel p = unpremultiplied();
        p.a = alpha;
        *this = p.premultiplied();
    }

    // The premultiplied top pixel over the bottom one, every channel alpha included.
    static constexpr BGRAPixel composite(BGRAPixel bottom, BGRAPixel top) {
        const float keep = 1.0f - static_cast<float>(top.a) / 255.0f;
        auto channel = [keep](uint8_t lower, uint8_t upper) {
            const float v = static_cast<float>(lower) * keep + static_cast<float>(upper);
            return static_cast<uint8_t>(v < 255.0f ? v : 255.0f);
        };
        return {channel(bottom.b, top.b), channel(bottom.g, top.g), channel(bottom.r, top.r),
                channel(bottom.a, top.a)};
    }

    // Colour channels a·(1 − t) + b·t, alpha of a. t is meant to lie in [0, 1]; results
    // outside the byte range saturate.
    static constexpr BGRAPixel mixRGB(BGRAPixel x, BGRAPixel y, float t) {
        auto channel = [t](uint8_t p, uint8_t q) {
            return pixel_detail::truncateByte(static_cast<float>(p) * (1.0f - t) + static_cast<float>(q) * t);
        };
        return {channel(x.b, y.b), channel(x.g, y.g), channel(x.r, y.r), x.a};
    }

    // Alpha 0 on either side: the alphas differ by at most min(threshold, 254), so transparent
    // never matches opaque. Otherwise the unpremultiplied colour channels each differ by at most
    // threshold (alpha not compared).
    static constexpr bool areWithinWeighted(uint8_t threshold, BGRAPixel p, BGRAPixel q) {
        if (p.a == 0 || q.a == 0) return absDif(p.a, q.a) <= (threshold < 254 ? threshold : 254);
        const BGRAPixel u = p.unpremultiplied(), v = q.unpremultiplied();
        return absDif(u.b, v.b) <= threshold && absDif(u.g, v.g) <= threshold && absDif(u.r, v.r) <= threshold;
    }

    // Opaque white for opaque black, opaque black for anything else.
    [[nodiscard]] constexpr BGRAPixel createDifferentColor() const {
        const bool opaqueBlack = b == 0 && g == 0 && r == 0 && a == 255;
        return opaqueBlack ? BGRAPixel{255, 255, 255, 255} : BGRAPixel{0, 0, 0, 255};
    }

    // The stored (possibly premultiplied) channels over 255.
    [[nodiscard]] RGBAColor toRGBAColor() const;

    friend constexpr BGRAPixelDifference operator-(BGRAPixel lhs, BGRAPixel rhs) {
        auto channel = [](uint8_t x, uint8_t y) { return SUInt8{x > y, absDif(x, y)}; };
        return {channel(lhs.b, rhs.b), channel(lhs.g, rhs.g), channel(lhs.r, rhs.r), channel(lhs.a, rhs.a)};
    }

    // Adds positive differences saturating at 255, subtracts the others saturating at 0.
    friend constexpr BGRAPixel operator+(BGRAPixel p, BGRAPixelDifference d) {
        auto channel = [](uint8_t x, SUInt8 s) {
            const int v = s.positive ? x + s.value : x - s.value;
            return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        };
        return {channel(p.b, d.b), channel(p.g, d.g), channel(p.r, d.r), channel(p.a, d.a)};
    }
};

static_assert(sizeof(BGRAPixel) == 4 && alignof(BGRAPixel) == 1);

// 0 … 1 mapped to 0 … 255, truncated; values ≤ 0 and NaN give 0.
constexpr uint8_t relativeRescale(float v) {
    return v > 0.0f ? static_cast<uint8_t>((v < 1.0f ? v : 1.0f) * 255.0f) : 0;
}
constexpr uint8_t relativeRescale(uint16_t v) {
    const float x = static_cast<float>(v) * 255.0f / UINT16_MAX_F;
    return static_cast<uint8_t>(x < 255.0f ? x : 255.0f);
}
constexpr uint8_t relativeRescale(uint32_t v) {
    const float x = static_cast<float>(v) * 255.0f / UINT32_MAX_F;
    return static_cast<uint8_t>(x < 255.0f ? x : 255.0f);
}

struct GreyscalePixel {
    uint8_t a = 0;
    // 0 … 1 mapped to 0 … 255 (truncated); values ≤ 0 and NaN give 0.
    static constexpr GreyscalePixel aFloat(float x) { return {relativeRescale(x)}; }
    bool operator==(const GreyscalePixel&) const = default;
};

struct GreyscalePixel16 {
    uint16_t a = 0;
    bool operator==(const GreyscalePixel16&) const = default;
};

static_assert(sizeof(GreyscalePixel) == 1 && sizeof(GreyscalePixel16) == 2);

}  // namespace pemlark
