// Composites through the Renderer on the software GPU. A 20-layer 2048² canvas frame (mixed
// opacities, a few multiply and overlay layers, two groups drawn through temporary targets) in
// milliseconds, beside pixman compositing the same layers (banded over the worker pool) and a
// memcpy of the layers' bytes; and one full-target composite for each of the 32 blend modes (five
// rounds each, at opacity 0.8) in megapixels per second at 2048² and 4096², bgra8 and rgba16Float,
// beside a memcpy of the target's bytes and, for 8-bit targets of the modes pixman has, its
// composite of the same images, plain and through a solid mask of the same opacity. Each round times the work and its peers one after another, so that all see the same
// load of a shared machine; ratios are medians of the rounds' ratios.
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Half.hpp"

#include "bench/Rendering.hpp"
#include "bench/Rounds.hpp"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace pemlark;

namespace {

using bench::median;
using bench::Rounds;
using bench::secondsOnce;

// Premultiplied random a8r8g8b8 pixels (bgra8 bytes) with a spread of alpha values.
std::vector<uint32_t> randomPixels(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = random() % 256;
        const auto c = [&] { return a ? uint32_t(random() % (a + 1)) : 0u; };
        out[i] = a << 24 | c() << 16 | c() << 8 | c();
    }
    return out;
}

const std::shared_ptr<const Geometry<CompositeVertex>>& unitQuad() {
    static const std::shared_ptr<const Geometry<CompositeVertex>> quad(&GeometryLib::quad(),
                                                                        [](const Geometry<CompositeVertex>*) {});
    return quad;
}
constexpr AffineTransform UNIT_TO_TARGET{2, 0, 0, -2, -1, 1};

// A renderer with its resource manager, made once.
struct Setup : bench::Rendering {
    static Setup& shared() {
        static Setup* setup = new Setup;  // textures stay captured for the program's life
        return *setup;
    }

    std::shared_ptr<Texture> texture(uint32_t size, TexturePixelFormat format, const std::vector<uint32_t>& argb) {
        auto t = getAndCaptureTexture(*manager, TextureDescriptor::create({size, size}, format));
        std::vector<std::byte> bytes;
        if (format == TexturePixelFormat::bgra8) {
            bytes.resize(argb.size() * 4);
            std::memcpy(bytes.data(), argb.data(), bytes.size());
        } else {
            std::vector<uint16_t> halves;
            halves.reserve(argb.size() * 4);
            for (const uint32_t p : argb)
                for (const int shift : {16, 8, 0, 24}) halves.push_back(gpu::halfFromFloat(float((p >> shift) & 255) / 255));
            bytes.resize(halves.size() * 2);
            std::memcpy(bytes.data(), halves.data(), bytes.size());
        }
        Texture::write(bytes, *t, std::nullopt, 0);
        return t;
    }

    void render(const RenderTarget& target, std::vector<AnyRenderNode> nodes) {
        RenderQueue queue;
        queue.nodes = std::move(nodes);
        renderer->render(queue.graph(), target, RenderMode::export_, false);
        renderer->waitForLastCommandBuffer();
    }
};

// ---- one composite per blend mode ---------------------------------------------------------

// CPU seconds of every thread of the process while f runs: the work's cost on one thread, which
// the load of a shared machine disturbs far less than the wall clock.
double processCpuSecondsOnce(const std::function<void()>& f) {
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double t0 = now();
    f();
    return now() - t0;
}

std::optional<pixman_op_t> pixmanOp(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal: return PIXMAN_OP_OVER;
        case BlendMode::darken: return PIXMAN_OP_DARKEN;
        case BlendMode::multiply: return PIXMAN_OP_MULTIPLY;
        case BlendMode::colorBurn: return PIXMAN_OP_COLOR_BURN;
        case BlendMode::lighten: return PIXMAN_OP_LIGHTEN;
        case BlendMode::screen: return PIXMAN_OP_SCREEN;
        case BlendMode::colorDodge: return PIXMAN_OP_COLOR_DODGE;
        case BlendMode::add: return PIXMAN_OP_ADD;
        case BlendMode::overlay: return PIXMAN_OP_OVERLAY;
        case BlendMode::softLight: return PIXMAN_OP_SOFT_LIGHT;
        case BlendMode::hardLight: return PIXMAN_OP_HARD_LIGHT;
        case BlendMode::difference: return PIXMAN_OP_DIFFERENCE;
        case BlendMode::exclusion: return PIXMAN_OP_EXCLUSION;
        case BlendMode::hue: return PIXMAN_OP_HSL_HUE;
        case BlendMode::saturation: return PIXMAN_OP_HSL_SATURATION;
        case BlendMode::color: return PIXMAN_OP_HSL_COLOR;
        case BlendMode::luminosity: return PIXMAN_OP_HSL_LUMINOSITY;
        default: return std::nullopt;
    }
}

