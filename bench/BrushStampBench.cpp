// Brush stamping at 2048²: 10,000 soft round dabs of diameter 10, 70 and 500 at opacity 0.5 drawn
// by one BrushNode into bgra8 and rgba16 targets, beside libmypaint's dab renderer
// (mypaint_surface_draw_dab on a MyPaintFixedTiledSurface, its dabs drawn at end_atomic) with the
// same centres, radii and hardness; the node's shape is libmypaint's hardness profile rendered at
// 1024. And the shape atlas of a 1,024 shape beside Cairo scaling the shape into the same segments.
// dabs_ratio_vs_mypaint is our dabs per second over libmypaint's (above 1: faster); ratio_vs_cairo
// our time over Cairo's (below 1: faster). cpu_ms counts every thread of the process.
#include "Rendering.hpp"
#include "Rounds.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/BrushNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
extern "C" {
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}

#include <sys/resource.h>

#include <cmath>
#include <numbers>
#include <random>

namespace pemlark {
namespace {

constexpr int64_t BRUSH_BENCH_SIDE = 2048;
constexpr int BRUSH_BENCH_DABS = 10000;
constexpr float BRUSH_BENCH_HARDNESS = 0.5f;
constexpr float BRUSH_BENCH_OPACITY = 0.5f;
constexpr int BRUSH_BENCH_ROUNDS = 3;

// libmypaint's opacity of a dab at squared relative radius rr for the hardness.
float mypaintProfile(float rr, float hardness) {
    if (rr > 1) return 0;
    if (rr <= hardness) return 1 + rr * (1 - 1 / hardness);
    return hardness / (1 - hardness) * (1 - rr);
}

// Processor time of every thread of the process, in seconds: the machine may be shared, so the
// work's processor time is reported beside its wall time.
double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Dab {
    float x, y;
};

std::vector<Dab> benchDabs() {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> place(0, float(BRUSH_BENCH_SIDE));
    std::vector<Dab> dabs(BRUSH_BENCH_DABS);
    for (Dab& d : dabs) d = {place(random), place(random)};
    return dabs;
}

using BrushRendering = bench::Rendering;

// A white shape of the side drawn with the profile, premultiplied bgra8.
std::vector<std::byte> roundShapeBytes(int64_t side) {
    std::vector<std::byte> bytes(size_t(side * side * 4));
    const float r = float(side) / 2;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) {
            const float dx = (float(x) + 0.5f - r) / r, dy = (float(y) + 0.5f - r) / r;
            const auto v = std::byte(uint8_t(std::lround(mypaintProfile(dx * dx + dy * dy, BRUSH_BENCH_HARDNESS) * 255)));
            std::byte* p = bytes.data() + size_t((y * side + x) * 4);
            p[0] = p[1] = p[2] = p[3] = v;
        }
    return bytes;
}

struct BrushScene {
    BrushRendering r;
    BrushTextureAtlas atlas = BrushTextureAtlas::forShape({1024, 1024}, {false, false, true});
    std::shared_ptr<Texture> atlasTexture, grain;

