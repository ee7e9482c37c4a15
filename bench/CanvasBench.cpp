// The canvas and its input on the software GPU. Canvas frames at 2048² and 4096² (a 64² dirty
// rectangle, everything dirty, one refinement step of the temporal anti-aliasing) in
// milliseconds, beside the renderer alone drawing the same content nodes into a target of the
// same size and scissor, and a memcpy of the target's bytes; the conversion of one touch into a
// pencil sample, with the allocations it makes counted, beside the same arithmetic written with
// GLM on the same points; and a touch event delivered through a window of 1,000 views with a
// recogniser each, beside a plain loop that tests the point against every view's frame; snapping
// 1,000 dragged points against 6,000 edges, and moving 10,000 inputs onto each kind of stroke
// limit, each beside a plain loop doing the same geometry on the same data. Each
// round times the work and its peers one after another, so that all see the same load of a
// shared machine; ratios are medians of the rounds' ratios.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/DrawingGuides.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/TestCanvasEngine.hpp"

#include "bench/CountedAllocations.hpp"
#include "bench/Rounds.hpp"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

using namespace pemlark;

namespace {

using bench::Rounds;
using bench::secondsOnce;

// The engine of every canvas here, made once and kept for the program's life.
const std::shared_ptr<test::TestCanvasEngine>& benchEngine() {
    static const auto* engine = new std::shared_ptr<test::TestCanvasEngine>(std::make_shared<test::TestCanvasEngine>());
    return *engine;
}

const std::shared_ptr<const Geometry<CompositeVertex>>& unitQuad() {
    static const std::shared_ptr<const Geometry<CompositeVertex>> quad(&GeometryLib::quad(),
                                                                        [](const Geometry<CompositeVertex>*) {});
    return quad;
}
constexpr AffineTransform UNIT_TO_TARGET{2, 0, 0, -2, -1, 1};

// The frame's content: one full-canvas layer of random pixels and 256 discs over it.
struct Content final : CanvasDelegate {
    std::shared_ptr<Texture> layer;
    std::vector<PerCircleData> discs;
    std::weak_ptr<Canvas> canvas;
    bool needsAA = false;

    void push(RenderQueue& queue, const AffineTransform& projection, const AffineTransform& view) const {
        queue.push(CompositeNode(unitQuad(), UNIT_TO_TARGET, layer->handle()));
        queue.push(CircleNode(projection * view, discs, RGBAColor(RGBColor(1, 0.5f, 0), 1)));
    }
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override {
        if (const auto c = canvas.lock()) push(queue, c->projectionMat(), c->viewMat());
        return {needsAA};
    }
};

struct CanvasSetup {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::MetalView> view;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<Content> content = std::make_shared<Content>();
    std::shared_ptr<Texture> peerTarget;

    explicit CanvasSetup(int64_t pixels) {
        CanvasEngine::IS_TESTING = true;  // frames execute before the call returns
        const double points = double(pixels) / 2;
        window = std::make_shared<ui::Window>(graphics::Size{points, points}, 2);
        view = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {points, points}},
                                               GraphicsDevice::shared().device().value());
        window->addSubview(view);
        auto& engine = *benchEngine();
        canvas = Canvas::make(view, benchEngine(), {});
        canvas->debug_disableTimersForBenchmark();
        content->canvas = canvas;
        canvas->setDelegate(content);
        const size_t n = size_t(pixels * pixels);
        std::mt19937 random(7);
        std::vector<uint32_t> argb(n);
        for (uint32_t& p : argb) {
            const uint32_t a = random() % 256;
            const auto c = [&] { return a ? uint32_t(random() % (a + 1)) : 0u; };
            p = a << 24 | c() << 16 | c() << 8 | c();
        }
        content->layer = getAndCaptureTexture(*engine.resourceManager(), TextureDescriptor::create({pixels, pixels}, TexturePixelFormat::bgra8));
        std::vector<std::byte> bytes(n * 4);
        std::memcpy(bytes.data(), argb.data(), bytes.size());
        Texture::write(bytes, *content->layer, std::nullopt, 0);
        for (int i = 0; i < 256; ++i) {
            PerCircleData d;
            d.position = {float(random() % uint32_t(pixels)), float(random() % uint32_t(pixels))};
            d.radius = float(4 + random() % 24);
            content->discs.push_back(d);
        }
        peerTarget = getAndCaptureTexture(*engine.resourceManager(), TextureDescriptor::create({pixels, pixels}, TexturePixelFormat::bgra8));
        canvas->tryRenderImmediately(nullptr);  // targets and drawables made
        // The peer's target drawn whole once, as the canvas's first frame draws its own: a redraw
        // then writes pages already in memory, not fresh ones the kernel must zero first.
        rendererAlone(IntRect(0, 0, pixels, pixels));
    }
    ~CanvasSetup() {
        auto& engine = *benchEngine();
        canvas.reset();
        engine.resourceManager()->release(*content->layer);
        engine.resourceManager()->release(*peerTarget);
        dispatch::drainMainQueue();
    }

    // The renderer alone: one display segment of the same content, scissored the same.
    void rendererAlone(const IntRect& scissor) {
        auto target = std::make_shared<RenderTarget>(peerTarget, gpu::LoadAction::load);
        target->scissorRect = scissor;
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(target));
        queue.push(SetRenderTargetNode(peerTarget->handle(), gpu::LoadAction::load, scissor));
        queue.push(ClearColorNode(canvas->clearColor()));
        content->push(queue, canvas->projectionMat(), canvas->worldToCanvas());
        queue.push(EndDisplaySegmentNode());
        const auto& renderer = benchEngine()->renderer();
        renderer->render(queue.graph(), *target, RenderMode::editing, false);
        renderer->waitForLastCommandBuffer();
    }
};

