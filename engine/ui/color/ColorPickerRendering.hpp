#pragma once
// The pictures of the GPU-drawn pickers, by either route: encoded for the software GPU into a
// target texture (the picker view's drawable), or drawn by Cairo into a bitmap. The square at hue
// c shows (hue, saturation u, brightness 1 − v) at (u, v); the wheel's triangle has white at the
// top left, black at the bottom left and the pure hue at the middle of the right edge, shaded
// between them. The views draw through the GPU route (the faster at the sizes measured by
// bench/ColorPickerBench.cpp); the Cairo route stays as its reference. Main thread.
#include "engine/foundation/Color.hpp"
#include "platform/gpu/Forward.hpp"

#include <memory>

namespace pemlark {

namespace graphics {
class BitmapContext;
}

namespace colorpicker {

// The triangle view's sample count.
inline constexpr int64_t MSAA_SAMPLES = 4;

// Encodes the square over the whole target (bgra8Unorm) into the command buffer.
void encodeSquare(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target, RGBColor hue);
// Encodes the triangle over the whole target at MSAA_SAMPLES samples, resolved into it; the
// multisample texture is kept in msaa between calls and replaced when the size changes. Outside
// the triangle the target is transparent.
void encodeTriangle(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target, RGBColor hue,
                    std::shared_ptr<gpu::Texture>& msaa);

// The same pictures by Cairo over the context's whole surface.
void drawSquare(graphics::BitmapContext& context, RGBColor hue);
void drawTriangle(graphics::BitmapContext& context, RGBColor hue);

}  // namespace colorpicker
}  // namespace pemlark
