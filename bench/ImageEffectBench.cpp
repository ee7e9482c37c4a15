// The image effects drawn through the Renderer at 1024², 2048² and 4096², in bgra8 and rgba16
// (half float), in megapixels per second of input, each beside the peer a user would otherwise
// reach for: adjustments and chroma key beside a memcpy of the picture's bytes (the goal is within
// 2×), the blur at radius 8, 64 and 256 beside libvips' gaussblur of the same sigma applied twice,
// the stroke of width 10 and 100 beside ImageMagick's Euclidean distance morphology of the alpha
// (the convert process included), and the drop shadow of radius 20 beside libvips' blur and
// composite. A 2048² pixel layer with three chained effects is drawn beside the same layer with one
// direct effect and with none.
#include "Rendering.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <unistd.h>

namespace pemlark {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Opaque blocks of colour on clear and a disc in the middle: premultiplied BGRA bytes.
std::vector<std::byte> picture(int64_t side) {
    // Rows are packed with no padding at four bytes a pixel, so pixel (x, y) starts at (y * side +
    // x) * 4. The zero fill is the clear background, alpha included.
    std::vector<std::byte> pixels(size_t(side * side * 4), std::byte(0));
    // The fixed seed gives the same picture for the same side on each call, so the effect and its
    // peer, which each call this on their own, work on equal pixels. An extra draw from the
    // generator would move and recolour the blocks after it.
    std::mt19937 random(5);
    for (int block = 0; block < 200; ++block) {
        // A side of at least 10 is needed, since side / 10 is a divisor here. At side 2048 a block
        // measures 20 + 0..203, so 20 to 223 pixels each way.
        const int64_t x0 = random() % side, y0 = random() % side, w = side / 100 + random() % (side / 10),
                      h = side / 100 + random() % (side / 10);
        // With alpha at 255 the premultiplied colour equals the plain one, so the random bytes
        // need no scaling.
        const uint8_t c[4] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
        // The far edges are clamped to the side. Without that, a block starting near the right
        // edge would run on into the next row, and one near the bottom would write past the
        // buffer.
        for (int64_t y = y0; y < std::min(y0 + h, side); ++y)
            for (int64_t x = x0; x < std::min(x0 + w, side); ++x) std::memcpy(pixels.data() + size_t(y * side + x) * 4, c, 4);
    }
    // At side 1024 the radius is 307.2 pixels, and the disc covers about 28% of the picture at any
    // side. It is drawn after the blocks and replaces what they left there.
    const double r = double(side) * 0.3;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x)
            if (std::hypot(double(x - side / 2), double(y - side / 2)) <= r) {
                const uint8_t c[4] = {200, 80, 40, 255};
                std::memcpy(pixels.data() + size_t(y * side + x) * 4, c, 4);
            }
    return pixels;
}

using Rendering = bench::Rendering;

// One effect over the picture, as the effect chain draws it: the input copied into a pooled
// texture, the effect's nodes, its output composited into the target and both released.
struct EffectRun {
    // Declared first and so destroyed last, after the textures that were made through it.
    Rendering r;
    int64_t side;
    TexturePixelFormat format;
    std::shared_ptr<Texture> source, target;

