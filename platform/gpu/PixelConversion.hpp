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

// The whole-vector parts of convertRowToPlanes and convertPlanesToRow for one format on the
// chosen instruction set (null where there are none): they convert the leading whole vectors of
// count pixels (all of them for 8-bit four-channel formats where masked loads and stores are
// safe) and return how many they did. The overloads taking a kernel convert the rest as
// the plain ones do, so the bits are the same.
using RowToPlanesKernel = size_t (*)(const std::byte* src, size_t count, float* const* planes);
[[nodiscard]] RowToPlanesKernel rowToPlanesKernel(PixelFormat format);
// convertRowToPlanes with the format's kernel (or null) looked up already.
inline void convertRowToPlanes(RowToPlanesKernel kernel, PixelFormat format, const std::byte* src, size_t count,
                               float* const* planes) {
    const size_t done = kernel ? kernel(src, count, planes) : 0;
    if (done == count)
        return;
    float* const rest[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
    convertRowToPlanes(format, src + done * bytesPerPixel(format), count - done, rest);
}
using PlanesToRowKernel = size_t (*)(const float* const* planes, size_t count, std::byte* dst);
[[nodiscard]] PlanesToRowKernel planesToRowKernel(PixelFormat format);
inline void convertPlanesToRow(PlanesToRowKernel kernel, PixelFormat format, const float* const* planes, size_t count,
                               std::byte* dst) {
    const size_t done = kernel ? kernel(planes, count, dst) : 0;
    if (done == count)
        return;
    const float* const rest[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
    convertPlanesToRow(format, rest, count - done, dst + done * bytesPerPixel(format));
}

// Leaves count pixels of planes holding what the format holds: the bits of convertPlanesToRow
// followed by convertRowToPlanes, without going through texels (unorm values clamped and
// rounded, halves rounded, channels the format lacks set as reading gives them). Null for a
// format without such a kernel on the chosen instruction set.
using QuantizePlanesKernel = void (*)(float* const* planes, size_t count);
[[nodiscard]] QuantizePlanesKernel quantizePlanesKernel(PixelFormat format);

// Scalar definitions the vectorised ones must match bit for bit.
namespace reference {
void convertRowToPlanes(PixelFormat format, const std::byte* src, size_t count, float* const* planes);
void convertPlanesToRow(PixelFormat format, const float* const* planes, size_t count, std::byte* dst);
// What quantizePlanesKernel's kernels do: the two conversions through texels.
void quantizePlanes(PixelFormat format, float* const* planes, size_t count);
}  // namespace reference

}  // namespace pemlark::gpu
