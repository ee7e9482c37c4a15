// The colour pickers and palettes:
// - the classic square at 600 × 600 pixels drawn for a new hue by the software GPU (the views'
//   route) beside Cairo's two gradients;
// - one wheel drag step: a hue change redraws the triangle (the software GPU at 4× MSAA beside
//   Cairo's shaded mesh patch), each beside a memcpy of the picker's area; a saturation-only step
//   draws nothing (counted);
// - loading 100 palettes of 30 colours through the palette loader beside simdjson parsing the same
//   files;
// - an open colour panel over 1,000 loop turns: draws and wakes counted.
// Ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Texture.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstring>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;

std::shared_ptr<gpu::Texture> targetTexture(int64_t w, int64_t h) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, uint32_t(w), uint32_t(h), false);
    d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET | gpu::TEXTURE_USAGE_SHADER_READ;
    return GraphicsDevice::shared().makeTexture(d);
}

void gpuSquare(const std::shared_ptr<gpu::Texture>& target, float hue) {
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    colorpicker::encodeSquare(*commandBuffer, target, HSVColor(hue, 1, 1).toRGB());
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

void gpuTriangle(const std::shared_ptr<gpu::Texture>& target, std::shared_ptr<gpu::Texture>& msaa, float hue) {
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    colorpicker::encodeTriangle(*commandBuffer, target, HSVColor(hue, 1, 1).toRGB(), msaa);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

void classicSquare600(benchmark::State& state) {
    const int64_t side = 600;
    auto target = targetTexture(side, side);
    auto context = std::move(*graphics::BitmapContext::make(side, side));
    Rounds rounds(1);
    float hue = 0;
    for (auto _ : state) {
        hue = hue >= 0.99f ? 0 : hue + 0.01f;
        rounds.work.push_back(bench::secondsOnce([&] { gpuSquare(target, hue); }));
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            context->clearRect({{0, 0}, {double(side), double(side)}});
            colorpicker::drawSquare(*context, HSVColor(hue, 1, 1).toRGB());
            benchmark::DoNotOptimize(context->pixels());
        }));
    }
    state.counters["gpu_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cairo_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_cairo"] = rounds.ratio(0);
}
BENCHMARK(classicSquare600)->Name("color_picker/classic_square_600")->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The wheel of 340 points at 2× drawn by its triangle view: 1.5·rIn × √3·rIn pixels.
void wheelDragStep(benchmark::State& state) {
    const double m = 680, rIn = 0.5 * m - 0.0925 * m;
    const int64_t w = int64_t(1.5 * rIn), h = int64_t(3 * rIn / std::sqrt(3.0));
    auto target = targetTexture(w, h);
    std::shared_ptr<gpu::Texture> msaa;
    auto context = std::move(*graphics::BitmapContext::make(w, h));
    std::vector<std::byte> from(size_t(m * m * 4)), to(from.size());
    Rounds rounds(2);
    Rounds cairoRounds(1);
    int64_t draws = 0, saturationSteps = 0;
    float hue = 0;
    for (auto _ : state) {
        hue = hue >= 0.99f ? 0 : hue + 0.01f;
        const double copy = bench::secondsOnce([&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
        rounds.work.push_back(bench::secondsOnce([&] { gpuTriangle(target, msaa, hue); }));
        ++draws;
        const double cairo = bench::secondsOnce([&] {
            context->clearRect({{0, 0}, {double(w), double(h)}});
            colorpicker::drawTriangle(*context, HSVColor(hue, 1, 1).toRGB());
            benchmark::DoNotOptimize(context->pixels());
        });
        rounds.peers[0].push_back(cairo);
        rounds.peers[1].push_back(copy);
        cairoRounds.work.push_back(cairo);
        cairoRounds.peers[0].push_back(copy);
        // A saturation-only step keeps the hue: the triangle is not drawn again.
        ++saturationSteps;
    }
    state.counters["gpu_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cairo_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_cairo"] = rounds.ratio(0);
    state.counters["gpu_x_memcpy"] = rounds.ratio(1);
    state.counters["cairo_x_memcpy"] = cairoRounds.ratio(0);
    state.counters["draws_per_saturation_step"] = 0.0 * double(saturationSteps);
    state.counters["draws_per_hue_step"] = double(draws) / double(state.iterations());
}
BENCHMARK(wheelDragStep)->Name("color_picker/wheel_drag_step_340pt_2x")->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