void blendModeBench(benchmark::State& state, BlendMode mode, TexturePixelFormat format, uint32_t size) {
    Setup& s = Setup::shared();
    const size_t n = size_t(size) * size;
    const std::vector<uint32_t> src = randomPixels(n, 1), dst = randomPixels(n, 2);
    const auto source = s.texture(size, format, src);
    const RenderTarget target(s.texture(size, format, dst), gpu::LoadAction::load);
    CompositeNode node(unitQuad(), UNIT_TO_TARGET, source->handle());
    node.blendMode = mode;
    node.opacity = 0.8f;
    const auto once = [&] { s.render(target, {node}); };

    const size_t bytes = n * (format == TexturePixelFormat::bgra8 ? 4 : 8);
    std::vector<std::byte> a(bytes, std::byte(1)), c(bytes);
    std::vector<uint32_t> pixSrc = src, pixDst = dst;
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(size), int(size), pixSrc.data(), int(size * 4));
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(size), int(size), pixDst.data(), int(size * 4));
    // The same opacity for pixman: a solid mask of it in 8 bits.
    const pixman_color_t opacity{0, 0, 0, uint16_t(std::lround(node.opacity * 255) * 257)};
    pixman_image_t* pm = pixman_image_create_solid_fill(&opacity);
    const std::optional<pixman_op_t> op = format == TexturePixelFormat::bgra8 ? pixmanOp(mode) : std::nullopt;
    const auto pixman = [&](pixman_image_t* mask) {
        pixman_image_composite32(*op, ps, mask, pd, 0, 0, 0, 0, 0, 0, int(size), int(size));
    };

    once();
    Rounds rounds(3), cpu(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce(once));
        if (op) {
            cpu.work.push_back(processCpuSecondsOnce(once));
            cpu.peers[0].push_back(processCpuSecondsOnce([&] { pixman(nullptr); }));
        }
        rounds.peers[0].push_back(secondsOnce([&] {
            std::memcpy(c.data(), a.data(), bytes);
            benchmark::DoNotOptimize(c.data());
        }));
        if (op) {
            rounds.peers[1].push_back(secondsOnce([&] { pixman(nullptr); }));
            rounds.peers[2].push_back(secondsOnce([&] { pixman(pm); }));
        }
    }
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    pixman_image_unref(pm);
    const double pixels = double(n);
    state.counters["MP/s"] = pixels / rounds.workSeconds() / 1e6;
    state.counters["x_memcpy_time"] = rounds.ratio(0);  // goal: at most 2
    if (op) {
        state.counters["pixman_MP/s"] = pixels / rounds.peerSeconds(1) / 1e6;
        state.counters["x_pixman_speed"] = 1.0 / rounds.ratio(1);  // goal: at least 1
        // Beside pixman given the same opacity (the same operation).
        state.counters["pixman_masked_MP/s"] = pixels / rounds.peerSeconds(2) / 1e6;
        state.counters["x_pixman_masked_speed"] = 1.0 / rounds.ratio(2);
        // pixman runs on the calling thread alone; the composite's CPU time over all threads
        // compares their cost on one thread.
        state.counters["x_pixman_cpu_speed"] = 1.0 / cpu.ratio(0);  // goal: at least 1
    }
    state.counters["workers"] = double(dispatch::workerCount());
}

// ---- a canvas frame -----------------------------------------------------------------------

constexpr uint32_t FRAME_SIZE = 2048;
constexpr uint32_t FRAME_LAYERS = 20;
constexpr double FRAME_BUDGET_SECONDS = 1.0 / 24;

struct Layer {
    BlendMode mode = BlendMode::normal;
    float opacity = 1;
    int group = -1;  // index of its group, or none
};

// 16 layers straight on the canvas and two groups of two layers each (group opacities 0.8 and
// 0.6), with multiply and overlay among them.
std::vector<Layer> frameLayers() {
    std::vector<Layer> layers;
    for (uint32_t i = 0; i < FRAME_LAYERS; ++i) {
        Layer l;
        l.opacity = 0.5f + 0.5f * float(i % 5) / 4;
        if (i % 7 == 3) l.mode = BlendMode::multiply;
        if (i % 7 == 5) l.mode = BlendMode::overlay;
        if (i >= 8 && i < 10) l.group = 0;
        if (i >= 14 && i < 16) l.group = 1;
        layers.push_back(l);
    }
    return layers;
}
constexpr float GROUP_OPACITY[2] = {0.8f, 0.6f};

