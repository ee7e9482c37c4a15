// The brush tool on a pixel layer, through an Editor on the software GPU. A stroke's 60 Hz
// batches of four 240 Hz samples taken to the tool's stroke surface (the samples received, the
// frame's marks stamped before display, the GPU waited for) on layers of 2048² and 4096² in bgra8
// and rgba16Float, beside the same brush stamping the same batches into a surface of its own, and
// beside memcpy of each batch's dirty rectangle between two buffers of the layer's size; the end
// of a stroke of 256² and of 2048² on a painted 4096² layer (the stroke's region copied for undo
// and recorded, then the surface flushed into the layer's texture), beside memcpy of the region
// (and of the layer for the flush); and the memory the tool holds for an edited layer beside the
// layer's own texture. Each round times the work and its peers one after another, so that all see
// the same load of a shared machine; ratios (x_…: our time over the peer's) are medians of the
// rounds' ratios.
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr int SAMPLES_PER_BATCH = 4;  // 240 Hz samples in a 60 Hz frame
constexpr int64_t BRUSH_SIZE = 24;

// A new Engine with the built-in brushes loaded, so that the brush tool finds its brush at once.
std::shared_ptr<Engine> engineWithBrushes() {
    std::shared_ptr<Engine> engine = Engine::make();
    BrushManager::copyDefaultBrushResourcesToDisk();
    engine->brushManager()->load();
    return engine;
}

// An Editor of one pixel layer of the given side and format, with a history, the brush tool
// running on the layer; a painted layer holds opaque pixels over its whole area, else it has no
// texture.
struct BrushToolBench : bench::PixelLayerEditor {
    int64_t side;
    TexturePixelFormat format;

    BrushToolBench(int64_t layerSide, TexturePixelFormat pixelFormat, bool painted)
        : PixelLayerEditor(pixelFormat, {layerSide, layerSide}, engineWithBrushes()), side(layerSide),
          format(pixelFormat) {
        if (painted) {
            const auto t = getAndCaptureTexture(*engine->resourceManager(), TextureDescriptor::create({side, side}, format));
            t->setReleasePolicy(ResourceReleasePolicy::cache);
            const std::vector<std::byte> opaque(size_t(side * side * bytesPerPixel(format)), std::byte{0xFF});
            Texture::write(opaque, *t, std::nullopt, 0);
            const TextureHandle handle = t->handle();
            engine->resourceManager()->release(handle);
            resources->addSharedOwner(SharedTexture{handle, IntRect{0, 0, side, side}}, std::nullopt, layers->layer->owner());
        }
        editor->setSelectedTool(ToolType::brush);
        editor->setSelectedLayer(layers->layer->id());
        editor->setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        editor->refresh();
        tool().controls().setBrushSize(BRUSH_SIZE);
        canvas->flush();
    }
    ~BrushToolBench() { editor->setSelectedTool(std::nullopt); }
    BrushToolBench(const BrushToolBench&) = delete;
    BrushToolBench& operator=(const BrushToolBench&) = delete;

    [[nodiscard]] BrushTool& tool() const { return *std::dynamic_pointer_cast<BrushTool>(editor->activeTool()); }
    [[nodiscard]] PencilInputGestureRecognizer& pencil() const { return *canvas->pencilInputRecognizer(); }
    [[nodiscard]] bool editing() const { return tool().pixelSubTool().tempSurface().has_value(); }

    // The batch delivered as the recogniser delivers it, the frame's marks stamped before display
    // and the GPU waited for.
    void receive(const PencilInputSet& batch) {
        if (const auto delegate = pencil().pencilDelegate.lock()) delegate->didReceive(batch);
        editor->canvasDelegate()->renderPreDisplay(canvas->renderQueue());
        canvas->flush();
    }
    // The bytes of the textures the tool holds for the layer it edits.
    [[nodiscard]] int64_t heldBytes() const {
        const PixelLayerBrushSubTool& sub = tool().pixelSubTool();
        int64_t bytes = 0;
        const auto add = [&](const std::optional<TextureHandle>& handle, TexturePixelFormat f) {
            if (handle) bytes += handle->size().x * handle->size().y * bytesPerPixel(f);
        };
        add(sub.tempSurface(), format);
        add(sub.tempSurfaceCopy(), format);
        if (sub.selectionMask()) add(sub.selectionMask()->texture, TexturePixelFormat::bgra8);
        return bytes;
    }
};