    EffectRun(int64_t s, TexturePixelFormat f) : side(s), format(f) {
        // The source stays bgra8 whatever the run's format is. For rgba16 the blit in run() brings
        // it into a half-float input, so the effect itself reads the format under test.
        source = r.texture({side, side}, TexturePixelFormat::bgra8);
        Texture::write(picture(side), *source, std::nullopt, 0);
    }
    double run(const RenderEffect& effect, RenderDataSet& set) {
        // The input's and the effect's nodes go into a queue of their own, because the target
        // cannot be chosen until the effect has returned its output and so its size. They are then
        // placed inside the target's segment in the second queue.
        RenderQueue nodes;
        auto input = std::make_shared<SizedFutureTextureHandle>(Int2{side, side}, format);
        BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(input, gpu::LoadAction::clear),
                                      input->size(), format, input);
        begin.futureTargetNeedsInitialization = true;
        nodes.push(std::move(begin));
        nodes.push(CompositeBlitNode(AnyTextureHandle(source->handle()), IntRect(0, 0, side, side)));
        nodes.push(EndDisplaySegmentNode());
        EffectRenderContext context;
        // Logical size and output size are both the side in pixels, so the effect's settings are
        // used at a scale of one.
        context.logicalInputSize = {float(side), float(side)};
        context.outputTargetSize = {side, side};
        context.pixelFormat = format;
        context.renderData = &set;
        context.maxTargetSize = {8192, 8192};
        const auto output = effect.render(input, nodes, context);
        // An effect may return an output larger than its input, so the target follows the output's
        // size. It is kept between calls, which means the untimed first run makes it and later
        // runs of the same effect reuse it.
        if (!target || target->descriptor().size != output->size())
            target = r.texture(output->size(), format);  // temporary targets take the current one's format
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(target, gpu::LoadAction::clear)));
        queue.push(std::span<const AnyRenderNode>(nodes.nodes));
        queue.push(CompositeBlitNode(AnyTextureHandle(output), IntRect({0, 0}, output->size())));
        // The releases come after the blit that reads the output. An effect may hand back its
        // input unchanged, and then the one release below serves for both; without this test the
        // same texture would be released twice.
        if (output != input) queue.push(ReleaseTempTargetNode(output));
        queue.push(ReleaseTempTargetNode(input));
        queue.push(EndDisplaySegmentNode());
        return r.seconds(queue, target);
    }
};

TexturePixelFormat formatOf(int64_t arg) { return arg == 0 ? TexturePixelFormat::bgra8 : TexturePixelFormat::rgba16; }

// Times the effect; reports megapixels of input per second.
template <class E>
double timeEffect(benchmark::State& state, const std::function<void(E&, typename E::RenderData&)>& setUp) {
    // The benchmark's arguments are the side, then the format, then for blur and stroke a radius
    // or width that their own functions read from range(2).
    const int64_t side = state.range(0);
    EffectRun run(side, formatOf(state.range(1)));
    RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
    E effect(GUID("effect"));
    // The settings are stored in the set under the effect's id, and run() passes that set on
    // through the context, so this has to come before the first run.
    set.withRenderData<typename E::RenderData>(effect.id(), [&](auto& d) { setUp(effect, d); });
    run.run(effect, set);  // pipelines and pooled textures made before timing
    double total = 0;
    for (auto _ : state) {
        const double s = run.run(effect, set);
        total += s;
        // The benchmark is registered with manual time, so this value is what gets reported. The
        // total is kept beside it because the caller needs the mean for its ratio.
        state.SetIterationTime(s);
    }
    const double perRun = total / double(state.iterations());
    // The input's pixels count, not those of an output the effect has enlarged. A 2048 side drawn
    // in 10 ms gives 4,194,304 / 0.01 / 1e6, about 419 MP/s.
    state.counters["MP/s"] = double(side * side) / perRun / 1e6;
    state.SetLabel(state.range(1) == 0 ? "bgra8" : "rgba16Float");
    return perRun;
}