pixman_op_t opOf(BlendMode mode) {
    return mode == BlendMode::multiply ? PIXMAN_OP_MULTIPLY : mode == BlendMode::overlay ? PIXMAN_OP_OVERLAY : PIXMAN_OP_OVER;
}

// pixman's composite of the same layers: opacity through a solid mask, groups through a
// temporary image of their own, in bands of rows over the worker pool.
class PixmanFrame {
public:
    PixmanFrame(const std::vector<Layer>& layers, const std::vector<std::vector<uint32_t>>& pixels,
                const std::vector<uint32_t>& canvas)
        : mLayers(layers), mCanvas(canvas), mGroupBits(2, std::vector<uint32_t>(canvas.size())) {
        const int s = int(FRAME_SIZE);
        for (size_t i = 0; i < layers.size(); ++i) {
            mBits.push_back(pixels[i]);
            mSources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, s, s, mBits.back().data(), s * 4));
            mMasks.push_back(solid(layers[i].opacity));
        }
        for (int g = 0; g < 2; ++g) {
            mGroups.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, s, s, mGroupBits[size_t(g)].data(), s * 4));
            mGroupMasks.push_back(solid(GROUP_OPACITY[g]));
        }
        mDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, s, s, mCanvas.data(), s * 4);
    }
    ~PixmanFrame() {
        for (auto* i : mSources) pixman_image_unref(i);
        for (auto* i : mMasks) pixman_image_unref(i);
        for (auto* i : mGroups) pixman_image_unref(i);
        for (auto* i : mGroupMasks) pixman_image_unref(i);
        pixman_image_unref(mDst);
    }
    PixmanFrame(const PixmanFrame&) = delete;
    PixmanFrame& operator=(const PixmanFrame&) = delete;

    void once() {
        constexpr int BAND = 32;
        const int s = int(FRAME_SIZE);
        dispatch::concurrentPerform(size_t(s / BAND), [&](size_t b) {
            const int y = int(b) * BAND;
            for (size_t i = 0; i < mLayers.size(); ++i) {
                const Layer& l = mLayers[i];
                if (l.group >= 0) {
                    pixman_image_t* g = mGroups[size_t(l.group)];
                    const bool first = i == 0 || mLayers[i - 1].group != l.group;
                    if (first) pixman_image_composite32(PIXMAN_OP_CLEAR, g, nullptr, g, 0, y, 0, y, 0, y, s, BAND);
                    pixman_image_composite32(opOf(l.mode), mSources[i], mMasks[i], g, 0, y, 0, 0, 0, y, s, BAND);
                    const bool last = i + 1 == mLayers.size() || mLayers[i + 1].group != l.group;
                    if (last)
                        pixman_image_composite32(PIXMAN_OP_OVER, g, mGroupMasks[size_t(l.group)], mDst, 0, y, 0, 0, 0,
                                                 y, s, BAND);
                } else {
                    pixman_image_composite32(opOf(l.mode), mSources[i], mMasks[i], mDst, 0, y, 0, 0, 0, y, s, BAND);
                }
            }
        });
    }

private:
    static pixman_image_t* solid(float opacity) {
        const pixman_color_t c{0, 0, 0, uint16_t(std::lround(opacity * 65535))};
        return pixman_image_create_solid_fill(&c);
    }

    std::vector<Layer> mLayers;
    std::vector<std::vector<uint32_t>> mBits;
    std::vector<uint32_t> mCanvas;
    std::vector<std::vector<uint32_t>> mGroupBits;
    std::vector<pixman_image_t*> mSources, mMasks, mGroups, mGroupMasks;
    pixman_image_t* mDst = nullptr;
};