// A stroke's batches: the samples from a to b about every spacing pixels, pressure rising and
// falling, four to a batch, 240 a second.
std::vector<PencilInputSet> batchesAlong(Float2 a, Float2 b, float spacing) {
    const Float2 d = b - a;
    const int count = std::max(2, int(std::ceil(std::hypot(d.x, d.y) / spacing)) + 1);
    std::vector<PencilInputSet> out;
    for (int i = 0; i < count; ++i) {
        if (i % SAMPLES_PER_BATCH == 0) out.emplace_back();
        const float t = float(i) / float(count - 1);
        out.back().inputs.push_back(
            bench::pencilSampleAt(a + d * t, double(i) / 240, 0.4f + 0.4f * std::sin(t * 3.1415927f)));
    }
    return out;
}

// Two buffers of a layer and a copy of a rectangle's rows from one to the other.
struct RowCopier {
    int64_t side;
    int64_t bpp;
    std::vector<unsigned char> from, to;
    RowCopier(int64_t layerSide, int64_t bytesPerPixel)
        : side(layerSide), bpp(bytesPerPixel), from(size_t(side * side * bpp), 3), to(from.size()) {}
    void copy(const IntRect& r) {
        const IntRect c = r.intersect(IntRect{0, 0, side, side});
        if (c.size.x <= 0 || c.size.y <= 0) return;
        for (int64_t y = c.origin.y; y < c.maxPoint().y; ++y) {
            const size_t at = size_t((y * side + c.origin.x) * bpp);
            std::memcpy(to.data() + at, from.data() + at, size_t(c.size.x * bpp));
        }
        benchmark::DoNotOptimize(to.data());
    }
};

// The pixels a dirty rectangle touches, outward to whole pixels.
IntRect pixelsOf(const Rect& r) {
    const int64_t x0 = int64_t(std::floor(r.origin.x)), y0 = int64_t(std::floor(r.origin.y));
    const int64_t x1 = int64_t(std::ceil(r.origin.x + r.size.x)), y1 = int64_t(std::ceil(r.origin.y + r.size.y));
    return {x0, y0, x1 - x0, y1 - y0};
}

TexturePixelFormat formatOf(int64_t arg) { return arg == 0 ? TexturePixelFormat::bgra8 : TexturePixelFormat::rgba16; }

// A diagonal stroke across the layer, its batches to the tool's surface one by one, beside the
// tool's brush stamping them into a surface of its own and memcpy of their dirty rectangles.
void batchToVisibleSurface(benchmark::State& state) {
    const int64_t side = state.range(0);
    BrushToolBench b(side, formatOf(state.range(1)), false);
    if (!b.editing()) return state.SkipWithError("the brush tool holds no surface for the layer");
    const float s = float(side);
    const std::vector<PencilInputSet> batches = batchesAlong({s * 0.05f, s * 0.1f}, {s * 0.95f, s * 0.9f}, 3);
    Brush& brush = *b.tool().brush();
    const auto own = getAndCaptureTexture(*b.engine->resourceManager(), TextureDescriptor::create({side, side}, b.format));
    RowCopier rows(side, bytesPerPixel(b.format));
    std::vector<IntRect> dirty(batches.size());

    Rounds rounds(2);
    int64_t dirtyPixels = 0;
    bool recorded = true;
    const auto toolStroke = [&](bool timed) {
        double seconds = 0;
        b.pencil().beginStroke();
        for (const PencilInputSet& batch : batches) seconds += secondsOnce([&] { b.receive(batch); });
        b.pencil().endStroke(false);
        recorded = recorded && b.history->undoStack().size() == 1;
        pemlark::undo(*b.editor);
        b.canvas->flush();
        if (timed) rounds.work.push_back(seconds);
    };
    const auto stampStroke = [&](bool timed) {
        double seconds = 0;
        brush.beginStroke(own->handle(), {});
        for (size_t i = 0; i < batches.size(); ++i)
            seconds += secondsOnce([&] {
                dirty[i] = pixelsOf(brush.addInputs(batches[i]));
                brush.strokeRenderer().renderBrushStroke(b.canvas->renderQueue());
                b.canvas->flush();
            });
        (void)brush.endStroke(b.canvas->renderQueue());
        b.canvas->flush();
        if (timed) rounds.peers[0].push_back(seconds);
    };
    toolStroke(false);
    stampStroke(false);
    for (const IntRect& r : dirty) dirtyPixels += std::max<int64_t>(0, r.size.x) * std::max<int64_t>(0, r.size.y);
    for (auto _ : state) {
        toolStroke(true);
        stampStroke(true);
        rounds.peers[1].push_back(secondsOnce([&] {
            for (const IntRect& r : dirty) rows.copy(r);
        }));
        state.SetIterationTime(rounds.work.back());
    }
    b.engine->resourceManager()->release(own->handle());
    if (!recorded) return state.SkipWithError("a stroke left no undo step");
    const double n = double(batches.size());
    state.counters["batches"] = n;
    state.counters["ms_per_batch"] = rounds.workSeconds() * 1e3 / n;
    state.counters["stamp_ms_per_batch"] = rounds.peerSeconds(0) * 1e3 / n;
    state.counters["memcpy_ms_per_batch"] = rounds.peerSeconds(1) * 1e3 / n;
    state.counters["dirty_px_per_batch"] = double(dirtyPixels) / n;
    state.counters["x_stamp_time"] = rounds.ratio(0);
    state.counters["x_memcpy_time"] = rounds.ratio(1);
}

