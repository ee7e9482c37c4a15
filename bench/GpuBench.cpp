// Software GPU throughput: a full-target textured quad with source-over blending (fixed-function
// and programmable) and the Gaussian blur, on bgra8 and rgba16Float targets, in megapixels per
// second beside a memcpy of the same bytes (the bandwidth bound) and pixman's OVER composite of
// the same images.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace pemlark;
using namespace pemlark::gpu;

namespace {

struct QuadVertex {
    float x, y, u, v;
};

void quadVertex(const Bindings& b, uint32_t id, uint32_t, VertexOutput& out) {
    const QuadVertex& q = b.array<QuadVertex>(0)[id];
    out.position[0] = q.x, out.position[1] = q.y, out.position[2] = 0, out.position[3] = 1;
    out.varyings[0] = q.u, out.varyings[1] = q.v;
}

void texturedFragment(FragmentSpan& s) { s.sampleTexture(0, 0, 0, 1, s.color(0)); }

void programmableOverFragment(FragmentSpan& s) {
    alignas(64) float src[4][MAX_SPAN_LENGTH];
    s.sampleTexture(0, 0, 0, 1, {src[0], src[1], src[2], src[3]});
    const ColorPlanes d = s.color(0);
    const float* a = src[3];
    for (int c = 0; c < 4; ++c) {
        float* dc = d.planes()[c];
        const float* sc = src[c];
        for (uint32_t i = 0; i < s.count; ++i)
            dc[i] = sc[i] + dc[i] * (1.0f - a[i]);
    }
}

std::shared_ptr<Library> benchLibrary() {
    static auto library = [] {
        auto l = std::make_shared<Library>();
        l->addVertexFunction("quad_vertex", VertexFunction{&quadVertex, 2});
        l->addFragmentFunction("textured_fragment", FragmentFunction{&texturedFragment});
        l->addFragmentFunction("programmable_over_fragment", FragmentFunction{&programmableOverFragment});
        return l;
    }();
    return library;
}

double secondsOf(const std::function<void()>& f, int repeats) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Premultiplied random pixels with a spread of alpha values.
std::vector<float> randomImage(uint32_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> rgba(size_t(n) * 4);
    for (size_t i = 0; i < n; ++i) {
        const float a = unit(random);
        for (int c = 0; c < 3; ++c)
            rgba[i * 4 + size_t(c)] = unit(random) * a;
        rgba[i * 4 + 3] = a;
    }
    return rgba;
}

void fill(Texture& t, const std::vector<float>& rgba) {
    const size_t n = size_t(t.width()) * t.height();
    std::vector<std::byte> bytes(n * bytesPerPixel(t.pixelFormat()));
    for (size_t i = 0; i < n; ++i)
        writeTexel(t.pixelFormat(), {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]},
                   bytes.data() + i * bytesPerPixel(t.pixelFormat()));
    t.replaceRegion(Region::make2D(0, 0, t.width(), t.height()), 0, bytes.data(),
                    t.width() * bytesPerPixel(t.pixelFormat()));
}

struct Baselines {
    double memcpySeconds = 0, pixmanSeconds = 0;
};

// memcpy and pixman OVER of one image size and format, measured once.
Baselines baselines(PixelFormat format, uint32_t size, const std::vector<float>& src, const std::vector<float>& dst) {
    static std::map<std::pair<PixelFormat, uint32_t>, Baselines> cache;
    auto it = cache.find({format, size});
    if (it != cache.end())
        return it->second;
    Baselines b;
    const size_t n = size_t(size) * size;
    const size_t bytes = n * bytesPerPixel(format);
    std::vector<std::byte> a(bytes, std::byte(1)), c(bytes, std::byte(2));
    b.memcpySeconds = secondsOf([&] {
        std::memcpy(c.data(), a.data(), bytes);
        benchmark::DoNotOptimize(c.data());
    }, 10);
    // pixman has no half-float format: rgba16Float is compared with its float format.
    const bool eight = format == PixelFormat::bgra8Unorm;
    const pixman_format_code_t pf = eight ? PIXMAN_a8r8g8b8 : PIXMAN_rgba_float;
    const size_t pixelBytes = eight ? 4 : 16;
    std::vector<uint32_t> sbits(n * pixelBytes / 4), dbits(n * pixelBytes / 4);
    for (size_t i = 0; i < n; ++i) {
        if (eight) {
            auto u8 = [](float v) { return uint32_t(std::lround(v * 255)); };
            sbits[i] = u8(src[i * 4 + 3]) << 24 | u8(src[i * 4]) << 16 | u8(src[i * 4 + 1]) << 8 | u8(src[i * 4 + 2]);
            dbits[i] = u8(dst[i * 4 + 3]) << 24 | u8(dst[i * 4]) << 16 | u8(dst[i * 4 + 1]) << 8 | u8(dst[i * 4 + 2]);
        } else {
            std::memcpy(&sbits[i * 4], &src[i * 4], 16);
            std::memcpy(&dbits[i * 4], &dst[i * 4], 16);
        }
    }
    pixman_image_t* s = pixman_image_create_bits(pf, int(size), int(size), sbits.data(), int(size * pixelBytes));
    pixman_image_t* d = pixman_image_create_bits(pf, int(size), int(size), dbits.data(), int(size * pixelBytes));
    b.pixmanSeconds = secondsOf([&] {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, int(size), int(size));
    }, 3);
    pixman_image_unref(s);
    pixman_image_unref(d);
    cache[{format, size}] = b;
    return b;
}