    BrushScene() {
        const auto shape = r.texture({1024, 1024}, TexturePixelFormat::bgra8);
        Texture::write(roundShapeBytes(1024), *shape, std::nullopt, 0);
        atlasTexture = r.texture(atlas.size, TexturePixelFormat::bgra8);
        r.seconds(BrushAtlasCompositeNode(atlas, shape->handle(), false, false, true), atlasTexture);
        grain = r.texture({64, 64}, TexturePixelFormat::bgra8);
        Texture::write(std::vector<std::byte>(64 * 64 * 4, std::byte{255}), *grain, std::nullopt, 0);
    }
    BrushNode node(const std::vector<Dab>& dabs, float diameter) const {
        std::vector<BrushMark> marks(dabs.size());
        for (size_t i = 0; i < dabs.size(); ++i) {
            marks[i].position = {dabs[i].x, dabs[i].y};
            marks[i].size = {diameter, diameter};
            marks[i].color = {0.2f, 0.4f, 0.8f, BRUSH_BENCH_OPACITY};
        }
        BrushNode n(atlasTexture->handle(), grain->handle(), atlas, std::move(marks));
        const float k = 2.0f / float(BRUSH_BENCH_SIDE);
        n.projection = AffineTransform(k, 0, 0, -k, -1, 1);
        n.grainUniforms.grainSize = {64, 64};
        n.grainUniforms.grainContrast = 0;
        return n;
    }
};

// libmypaint's surface of the target's size, made once as the node's target is.
struct MypaintSurface {
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(
        mypaint_fixed_tiled_surface_new(int(BRUSH_BENCH_SIDE), int(BRUSH_BENCH_SIDE)));
    MypaintSurface() = default;
    MypaintSurface(const MypaintSurface&) = delete;
    MypaintSurface& operator=(const MypaintSurface&) = delete;
    ~MypaintSurface() { mypaint_surface_unref(surface); }
};

double mypaintSeconds(MyPaintSurface* s, const std::vector<Dab>& dabs, float diameter) {
    return bench::secondsOnce([&] {
        mypaint_surface_begin_atomic(s);
        for (const Dab& d : dabs)
            mypaint_surface_draw_dab(s, d.x, d.y, diameter / 2, 0.2f, 0.4f, 0.8f, BRUSH_BENCH_OPACITY, BRUSH_BENCH_HARDNESS,
                                     1, 1, 0, 0, 0);
        MyPaintRectangle changed{};
        mypaint_surface_end_atomic(s, &changed);
    });
}

// Dabs of the diameter (range 0) into a bgra8 (range 1 = 0) or rgba16 target, beside libmypaint.
void softRoundDabs2048(benchmark::State& state) {
    const float diameter = float(state.range(0));
    const bool wide = state.range(1) == 1;
    BrushScene scene;
    const std::vector<Dab> dabs = benchDabs();
    const BrushNode node = scene.node(dabs, diameter);
    const auto target =
        scene.r.texture({BRUSH_BENCH_SIDE, BRUSH_BENCH_SIDE}, wide ? TexturePixelFormat::rgba16 : TexturePixelFormat::bgra8);
    scene.r.seconds(node, target);  // pipelines made
    MypaintSurface peer;
    mypaintSeconds(peer.surface, dabs, diameter);  // the surface's memory touched
    bench::Rounds rounds(1);
    std::vector<double> workCpu, peerCpu;
    for (auto _ : state) {
        double cpu = processSeconds();
        const double s = scene.r.seconds(node, target);
        workCpu.push_back(processSeconds() - cpu);
        state.SetIterationTime(s);
        rounds.work.push_back(s);
        cpu = processSeconds();
        rounds.peers[0].push_back(mypaintSeconds(peer.surface, dabs, diameter));
        peerCpu.push_back(processSeconds() - cpu);
    }
    const double pixels = std::numbers::pi * diameter * diameter / 4 * BRUSH_BENCH_DABS;
    state.SetLabel(wide ? "rgba16" : "bgra8");
    state.counters["dabs_per_s"] = BRUSH_BENCH_DABS / rounds.workSeconds();
    state.counters["MP_per_s"] = pixels / rounds.workSeconds() / 1e6;
    state.counters["mypaint_dabs_per_s"] = BRUSH_BENCH_DABS / rounds.peerSeconds(0);
    state.counters["mypaint_MP_per_s"] = pixels / rounds.peerSeconds(0) / 1e6;
    state.counters["dabs_ratio_vs_mypaint"] = 1 / rounds.ratio(0);
    state.counters["cpu_ms"] = bench::median(workCpu) * 1000;
    state.counters["mypaint_cpu_ms"] = bench::median(peerCpu) * 1000;
}

// Cairo scaling the shape into each segment of the atlas, as the atlas composite does.
double cairoAtlasSeconds(const BrushTextureAtlas& atlas, const std::vector<std::byte>& shapeBytes) {
    cairo_surface_t* shape = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::byte*>(shapeBytes.data())), CAIRO_FORMAT_ARGB32, 1024, 1024, 1024 * 4);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(atlas.size.x), int(atlas.size.y));
    const double seconds = bench::secondsOnce([&] {
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        for (const BrushTextureUVs& uv : atlas.uvs) {
            const double side = double(uv.segmentSize);
            cairo_save(cr);
            cairo_rectangle(cr, uv.topLeft.x * double(atlas.size.x), uv.topLeft.y * double(atlas.size.y), side, side);
            cairo_clip(cr);
            cairo_translate(cr, uv.topLeft.x * double(atlas.size.x), uv.topLeft.y * double(atlas.size.y));
            cairo_scale(cr, side / 1024, side / 1024);
            cairo_set_source_surface(cr, shape, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
    });
    cairo_surface_destroy(target);
    cairo_surface_destroy(shape);
    return seconds;
}

void shapeAtlas1024(benchmark::State& state) {
    BrushRendering r;
    const std::vector<std::byte> bytes = roundShapeBytes(1024);
    const auto shape = r.texture({1024, 1024}, TexturePixelFormat::bgra8);
    Texture::write(bytes, *shape, std::nullopt, 0);
    const BrushTextureAtlas atlas = BrushTextureAtlas::forShape({1024, 1024}, {false, false, true});
    const auto target = r.texture(atlas.size, TexturePixelFormat::bgra8);
    const BrushAtlasCompositeNode node(atlas, shape->handle(), false, false, true);
    r.seconds(node, target);
    bench::Rounds rounds(1);
    for (auto _ : state) {
        const double s = bench::secondsOnce([&] {
            RenderQueue queue;
            queue.push(node);
            r.renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::editing, false);
            r.renderer->waitForLastCommandBuffer();
        });
        state.SetIterationTime(s);
        rounds.work.push_back(s);
        rounds.peers[0].push_back(cairoAtlasSeconds(atlas, bytes));
    }
    state.SetLabel(std::to_string(atlas.uvs.size()) + " segments in " + std::to_string(atlas.size.x) + " x " +
                   std::to_string(atlas.size.y));
    state.counters["cairo_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["ratio_vs_cairo"] = rounds.ratio(0);
}

BENCHMARK(softRoundDabs2048)
    ->ArgsProduct({{10, 70, 500}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BRUSH_BENCH_ROUNDS);
BENCHMARK(shapeAtlas1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