// The end of a stroke of range(0)² on a painted 4096² bgra8 layer: the commit (the region copied
// for undo, the record pushed) and the flush into the layer's texture, each waited for on the GPU,
// beside memcpy of the region and of the layer.
void endOfStroke(benchmark::State& state) {
    constexpr int64_t SIDE = 4096;
    const float extent = float(state.range(0));
    BrushToolBench b(SIDE, TexturePixelFormat::bgra8, true);
    if (!b.editing()) return state.SkipWithError("the brush tool holds no surface for the layer");
    const float inset = float(BRUSH_SIZE) / 2 + 1, origin = 1000;
    const std::vector<PencilInputSet> batches =
        batchesAlong({origin + inset, origin + inset}, {origin + extent - inset, origin + extent - inset}, 4);
    RowCopier rows(SIDE, bytesPerPixel(b.format));
    IntRect region;
    Rounds commit(1), flush(2);
    const auto stroke = [&](bool timed) {
        b.pencil().beginStroke();
        for (const PencilInputSet& batch : batches) b.receive(batch);
        const double committed = secondsOnce([&] {
            b.pencil().endStroke(false);
            b.canvas->flush();
        });
        const double flushed = secondsOnce([&] { flushWithoutLeavingTools(*b.editor); });
        if (const auto& steps = b.history->undoStack(); !steps.empty() && !steps.back().actions.empty())
            if (const auto record = std::dynamic_pointer_cast<PixelLayerTextureEditAction>(steps.back().actions.front()))
                region = record->modifiedRegionInNewSpace;
        pemlark::undo(*b.editor);
        flushWithoutLeavingTools(*b.editor);
        if (!timed) return;
        commit.work.push_back(committed);
        flush.work.push_back(committed + flushed);
    };
    stroke(false);
    if (region.size.x <= 0) return state.SkipWithError("the stroke left no record");
    for (auto _ : state) {
        stroke(true);
        commit.peers[0].push_back(secondsOnce([&] { rows.copy(region); }));
        flush.peers[0].push_back(commit.peers[0].back());
        flush.peers[1].push_back(secondsOnce([&] { rows.copy(IntRect{0, 0, SIDE, SIDE}); }));
        state.SetIterationTime(flush.work.back());
    }
    state.counters["region_px"] = double(region.size.x * region.size.y);
    state.counters["commit_ms"] = commit.workSeconds() * 1e3;
    state.counters["commit_and_flush_ms"] = flush.workSeconds() * 1e3;
    state.counters["memcpy_region_ms"] = commit.peerSeconds(0) * 1e3;
    state.counters["memcpy_layer_ms"] = flush.peerSeconds(1) * 1e3;
    state.counters["x_memcpy_region_commit"] = commit.ratio(0);
    state.counters["x_memcpy_region_total"] = flush.ratio(0);
    state.counters["x_memcpy_layer_total"] = flush.ratio(1);
}

// What the tool holds while it edits a layer (the stroke surface and its copy before the stroke;
// a selection would add its mask), beside the layer's own texture of the same size.
void memoryPerEditedLayer(benchmark::State& state) {
    const int64_t side = state.range(0);
    BrushToolBench b(side, formatOf(state.range(1)), true);
    if (!b.editing()) return state.SkipWithError("the brush tool holds no surface for the layer");
    const int64_t held = b.heldBytes();
    for (auto _ : state) benchmark::DoNotOptimize(b.heldBytes());
    const double layerBytes = double(side * side * bytesPerPixel(b.format));
    state.counters["held_MB"] = double(held) / (1 << 20);
    state.counters["layer_MB"] = layerBytes / (1 << 20);
    state.counters["x_layer_bytes"] = double(held) / layerBytes;
}

BENCHMARK(batchToVisibleSurface)
    ->Name("brush_tool/batch_60hz_to_surface")
    ->ArgNames({"side", "rgba16Float"})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(endOfStroke)
    ->Name("brush_tool/end_of_stroke_on_4096")
    ->ArgName("stroke")
    ->Arg(256)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(memoryPerEditedLayer)
    ->Name("brush_tool/memory_per_edited_layer")
    ->ArgNames({"side", "rgba16Float"})
    ->Args({2048, 0})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Iterations(1);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-brush-tool-bench"); }