enum class FrameKind { dirty64, allDirty, refinementStep };

void canvasFrameBench(benchmark::State& state, int64_t pixels, FrameKind kind) {
    CanvasSetup s(pixels);
    const size_t targetBytes = size_t(pixels * pixels * 4);
    std::vector<std::byte> a(targetBytes, std::byte(1)), b(targetBytes);
    const IntRect whole(0, 0, pixels, pixels);
    Rounds rounds(2);
    int64_t round = 0;
    for (auto _ : state) {
        IntRect dirty = whole;
        if (kind == FrameKind::dirty64) {
            const int64_t x = (round * 97) % (pixels - 64), y = (round * 61) % (pixels - 64);
            dirty = IntRect(x, y, 64, 64);
        }
        ++round;
        s.content->needsAA = kind == FrameKind::refinementStep;
        s.canvas->setAAEnabled(kind != FrameKind::refinementStep);  // the untimed first sample without FXAA
        if (kind == FrameKind::refinementStep) {
            s.canvas->setNeedsRender(std::nullopt, false, true);
            s.canvas->tryRenderImmediately(nullptr);  // step 0, untimed; the next frame refines
        } else {
            s.canvas->setNeedsRender(dirty, false, false);
        }
        const auto copy = [&] {
            std::memcpy(b.data(), a.data(), targetBytes);
            benchmark::DoNotOptimize(b.data());
        };
        rounds.work.push_back(secondsOnce([&] { s.canvas->tryRenderImmediately(nullptr); }));
        // The renderer starts from the caches the frame started from: a copy of the target's bytes
        // (the last peer) comes before each.
        copy();
        rounds.peers[0].push_back(secondsOnce([&] { s.rendererAlone(dirty); }));
        rounds.peers[1].push_back(secondsOnce(copy));
    }
    state.counters["frame_ms"] = rounds.workSeconds() * 1e3;
    state.counters["renderer_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["memcpy_ms"] = rounds.peerSeconds(1) * 1e3;
    state.counters["x_renderer"] = rounds.ratio(0);  // the frame's own cost over its content: goal at most 2
    state.counters["x_memcpy"] = rounds.ratio(1);
}

// ---- one touch into one pencil sample ------------------------------------------------------

constexpr size_t SAMPLES = 4096;

struct SampleSetup {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(graphics::Size{1000, 800}, 2);
    std::shared_ptr<ui::View> view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {1000, 800}});
    std::shared_ptr<PencilInputGestureRecognizer> rec = std::make_shared<PencilInputGestureRecognizer>();
    std::vector<std::shared_ptr<ui::Touch>> touches;

    SampleSetup() {
        window->addSubview(view);
        view->addGestureRecognizer(rec);
        rec->inputToWorld = AffineTransform::forRotation(0.4f, {500, 400}) * AffineTransform{1.5f, 0, 0, 1.5f, -20, 30};
        std::mt19937 random(3);
        std::uniform_real_distribution<double> u(0, 1);
        for (size_t i = 0; i < SAMPLES; ++i) {
            ui::TouchSample s;
            s.timestamp = double(i) / 240;
            s.preciseLocation = {u(random) * 1000, u(random) * 800};
            s.type = ui::TouchType::pencil;
            s.force = u(random) * 4;
            s.maximumPossibleForce = 4.17;
            s.altitudeAngle = 0.3 + u(random);
            s.azimuthAngle = u(random) * 6.28 - 3.14;
            s.rollAngle = u(random) * 0.2 + 0.1;
            touches.push_back(std::make_shared<ui::Touch>(1, ui::TouchPhase::moved, s, view, window, 2.0));
        }
    }
};