enum class Work { fixedFunction, programmable, blur8, blur64 };

struct Images {
    std::shared_ptr<Texture> src, dst;
    Baselines base;
};

// Source and target of one format and size, made once for all benchmarks that use them.
const Images& images(Device& device, PixelFormat format, uint32_t size) {
    static std::map<std::pair<PixelFormat, uint32_t>, Images> cache;
    auto it = cache.find({format, size});
    if (it != cache.end())
        return it->second;
    const auto srcPixels = randomImage(size * size, 1), dstPixels = randomImage(size * size, 2);
    TextureDescriptor td = TextureDescriptor::texture2D(format, size, size, false);
    td.usage = TEXTURE_USAGE_SHADER_READ | TEXTURE_USAGE_RENDER_TARGET;
    Images im{device.makeTexture(td), device.makeTexture(td), baselines(format, size, srcPixels, dstPixels)};
    fill(*im.src, srcPixels);
    fill(*im.dst, dstPixels);
    return cache.emplace(std::make_pair(format, size), im).first->second;
}

void gpuBench(benchmark::State& state, PixelFormat format, uint32_t size, Work work) {
    // GPU_BENCH_THREADS limits the workers (for comparing against one thread).
    static auto device = Device::create({std::getenv("GPU_BENCH_THREADS") ? size_t(std::atoi(std::getenv("GPU_BENCH_THREADS"))) : 0});
    auto queue = device->makeCommandQueue();
    const Images& im = images(*device, format, size);
    const auto& src = im.src;
    const auto& dst = im.dst;
    const Baselines base = im.base;

    RenderPipelineDescriptor pd;
    pd.vertexFunction = benchLibrary()->makeFunction("quad_vertex");
    pd.fragmentFunction = benchLibrary()->makeFunction(
        work == Work::programmable ? "programmable_over_fragment" : "textured_fragment");
    pd.colorAttachments[0].pixelFormat = format;
    if (work == Work::fixedFunction) {
        auto& a = pd.colorAttachments[0];
        a.blendingEnabled = true;
        a.destinationRGBBlendFactor = a.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    }
    auto pipeline = *device->makeRenderPipelineState(pd);
    const QuadVertex quad[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    auto vertices = device->makeBuffer(quad, sizeof quad, 0);
    auto sampler = device->makeSamplerState(SamplerDescriptor{});
    const GaussianBlur blur(work == Work::blur8 ? 8 * 0.27f : 64 * 0.27f);

    auto once = [&] {
        auto cb = queue->makeCommandBuffer();
        if (work == Work::blur8 || work == Work::blur64) {
            blur.encode(*cb, src, dst);
        } else {
            RenderPassDescriptor pass;
            pass.colorAttachments[0].texture = dst;
            pass.colorAttachments[0].loadAction = LoadAction::load;
            pass.colorAttachments[0].storeAction = StoreAction::store;
            auto e = cb->makeRenderCommandEncoder(pass);
            e->setRenderPipelineState(pipeline);
            e->setVertexBuffer(vertices, 0, 0);
            e->setFragmentTexture(src, 0);
            e->setFragmentSamplerState(sampler, 0);
            e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            e->endEncoding();
        }
        cb->commit();
        cb->waitUntilCompleted();
    };
    once();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        once();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    const double pixels = double(size) * size;
    state.counters["MP/s"] = pixels / seconds / 1e6;
    state.counters["memcpy_MP/s"] = pixels / base.memcpySeconds / 1e6;
    state.counters["pixman_MP/s"] = pixels / base.pixmanSeconds / 1e6;
    state.counters["x_memcpy_time"] = seconds / base.memcpySeconds;   // goal for the composite: at most 2
    state.counters["x_pixman_speed"] = base.pixmanSeconds / seconds;  // goal: above 1
    state.counters["cores"] = double(dispatch::allowedCpuCount());
}

void registerAll() {
    struct F {
        const char* name;
        PixelFormat format;
    };
    struct W {
        const char* name;
        Work work;
    };
    for (F f : {F{"bgra8", PixelFormat::bgra8Unorm}, F{"rgba16Float", PixelFormat::rgba16Float}})
        for (uint32_t size : {2048u, 4096u})
            for (W w : {W{"composite_over", Work::fixedFunction}, W{"composite_programmable", Work::programmable},
                        W{"blur_r8", Work::blur8}, W{"blur_r64", Work::blur64}}) {
                const std::string name = std::string(w.name) + "/" + f.name + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), gpuBench, f.format, size, w.work)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5)
                    ->UseRealTime();
            }
}

const int REGISTERED = (registerAll(), 0);

}  // namespace

BENCHMARK_MAIN();
