// The brush tool's vector sub-tool in an animation editor on the software GPU. The end of a
// traced stroke whose region is 256² and 1024² (the surface blurred, flushed and read back, the
// region traced and fitted, the outline added to a vector layer) beside potrace tracing the same
// stroke's bitmap; the region eraser cutting a star out of a vector layer of 500 shapes beside
// Clipper cutting the same star polygon out of the shapes' flattened outlines; the recognition of
// a held 2,000-sample stroke and the live refit of a 1,000-sample centre line, each beside one
// display frame at 120 Hz (the time the user would wait for them). Each round times the work and
// its peer one after the other, so that both see the same load of a shared machine; ratios (x_…:
// our time over the peer's) are medians of the rounds' ratios.
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettings.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/Engine.hpp"
#include "engine/tools/brush/AutoShape.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>
#include <potracelib.h>

#include <climits>
#include <filesystem>
#include <unistd.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr double FRAME_120HZ = 1.0 / 120;

// An editor on a canvas of 1120² pixels with the built-in brushes, the brush tool running on the
// first vector layer with the given vector brush.
struct VectorBench {
    std::unique_ptr<bench::RefreshBenchEditor> setup;
    std::shared_ptr<VectorLayer> layer;

    VectorBench(const char* brushId, ToolType kind, int64_t size) {
        std::shared_ptr<Engine> engine = Engine::make();
        BrushManager::copyDefaultBrushResourcesToDisk();
        engine->brushManager()->load();
        setup = std::make_unique<bench::RefreshBenchEditor>(1, engine);
        setup->canvas->setFixedSize(true);
        setup->canvas->setSize({1120, 1120});
        setup->canvas->setWorldFlipToCanvas(Transform{}, false, 0);
        Editor& ed = *setup->editor->editor();
        layer = std::dynamic_pointer_cast<VectorLayer>(ed.layerResolver()->getLayer(GUID("BENCHSQUARE0")));
        ed.setSelectedTool(kind);
        ed.setSelectedLayer(layer->id());
        ed.setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        ed.refresh();
        BrushToolState state("pemlark.brushes.vector", brushId);
        state.brushInfo[GUID(brushId)] = {size, 1};
        tool().controls().setState(state);
        ed.refresh();
        setup->canvas->flush();
    }
    ~VectorBench() { setup->editor->editor()->setSelectedTool(std::nullopt); }
    [[nodiscard]] Editor& editor() const { return *setup->editor->editor(); }
    [[nodiscard]] BrushTool& tool() const { return *std::dynamic_pointer_cast<BrushTool>(editor().activeTool()); }
    [[nodiscard]] PencilInputGestureRecognizer& pencil() const { return *setup->canvas->pencilInputRecognizer(); }
    void receive(const PencilInputSet& batch) {
        if (const auto delegate = pencil().pencilDelegate.lock()) delegate->didReceive(batch);
        editor().canvasDelegate()->renderPreDisplay(setup->canvas->renderQueue());
    }
};

// A zig-zag filling a square of the side from (40, 40), samples 3 pixels apart, four a batch,
// stamped from t0 on faster than any hand (never held still).
std::vector<PencilInputSet> zigzag(float side, double t0) {
    std::vector<Float2> corners;
    for (int k = 0; k <= 6; ++k) corners.push_back({40 + side * float(k) / 6, k % 2 ? 40 + side : 40});
    std::vector<PencilInputSet> out;
    int index = 0;
    for (size_t c = 0; c + 1 < corners.size(); ++c) {
        const Float2 a = corners[c], d = corners[c + 1] - a;
        const int n = int(std::hypot(d.x, d.y) / 3);
        for (int i = 0; i < n; ++i, ++index) {
            if (index % 4 == 0) out.emplace_back();
            out.back().inputs.push_back(
                bench::pencilSampleAt(a + d * (float(i) / float(n)), t0 + double(index) / 24000, 0.8f));
        }
    }
    return out;
}