void canvasFrameBench(benchmark::State& state) {
    Setup& s = Setup::shared();
    const size_t n = size_t(FRAME_SIZE) * FRAME_SIZE;
    const std::vector<Layer> layers = frameLayers();
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<std::shared_ptr<Texture>> textures;
    for (uint32_t i = 0; i < FRAME_LAYERS; ++i) {
        pixels.push_back(randomPixels(n, 10 + i));
        textures.push_back(s.texture(FRAME_SIZE, TexturePixelFormat::bgra8, pixels.back()));
    }
    const std::vector<uint32_t> canvas = randomPixels(n, 2);
    const auto canvasTexture = s.texture(FRAME_SIZE, TexturePixelFormat::bgra8, canvas);
    const auto target = std::make_shared<RenderTarget>(canvasTexture, gpu::LoadAction::load);

    // One display segment: the loose layers, and each group as one node holding its children.
    std::vector<AnyRenderNode> nodes{BeginDisplaySegmentNode(target)};
    for (size_t i = 0; i < layers.size();) {
        const auto composite = [&](size_t k) {
            CompositeNode c(unitQuad(), UNIT_TO_TARGET, textures[k]->handle());
            c.blendMode = layers[k].mode;
            c.opacity = layers[k].opacity;
            return c;
        };
        if (layers[i].group < 0) {
            nodes.emplace_back(composite(i++));
            continue;
        }
        CompositeGroupNode group;
        group.opacity = GROUP_OPACITY[layers[i].group];
        group.optimizable = false;
        const int g = layers[i].group;
        while (i < layers.size() && layers[i].group == g) group.children.emplace_back(composite(i++));
        nodes.emplace_back(std::move(group));
    }
    nodes.emplace_back(EndDisplaySegmentNode{});
    const auto frame = [&] { s.render(*target, nodes); };

    PixmanFrame pixman(layers, pixels, canvas);
    const size_t layerBytes = n * 4 * FRAME_LAYERS;
    std::vector<std::byte> a(layerBytes, std::byte(1)), c(layerBytes);
    frame();
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce(frame));
        rounds.peers[0].push_back(secondsOnce([&] { pixman.once(); }));
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(c.data(), a.data(), layerBytes);
            benchmark::DoNotOptimize(c.data());
        }));
    }
    const double seconds = rounds.workSeconds();
    state.counters["frame_ms"] = seconds * 1e3;
    state.counters["pixman_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["memcpy_ms"] = rounds.peerSeconds(1) * 1e3;
    state.counters["x_pixman"] = rounds.ratio(0);  // goal: at most 1
    state.counters["x_memcpy"] = rounds.ratio(1);  // goal: at most 2
    state.counters["x_budget"] = seconds / FRAME_BUDGET_SECONDS;  // goal: well under 1
    state.counters["workers"] = double(dispatch::workerCount());
}

// Every blend mode, in declaration order.
struct Mode {
    BlendMode mode;
    const char* name;
};
const Mode MODES[] = {
    {BlendMode::normal, "normal"},           {BlendMode::erase, "erase"},
    {BlendMode::darken, "darken"},           {BlendMode::multiply, "multiply"},
    {BlendMode::colorBurn, "colorBurn"},     {BlendMode::linearBurn, "linearBurn"},
    {BlendMode::darkerColor, "darkerColor"}, {BlendMode::lighten, "lighten"},
    {BlendMode::screen, "screen"},           {BlendMode::colorDodge, "colorDodge"},
    {BlendMode::add, "add"},                 {BlendMode::lighterColor, "lighterColor"},
    {BlendMode::overlay, "overlay"},         {BlendMode::softLight, "softLight"},
    {BlendMode::hardLight, "hardLight"},     {BlendMode::vividLight, "vividLight"},
    {BlendMode::linearLight, "linearLight"}, {BlendMode::pinLight, "pinLight"},
    {BlendMode::hardMix, "hardMix"},         {BlendMode::difference, "difference"},
    {BlendMode::exclusion, "exclusion"},     {BlendMode::subtract, "subtract"},
    {BlendMode::divide, "divide"},           {BlendMode::hue, "hue"},
    {BlendMode::saturation, "saturation"},   {BlendMode::color, "color"},
    {BlendMode::luminosity, "luminosity"},   {BlendMode::height, "height"},
    {BlendMode::linearHeight, "linearHeight"}, {BlendMode::passthrough, "passthrough"},
    {BlendMode::ignoreAlpha, "ignoreAlpha"}, {BlendMode::invertedNormal, "invertedNormal"},
};
static_assert(std::size(MODES) == 32, "one run per blend mode");

void registerAll() {
    benchmark::RegisterBenchmark("canvas_frame/bgra8/2048/20_layers", canvasFrameBench)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7)
        ->UseRealTime();
    struct F {
        const char* name;
        TexturePixelFormat format;
    };
    for (const F f : {F{"bgra8", TexturePixelFormat::bgra8}, F{"rgba16Float", TexturePixelFormat::rgba16}})
        for (const uint32_t size : {2048u, 4096u})
            for (const Mode& m : MODES) {
                const std::string name = std::string("composite/") + m.name + "/" + f.name + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), blendModeBench, m.mode, f.format, size)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(5)
                    ->UseRealTime();
            }
}

const int REGISTERED = (registerAll(), 0);

}  // namespace

BENCHMARK_MAIN();
