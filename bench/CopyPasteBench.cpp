// Copy and paste in an animation editor on a real project. Copying and pasting a tree of 1,000
// layers with effects, beside the JSON round trip of the same layers (our writer, then simdjson
// parsing the bytes); a cut of a 4096² pixel layer by a soft ellipse, beside pixman's masked
// composite of the same size and a memcpy of the bytes; a cut of 1,000 path shapes by a
// rectangle, beside Clipper intersecting the same polygons.
#include "EditorBenchSetup.hpp"
#include "Rounds.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/Clipboard.hpp"
#include "engine/editor/Selection.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/EffectLayers.hpp"
#include "engine/model/GroupLayer.hpp"
#include "engine/model/PathLayer.hpp"
#include "engine/model/PixelLayer.hpp"
#include "platform/json/Json.hpp"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <polyclipping/clipper.hpp>
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using bench::RefreshBenchEditor;

// A top-level group of `timelineLayers` frame-by-frame layers, each with one drawing of three
// vector layers, the first of them blurred: 1 + timelineLayers * 5 layers.
GUID addEffectTree(AnimationClip& clip, const std::string& name, int timelineLayers) {
    return bench::addGroupTree(clip, name, timelineLayers, 3, [&clip](VectorLayer& content, int index) {
        if (index != 0) return;
        auto blur = std::make_shared<GaussianBlurEffect>(GUID(content.id().text() + ".blur"));
        blur->effectTargetId = content.id();
        blur->radius = 4;
        clip.layers.add(blur);
        clip.markLayerAsAdded(blur->id());
        content.effects = std::vector<GUID>{blur->id()};
    });
}

// ---- copying and pasting a 1,000-layer tree ----------------------------------------------

void copyPasteLayerTree(benchmark::State& state) {
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    const GUID group = addEffectTree(clip, "tree", 200);
    std::vector<json::Value> records;
    for (const auto& [id, layer] : clip.layers) records.push_back(AnyLayer(layer).toJson());
    const size_t tree = records.size();
    const size_t layersBefore = size_t(clip.layers.count());
    editor.editor()->refresh();
    simdjson::dom::parser parser;
    size_t pasted = 0;
    bench::Rounds copy(1), paste(1);
    for (auto _ : state) {
        copy.work.push_back(bench::secondsOnce([&] { editor.copyAnimationLayers({group}); }));
        if (!setup.editContext->clipboard.copiedAnimationLayers) return state.SkipWithError("nothing was copied");
        setup.project->editState().selectedAnimationLayer = group;
        paste.work.push_back(bench::secondsOnce([&] { editor.pasteAnimationLayers(false); }));
        if (size_t(clip.layers.count()) <= layersBefore) return state.SkipWithError("the tree was not pasted");
        pasted = size_t(clip.layers.count()) - layersBefore;
        setup.history->undo();
        setup.history->reset();
        if (size_t(clip.layers.count()) != layersBefore) return state.SkipWithError("the undo lost layers");
        bool ok = true;
        const double trip = bench::secondsOnce([&] {
            for (const json::Value& r : records) {
                const std::string text = r.dump();
                simdjson::dom::element e;
                ok &= !parser.parse(text).get(e);
            }
        });
        if (!ok) return state.SkipWithError("a record did not parse");
        copy.peers[0].push_back(trip);
        paste.peers[0].push_back(trip);
        editor.editor()->refresh();
        state.SetIterationTime(copy.work.back() + paste.work.back());
    }
    state.counters["layers"] = double(tree);
    state.counters["pasted"] = double(pasted);
    state.counters["copy_layers_per_s"] = double(tree) / copy.workSeconds();
    state.counters["paste_layers_per_s"] = double(tree) / paste.workSeconds();
    state.counters["json_layers_per_s"] = double(tree) / copy.peerSeconds(0);
    state.counters["copy_vs_json"] = copy.ratio(0);
    state.counters["paste_vs_json"] = paste.ratio(0);
}
BENCHMARK(copyPasteLayerTree)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a pixel cut of a 4096² layer by a soft ellipse ----------------------------------------

constexpr int PIXEL_SIDE = 4096;

