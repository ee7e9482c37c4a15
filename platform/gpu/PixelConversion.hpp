#pragma once
// Conversions between texel memory and float values: one texel at a time, and rows of texels
// to and from four float planes (red, green, blue, alpha), the layout of tile attachments.
// Channels a format lacks read as green 0, blue 0, alpha 1 and are dropped on writing.
// Unorm values are clamped to [0, 1] (NaN to 0) and rounded to nearest even.
#include "platform/gpu/PixelFormat.hpp"

#include <cstddef>

namespace pemlark::gpu {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// Colour formats only (r32Sint reads its value as a float).
[[nodiscard]] Rgba readTexel(PixelFormat format, const std::byte* texel);
void writeTexel(PixelFormat format, Rgba value, std::byte* texel);

// Vectorised row conversions (colour formats other than r32Sint).
void convertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes);
void convertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst);

// Scalar definitions the vectorised ones must match bit for bit.
namespace reference {
void convertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes);
void convertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst);
}  // namespace reference

}  // namespace pemlark::gpu
