// Tool passes and overlays through the renderer at 2048²: the fill tool's composite of a
// 1200 × 1200 flood-fill coverage grown by 0, 16 and 64 pixels (with a 4-pixel blur, which adds the
// growing pre-pass), reported beside the plain composite of the same region; and the drawing-guide
// grid and 1,000 anti-aliased lines, beside a full-target clear.
#include "Rendering.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/ToolPassNodes.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace pemlark {
namespace {

// Times render nodes on a 2048 × 2048 target, each against a simpler pass measured in the same
// run. A benchmark builds one ToolRendering, renders untimed first, then in each iteration hands
// the node's seconds to the manual timer and adds the baseline's seconds to a sum that only the
// counters use. Both passes draw one after the other into the target that ToolRendering owns.
constexpr int64_t TOOL_SIZE = 2048;

struct ToolRendering : bench::Rendering {
    std::shared_ptr<Texture> target, coverage, filters;

    ToolRendering() {
        target = texture({TOOL_SIZE, TOOL_SIZE}, TexturePixelFormat::bgra8);
        coverage = texture({TOOL_SIZE, TOOL_SIZE}, TexturePixelFormat::bgra8);
        filters = texture({32, 1}, TexturePixelFormat::bgra8);
        lineFiltersHandle().set(filters->handle());
        // A filled disc of radius 600 with holes, as a flood fill leaves around line art.
        std::vector<std::byte> pixels(size_t(TOOL_SIZE * TOOL_SIZE * 4), std::byte(0));
        // The fixed seed leaves the same holes in every run. A number is drawn only for pixels
        // inside the disc, since && stops at the distance test, and about one in 50 of those stays
        // zero.
        std::mt19937 random(3);
        for (int64_t y = 424; y < 1624; ++y)
            for (int64_t x = 424; x < 1624; ++x)
                if (std::hypot(double(x - 1024), double(y - 1024)) <= 600 && random() % 50 != 0)
                    for (size_t c = 0; c < 4; ++c) pixels[size_t(y * TOOL_SIZE + x) * 4 + c] = std::byte(255);
        Texture::write(pixels, *coverage, std::nullopt, 0);
    }
    // Hides the base's two-argument version, so the call has to be qualified: a plain
    // seconds(node, target) would find only this one and not compile.
    double seconds(const AnyRenderNode& node) { return bench::Rendering::seconds(node, target); }
};

FillToolCompositeNode toolFill(const ToolRendering& r, int64_t expand, int64_t blur) {
    // The first rectangle is the disc's box, 1024 ± 600. It leaves 424 pixels free on each side of
    // the target, so even growing by 64 with a blur of 4 stays inside.
    FillToolCompositeNode node(r.coverage->handle(), {424, 424, 1200, 1200}, {0, 0, TOOL_SIZE, TOOL_SIZE},
                               RGBColor(1, 0, 0), RGBAColor(RGBColor(0, 0, 0), 1));
    node.blendMode = FillToolState::BlendMode::inFront;
    node.expandRadius = expand;
    node.blurRadius = blur;
    return node;
}

void fillToolComposite2048(benchmark::State& state) {
    ToolRendering r;
    const int64_t expand = state.range(0);
    // Growing by 0 also turns the blur off, which makes that case the same node as the baseline,
    // so its ratio should come out near 1.
    const FillToolCompositeNode node = toolFill(r, expand, expand > 0 ? 4 : 0);
    r.seconds(node);  // pipelines made
    double total = 0, plain = 0;
    for (auto _ : state) {
        const double s = r.seconds(node);
        state.SetIterationTime(s);
        total += s;
        // The baseline runs in the same iteration, so a slow spell of the machine falls on both
        // sums; its time is never passed to SetIterationTime.
        plain += r.seconds(toolFill(r, 0, 0));
    }
    state.counters["plain_fill_ms"] = plain / double(state.iterations()) * 1000;
    state.counters["ratio_vs_plain_fill"] = total / plain;
}

void overlays2048(benchmark::State& state) {
    ToolRendering r;
    const bool lines = state.range(0) == 1;
    DrawingGuideSettings grid;
    grid.size = 64;
    grid.color = RGBColor(0, 0, 1);
    std::vector<LineNode::Line> segments;
    std::mt19937 random(9);
    for (int i = 0; i < 1000; ++i)
        segments.push_back({{float(random() % TOOL_SIZE), float(random() % TOOL_SIZE)},
                            {float(random() % TOOL_SIZE), float(random() % TOOL_SIZE)}, 2});
    // Maps target pixels to clip space with y pointing up: x = 0 gives -1, 1024 gives 0 and 2048
    // gives 1, while y = 0 gives 1, the top edge.
    const float k = 2.0f / float(TOOL_SIZE);
    const AnyRenderNode node = lines ? AnyRenderNode(LineNode(AffineTransform::identity, AffineTransform(k, 0, 0, -k, -1, 1),
                                                              segments, RGBColor(1, 1, 0)))
                                     : AnyRenderNode(DrawingGuidesNode(DrawingGuideType::grid, grid, AffineTransform::identity));
    const AnyRenderNode clear = ClearColorNode(RGBAColor(RGBColor(1, 1, 1), 1));
    r.seconds(node);
    r.seconds(clear);
    double total = 0, cleared = 0;
    for (auto _ : state) {
        const double s = r.seconds(node);
        state.SetIterationTime(s);
        total += s;
        cleared += r.seconds(clear);
    }
    state.SetLabel(lines ? "1000 lines" : "grid guide");
    state.counters["clear_ms"] = cleared / double(state.iterations()) * 1000;
    state.counters["ratio_vs_clear"] = total / cleared;
}

// UseManualTime makes the reported time the one given to SetIterationTime, so each iteration must
// set it.
BENCHMARK(fillToolComposite2048)->Arg(0)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(overlays2048)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