// The same arithmetic with GLM: the point and the direction through a 3 × 3 matrix, the force
// over its maximum and the altitude's sine, clamped.
struct GlmSample {
    glm::vec2 position;
    float azimuth, force;
};
GlmSample glmSample(const glm::mat3& m, const ui::TouchSample& s) {
    const glm::vec3 p = m * glm::vec3(float(s.preciseLocation.x * 2), float(s.preciseLocation.y * 2), 1);
    const glm::vec3 d = m * glm::vec3(std::cos(float(s.azimuthAngle)), std::sin(float(s.azimuthAngle)), 0);
    const float f = float(s.force / s.maximumPossibleForce / std::max(std::sin(s.altitudeAngle), 0.00001));
    return {glm::vec2(p), std::atan2(d.y, d.x), glm::clamp(f, 0.0f, 1.0f)};
}

void makeInputBench(benchmark::State& state) {
    SampleSetup s;
    const AffineTransform& t = s.rec->inputToWorld;
    const glm::mat3 m(glm::vec3(t.a, t.c, 0), glm::vec3(t.b, t.d, 0), glm::vec3(t.tx, t.ty, 1));
    Rounds rounds(1);
    int64_t allocations = 0, converted = 0;
    float sink = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            countAllocations = true;
            const int64_t before = allocationCount.load();
            for (const auto& touch : s.touches) {
                const PencilInput in = s.rec->makeInput(*touch, false);
                sink += in.position.x + in.azimuth + in.force;
            }
            allocations += allocationCount.load() - before;
            countAllocations = false;
        }));
        converted += int64_t(SAMPLES);
        rounds.peers[0].push_back(secondsOnce([&] {
            for (const auto& touch : s.touches) {
                const GlmSample g = glmSample(m, touch->sample());
                sink += g.position.x + g.azimuth + g.force;
            }
        }));
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_sample"] = rounds.workSeconds() / double(SAMPLES) * 1e9;
    state.counters["glm_ns_per_sample"] = rounds.peerSeconds(0) / double(SAMPLES) * 1e9;
    state.counters["x_glm"] = rounds.ratio(0);  // goal: at most 3 (view lookups, continuity, curve)
    state.counters["allocs_per_sample"] = double(allocations) / double(std::max<int64_t>(converted, 1));  // goal: 0
}

// ---- touch dispatch through 1,000 views ----------------------------------------------------

void touchDispatchBench(benchmark::State& state) {
    auto window = std::make_shared<ui::Window>(graphics::Size{1000, 1000}, 2);
    std::vector<graphics::Rect> frames;  // window coordinates, for the plain loop
    // Ten rows of containers, each with 99 cells: 1,000 views under the window.
    for (int row = 0; row < 10; ++row) {
        auto container = std::make_shared<ui::View>(graphics::Rect{{0, row * 100.0}, {1000, 100}});
        window->addSubview(container);
        frames.push_back(container->frame());
        for (int i = 0; i < 99; ++i) {
            auto cell = std::make_shared<ui::View>(graphics::Rect{{i * 10.0, 0}, {10, 100}});
            cell->addGestureRecognizer(std::make_shared<ui::PanRecognizer>());
            container->addSubview(cell);
            frames.push_back({{i * 10.0, row * 100.0}, {10, 100}});
        }
    }
    // The first cell of the first row is the last a front-to-back search reaches.
    const graphics::Point at{5, 50};
    constexpr int EVENTS = 5;  // began, three moves, ended
    Rounds rounds(1);
    double t = 1;
    int64_t hits = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (int e = 0; e < EVENTS; ++e) {
                ui::TouchSample s;
                s.timestamp = t;
                s.preciseLocation = {at.x + e, at.y};
                const ui::TouchPhase phase =
                    e == 0 ? ui::TouchPhase::began : e == EVENTS - 1 ? ui::TouchPhase::ended : ui::TouchPhase::moved;
                const ui::TouchInput input{1, phase, {s}, std::nullopt};
                window->sendTouches(t, {&input, 1});
                t += 0.01;
            }
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int e = 0; e < EVENTS; ++e)
                for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
                    const graphics::Rect& f = *it;
                    const double x = at.x + e;
                    if (x >= f.minX() && x < f.maxX() && at.y >= f.minY() && at.y < f.maxY()) ++hits;
                }
        }));
    }
    benchmark::DoNotOptimize(hits);
    state.counters["us_per_event"] = rounds.workSeconds() / EVENTS * 1e6;
    state.counters["loop_us_per_event"] = rounds.peerSeconds(0) / EVENTS * 1e6;
    state.counters["x_loop"] = rounds.ratio(0);
    state.counters["views"] = double(frames.size());
}

