// The fill tool on a 1920 × 1080 project: one threshold-preview fill of a painted pixel layer (the
// pixels kept from the drag's first preview, the composite rendered into the preview texture)
// beside a committed fill of the same point, and one vector region fill of a tap inside a closed
// square among 500 random strokes, in milliseconds. Each round times the work and its peer in
// turn; the ratio is the median of the rounds' ratios.
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/fill/FillTool.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace pemlark;

namespace {

FillTool& useFill(Editor& editor, const GUID& layer) {
    editor.setSelectedTool(ToolType::fill);
    editor.setSelectedLayer(layer);
    editor.setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
    editor.refresh();
    return editor.toolOf<FillTool>(ToolType::fill);
}

// A white layer over the canvas crossed by a black grid of 1-pixel lines every 64 pixels.
void paintGrid(bench::RefreshBenchEditor& setup, PixelLayer& layer) {
    const Int2 size{1920, 1080};
    std::vector<uint32_t> pixels(size_t(size.x * size.y), 0xFFFFFFFFu);
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x)
            if (x % 64 == 0 || y % 64 == 0) pixels[size_t(y * size.x + x)] = 0xFF000000u;
    ResourceManager& manager = *setup.engine->resourceManager();
    const auto texture = getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    texture->setReleasePolicy(ResourceReleasePolicy::cache);
    Texture::write(std::as_bytes(std::span(pixels)), *texture, std::nullopt, 0);
    setup.project->resources()->addSharedOwner(SharedTexture{texture->handle(), IntRect({0, 0}, size)}, std::nullopt,
                                               layer.owner());
    manager.release(*texture);
}

void thresholdPreview(benchmark::State& state) {
    bench::RefreshBenchEditor setup(1);
    AnimationClip& clip = *setup.editor->currentClip();
    auto drawing = clip.drawings[GUID("BENCHDRAWING0")];
    setup.project->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
    auto layer = std::make_shared<PixelLayer>(GUID("BENCHPIXELS"));
    drawing->add(*layer);
    clip.layers.add(layer);
    clip.markLayerAsAdded(layer->id());
    paintGrid(setup, *layer);
    Editor& editor = *setup.editor->editor();
    FillTool& tool = useFill(editor, layer->id());
    const Float2 point{100.5f, 100.5f};
    tool.pixelFill(point, false);  // the drag's first preview keeps the pixels
    bench::Rounds rounds(1);
    for (auto _ : state) {
        const double preview = bench::secondsOnce([&] { tool.pixelFill(point, false); });
        tool.resetDynamicFill();
        const double commit = bench::secondsOnce([&] { tool.pixelFill(point, true); });
        pemlark::undo(editor);
        tool.pixelFill(point, false);
        state.SetIterationTime(preview);
        rounds.work.push_back(preview);
        rounds.peers[0].push_back(commit);
    }
    tool.resetDynamicFill();
    state.counters["preview_ms"] = rounds.workSeconds() * 1000;
    state.counters["commit_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["ratio_vs_commit"] = rounds.ratio(0);
}

void vectorFillAmongStrokes(benchmark::State& state) {
    bench::RefreshBenchEditor setup(1);
    AnimationClip& clip = *setup.editor->currentClip();
    auto layer = layerAs<VectorLayer>(clip.layers[GUID("BENCHSQUARE0")]);
    setup.project->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(0, 1920), y(0, 1080);
    const auto stroke = [](std::vector<Float2> points, bool closed) {
        VectorLayerShape shape;
        Path::Subpath s;
        for (const Float2 p : points) s.controlPoints.push_back({p, {}, {}});
        s.closed = closed;
        shape.path.subpaths = {s};
        shape.strokeColor = Fill::color(RGBAColor(RGBColor(0, 0, 0), 1));
        shape.strokeWidth = 3;
        return shape;
    };
    // A closed square around the tap, the other strokes kept outside it.
    layer->shapes.push_back(stroke({{900, 500}, {1020, 500}, {1020, 580}, {900, 580}}, true));
    while (layer->shapes.size() < 500) {
        const Float2 a{x(random), y(random)}, b{x(random), y(random)};
        const bool crossesSquare = std::max(a.x, b.x) > 880 && std::min(a.x, b.x) < 1040 && std::max(a.y, b.y) > 480 &&
                                   std::min(a.y, b.y) < 600;
        if (!crossesSquare) layer->shapes.push_back(stroke({a, b}, false));
    }
    clip.markLayerAsUpdated(layer->id());
    Editor& editor = *setup.editor->editor();
    FillTool& tool = useFill(editor, layer->id());
    FillToolState s = tool.state();
    s.vectorFillMode = VectorFillMode::addFillShapes;
    tool.setState(s);
    const Float2 tap = setup.canvas->canvasToScreen() * setup.canvas->worldToCanvas() * Float2{960, 540};
    size_t shapes = 0;
    for (auto _ : state) {
        const double seconds = bench::secondsOnce([&] { tool.fill(tap, true); });
        shapes = layer->shapes.size();
        pemlark::undo(editor);
        state.SetIterationTime(seconds);
    }
    state.counters["shapes_after_fill"] = double(shapes);
}

}  // namespace

BENCHMARK(thresholdPreview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(vectorFillAmongStrokes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) { return bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-fill-tool-bench"); }