// The bits of the pixels of the region whose alpha is solid for the tracer.
struct PotraceBitmap {
    potrace_bitmap_t bitmap{};
    std::vector<potrace_word> words;
    PotraceBitmap(const std::vector<uint32_t>& bgra, Int2 size, IntRect region) {
        constexpr int BITS = int(sizeof(potrace_word) * CHAR_BIT);
        bitmap.w = int(region.size.x);
        bitmap.h = int(region.size.y);
        bitmap.dy = (bitmap.w + BITS - 1) / BITS;
        words.assign(size_t(bitmap.dy) * size_t(bitmap.h), 0);
        for (int y = 0; y < bitmap.h; ++y)
            for (int x = 0; x < bitmap.w; ++x) {
                const uint32_t p = bgra[size_t((region.origin.y + y) * size.x + region.origin.x + x)];
                if ((p >> 24) >= 123) words[size_t(y * bitmap.dy + x / BITS)] |= potrace_word(1) << (BITS - 1 - x % BITS);
            }
        bitmap.map = words.data();
    }
};

void tracedStrokeEnd(benchmark::State& state) {
    const float side = float(state.range(0));
    VectorBench b("pemlark.brush.vector_shape", ToolType::brush, 24);
    if (!b.tool().vectorSubTool().hasTempSurface()) return state.SkipWithError("no stroke surface");
    std::vector<PencilInputSet> batches = zigzag(side - 24, ui::mediaTime());

    // The stroke's bitmap once, for potrace: the same brush stamping the same batches.
    Canvas& canvas = *b.setup->canvas;
    ResourceManager& manager = *b.setup->engine->resourceManager();
    const Int2 size = canvas.size();
    const auto own = getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    RenderQueue& queue = canvas.renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(own->handle(), gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
    });
    Brush& brush = *b.tool().brush();
    brush.beginStroke(own->handle(), {});
    for (const PencilInputSet& batch : batches) {
        (void)brush.addInputs(batch);
        brush.strokeRenderer().renderBrushStroke(queue);
    }
    const Rect area = brush.endStroke(queue);
    canvas.flush();
    std::vector<uint32_t> pixels(size_t(size.x * size.y));
    Texture::getPixelData(*own, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
    manager.release(*own);
    const IntRect region = IntRect::tryContaining(area).value_or(IntRect{}).intersect(IntRect{0, 0, size.x, size.y});
    PotraceBitmap bitmap(pixels, size, region);
    potrace_param_t* param = potrace_param_default();

    Rounds rounds(1);
    bool oneShape = true;
    for (auto _ : state) {
        batches = zigzag(side - 24, ui::mediaTime());
        b.pencil().beginStroke();
        for (const PencilInputSet& batch : batches) b.receive(batch);
        rounds.work.push_back(secondsOnce([&] { b.pencil().endStroke(false); }));
        oneShape = oneShape && b.layer->shapes.size() == 1;
        pemlark::undo(b.editor());
        canvas.flush();
        rounds.peers[0].push_back(secondsOnce([&] {
            potrace_state_t* traced = potrace_trace(param, &bitmap.bitmap);
            benchmark::DoNotOptimize(traced);
            potrace_state_free(traced);
        }));
    }
    potrace_param_free(param);
    if (!oneShape) state.SkipWithError("the stroke did not become one shape");
    state.counters["region_side"] = double(region.size.x);
    state.counters["end_ms"] = rounds.workSeconds() * 1000;
    state.counters["potrace_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["x_potrace"] = rounds.ratio(0);
}
BENCHMARK(tracedStrokeEnd)->Arg(256)->Arg(1024)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void regionEraser(benchmark::State& state) {
    VectorBench b("pemlark.brush.vector_shape", ToolType::eraser, 24);
    // 500 squares of 30 in a grid of 25 by 20, 40 apart.
    std::vector<VectorLayerShape> shapes;
    for (int i = 0; i < 500; ++i) {
        const Float2 o{20 + float(i % 25) * 40, 20 + float(i / 25) * 40};
        VectorLayerShape s;
        s.path.subpaths.push_back({{{o, {}, {}}, {o + Float2{30, 0}, {}, {}}, {o + Float2{30, 30}, {}, {}}, {o + Float2{0, 30}, {}, {}}}, true});
        s.fill = Fill::color({1, 0, 0, 1});
        shapes.push_back(std::move(s));
    }
    b.layer->shapes = shapes;
    b.editor().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    b.editor().refresh();
    // A star over the middle of the grid.
    std::vector<Bezier64> star;
    std::vector<Double2> corners;
    for (int k = 0; k < 24; ++k) {
        const double a = 3.14159265358979 * k / 12, r = k % 2 ? 180 : 420;
        corners.push_back({520 + r * std::cos(a), 420 + r * std::sin(a)});
    }
    for (size_t k = 0; k < corners.size(); ++k) star.push_back(Bezier64::fromLine(corners[k], corners[(k + 1) % corners.size()]));
    const std::vector<std::vector<Bezier64>> region{star};

    constexpr double SCALE = 1000;
    ClipperLib::Paths outlines, starPolygon(1);
    for (const VectorLayerShape& s : shapes) {
        ClipperLib::Path p;
        for (const PathControlPoint& c : s.path.subpaths[0].controlPoints)
            p.push_back({ClipperLib::cInt(c.position.x * SCALE), ClipperLib::cInt(c.position.y * SCALE)});
        outlines.push_back(std::move(p));
    }
    for (const Double2& c : corners) starPolygon[0].push_back({ClipperLib::cInt(c.x * SCALE), ClipperLib::cInt(c.y * SCALE)});

    VectorLayerBrushSubTool& sub = b.tool().vectorSubTool();
    HistoryManager& history = *b.setup->history;
    Rounds rounds(1);
    size_t left = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            history.beginEdits();
            sub.eraseTracedRegion(region, {VectorLayerBrushSubTool::PathOrVectorLayer(b.layer)}, false, false);
            history.endEdits();
        }));
        left = b.layer->shapes.size();
        pemlark::undo(b.editor());
        rounds.peers[0].push_back(secondsOnce([&] {
            for (const ClipperLib::Path& outline : outlines) {
                ClipperLib::Clipper clipper;
                clipper.AddPath(outline, ClipperLib::ptSubject, true);
                clipper.AddPaths(starPolygon, ClipperLib::ptClip, true);
                ClipperLib::Paths out;
                clipper.Execute(ClipperLib::ctDifference, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
                benchmark::DoNotOptimize(out);
            }
        }));
    }
    state.counters["shapes_left"] = double(left);
    state.counters["erase_ms"] = rounds.workSeconds() * 1000;
    state.counters["clipper_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["x_clipper"] = rounds.ratio(0);
}
BENCHMARK(regionEraser)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void recognition(benchmark::State& state) {
    std::vector<PencilInput> circle;
    for (int k = 0; k < 2000; ++k) {
        const float a = 6.2831853f * float(k) / 1999;
        circle.push_back(bench::pencilSampleAt({500 + 300 * std::cos(a), 400 + 200 * std::sin(a)}, double(k) / 240, 0.5f));
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds.push_back(secondsOnce([&] {
            std::optional<AutoShape> shape = AutoShape::recognize(circle, AffineTransform::identity);
            benchmark::DoNotOptimize(shape);
        }));
    }
    state.counters["recognize_ms"] = bench::median(seconds) * 1000;
    state.counters["x_frame_120hz"] = bench::median(seconds) / FRAME_120HZ;
}
BENCHMARK(recognition)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void liveRefit(benchmark::State& state) {
    BrushSettings settings(GUID("shape"), GUID("grain"));
    settings.vectorSmoothing = 0.05f;
    std::vector<Path::Subpath> line(1);
    for (int k = 0; k < 1000; ++k)
        line[0].controlPoints.push_back({{float(k) * 0.8f, 200 + 60 * std::sin(float(k) * 0.02f)}, {}, {}});
    std::vector<double> seconds;
    for (auto _ : state) {
        std::vector<Path::Subpath> copy = line;
        seconds.push_back(secondsOnce([&] { VectorLayerBrushSubTool::fitStrokePath(copy, settings); }));
        benchmark::DoNotOptimize(copy);
    }
    state.counters["refit_ms"] = bench::median(seconds) * 1000;
    state.counters["x_frame_120hz"] = bench::median(seconds) / FRAME_120HZ;
}
BENCHMARK(liveRefit)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-vector-brush-tool-bench"); }