// Seconds of a memcpy of the picture's bytes in the format.
double memcpySeconds(int64_t side, TexturePixelFormat format) {
    // Constructing the vectors writes to both, so their memory is already in place when the clock
    // starts and first-touch page faults stay out of the copy time.
    std::vector<std::byte> from(size_t(side * side * bytesPerPixel(format))), to(from.size());
    std::memset(from.data(), 7, from.size());
    constexpr int COPIES = 5;
    const auto start = Clock::now();
    for (int i = 0; i < COPIES; ++i) {
        std::memcpy(to.data(), from.data(), to.size());
        // Nothing reads the copied bytes, so without these two calls the compiler could drop the
        // copies or merge them into one.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return secondsSince(start) / COPIES;
}

void adjustments(benchmark::State& state) {
    const double s = timeEffect<AdjustmentsEffect>(state, [](auto&, auto& d) {
        d.hue = 0.3f;
        d.saturation = 0.1f;
        d.brightness = 0.05f;
        d.contrast = 0.1f;
    });
    const double copy = memcpySeconds(state.range(0), formatOf(state.range(1)));
    state.counters["memcpy_ms"] = copy * 1000;
    // Both times are for the same side and format. An effect of 6 ms beside a copy of 4 ms gives
    // 1.5.
    state.counters["ratio_vs_memcpy"] = s / copy;
}

void chromaKey(benchmark::State& state) {
    const double s = timeEffect<ChromaKeyEffect>(state, [](auto&, auto& d) {
        d.keyColor = RGBColor(0.78f, 0.31f, 0.16f);
        d.threshold = 0.12f;
        d.feathering = 0.2f;
    });
    const double copy = memcpySeconds(state.range(0), formatOf(state.range(1)));
    state.counters["memcpy_ms"] = copy * 1000;
    state.counters["ratio_vs_memcpy"] = s / copy;
}

// libvips' gaussblur (float precision, the kernel to 0.001 of its peak) applied twice at sigma
// over the picture, then, for the shadow, the picture composited over the blur.
double vipsSeconds(int64_t side, double sigma, bool compositeOver) {
    // The library is started once per process and the result remembered. A failed start makes each
    // call return 0, which the callers report as a ratio of 0.
    static const bool started = vips_init("image_effect_bench") == 0;
    if (!started) return 0;
    const std::vector<std::byte> pixels = picture(side);
    // libvips uses this memory in place without copying it, so the pixel vector must outlive the
    // image.
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), int(side), int(side), 4, VIPS_FORMAT_UCHAR);
    const auto start = Clock::now();
    VipsImage* current = image;
    // The extra reference lets the loop release whatever it replaces, the first time included,
    // while the image itself stays alive for the composite and the final release.
    g_object_ref(current);
    for (int t = 0; t < 2; ++t) {
        VipsImage* blurred = nullptr;
        if (vips_gaussblur(current, &blurred, sigma, "min_ampl", 0.001, "precision", VIPS_PRECISION_FLOAT, nullptr) != 0)
            break;
        // libvips only describes the work until pixels are asked for. Copying into memory forces
        // the blur to be computed here, inside the timed span, and keeps the second pass from
        // recomputing the first.
        VipsImage* copied = vips_image_copy_memory(blurred);
        g_object_unref(blurred);
        g_object_unref(current);
        current = copied;
    }
    if (compositeOver) {
        VipsImage* over = nullptr;
        // The base comes first and the overlay second, so the sharp picture lies on top of its
        // blur.
        if (vips_composite2(current, image, &over, VIPS_BLEND_MODE_OVER, nullptr) == 0) {
            VipsImage* copied = vips_image_copy_memory(over);
            g_object_unref(over);
            g_object_unref(current);
            current = copied;
        }
    }
    const double seconds = secondsSince(start);
    g_object_unref(current);
    g_object_unref(image);
    return seconds;
}

void blur(benchmark::State& state) {
    const float radius = float(state.range(2));
    const double s = timeEffect<GaussianBlurEffect>(state, [radius](auto&, auto& d) { d.radius = radius; });
    // Radius 8 gives sigma 2.16, and radius 256 gives 69.12. Two passes at one sigma equal a
    // single pass at sigma times the square root of two, about 3.05 for radius 8.
    const double vips = vipsSeconds(state.range(0), radius * 0.27, false);
    state.counters["libvips_ms"] = vips * 1000;
    state.counters["ratio_vs_libvips"] = vips > 0 ? s / vips : 0;
}

void dropShadow(benchmark::State& state) {
    const double s = timeEffect<DropShadowEffect>(state, [](auto&, auto& d) {
        d.radius = 20;
        d.offset = {20, 20};
        d.opacity = 0.6f;
    });
    const double vips = vipsSeconds(state.range(0), 20 * 0.27, true);
    state.counters["libvips_ms"] = vips * 1000;
    state.counters["ratio_vs_libvips"] = vips > 0 ? s / vips : 0;
}