// Snapping: the targets of 1,000 layers (six edges each), and dragged points of which one in
// eight lands near a target. The peer finds the first value within the threshold on each axis
// and counts the exactly aligned edges, without recording them.
void snapBench(benchmark::State& state) {
    constexpr int LAYERS = 1000, POINTS = 1000;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0, 4000), extent(10, 400);
    SnappingContext context;
    for (int i = 0; i < LAYERS; ++i)
        context.addEdgesFromRect(Rect(coordinate(random), coordinate(random), extent(random), extent(random)));
    context.setupForUnconstrainedSnapping();
    std::vector<Float2> points(POINTS);
    for (int i = 0; i < POINTS; ++i) {
        points[i] = {coordinate(random), coordinate(random)};
        if (i % 8 == 0) points[i].x = context.snapValuesX[size_t(i) % context.snapValuesX.size()] + 2;
    }
    const std::vector<float> xs = context.snapValuesX, ys = context.snapValuesY;
    std::vector<float> hEdgeY, vEdgeX;
    for (const SnappingEdge& e : context.horizontalEdges) hEdgeY.push_back(e.start.y);
    for (const SnappingEdge& e : context.verticalEdges) vEdgeX.push_back(e.start.x);
    const float threshold = context.threshold;
    const auto firstWithin = [&](float v, const std::vector<float>& values) {
        for (const float t : values)
            if (std::abs(t - v) < threshold) return t;
        return v;
    };
    Rounds rounds(1);
    double sum = 0;
    int64_t aligned = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (const Float2 p : points) {
                const Float2 q = snap(p, context);
                sum += q.x + q.y + double(context.activeSnaps.size());
            }
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            for (const Float2 p : points) {
                const Float2 q{firstWithin(p.x, xs), firstWithin(p.y, ys)};
                for (const float y : hEdgeY) aligned += y == q.y;
                for (const float x : vEdgeX) aligned += x == q.x;
                sum += q.x + q.y;
            }
        }));
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(aligned);
    state.counters["us_per_snap"] = rounds.workSeconds() / POINTS * 1e6;
    state.counters["loop_us_per_snap"] = rounds.peerSeconds(0) / POINTS * 1e6;
    state.counters["x_loop"] = rounds.ratio(0);
    state.counters["edges"] = double(context.horizontalEdges.size() + context.verticalEdges.size());
}

// A stroke's limit from the selected guide: a grid line, an ellipse or a rectangle of size
// (600, 300) turned by 0.3 at (1000, 800), under a world-to-surface scale of 1.5.
GuideLimit benchLimit(DrawingGuideType type) {
    GuidesAndRulerState guides(Float2{2000, 1600});
    guides.guidesEnabled = true;
    guides.guideType = type;
    guides.updateSelectedGuideSettings([](DrawingGuideSettings& s) {
        s.origin = {1000, 800};
        s.rotation = 0.3f;
        s.shapeSize = {600, 300};
    });
    const AffineTransform worldToSurface{1.5f, 0, 0, 1.5f, 20, 10};
    PencilInput a, b;
    a.position = {1900, 1200};
    b.position = {1960, 1215};
    const PencilInput inputs[] = {a, b};
    return determineGuideDirectionLimit(guides, inputs, worldToSurface);
}

