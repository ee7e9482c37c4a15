/*
 * Holds a width and height as signed 64-bit integers, with named presets and the helpers that
 * convert, swap or limit them. Construction checks nothing, so a value may lie outside minValue
 * and maxValue until clamped() returns a limited copy. Decoding reports failure through Result,
 * while the other helpers return plain values and leave the object unchanged.
 */
#pragma once
// Pixel resolution of projects, clips and exports. JSON form: {"w": width, "h": height}.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>

namespace pemlark {

struct Resolution {
    int64_t width = 0, height = 0;

    static constexpr int64_t maxValue = 4096;
    static constexpr int64_t minValue = 1;

    // Only declared here, because the struct is still incomplete inside its own body; the
    // constexpr definitions follow it.
    static const Resolution wd_4k;
    static const Resolution wd_1440;
    static const Resolution wd_1080;
    static const Resolution wd_720;
    static const Resolution wd_480;
    static const Resolution sq_512;
    static const Resolution sq_256;
    static const Resolution sq_128;
    static const Resolution sq_64;
    static const Resolution sq_32;
    static const Resolution sq_16;

    bool operator==(const Resolution&) const = default;

    // A zero height gives infinity, or NaN when the width is zero too.
    [[nodiscard]] float aspectRatio() const { return static_cast<float>(width) / static_cast<float>(height); }
    [[nodiscard]] graphics::Size cgSize() const {
        return {static_cast<double>(width), static_cast<double>(height)};
    }
    [[nodiscard]] constexpr Resolution flipped() const { return {height, width}; }
    // Each dimension clamped into [minValue, maxValue].
    [[nodiscard]] constexpr Resolution clamped() const { return {clampDimension(width), clampDimension(height)}; }
    // One oversized dimension is enough; 4096 itself still passes.
    [[nodiscard]] constexpr bool isGreaterThanMax() const { return width > maxValue || height > maxValue; }

    [[nodiscard]] json::Value toJson() const;
    static Result<Resolution> fromJson(const json::Value& v);

private:
    // Each dimension is limited on its own, so the aspect ratio can change: 8192 x 2048 becomes
    // 4096 x 2048, and 0 becomes 1.
    static constexpr int64_t clampDimension(int64_t v) {
        return v < minValue ? minValue : (v > maxValue ? maxValue : v);
    }
};

// Being inline, these definitions can sit in a header included by many sources.
inline constexpr Resolution Resolution::wd_4k{3840, 2160};
inline constexpr Resolution Resolution::wd_1440{2560, 1440};
inline constexpr Resolution Resolution::wd_1080{1920, 1080};
inline constexpr Resolution Resolution::wd_720{1280, 720};
inline constexpr Resolution Resolution::wd_480{720, 480};
inline constexpr Resolution Resolution::sq_512{512, 512};
inline constexpr Resolution Resolution::sq_256{256, 256};
inline constexpr Resolution Resolution::sq_128{128, 128};
inline constexpr Resolution Resolution::sq_64{64, 64};
inline constexpr Resolution Resolution::sq_32{32, 32};
inline constexpr Resolution Resolution::sq_16{16, 16};

}  // namespace pemlark