// Seconds of ImageMagick's Euclidean distance morphology of the picture's alpha, out to the
// width, with the convert process and its file input and output.
double magickDistanceSeconds(int64_t side, int64_t width) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) return 0;
    // The process id keeps two benchmarks running at once out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("image-effect-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<std::byte> pixels = picture(side);
    {
        // The enclosing block closes the stream, and so flushes the file, before convert reads it.
        std::ofstream out(dir / "alpha.pgm", std::ios::binary);
        out << "P5\n" << side << " " << side << "\n255\n";
        // Starting at 3 and stepping by 4 picks the alpha byte of each pixel, which is 0 or 255 in
        // this picture.
        for (size_t i = 3; i < pixels.size(); i += 4) out.put(char(pixels[i]));
    }
    // The distance is measured from white pixels to the nearest black one. Negating turns the
    // shapes black and the clear area white, so distances grow outwards, as the stroke's outside
    // alignment does.
    const std::string command = "convert " + (dir / "alpha.pgm").string() + " -negate -morphology Distance Euclidean:4," +
                                std::to_string(width) + " " + (dir / "distance.pgm").string();
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = secondsSince(start);
    std::filesystem::remove_all(dir);
    return status == 0 ? seconds : 0;
}

void stroke(benchmark::State& state) {
    const float width = float(state.range(2));
    const double s = timeEffect<StrokeEffect>(state, [width](auto&, auto& d) {
        d.width = width;
        d.alignment = StrokeAlignment::outside;
        d.color = RGBAColor(0, 0, 0, 1);
        d.antialias = true;
    });
    const double magick = magickDistanceSeconds(state.range(0), int64_t(width));
    state.counters["magick_ms"] = magick * 1000;
    state.counters["ratio_vs_magick"] = magick > 0 ? s / magick : 0;
}

// ---- a pixel layer drawn with effects ------------------------------------------------------

struct LayerScene {
    Rendering r;
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("bench-clip"));
    RenderDataSet set{clip->id(), 1, false, std::nullopt, true};
    AnimationRenderContext animation{1, 0, RenderMode::editing, {}, clip, 48000};
    ProjectResources resources;
    // This holds plain pointers to the scene's own members, set in the constructor, so a scene
    // must stay where it was built; a copy would still point into the first one.
    LayerRenderContext context;
    std::shared_ptr<PixelLayer> layer = std::make_shared<PixelLayer>(GUID("pixel"));
    std::shared_ptr<Texture> target;
    static constexpr int64_t SIDE = 2048;

    explicit LayerScene(int effects) {
        auto texture = r.texture({SIDE, SIDE}, TexturePixelFormat::bgra8);
        Texture::write(picture(SIDE), *texture, std::nullopt, 0);
        clip->layers.add(layer);
        resources.addSharedOwner(SharedTexture{texture->handle(), IntRect(0, 0, SIDE, SIDE)}, std::nullopt, layer->owner());
        target = r.texture({SIDE, SIDE}, TexturePixelFormat::bgra8);
        context.layerResolver = clip.get();
        context.renderData = &set;
        context.animationRenderContext = &animation;
        context.projectResources = &resources;
        context.resourceManager = r.manager.get();
        context.effectRenderQuality = EffectRenderQuality::high;
        // Maps layer pixels to clip space with y turned over: x 0..2048 becomes -1..1, and y
        // 0..2048 becomes 1..-1.
        context.projMat = AffineTransform{2.0f / SIDE, 0, 0, -2.0f / SIDE, -1, 1};
        context.viewProjection = context.projMat;
        // Links both ways: the effect names its layer, and the layer lists the effect's id. The
        // order of calls is the order of the list. The id is read before the pointer is moved into
        // the clip.
        const auto attach = [&](std::shared_ptr<BaseLayer> e) {
            e->effectTargetId = layer->id();
            if (!layer->effects) layer->effects.emplace();
            layer->effects->push_back(e->id());
            clip->layers.add(std::move(e));
        };
        // The count works as a threshold: 0 adds nothing, 1 adds the adjustment, and 3 adds
        // sharpness and shadow after it. A 2 would draw the same as 1.
        if (effects >= 1) {
            auto adjust = std::make_shared<AdjustmentsEffect>(GUID("adjust"));
            set.withRenderData<AdjustmentsEffect::RenderData>(adjust->id(), [](auto& d) { d.contrast = 0.2f; });
            attach(adjust);
        }
        if (effects >= 3) {
            auto sharp = std::make_shared<SharpnessEffect>(GUID("sharp"));
            set.withRenderData<SharpnessEffect::RenderData>(sharp->id(), [](auto& d) { d.sharpness = 0.4f; });
            attach(sharp);
            auto shadow = std::make_shared<DropShadowEffect>(GUID("shadow"));
            set.withRenderData<DropShadowEffect::RenderData>(shadow->id(), [](auto& d) { d.radius = 8; });
            attach(shadow);
        }
    }
    // The queue is rebuilt for each frame, but before the timed call, so the seconds are for
    // running the nodes and not for collecting them.
    double frame() {
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(target, gpu::LoadAction::clear)));
        LayerRenderUtils::render(*layer, context, nullptr, queue);
        queue.push(EndDisplaySegmentNode());
        return r.seconds(queue, target);
    }
};