// The same geometry written out plainly: a projection onto the line, the ray through the unit
// circle, the ray onto the rectangle's outline.
Float2 plainRemap(Float2 p, const GuideLimit& limit) {
    const auto apply = [](const AffineTransform& t, Float2 v) {
        return Float2{t.a * v.x + t.c * v.y + t.tx, t.b * v.x + t.d * v.y + t.ty};
    };
    if (const auto* line = std::get_if<GuideLimit::Line>(&limit.value)) {
        const Float2 d = line->direction, r = p - line->origin;
        const float k = (r.x * d.x + r.y * d.y) / (d.x * d.x + d.y * d.y);
        return {line->origin.x + d.x * k, line->origin.y + d.y * k};
    }
    if (const auto* e = std::get_if<GuideLimit::Ellipse>(&limit.value)) {
        const Float2 q = apply(e->surfaceToUnitCircle, p);
        const float len = std::sqrt(q.x * q.x + q.y * q.y);
        return apply(e->unitCircleToSurface, len == 0 ? Float2{1, 0} : Float2{q.x / len, q.y / len});
    }
    if (const auto* r = std::get_if<GuideLimit::Rectangle>(&limit.value)) {
        const Float2 q = apply(r->surfaceToRectangle, p);
        const float k = std::min(r->size.x / 2 / std::abs(q.x), r->size.y / 2 / std::abs(q.y));
        return apply(r->rectangleToSurface, {q.x * k, q.y * k});
    }
    return p;
}

void remapBench(benchmark::State& state, DrawingGuideType type) {
    constexpr int INPUTS = 10000;
    const GuideLimit limit = benchLimit(type);
    if (limit.isNone()) {
        state.SkipWithError("the guide gave no limit");
        return;
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0, 3000);
    std::vector<PencilInput> inputs(INPUTS);
    for (PencilInput& in : inputs) in.position = {coordinate(random), coordinate(random)};
    std::vector<PencilInput> work = inputs;
    std::vector<Float2> peer(INPUTS);
    Rounds rounds(1);
    for (auto _ : state) {
        work = inputs;
        rounds.work.push_back(secondsOnce([&] { remapInputsToGuide(work, limit); }));
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int i = 0; i < INPUTS; ++i) peer[size_t(i)] = plainRemap(inputs[size_t(i)].position, limit);
        }));
        benchmark::DoNotOptimize(work.data());
        benchmark::DoNotOptimize(peer.data());
    }
    state.counters["ns_per_input"] = rounds.workSeconds() / INPUTS * 1e9;
    state.counters["loop_ns_per_input"] = rounds.peerSeconds(0) / INPUTS * 1e9;
    state.counters["x_loop"] = rounds.ratio(0);
}

void registerAll() {
    struct K {
        const char* name;
        FrameKind kind;
    };
    for (const int64_t size : {2048, 4096})
        for (const K k : {K{"dirty64", FrameKind::dirty64}, K{"all_dirty", FrameKind::allDirty},
                          K{"refinement_step", FrameKind::refinementStep}}) {
            const std::string name = "canvas_frame/" + std::to_string(size) + "/" + k.name;
            benchmark::RegisterBenchmark(name.c_str(), canvasFrameBench, size, k.kind)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(size == 4096 ? 5 : 9)
                ->UseRealTime();
        }
    benchmark::RegisterBenchmark("make_input/4096_samples", makeInputBench)->Unit(benchmark::kMicrosecond)->Iterations(50);
    benchmark::RegisterBenchmark("touch_dispatch/1000_views", touchDispatchBench)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("snap/6000_edges", snapBench)->Unit(benchmark::kMicrosecond)->Iterations(20);
    struct G {
        const char* name;
        DrawingGuideType type;
    };
    for (const G g : {G{"line", DrawingGuideType::grid}, G{"ellipse", DrawingGuideType::ellipse},
                      G{"rectangle", DrawingGuideType::rectangle}}) {
        const std::string name = std::string("remap/10000_inputs/") + g.name;
        benchmark::RegisterBenchmark(name.c_str(), remapBench, g.type)->Unit(benchmark::kMicrosecond)->Iterations(50);
    }
}

const int REGISTERED = (registerAll(), 0);

}  // namespace

BENCHMARK_MAIN();