void pixelCutSoftEllipse(benchmark::State& state) {
    bench::editorBenchRoot();
    RefreshBenchEditor setup(1);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    Editor& ed = *editor.editor();
    const auto drawing = clip.drawings[GUID("BENCHDRAWING0")];
    auto layer = std::make_shared<PixelLayer>(GUID("painted"));
    drawing->add(*layer);
    clip.layers.add(layer);
    clip.markLayerAsAdded(layer->id());
    std::vector<uint32_t> pixels(size_t(PIXEL_SIDE) * PIXEL_SIDE);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ResourceManager& manager = *setup.engine->resourceManager();
    {
        const auto t = getAndCaptureTexture(manager, TextureDescriptor::create({PIXEL_SIDE, PIXEL_SIDE}, TexturePixelFormat::bgra8));
        t->setReleasePolicy(ResourceReleasePolicy::cache);
        Texture::write(std::as_bytes(std::span(pixels)), *t, std::nullopt, 0);
        const TextureHandle handle = t->handle();
        manager.release(handle);
        ed.projectResources()->addSharedOwner(SharedTexture{handle, IntRect{0, 0, PIXEL_SIDE, PIXEL_SIDE}}, std::nullopt,
                                              layer->owner());
    }
    layer->didModifySurface(Date::now(), &clip);
    setup.project->editState().selectedAnimationLayer = GUID("BENCHLAYER0");
    setup.project->editState().selectedDrawing = drawing->id();
    ed.refresh();
    setup.canvas->flush();
    Selection soft;
    soft.areas.push_back(SelectionOval{true, Rect{{256, 256}, {PIXEL_SIDE - 512, PIXEL_SIDE - 512}}});
    soft.softEdge = 16;

    // The peers' inputs: the same pixels, and an 8-bit mask of the same soft ellipse.
    std::vector<uint32_t> destination(pixels.size());
    std::vector<uint8_t> mask(pixels.size());
    const double c = PIXEL_SIDE / 2.0, r = c - 256;
    for (int y = 0; y < PIXEL_SIDE; ++y)
        for (int x = 0; x < PIXEL_SIDE; ++x) {
            const double d = (std::hypot(x + 0.5 - c, y + 0.5 - c) - r) / 16;
            mask[size_t(y) * PIXEL_SIDE + x] = uint8_t(std::lround(255 * std::clamp(0.5 - d, 0.0, 1.0)));
        }
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, PIXEL_SIDE, PIXEL_SIDE, pixels.data(), PIXEL_SIDE * 4);
    pixman_image_t* msk = pixman_image_create_bits(PIXMAN_a8, PIXEL_SIDE, PIXEL_SIDE, reinterpret_cast<uint32_t*>(mask.data()), PIXEL_SIDE);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, PIXEL_SIDE, PIXEL_SIDE, destination.data(), PIXEL_SIDE * 4);

    bench::Rounds cut(2);
    for (auto _ : state) {
        ed.setSelectedLayer(layer->id());
        ed.setSelection(soft);
        cut.work.push_back(bench::secondsOnce([&] {
            editor.copyPasteSelection(true, false, true);
            setup.canvas->flush();
        }));
        if (!setup.editContext->clipboard.copiedContentLayers) return state.SkipWithError("nothing was cut");
        setup.history->undo();
        setup.history->reset();
        setup.canvas->flush();
        cut.peers[0].push_back(bench::secondsOnce([&] {
            pixman_image_composite32(PIXMAN_OP_SRC, src, msk, dst, 0, 0, 0, 0, 0, 0, PIXEL_SIDE, PIXEL_SIDE);
            benchmark::DoNotOptimize(destination.data());
        }));
        cut.peers[1].push_back(bench::secondsOnce([&] {
            std::memcpy(destination.data(), pixels.data(), pixels.size() * 4);
            benchmark::DoNotOptimize(destination.data());
        }));
        state.SetIterationTime(cut.work.back());
    }
    pixman_image_unref(src);
    pixman_image_unref(msk);
    pixman_image_unref(dst);
    state.counters["cut_ms"] = cut.workSeconds() * 1e3;
    state.counters["pixman_ms"] = cut.peerSeconds(0) * 1e3;
    state.counters["memcpy_ms"] = cut.peerSeconds(1) * 1e3;
    state.counters["cut_vs_pixman"] = cut.ratio(0);
    state.counters["cut_vs_memcpy"] = cut.ratio(1);
}
BENCHMARK(pixelCutSoftEllipse)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a vector cut of 1,000 shapes ---------------------------------------------------------

constexpr int SHAPES = 1000;

