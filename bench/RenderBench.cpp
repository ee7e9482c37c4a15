// The renderer: a temporal-supersampling frame of quality high (17 renders of the picture mixed
// into the target) beside one plain render of the same picture, and optimising a graph of 1,000
// nodes beside passing the same composites through without display segments.
#include "Rendering.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/DisplaySegmentOptimizer.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace pemlark {
namespace {

using Clock = std::chrono::steady_clock;

// Two measurements with their peers inside the same loop. For the supersampled frame, both graphs
// are recorded once up front from the same three layers, then rendered in turn into one target, so
// only rendering is timed. The graph optimisation needs no renderer: it works on node values
// alone, timing the optimiser and then the pass-through of a flattened copy. In both, the library
// is handed our time by SetIterationTime, while the peer's time goes into a separate sum from
// which the ratio is formed.
struct Rendering : bench::Rendering {
    std::shared_ptr<Texture> texture(Int2 size, uint32_t seed) {
        auto t = bench::Rendering::texture(size, TexturePixelFormat::bgra8);
        std::vector<std::byte> bytes(size_t(size.x * size.y * 4));
        // A fixed seed repeats the same pixels on every run, and the different seeds give layers
        // that differ from each other.
        std::mt19937 random(seed);
        for (auto& b : bytes) b = std::byte(random() & 0xFF);
        Texture::write(bytes, *t, std::nullopt, 0);
        return t;
    }
};

// The picture of one step: a clear and three layers mixed over each other.
void pushPicture(RenderQueue& queue, const std::vector<std::shared_ptr<Texture>>& layers) {
    // The order matters: the clear and the blit lay down what the two mixes then blend with. The
    // list must hold at least three layers, since the indexes are not checked.
    queue.push(ClearColorNode(RGBAColor(RGBColor(1, 1, 1), 1)));
    queue.push(BlitNode(layers[0]->handle()));
    queue.push(MixBlitNode(layers[1]->handle(), 0.5f));
    queue.push(MixBlitNode(layers[2]->handle(), 0.3f));
}

// The clock stops when render returns. Unlike the seconds methods of the base, there is no
// waitForLastCommandBuffer here.
double renderSeconds(Rendering& r, const RenderGraph& graph, const RenderTarget& target) {
    const auto start = Clock::now();
    r.renderer->render(graph, target, RenderMode::export_, false);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void tssaHighFrame(benchmark::State& state) {
    const Int2 size{int64_t(state.range(0)), int64_t(state.range(0))};
    Rendering r;
    const std::vector<std::shared_ptr<Texture>> layers{r.texture(size, 1), r.texture(size, 2), r.texture(size, 3)};
    const auto main = r.texture(size, 4);
    // One target serves both graphs. It loads what the last render left, which the picture's own
    // clear then replaces.
    const RenderTarget target(main, gpu::LoadAction::load);

    RenderQueue frame;
    // The callback appends one iteration's picture to the queue, between the begin node it is
    // handed and an end node, so the queue grows into the whole frame.
    TSSAContext::renderWithAAIfNecessary(TSSAContext::AAQuality::high, main, frame,
                                         [&](const TSSAContext::RenderIterationData& d) {
                                             frame.push(d.beginDisplaySegmentNode);
                                             pushPicture(frame, layers);
                                             frame.push(EndDisplaySegmentNode());
                                             return true;
                                         });
    RenderQueue single;
    pushPicture(single, layers);
    // Taken before the loop, so that recording the nodes costs neither side any time.
    const RenderGraph frameGraph = frame.graph(), singleGraph = single.graph();

    double frameSeconds = 0, singleSeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const double seconds = renderSeconds(r, frameGraph, target);
        state.SetIterationTime(seconds);
        frameSeconds += seconds;
        singleSeconds += renderSeconds(r, singleGraph, target);
        ++rounds;
    }
    state.counters["frame_ms"] = frameSeconds / double(rounds) * 1e3;
    state.counters["single_render_ms"] = singleSeconds / double(rounds) * 1e3;
    // 17 renders and 16 mixes: about 17 when the loop adds nothing of its own.
    state.counters["x_single_render"] = frameSeconds / singleSeconds;
}

// 1,000 nodes: 100 groups of nine composites (every third group half transparent, so drawn
// through a temporary target) and 100 loose composites, in one display segment.
std::vector<AnyRenderNode> thousandNodes() {
    // The count includes children but not groups: 100 × 9 + 100 = 1,000 composites, held in a
    // vector of 200 top-level nodes. The test g % 3 == 0 picks g = 0, 3, … 99, which is 34 groups
    // at half opacity.
    std::vector<AnyRenderNode> nodes;
    const auto composite = [] {
        return CompositeNode(nullptr, AffineTransform::identity,
                             TextureHandle(GUID(), {64, 64}, TexturePixelFormat::bgra8));
    };
    for (int g = 0; g < 100; ++g) {
        std::vector<AnyRenderNode> children;
        for (int c = 0; c < 9; ++c) children.emplace_back(composite());
        CompositeGroupNode group(std::move(children));
        if (g % 3 == 0) group.opacity = 0.5f;
        nodes.emplace_back(std::move(group));
        nodes.emplace_back(composite());
    }
    return nodes;
}

void optimizeThousandNodes(benchmark::State& state) {
    const std::vector<AnyRenderNode> segment = thousandNodes();
    auto handle = std::make_shared<UnsizedFutureTextureHandle>();
    // The handle starts without a size. The one set here matches the 2048 × 2048 passed to the
    // optimiser below.
    handle->initialize(TextureHandle(GUID(), {2048, 2048}, TexturePixelFormat::bgra8));
    const auto target = std::make_shared<FutureRenderTarget>(handle, gpu::LoadAction::load);
    // The peer: the same composites outside any segment, passed through by the linearisation.
    RenderGraph flat;
    // Unpacks the groups into their children, leaving 1,000 plain composites in the same order.
    // The opacity of a group is dropped on the way.
    for (const auto& node : segment) {
        if (const auto* group = node.tryAs<CompositeGroupNode>()) {
            flat.nodes.insert(flat.nodes.end(), group->children.begin(), group->children.end());
        } else {
            flat.nodes.push_back(node);
        }
    }
    // Kept outside the loop: clear() leaves the capacity, so after the first round the peer no
    // longer pays for growing the vector.
    std::vector<AnyRenderNode> linear;
    double optimizeSeconds = 0, passSeconds = 0;
    int64_t nodesOut = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // The result lives until the end of the loop body, so freeing its nodes falls outside both
        // timed spans.
        OptimizationResult result =
            optimizeDisplaySegment(segment, target, {2048, 2048}, TexturePixelFormat::bgra8, nullptr, true);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        optimizeSeconds += seconds;
        nodesOut = result.stats.finalNodeCount;
        benchmark::DoNotOptimize(result);
        start = Clock::now();
        linear.clear();
        benchmark::DoNotOptimize(linearizeRenderGraph(flat, linear));
        passSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double rounds = double(state.iterations());
    state.counters["optimize_us"] = optimizeSeconds / rounds * 1e6;
    state.counters["pass_through_us"] = passSeconds / rounds * 1e6;
    state.counters["x_pass_through"] = optimizeSeconds / passSeconds;
    state.counters["nodes_out"] = double(nodesOut);
}

BENCHMARK(tssaHighFrame)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
BENCHMARK(optimizeThousandNodes)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
}  // namespace pemlark

// Stands outside the namespaces because the macro defines main, which must be global.
BENCHMARK_MAIN();