// Each call builds a scene of its own, so the comparison shares no layer or target with the scene
// being measured. Rounds must be above zero, as it divides the total.
double layerSeconds(int effects, int rounds) {
    LayerScene scene(effects);
    scene.frame();  // warms the pools
    double total = 0;
    for (int i = 0; i < rounds; ++i) total += scene.frame();
    return total / rounds;
}

void pixelLayerEffects(benchmark::State& state) {
    const int effects = int(state.range(0));
    LayerScene scene(effects);
    scene.frame();
    double total = 0;
    for (auto _ : state) {
        const double s = scene.frame();
        total += s;
        state.SetIterationTime(s);
    }
    const double perRun = total / double(state.iterations());
    const double plain = layerSeconds(0, 3);
    state.counters["MP/s"] = double(LayerScene::SIDE * LayerScene::SIDE) / perRun / 1e6;
    state.counters["plain_ms"] = plain * 1000;
    state.counters["ratio_vs_plain"] = perRun / plain;
    // Only the three-effect case is also set against a single effect. With no effects the plain
    // ratio compares two equal scenes and should lie near 1.
    if (effects == 3) {
        const double direct = layerSeconds(1, 3);
        state.counters["direct_ms"] = direct * 1000;
        state.counters["ratio_vs_direct"] = perRun / direct;
    }
    state.SetLabel(effects == 0 ? "plain" : effects == 1 ? "one direct effect" : "three chained effects");
}

void sizesAndFormats(benchmark::internal::Benchmark* b) {
    for (int64_t side : {1024, 2048, 4096})
        for (int64_t format : {0, 1}) b->Args({side, format});
}

// The third value varies fastest. Three sides, two formats and blur's three radii make 18 runs;
// stroke's two widths make 12.
void sizesFormatsAnd(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> values) {
    for (int64_t side : {1024, 2048, 4096})
        for (int64_t format : {0, 1})
            for (int64_t v : values) b->Args({side, format, v});
}

}  // namespace

// Manual time reports the seconds given by the benchmark instead of the whole loop body, which
// also builds queues. The fixed iteration count stops the library from repeating until its usual
// minimum time.
BENCHMARK(adjustments)->Apply(sizesAndFormats)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(chromaKey)->Apply(sizesAndFormats)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(blur)
    ->Apply([](benchmark::internal::Benchmark* b) { sizesFormatsAnd(b, {8, 64, 256}); })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(stroke)
    ->Apply([](benchmark::internal::Benchmark* b) { sizesFormatsAnd(b, {10, 100}); })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(dropShadow)->Apply(sizesAndFormats)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// The single argument here is the number of effects, not a side; the layer's size is fixed by the
// scene.
BENCHMARK(pixelLayerEffects)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace pemlark

BENCHMARK_MAIN();