// Shape i: a 12-gon of radius 18 on a 40 by 25 grid of 48-unit cells.
std::vector<Float2> copyPasteShape(int i) {
    const float cx = 24 + 48.0f * float(i % 40), cy = 24 + 48.0f * float(i / 40);
    std::vector<Float2> points;
    for (int k = 0; k < 12; ++k) {
        const float a = float(k) * 6.2831853f / 12;
        points.push_back({cx + 18 * std::cos(a), cy + 18 * std::sin(a)});
    }
    return points;
}

void vectorCutShapes(benchmark::State& state) {
    bench::editorBenchRoot();
    RefreshBenchEditor setup(1);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    Editor& ed = *editor.editor();
    const auto drawing = clip.drawings[GUID("BENCHDRAWING0")];
    auto group = std::make_shared<GroupLayer>(GUID("shapes"));
    for (int i = 0; i < SHAPES; ++i) {
        auto layer = std::make_shared<PathLayer>(GUID("shape" + std::to_string(i)));
        Path::Subpath subpath;
        for (const Float2 p : copyPasteShape(i)) subpath.controlPoints.push_back({p, {}, {}});
        subpath.closed = true;
        layer->path.subpaths.push_back(std::move(subpath));
        layer->fill = Fill::color(RGBAColor::black);
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
    }
    drawing->add(*group);
    clip.layers.add(group);
    clip.markLayerAsAdded(group->id());
    for (const GUID& child : group->children) ed.layerDidChange(*clip.layers[child]);
    setup.project->editState().selectedAnimationLayer = GUID("BENCHLAYER0");
    setup.project->editState().selectedDrawing = drawing->id();
    ed.refresh();
    // A rectangle across the middle: about half the shapes cross one of its edges.
    const Rect box{{300, 200}, {1320, 800}};
    Selection selection;
    selection.areas.push_back(SelectionRect{true, box});

    ClipperLib::Paths subjects;
    for (int i = 0; i < SHAPES; ++i) {
        ClipperLib::Path p;
        for (const Float2 q : copyPasteShape(i)) p.push_back({ClipperLib::cInt(std::lround(q.x * 1024)), ClipperLib::cInt(std::lround(q.y * 1024))});
        subjects.push_back(std::move(p));
    }
    const auto at = [](float v) { return ClipperLib::cInt(std::lround(v * 1024)); };
    const ClipperLib::Path clipRect = {{at(box.origin.x), at(box.origin.y)},
                                       {at(box.origin.x + box.size.x), at(box.origin.y)},
                                       {at(box.origin.x + box.size.x), at(box.origin.y + box.size.y)},
                                       {at(box.origin.x), at(box.origin.y + box.size.y)}};

    bench::Rounds cut(1);
    for (auto _ : state) {
        ed.setSelectedLayer(group->id());
        ed.setSelection(selection);
        cut.work.push_back(bench::secondsOnce([&] { editor.copyPasteSelection(true, false, true); }));
        if (!setup.editContext->clipboard.copiedContentLayers) return state.SkipWithError("nothing was cut");
        setup.history->undo();
        setup.history->reset();
        // Each shape on its own, inside and outside, as the cut keeps one path per layer.
        cut.peers[0].push_back(bench::secondsOnce([&] {
            for (const ClipperLib::Path& s : subjects) {
                ClipperLib::Clipper clipper;
                clipper.AddPath(s, ClipperLib::ptSubject, true);
                clipper.AddPath(clipRect, ClipperLib::ptClip, true);
                ClipperLib::Paths inside, outside;
                clipper.Execute(ClipperLib::ctIntersection, inside);
                clipper.Execute(ClipperLib::ctDifference, outside);
                benchmark::DoNotOptimize(inside.data());
                benchmark::DoNotOptimize(outside.data());
            }
        }));
        ed.refresh();
        state.SetIterationTime(cut.work.back());
    }
    state.counters["shapes"] = SHAPES;
    state.counters["cut_ms"] = cut.workSeconds() * 1e3;
    state.counters["clipper_ms"] = cut.peerSeconds(0) * 1e3;
    state.counters["cut_vs_clipper"] = cut.ratio(0);
}
BENCHMARK(vectorCutShapes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("pemlark-copy-paste-bench-root-" + std::to_string(::getpid()));
    return pemlark::bench::runBenchmarksInUserFolders(argc, argv, root);
}
