// The effect passes through the renderer at 2048²: the gaussian and device blurs of radius 8 and
// 64 beside libvips' gaussblur of the same sigma, strokes of width 10 (two passes) and 100
// (jump flooding) around a disc, and the adjustments pass beside a memcpy of the target's bytes.
#include "Rendering.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/StrokeOperation.hpp"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

namespace pemlark {
namespace {

using Clock = std::chrono::steady_clock;
// Signed 64-bit like the loop coordinates, so the std::min calls below get two arguments of one
// type and the byte offsets are computed in 64 bits.
constexpr int64_t EFFECT_SIZE = 2048;

// The base is constructed before the members, so target's initializer may already call texture().
// The pixels stay in memory after the upload because the libvips and memcpy baselines read the
// same picture.
struct EffectRendering : bench::Rendering {
    std::shared_ptr<Texture> target = texture({EFFECT_SIZE, EFFECT_SIZE}, TexturePixelFormat::bgra8);
    std::vector<std::byte> pixels;

    EffectRendering() {
        // Opaque blocks of colour on clear, and a disc of radius 600 in the middle.
        pixels.assign(size_t(EFFECT_SIZE * EFFECT_SIZE * 4), std::byte(0));
        // A fixed seed: mt19937's sequence is set by the standard, so each run measures the same
        // picture.
        std::mt19937 random(5);
        for (int block = 0; block < 200; ++block) {
            const int64_t x0 = random() % EFFECT_SIZE, y0 = random() % EFFECT_SIZE, w = 20 + random() % 200,
                          h = 20 + random() % 200;
            const uint8_t c[4] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
            // Blocks are cut at the far edges: one at x0 = 2000 with w = 100 stops after column
            // 2047 instead of wrapping into the next row.
            for (int64_t y = y0; y < std::min(y0 + h, EFFECT_SIZE); ++y)
                for (int64_t x = x0; x < std::min(x0 + w, EFFECT_SIZE); ++x)
                    std::memcpy(pixels.data() + size_t(y * EFFECT_SIZE + x) * 4, c, 4);
        }
        // Drawn after the blocks so that it covers them. It spans 424 to 1624 on both axes, with a
        // hard edge.
        for (int64_t y = 0; y < EFFECT_SIZE; ++y)
            for (int64_t x = 0; x < EFFECT_SIZE; ++x)
                if (std::hypot(double(x - 1024), double(y - 1024)) <= 600) {
                    const uint8_t c[4] = {200, 80, 40, 255};
                    std::memcpy(pixels.data() + size_t(y * EFFECT_SIZE + x) * 4, c, 4);
                }
        Texture::write(pixels, *target, std::nullopt, 0);
    }
    double render(const AnyRenderNode& node) { return seconds(node, target); }
};

// Seconds of libvips' gaussblur (float precision, the kernel to 0.001 of its peak), applied
// `times` times, over the picture.
double vipsSeconds(const std::vector<std::byte>& pixels, double sigma, int times) {
    // A static local, so libvips starts once per process and later calls reuse the outcome. A
    // failed start gives 0 seconds, which blur() turns into a ratio of 0.
    static const bool started = vips_init("effect_bench") == 0;
    if (!started) return 0;
    // libvips wraps this memory without copying it, so pixels must outlive the image.
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), int(EFFECT_SIZE), int(EFFECT_SIZE), 4,
                                                  VIPS_FORMAT_UCHAR);
    const auto start = Clock::now();
    VipsImage* current = image;
    // A second reference, so the loop can release current at each step without freeing image,
    // which has its own release at the end.
    g_object_ref(current);
    for (int t = 0; t < times; ++t) {
        VipsImage* blurred = nullptr;
        if (vips_gaussblur(current, &blurred, sigma, "min_ampl", 0.001, "precision", VIPS_PRECISION_FLOAT, nullptr) != 0)
            break;
        // libvips is lazy: without this copy the clock would stop before the blur had run. The
        // copy holds its own pixels, so both inputs can be released next.
        VipsImage* copied = vips_image_copy_memory(blurred);  // evaluates this step
        g_object_unref(blurred);
        g_object_unref(current);
        current = copied;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_object_unref(current);
    g_object_unref(image);
    return seconds;
}

// At radius 64 the gaussian is compared with one pass of sigma 21.3, the device blur with two of
// 17.28, which together act like 17.28 × √2 ≈ 24.4.
void blur(benchmark::State& state, bool device) {
    EffectRendering r;
    const float radius = float(state.range(0));
    const AnyRenderNode node = device ? AnyRenderNode(MPSBlurNode(radius)) : AnyRenderNode(GaussianBlurNode(radius, 0));
    double total = 0;
    for (auto _ : state) {
        const double s = r.render(node);
        total += s;
        state.SetIterationTime(s);
    }
    // The same sigma: radius ÷ 3 once for the gaussian, radius × 0.27 twice for the device blur.
    const double vips = device ? vipsSeconds(r.pixels, radius * 0.27, 2) : vipsSeconds(r.pixels, radius / 3.0, 1);
    state.counters["libvips_ms"] = vips * 1000;
    // Mean seconds per render over libvips' seconds: 0.030 s over 3 iterations against 0.040 s
    // gives 0.25, and below 1 the renderer is faster.
    state.counters["ratio_vs_libvips"] = vips > 0 ? total / double(state.iterations()) / vips : 0;
}
void gaussianBlur2048(benchmark::State& state) { blur(state, false); }
void deviceBlur2048(benchmark::State& state) { blur(state, true); }

void stroke2048(benchmark::State& state) {
    EffectRendering r;
    const float width = float(state.range(0));
    const StrokeNode node(width, StrokeAlignment::outside, RGBAColor(0, 0, 0, 1), true);
    for (auto _ : state) state.SetIterationTime(r.render(node));
    // The bool is stored as 1 or 0, so the report shows which approach each width gets.
    state.counters["jump_flooding"] = StrokeOperation::approachFor(width) == StrokeOperation::StrokeRenderApproach::jumpFlooding;
}

void adjustments2048(benchmark::State& state) {
    EffectRendering r;
    const AdjustmentsNode node(0.3f, 0.1f, 0.05f, 0.1f);
    double total = 0;
    for (auto _ : state) {
        const double s = r.render(node);
        total += s;
        state.SetIterationTime(s);
    }
    // Sizing the vector zeroes it, so its memory has been touched before the clock starts and
    // first-use page faults stay out of the memcpy time.
    std::vector<std::byte> copy(r.pixels.size());
    const auto start = Clock::now();
    constexpr int COPIES = 20;
    for (int i = 0; i < COPIES; ++i) {
        std::memcpy(copy.data(), r.pixels.data(), copy.size());
        // The copy is never read, so without this and the clobber below the compiler could drop
        // the memcpy calls.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double memcpySeconds = std::chrono::duration<double>(Clock::now() - start).count() / COPIES;
    state.counters["memcpy_ms"] = memcpySeconds * 1000;
    state.counters["ratio_vs_memcpy"] = total / double(state.iterations()) / memcpySeconds;
}

}  // namespace

// Manual time makes the report use the seconds passed to SetIterationTime, leaving out the setup
// and the libvips runs. Each Arg arrives as state.range(0).
BENCHMARK(gaussianBlur2048)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(deviceBlur2048)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(stroke2048)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(adjustments2048)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace pemlark

BENCHMARK_MAIN();
