// The undo history and the edit state. Pushing, undoing and redoing 10,000 steps of 10 records,
// trimming 10,000 steps to 10 and a merge-all rewriting of 1,000 steps, each beside plain
// std::vector moves of the same records (the floor); the encoding and decoding of an edit state
// of 1,000 per-clip states and 10,000 selected keyframes beside simdjson's parse of the same
// text; 100 history textures of 2048 x 2048 registered and dropped beside memcpy of their bytes;
// the Editor's refresh() per display tick, idle and after an edit on a 500-layer clip, beside the
// 60 Hz tick's budget; the frame setter, the refresh after it and the editor's frame on the GPU
// for a 200-layer clip over a background symbol three deep, each call beside the 60 Hz tick, and
// the editor's frame while its top layer is drawn on beside the tick and beside the frame drawn
// with every layer;
// picking's id pass over 50 layers at 2048 x 2048 beside a plain render of the same frame; a
// selection mask of 100 areas at 3840 x 2160 drawn by the renderer beside Cairo filling the same
// paths into an A8 surface; undo and redo of a pixel edit of a 512 x 512
// region of a 4096 x 4096 rgba16Float layer, and of an edit that grew the layer's area, beside
// memcpy of the bytes each step moves; 10,000 float edits of one layer property merged in one group
// beside plain member writes; 100 frames of a timeline layer rasterized beside a plain render
// each, still and moving. The user's folders are redirected into a temporary folder before a
// benchmark opens a project.
#include "EditorBenchSetup.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/EasingCurve.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Picking.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/json/Json.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace pemlark {
namespace {

constexpr int STEPS = 10000;
constexpr int RECORDS_PER_STEP = 10;
constexpr int64_t BENCH_RECORD = 100;
constexpr int64_t BENCH_MARKER = 101;

class BenchRecord final : public AnyLayerEditAction {
public:
    explicit BenchRecord(int64_t type) : recordType(type) {}
    [[nodiscard]] int64_t type() const override { return recordType; }
    [[nodiscard]] std::string localizationKey() const override { return {}; }
    [[nodiscard]] const GUID& layerId() const override { return layer; }
    void undo(BaseLayer&) override {}
    void redo(BaseLayer&) override {}
    int64_t recordType;
    GUID layer{"bench"};
};

class BenchDelegate final : public HistoryManagerDelegate {
public:
    UndoDisposeContext createDisposeContext() override { return {}; }
    ProjectEditState getCurrentEditState() override { return state; }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return nullptr; }
    void switchToClipBeforeUndoRedo(const GUID&) override {}
    void setEditStateAfterUndoRedo(const ProjectEditState& s) override { state.currentFrame = s.currentFrame; }
    void didAddUndoableAction() override {}
    void didUndoCurrentEdits() override {}
    ProjectEditState state;
};

using Records = std::vector<std::shared_ptr<UndoableAction>>;

Records benchRecords(int count, int markerEvery = 0) {
    Records out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(std::make_shared<BenchRecord>(markerEvery && i % markerEvery == 0 ? BENCH_MARKER : BENCH_RECORD));
    return out;
}

struct BenchHistory {
    std::shared_ptr<BenchDelegate> delegate = std::make_shared<BenchDelegate>();
    std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>(nullptr, nullptr, delegate);

    BenchHistory() {
        for (int64_t type : {BENCH_RECORD, BENCH_MARKER}) {
            history->register_(type, [](const std::shared_ptr<UndoableAction>& a) {
                return std::dynamic_pointer_cast<RedoableAction>(a);
            });
            history->register_(type, [](const std::shared_ptr<RedoableAction>& a) {
                return std::dynamic_pointer_cast<UndoableAction>(a);
            });
        }
    }
    // Steps of RECORDS_PER_STEP records each; every other step tool-internal when asked.
    void push(const Records& records, bool alternateToolInternal = false) {
        for (size_t step = 0; step * RECORDS_PER_STEP < records.size(); ++step) {
            history->beginEdits();
            for (size_t i = 0; i < RECORDS_PER_STEP; ++i) {
                const auto& r = records[step * RECORDS_PER_STEP + i];
                if (alternateToolInternal && step % 2 == 1)
                    history->addAction(r);
                else
                    history->appendAction(r);
            }
            history->endEdits();
        }
    }
};

// The floor: the same records pushed as steps of a vector, moved to another and back.
struct VectorFloor {
    std::vector<Records> undo, redo;
    void push(const Records& records) {
        for (size_t step = 0; step * RECORDS_PER_STEP < records.size(); ++step)
            undo.emplace_back(records.begin() + long(step * RECORDS_PER_STEP),
                              records.begin() + long((step + 1) * RECORDS_PER_STEP));
    }
    void undoAll() {
        while (!undo.empty()) {
            redo.push_back(std::move(undo.back()));
            undo.pop_back();
        }
    }
    void redoAll() {
        while (!redo.empty()) {
            undo.push_back(std::move(redo.back()));
            redo.pop_back();
        }
    }
};

void historyPushUndoRedo(benchmark::State& state) {
    const Records records = benchRecords(STEPS * RECORDS_PER_STEP);
    bench::Rounds push(1), undo(1), redo(1);
    for (auto _ : state) {
        BenchHistory h;
        VectorFloor floor;
        push.work.push_back(bench::secondsOnce([&] { h.push(records); }));
        push.peers[0].push_back(bench::secondsOnce([&] { floor.push(records); }));
        undo.work.push_back(bench::secondsOnce([&] {
            while (h.history->undo()) {
            }
        }));
        undo.peers[0].push_back(bench::secondsOnce([&] { floor.undoAll(); }));
        redo.work.push_back(bench::secondsOnce([&] {
            while (h.history->redo()) {
            }
        }));
        redo.peers[0].push_back(bench::secondsOnce([&] { floor.redoAll(); }));
        if (h.history->undoStack().size() != size_t(STEPS)) state.SkipWithError("steps were lost");
        h.history->reset();
        state.SetIterationTime(push.work.back() + undo.work.back() + redo.work.back());
    }
    state.counters["push_ms"] = push.workSeconds() * 1e3;
    state.counters["undo_ms"] = undo.workSeconds() * 1e3;
    state.counters["redo_ms"] = redo.workSeconds() * 1e3;
    state.counters["push_vs_vector"] = push.ratio(0);
    state.counters["undo_vs_vector"] = undo.ratio(0);
    state.counters["redo_vs_vector"] = redo.ratio(0);
}
BENCHMARK(historyPushUndoRedo)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void historyTrimTo10(benchmark::State& state) {
    const Records records = benchRecords(STEPS * RECORDS_PER_STEP);
    bench::Rounds trim(1);
    for (auto _ : state) {
        BenchHistory h;
        h.push(records);
        VectorFloor floor;
        floor.push(records);
        trim.work.push_back(bench::secondsOnce([&] { h.history->trimHistory(10); }));
        trim.peers[0].push_back(bench::secondsOnce([&] { floor.undo.erase(floor.undo.begin(), floor.undo.end() - 10); }));
        if (h.history->undoStack().size() != 10) state.SkipWithError("the trim kept the wrong steps");
        h.history->reset();
        state.SetIterationTime(trim.work.back());
    }
    state.counters["trim_ms"] = trim.workSeconds() * 1e3;
    state.counters["trim_vs_vector_erase"] = trim.ratio(0);
}
BENCHMARK(historyTrimTo10)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void historyMergeAllRewrite(benchmark::State& state) {
    constexpr int GROUPS = 1000;
    // Every fifth record a marker that the rewriting removes from tool-internal steps.
    const Records records = benchRecords(GROUPS * RECORDS_PER_STEP, 5);
    bench::Rounds rewrite(1);
    for (auto _ : state) {
        BenchHistory h;
        h.push(records, true);
        VectorFloor floor;
        floor.push(records);
        rewrite.work.push_back(bench::secondsOnce([&] {
            h.history->replaceToolInternalEdits({BENCH_MARKER}, true, UndoActionGroup{HistoryActionTag::toolInternal, std::nullopt, {}, {}});
        }));
        rewrite.peers[0].push_back(bench::secondsOnce([&] {
            Records merged;
            while (!floor.undo.empty()) {
                for (auto& r : floor.undo.back()) merged.push_back(std::move(r));
                floor.undo.pop_back();
            }
            benchmark::DoNotOptimize(merged.data());
        }));
        if (h.history->undoStack().size() != 2) state.SkipWithError("the rewriting did not merge");
        h.history->reset();
        state.SetIterationTime(rewrite.work.back());
    }
    state.counters["rewrite_ms"] = rewrite.workSeconds() * 1e3;
    state.counters["rewrite_vs_vector"] = rewrite.ratio(0);
}
BENCHMARK(historyMergeAllRewrite)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

ProjectEditState largeEditState() {
    ProjectEditState s;
    for (int i = 0; i < 1000; ++i) s.perClipState[GUID()] = perClipEditState(SmartSetupWorkflow::keyframing, 24);
    for (int track = 0; track < 100; ++track) {
        auto& indices = s.selectedKeyframeIndices[KeyframeTrack{GUID(), KeyframeChannel::indexChannel("brot", track)}];
        for (int64_t k = 0; k < 100; ++k) indices.insert(k * 3);
    }
    return s;
}

void editStateEncodeDecode(benchmark::State& state) {
    const ProjectEditState editState = largeEditState();
    const std::string text = editState.toJson().dump();
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    bench::Rounds encode(1), decode(1);
    for (auto _ : state) {
        std::string written;
        encode.work.push_back(bench::secondsOnce([&] { written = editState.toJson().dump(); }));
        bool ok = false;
        decode.work.push_back(bench::secondsOnce([&] {
            auto value = json::parse(text);
            ok = value.ok() && ProjectEditState::fromJson(*value).ok();
        }));
        const double simd = bench::secondsOnce([&] { benchmark::DoNotOptimize(parser.parse(padded).error()); });
        encode.peers[0].push_back(simd);
        decode.peers[0].push_back(simd);
        if (!ok || written.size() != text.size()) state.SkipWithError("the edit state did not round-trip");
        state.SetIterationTime(encode.work.back() + decode.work.back());
    }
    const double mb = double(text.size()) / 1e6;
    state.counters["text_MB"] = mb;
    state.counters["encode_MB_per_s"] = mb / encode.workSeconds();
    state.counters["decode_MB_per_s"] = mb / decode.workSeconds();
    state.counters["simdjson_parse_MB_per_s"] = mb / encode.peerSeconds(0);
    state.counters["encode_vs_simdjson_parse"] = encode.ratio(0);
    state.counters["decode_vs_simdjson_parse"] = decode.ratio(0);
}
BENCHMARK(editStateEncodeDecode)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void historyTextures(benchmark::State& state) {
    constexpr int TEXTURES = 100;
    constexpr int SIDE = 2048;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pemlark-editor-bench-" + std::to_string(::getpid()));
    auto manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
    auto projects = std::make_shared<ProjectManager>(folder / "HistoryData");
    manager->addResolver(projects->sharedLibrary());
    auto delegate = std::make_shared<BenchDelegate>();
    auto history = std::make_shared<HistoryManager>(manager, projects, delegate);
    const size_t bytes = size_t(SIDE) * SIDE * 4;
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    bench::Rounds textures(1);
    for (auto _ : state) {
        std::vector<TextureHandle> handles;
        for (int i = 0; i < TEXTURES; ++i)
            handles.push_back(
                getAndCaptureTexture(*manager, TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8))->handle());
        textures.work.push_back(bench::secondsOnce([&] {
            for (const auto& h : handles) history->registerHistoryTexture(h);
            for (const auto& h : handles) history->releaseHistoryTexture(h);
        }));
        textures.peers[0].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < TEXTURES; ++i) {
                std::memcpy(to.data(), from.data(), bytes);
                benchmark::DoNotOptimize(to.data());
            }
        }));
        if (!projects->library().historyTextures.value().empty()) state.SkipWithError("history textures were left");
        state.SetIterationTime(textures.work.back());
    }
    manager->waitForAllResourceSaveTasks();
    std::filesystem::remove_all(folder);
    bench::countMilliseconds(state, textures, "register_and_drop_ms", "memcpy_ms", "vs_memcpy");
}
BENCHMARK(historyTextures)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the Editor's refresh ----------------------------------------------------------------

using bench::RefreshBenchEditor;
using bench::RefreshBenchScreen;
using bench::editorBenchRoot;

void editorRefreshPerTick(benchmark::State& state) {
    constexpr int TICKS = 200;
    constexpr double TICK_BUDGET = 1.0 / 60;
    editorBenchRoot();
    RefreshBenchEditor setup(int(state.range(0)));
    Editor& editor = *setup.editor->editor();
    bench::Rounds idle(1), edited(1);
    for (auto _ : state) {
        idle.work.push_back(bench::secondsOnce([&] {
                                for (int i = 0; i < TICKS; ++i) editor.refresh();
                            }) /
                            TICKS);
        idle.peers[0].push_back(TICK_BUDGET);
        edited.work.push_back(bench::secondsOnce([&] {
                                  for (int i = 0; i < TICKS; ++i) {
                                      editor.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
                                      editor.refresh();
                                  }
                              }) /
                              TICKS);
        edited.peers[0].push_back(TICK_BUDGET);
        if (editor.needsRefreshFlags().needsRefresh()) state.SkipWithError("reasons were left");
        state.SetIterationTime(idle.work.back() + edited.work.back());
    }
    state.counters["idle_us"] = idle.workSeconds() * 1e6;
    state.counters["after_edit_us"] = edited.workSeconds() * 1e6;
    state.counters["idle_vs_60Hz_tick"] = idle.ratio(0);
    state.counters["after_edit_vs_60Hz_tick"] = edited.ratio(0);
}
BENCHMARK(editorRefreshPerTick)->Arg(0)->Arg(500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- frame changes and picking ------------------------------------------------------------

constexpr double DISPLAY_TICK = 1.0 / 60;
constexpr int CONTENT_PER_DRAWING = 4;
constexpr float FRAME_W = 1920, FRAME_H = 1080;

VectorLayerShape squareShape(const Rect& r, const RGBAColor& colour) {
    Path::Subpath sub;
    sub.closed = true;
    for (const Float2 corner : {Float2{0, 0}, Float2{r.size.x, 0}, r.size, Float2{0, r.size.y}})
        sub.controlPoints.push_back({r.origin + corner, {}, {}});
    VectorLayerShape shape;
    shape.path.subpaths.push_back(std::move(sub));
    shape.fill = Fill::color(colour);
    return shape;
}

// Two linear keyframes on local frames 0 and 1.
KeyframeChannelData twoKeyframes(float from, float to) {
    return {{0, 1}, std::vector<EasingCurve>(2, EasingCurve::linear()), KeyframeValues{std::vector<float>{from, to}}};
}

// `timelineLayers` frame-by-frame layers on top of the clip, each of `drawings` two-frame drawings
// from frame 1 that hold CONTENT_PER_DRAWING vector layers of one square, placed by place(timeline
// layer, content index) and tweening its position and rotation: timelineLayers × (1 +
// CONTENT_PER_DRAWING) layers. The content layers of the last drawing of the last layer come back,
// top last.
std::vector<GUID> addSquareLayers(AnimationClip& clip, const std::string& name, int timelineLayers, int drawings,
                                  const std::function<Rect(int, int)>& place) {
    std::vector<GUID> top;
    for (int a = 0; a < timelineLayers; ++a) {
        const std::string id = name + ".t" + std::to_string(a);
        auto layer = std::make_shared<StandardAnimationLayer>(GUID(id));
        layer->name = id;
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
        for (int d = 0; d < drawings; ++d) {
            const std::string drawingId = id + ".d" + std::to_string(d);
            auto drawing = std::make_shared<AnimationDrawing>(GUID(drawingId), layer->id(), 1 + 2 * d, 2 + 2 * d);
            clip.drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
            clip.markDrawingAsAdded(drawing->id());
            top.clear();
            for (int c = 0; c < CONTENT_PER_DRAWING; ++c) {
                auto content = std::make_shared<VectorLayer>(GUID(drawingId + ".v" + std::to_string(c)));
                content->shapes.push_back(
                    squareShape(place(a, c), {0.2f + 0.1f * float(c), 0.4f, float(a % 10) / 10, 0.9f}));
                KeyframeData k;
                k.set(KeyframeChannel::channel("x"), twoKeyframes(0, float((a + c) % 7)));
                k.set(KeyframeChannel::channel("y"), twoKeyframes(0, float((a + c) % 5)));
                k.set(KeyframeChannel::channel("rot"), twoKeyframes(0, 0.01f));
                content->keyframes = std::move(k);
                drawing->add(*content);
                clip.layers.add(content);
                clip.markLayerAsAdded(content->id());
                top.push_back(content->id());
            }
        }
    }
    return top;
}

// The clip's background: a symbol just above its background layer showing a clip of
// `layersPerLevel` frame-by-frame layers over a symbol of the next such clip, `depth` clips deep.
void addBackgroundSymbols(Engine& engine, AnimationClip& clip, int depth, int layersPerLevel, int drawings) {
    std::vector<std::shared_ptr<AnimationClip>> chain;
    AnimationClip* level = &clip;
    for (int d = 0; d < depth; ++d) {
        const std::string name = "level" + std::to_string(d);
        const std::shared_ptr<AnimationClip> nested = AnimationClipManager::makeClip(
            GUID(name), name, clip.data.fps, Resolution{int64_t(FRAME_W), int64_t(FRAME_H)}, true, false);
        engine.animationClips()->add(nested);
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{nested->id()}, GUID(name + ".symbol"));
        symbol->transform.position = {40.0f * float(d + 1), 30.0f * float(d + 1)};
        auto& order = level->data.animationLayerOrder;
        auto above = std::find_if(order.begin(), order.end(), [&](const GUID& id) {
            const auto layer = level->layers[id];
            return layer && layer->type() == LayerType::background;
        });
        order.insert(above == order.end() ? order.begin() : above + 1, symbol->id());
        level->layers.add(symbol);
        level->markLayerAsAdded(symbol->id());
        addSquareLayers(*nested, name, layersPerLevel, drawings, [](int a, int c) {
            return Rect{{float((a * 211 + c * 97) % 1600), float((a * 131 + c * 53) % 800)}, {260, 200}};
        });
        chain.push_back(nested);
        level = nested.get();
    }
    // No editor empties a nested clip's reasons: left, they would mark its sets stale at every
    // update.
    for (const auto& nested : chain) nested->refreshFlags.reset();
}

// The current clip's added layers taken in as after an undoable edit: every set stale once and
// the clip's reasons emptied.
void takeInAddedLayers(Editor& editor) {
    editor.setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
    editor.refresh();
}

// Points the canvas at the whole frame, unscaled, at the given size in pixels.
void showFrameOnCanvas(Canvas& canvas, Int2 size) {
    canvas.setSize(size);
    canvas.setFixedSize(true);
    Transform view = Transform::identity;
    view.position = {(float(size.x) - FRAME_W) / 2, (float(size.y) - FRAME_H) / 2};
    canvas.setWorldFlipToCanvas(view, false, 0);
}

// A clip of 200 layers (40 frame-by-frame layers of 12 two-frame drawings of 4 vector layers each)
// over a background symbol three deep (each clip down the chain 8 such layers, 40 layers, over a
// symbol of the next), on a 1920 x 1080 canvas. The playhead steps through the 24 frames; each
// step times the frame setter, the Editor's refresh of the display tick that follows and the
// editor's frame (its queue and that queue executed on the GPU), each call on its own, against the
// 60 Hz tick. Arg 0: every frame's render data is stale at the start of each round (frames met
// for the first time); 1: the frames' render data is kept from the round before.
constexpr int SYMBOLS_TIMELINE_LAYERS = 40, SYMBOLS_DRAWINGS = 12;

// The clip of the benchmarks below on a 1920 x 1080 canvas, its top layer selected, as while
// drawing; a captured texture of the canvas's size and format to render into.
std::shared_ptr<Texture> addSymbolsThreeDeepClip(RefreshBenchEditor& setup) {
    constexpr int LEVEL_LAYERS = 8, DEPTH = 3;
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    addBackgroundSymbols(*setup.engine, clip, DEPTH, LEVEL_LAYERS, SYMBOLS_DRAWINGS);
    addSquareLayers(clip, "top", SYMBOLS_TIMELINE_LAYERS, SYMBOLS_DRAWINGS, [](int a, int c) {
        return Rect{{float((a * 173 + c * 89) % 1700), float((a * 67 + c * 151) % 900)}, {200, 160}};
    });
    showFrameOnCanvas(*setup.canvas, {1920, 1080});
    takeInAddedLayers(*editor.editor());
    selectLayer(editor, GUID("top.t" + std::to_string(SYMBOLS_TIMELINE_LAYERS - 1)), true);
    const Canvas& canvas = *setup.canvas;
    return getAndCaptureTexture(*setup.engine->resourceManager(),
                                TextureDescriptor::create(canvas.size(), canvas.pixelFormat()));
}

// The editor's frame as the canvas records it at the first step of anti-aliasing, into the
// texture, its queue's recording timed apart into `queued`; the number of nodes queued.
size_t renderEditorFrame(RefreshBenchEditor& setup, const std::shared_ptr<Texture>& texture, double* queued = nullptr) {
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear)));
    queue.push(ClearNode{});
    const double seconds = bench::secondsOnce([&] { (void)editorRender(*setup.editor, *setup.canvas, queue, std::nullopt); });
    if (queued) *queued = seconds;
    queue.push(EndDisplaySegmentNode());
    const size_t nodes = queue.nodes.size();
    setup.engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing,
                                     false);
    return nodes;
}

void frameChangeSymbolsThreeDeep(benchmark::State& state) {
    constexpr int64_t FRAMES = 2 * SYMBOLS_DRAWINGS;
    const bool keepRenderData = state.range(0) == 1;
    editorBenchRoot();
    RefreshBenchEditor setup(0);
    const auto texture = addSymbolsThreeDeepClip(setup);
    AnimationEditor& editor = *setup.editor;
    ResourceManager& manager = *setup.engine->resourceManager();
    Editor& host = *editor.editor();
    // Each step selects the top layer's drawing at the new frame.
    editor.setCurrentFrame(FRAMES);  // so that the first step moves the playhead too
    host.refresh();

    bench::Rounds frameChange(1), refresh(1), render(1), queueOnly(1);
    size_t nodes = 0;
    for (auto _ : state) {
        if (!keepRenderData) setup.engine->renderDataSets()->setAllNeedUpdate(nullptr);
        double round = 0;
        for (int64_t frame = 1; frame <= FRAMES; ++frame) {
            frameChange.work.push_back(bench::secondsOnce([&] { editor.setCurrentFrame(frame); }));
            refresh.work.push_back(bench::secondsOnce([&] { host.refresh(); }));
            double queued = 0;
            render.work.push_back(bench::secondsOnce([&] { nodes = renderEditorFrame(setup, texture, &queued); }));
            queueOnly.work.push_back(queued);
            for (bench::Rounds* r : {&frameChange, &refresh, &render, &queueOnly}) r->peers[0].push_back(DISPLAY_TICK);
            round += frameChange.work.back() + refresh.work.back() + render.work.back();
            if (editor.currentFrame() != frame) return state.SkipWithError("the playhead did not move");
            if (host.needsRefreshFlags().needsRefresh()) return state.SkipWithError("reasons were left");
        }
        state.SetIterationTime(round);
    }
    manager.release(*texture);
    state.counters["queue_nodes"] = double(nodes);
    state.counters["frame_change_us"] = frameChange.workSeconds() * 1e6;
    state.counters["refresh_us"] = refresh.workSeconds() * 1e6;
    state.counters["editor_render_us"] = render.workSeconds() * 1e6;
    state.counters["editor_render_queue_us"] = queueOnly.workSeconds() * 1e6;
    state.counters["frame_change_vs_60Hz"] = frameChange.ratio(0);
    state.counters["refresh_vs_60Hz"] = refresh.ratio(0);
    state.counters["editor_render_vs_60Hz"] = render.ratio(0);
}
BENCHMARK(frameChangeSymbolsThreeDeep)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same clip with the playhead on frame 1 while the top layer is drawn on: each of 48 steps a
// round grows the square of the top content layer of its drawing (as a tool's live edit does: the
// layer changed and marked, a refresh for the tool's state) and times the editor's frame (its
// queue and that queue executed) against the 60 Hz tick, and against the same frame drawing every
// layer (the layers below not reused from the frame before).
void drawingOnTopLayerSymbolsThreeDeep(benchmark::State& state) {
    constexpr int STEPS = 48;
    editorBenchRoot();
    RefreshBenchEditor setup(0);
    const auto texture = addSymbolsThreeDeepClip(setup);
    AnimationEditor& editor = *setup.editor;
    ResourceManager& manager = *setup.engine->resourceManager();
    Editor& host = *editor.editor();
    editor.setCurrentFrame(1);
    host.refresh();
    const std::string top = "top.t" + std::to_string(SYMBOLS_TIMELINE_LAYERS - 1);
    const auto content = std::dynamic_pointer_cast<VectorLayer>(
        editor.currentClip()->layers[GUID(top + ".d0.v" + std::to_string(CONTENT_PER_DRAWING - 1))]);
    if (!content) return state.SkipWithError("no content layer to draw on");

    bench::Rounds frame(2);
    int64_t steps = 0;
    for (auto _ : state) {
        double round = 0;
        for (int step = 0; step < STEPS; ++step, ++steps) {
            content->shapes = {squareShape(Rect{{100, 100}, {float(20 + 10 * (steps % 100)), 160}}, {0.9f, 0.3f, 0.2f, 1})};
            editor.currentClip()->markLayerAsUpdated(content->id());
            host.setNeedsRefresh(RefreshFlags::changeToolState);
            host.refresh();
            setReusesLayersBelow(editor, true);
            frame.work.push_back(bench::secondsOnce([&] { renderEditorFrame(setup, texture); }));
            frame.peers[0].push_back(DISPLAY_TICK);
            setReusesLayersBelow(editor, false);
            frame.peers[1].push_back(bench::secondsOnce([&] { renderEditorFrame(setup, texture); }));
            round += frame.work.back();
        }
        state.SetIterationTime(round);
    }
    // Every frame but the first of the run puts the layers below back.
    if (framesReusingLayersBelow(editor) != steps - 1) state.SkipWithError("the layers below were drawn again");
    manager.release(*texture);
    state.counters["editor_render_us"] = frame.workSeconds() * 1e6;
    state.counters["all_layers_drawn_us"] = frame.peerSeconds(1) * 1e6;
    state.counters["editor_render_vs_60Hz"] = frame.ratio(0);
    state.counters["editor_render_vs_all_layers_drawn"] = frame.ratio(1);
}
BENCHMARK(drawingOnTopLayerSymbolsThreeDeep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The id pass of picking on a 2048 x 2048 canvas over 50 layers (10 frame-by-frame layers of one
// drawing of 4 vector layers each), every square under the point, beside the plain render of the
// same clip, view and size: the pass's own steps (a pooled texture, the clip drawn, the texture
// given back) without the id colours and the read-back.
void pickIdPassBesidePlainFrame(benchmark::State& state) {
    constexpr int TIMELINE_LAYERS = 10;
    constexpr int SIDE = 2048;
    editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    const std::vector<GUID> top = addSquareLayers(clip, "pick", TIMELINE_LAYERS, 1, [](int a, int c) {
        const float k = float(a * CONTENT_PER_DRAWING + c);
        return Rect{{200 + 6 * k, 100 + 4 * k}, {1400, 800}};
    });
    Canvas& canvas = *setup.canvas;
    showFrameOnCanvas(canvas, {SIDE, SIDE});
    takeInAddedLayers(*editor.editor());
    const Float2 point = canvas.canvasToScreen() * canvas.worldToCanvas() * Float2{FRAME_W / 2, FRAME_H / 2};

    ResourceManager& manager = *setup.engine->resourceManager();
    Renderer& renderer = *setup.engine->renderer();
    const RenderDataServices& services = editor.renderDataServices();
    const auto plainFrame = [&] {
        const auto texture =
            getAndCaptureTexture(manager, TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
        AnimationRenderContext animation(double(editor.currentFrame()), 0, RenderMode::editing, {clip.id()},
                                         editor.currentClip(), services.audioOutputSettings.samplingRate);
        animation.services = &services;
        LayerRenderContext context = makeClipLayerRenderContext(
            canvas.viewMat(), {SIDE, SIDE}, TexturePixelFormat::bgra8, editor.editor()->layerResolver().get(),
            &editor.currentRenderData(), setup.project->id(), &animation, services);
        RenderQueue queue;
        queue.push(ClearNode{});
        clip.render(queue, context);
        renderer.render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing, false);
        manager.release(*texture);
    };

    bench::Rounds rounds(1);
    for (auto _ : state) {
        std::unordered_map<GUID, int64_t> counts;
        rounds.work.push_back(bench::secondsOnce([&] { counts = countLayerIdsAround(editor, point); }));
        rounds.peers[0].push_back(bench::secondsOnce(plainFrame));
        if (counts.size() != 1 || counts.begin()->first != top.back())
            return state.SkipWithError("the id pass did not find the top layer alone under the point");
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["layers"] = double(TIMELINE_LAYERS * (1 + CONTENT_PER_DRAWING));
    bench::countMilliseconds(state, rounds, "id_pass_ms", "plain_frame_ms", "id_pass_vs_plain_frame");
}
BENCHMARK(pickIdPassBesidePlainFrame)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- rasterizing a timeline layer -----------------------------------------------------------

// 100 frames of 1920 x 1080 of 40 slanted shapes rasterized into a new frame-by-frame layer (17
// anti-aliasing passes for each frame rendered, content bounds and crop, the undo records),
// undone after each round, beside one plain render of the clip per frame into a 1920 x 1080
// texture. Arg 0: the shapes stand still, so every frame after the first draws what the one
// before drew; 1: they move a unit a frame, so every frame is rendered.
void rasterizeAnimationLayerFrames(benchmark::State& state) {
    constexpr int64_t FRAMES = 100;
    const bool moving = state.range(0) == 1;
    editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    auto layer = std::make_shared<StandardAnimationLayer>(GUID("RASTERLAYER"));
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID("RASTERDRAWING"), layer->id(), 1, FRAMES);
    clip.drawings.add(drawing);
    layer->drawings.push_back(drawing->id());
    auto shapes = std::make_shared<VectorLayer>(GUID("RASTERSHAPES"));
    for (int i = 0; i < 40; ++i) {
        const Float2 o{float(40 * i), float(20 * i)};
        Path::Subpath sub;
        sub.closed = true;
        for (const Float2 corner : {Float2{0, 0}, Float2{300, 40}, Float2{260, 300}, Float2{-20, 240}})
            sub.controlPoints.push_back({o + corner, {}, {}});
        VectorLayerShape shape;
        shape.path.subpaths.push_back(std::move(sub));
        shape.fill = Fill::color({0.2f, 0.4f, float(i % 10) / 10, 0.8f});
        shapes->shapes.push_back(std::move(shape));
    }
    if (moving) {
        KeyframeChannelData x;
        x.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{0.0f}, 0);
        x.insertKeyframe(FRAMES - 1, EasingCurve::linear(), KeyframeSingleValue{float(FRAMES - 1)}, 1);
        shapes->keyframes = KeyframeData{};
        shapes->keyframes->set(KeyframeChannel::channel("x"), std::move(x));
    }
    drawing->add(*shapes);
    clip.layers.add(shapes);
    clip.markLayerAsAdded(layer->id());
    clip.markLayerAsAdded(shapes->id());

    const std::shared_ptr<Engine>& engine = setup.engine;
    const RenderDataServices& services = editor.renderDataServices();
    const Int2 size{1920, 1080};
    const auto plainRenders = [&] {
        for (int64_t frame = 1; frame <= FRAMES; ++frame) {
            const auto set = engine->renderDataSets()->get(RenderDataSetHandle{clip.id(), frame, false, std::nullopt, true});
            set->updateIfNecessary(services, setup.project->id(), {}, std::nullopt);
            const auto texture =
                getAndCaptureTexture(*engine->resourceManager(), TextureDescriptor::create(size, TexturePixelFormat::bgra8));
            AnimationRenderContext animation(double(frame), 0, RenderMode::editing, {clip.id()}, editor.currentClip(),
                                             services.audioOutputSettings.samplingRate);
            animation.services = &services;
            LayerRenderContext context =
                makeClipLayerRenderContext(AffineTransform::identity, size, TexturePixelFormat::bgra8,
                                           editor.editor()->layerResolver().get(), set.get(), setup.project->id(),
                                           &animation, services);
            RenderQueue queue;
            queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear)));
            queue.push(ClearNode());
            clip.render(queue, context);
            queue.push(EndDisplaySegmentNode());
            engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing,
                                       false);
            texture->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
            engine->resourceManager()->release(*texture);
        }
    };
    bench::Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            dispatch::MainTask task = rasterizeAnimationLayers(editor, {layer->id()}, std::make_shared<Progress>());
            testkit::drainUntil([&] { return task.isDone(); });
        }));
        rounds.peers[0].push_back(bench::secondsOnce(plainRenders));
        if (!setup.history->canUndo()) state.SkipWithError("nothing was recorded");
        (void)setup.history->undo();
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["rasterize_ms_per_frame"] = rounds.workSeconds() * 1e3 / double(FRAMES);
    state.counters["plain_render_ms_per_frame"] = rounds.peerSeconds(0) * 1e3 / double(FRAMES);
    state.counters["vs_plain_render"] = rounds.ratio(0);
}
BENCHMARK(rasterizeAnimationLayerFrames)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the selection mask -------------------------------------------------------------------

constexpr int MASK_W = 3840, MASK_H = 2160, MASK_AREAS = 100;

// 100 areas of the three kinds, every fourth one subtracting.
Selection benchSelection() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0, MASK_W - 400), y(0, MASK_H - 400), side(60, 400);
    Selection s;
    for (int i = 0; i < MASK_AREAS; ++i) {
        const bool additive = i % 4 != 3;
        const Rect r({x(random), y(random)}, {side(random), side(random)});
        if (i % 3 == 0) {
            s.areas.push_back(SelectionRect{additive, r});
        } else if (i % 3 == 1) {
            s.areas.push_back(SelectionOval{additive, r});
        } else {
            VectorPath star;
            const Float2 c = r.center();
            const float radius = std::min(r.size.x, r.size.y) / 2;
            for (int k = 0; k < 5; ++k) {
                const double a = -M_PI / 2 + k * 4 * M_PI / 5;
                const Float2 p{c.x + radius * float(std::cos(a)), c.y + radius * float(std::sin(a))};
                star.commands.push_back(k == 0 ? VectorPathCommand::moveTo(p) : VectorPathCommand::lineTo(p));
            }
            star.commands.push_back(VectorPathCommand::closePath());
            s.areas.push_back(FreehandSelection{additive, star});
        }
    }
    return s;
}

void cairoAppendPath(cairo_t* cr, const graphics::Path& path) {
    for (const graphics::Path::Element& e : path.elements()) {
        using T = graphics::Path::ElementType;
        switch (e.type) {
            case T::moveToPoint: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
            case T::addLineToPoint: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
            case T::addQuadCurveToPoint: {
                double x0, y0;
                cairo_get_current_point(cr, &x0, &y0);
                const auto& p = e.points[0];
                const auto& q = e.points[1];
                cairo_curve_to(cr, x0 + 2.0 / 3 * (q.x - x0), y0 + 2.0 / 3 * (q.y - y0), p.x + 2.0 / 3 * (q.x - p.x),
                               p.y + 2.0 / 3 * (q.y - p.y), p.x, p.y);
                break;
            }
            case T::addCurveToPoint:
                cairo_curve_to(cr, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y, e.points[0].x,
                               e.points[0].y);
                break;
            case T::closeSubpath: cairo_close_path(cr); break;
        }
    }
}

void selectionMaskBesideCairo(benchmark::State& state) {
    const Selection selection = benchSelection();
    auto manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
    manager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
    auto renderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    renderer->setResourceManager(manager);
    const std::shared_ptr<Texture> main =
        getAndCaptureTexture(*manager, TextureDescriptor::create({MASK_W, MASK_H}, TexturePixelFormat::bgra8));
    OverlayRenderContext context;
    context.canvasSize = {MASK_W, MASK_H};
    context.resourceManager = manager;
    std::vector<graphics::Path> paths;
    for (const AnySelectionArea& area : selection.areas) paths.push_back(area.toVectorPath().toCGPath());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, MASK_W, MASK_H);
    std::optional<TextureHandle> mask;
    bench::Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            RenderQueue queue;
            SelectionMaskQueue nodes(queue);
            mask = selection.renderMask(nodes, context, mask, TexturePixelFormat::bgra8, false);
            renderer->render(queue.graph(), RenderTarget(main, gpu::LoadAction::load), RenderMode::editing, false);
            renderer->waitForLastCommandBuffer();
        }));
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            cairo_t* cr = cairo_create(surface);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            for (size_t i = 0; i < paths.size(); ++i) {
                cairo_set_operator(cr, selection.areas[i].additive() ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_CLEAR);
                cairo_new_path(cr);
                cairoAppendPath(cr, paths[i]);
                cairo_fill(cr);
            }
            cairo_destroy(cr);
            cairo_surface_flush(surface);
        }));
        state.SetIterationTime(rounds.work.back());
    }
    Threads::sync(Threads::rendering(), [] {});
    renderer->waitForLastCommandBuffer();
    if (mask) manager->release(*mask);
    manager->release(*main);
    cairo_surface_destroy(surface);
    bench::countMilliseconds(state, rounds, "mask_ms", "cairo_ms", "vs_cairo");
}
BENCHMARK(selectionMaskBesideCairo)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Pixel edits --------------------------------------------------------------------------

constexpr int64_t LAYER_SIDE = 4096;
constexpr int64_t BYTES_PER_PIXEL = 8;  // rgba16Float

// An Editor of one rgba16Float pixel layer on the software GPU, with a history, over the Engine.
struct PixelEditBench : bench::PixelLayerEditor {
    PixelEditBench() : PixelLayerEditor(TexturePixelFormat::rgba16) {}

    // A new texture of the size, captured once.
    TextureHandle texture(Int2 size, ResourceReleasePolicy policy = ResourceReleasePolicy::unload) {
        const auto t = getAndCaptureTexture(*engine->resourceManager(), TextureDescriptor::create(size, TexturePixelFormat::rgba16));
        t->setReleasePolicy(policy);
        return t->handle();
    }
    // The layer holds the area; the record of an edit of region that left it with newArea,
    // pushed as a step, its old content the region's pixels.
    std::shared_ptr<PixelLayerTextureEditAction> edit(IntRect area, IntRect region, IntRect newArea) {
        const TextureHandle layerTexture = texture(newArea.size, ResourceReleasePolicy::cache);
        engine->resourceManager()->release(layerTexture);
        resources->addSharedOwner(SharedTexture{layerTexture, newArea}, std::nullopt, layers->layer->owner());
        auto record = std::make_shared<PixelLayerTextureEditAction>("action.brush_stroke", *layers->layer, region, area,
                                                                    newArea, texture(region.size), region);
        history->beginEdits();
        history->appendAction(record);
        history->endEdits();
        return record;
    }
};

// Undo and redo, each waited for on the GPU, beside memcpy of the bytes the step writes.
void pixelEditRounds(benchmark::State& state, IntRect area, IntRect region, IntRect newArea, size_t undoBytes,
                     size_t redoBytes) {
    PixelEditBench b;
    auto record = b.edit(area, region, newArea);
    // The first undo also saves the region's new pixels.
    const size_t firstUndoBytes = undoBytes + size_t(region.size.x * region.size.y) * BYTES_PER_PIXEL;
    std::vector<unsigned char> from(std::max(firstUndoBytes, redoBytes), 3), to(from.size());
    const auto copy = [&](size_t bytes) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    };
    bench::Rounds first(1), undo(1), redo(1);
    first.work.push_back(bench::secondsOnce([&] {
        undoPixelLayerTextureEdit(*b.editor, record);
        b.canvas->flush();
    }));
    first.peers[0].push_back(bench::secondsOnce([&] { copy(firstUndoBytes); }));
    redoPixelLayerTextureEdit(*b.editor, record);
    b.canvas->flush();
    for (auto _ : state) {
        undo.work.push_back(bench::secondsOnce([&] {
            undoPixelLayerTextureEdit(*b.editor, record);
            b.canvas->flush();
        }));
        undo.peers[0].push_back(bench::secondsOnce([&] { copy(undoBytes); }));
        redo.work.push_back(bench::secondsOnce([&] {
            redoPixelLayerTextureEdit(*b.editor, record);
            b.canvas->flush();
        }));
        redo.peers[0].push_back(bench::secondsOnce([&] { copy(redoBytes); }));
        if (b.layers->layer->getTexture(*b.resources)->contentArea != newArea) state.SkipWithError("redo lost the area");
        state.SetIterationTime(undo.work.back() + redo.work.back());
    }
    state.counters["first_undo_ms"] = first.workSeconds() * 1e3;
    state.counters["undo_ms"] = undo.workSeconds() * 1e3;
    state.counters["redo_ms"] = redo.workSeconds() * 1e3;
    state.counters["memcpy_undo_ms"] = undo.peerSeconds(0) * 1e3;
    state.counters["first_undo_vs_memcpy"] = first.ratio(0);
    state.counters["undo_vs_memcpy"] = undo.ratio(0);
    state.counters["redo_vs_memcpy"] = redo.ratio(0);
}

// A 512 x 512 stroke inside the layer: each step writes the region.
void pixelEditRegionUndoRedo(benchmark::State& state) {
    const IntRect whole{0, 0, LAYER_SIDE, LAYER_SIDE};
    const IntRect region{1024, 1536, 512, 512};
    const size_t bytes = size_t(512 * 512) * BYTES_PER_PIXEL;
    pixelEditRounds(state, whole, region, whole, bytes, bytes);
}
BENCHMARK(pixelEditRegionUndoRedo)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 512 x 512 stroke at the corner that grew a 3584 x 3584 layer to 4096 x 4096: undo makes the
// smaller texture and carries the kept pixels over, redo the reverse, each then writes the region.
void pixelEditGrowUndoRedo(benchmark::State& state) {
    const IntRect old{0, 0, 3584, 3584};
    const IntRect region{3584, 3584, 512, 512};
    const IntRect grown{0, 0, LAYER_SIDE, LAYER_SIDE};
    const size_t kept = size_t(3584 * 3584) * BYTES_PER_PIXEL, written = size_t(512 * 512) * BYTES_PER_PIXEL;
    pixelEditRounds(state, old, region, grown, kept + written, kept + written);
}
BENCHMARK(pixelEditGrowUndoRedo)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

class EditBenchResolver final : public LayerResolver {
public:
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override {
        return layer && layer->id() == id ? layer : nullptr;
    }
    std::shared_ptr<BaseLayer> layer;
};

constexpr int MERGED_EDITS = 10000;

// An Editor on a headless canvas with a history, editing one path layer's stroke width: every
// edit runs the whole recipe (group level, record, write, report, merge into the first record).
void mergedFloatEdits(benchmark::State& state) {
    CanvasEngine::IS_TESTING = true;
    {
        const std::shared_ptr<Engine> engine = Engine::make();
        auto window = std::make_shared<ui::Window>(graphics::Size{64, 64}, 2);
        auto view = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {64, 64}},
                                                    GraphicsDevice::shared().device().value());
        window->addSubview(view);
        const auto canvas = Canvas::make(view, engine, {});
        canvas->debug_disableTimersForBenchmark();
        BenchHistory h;
        const auto resolver = std::make_shared<EditBenchResolver>();
        const auto layer = std::make_shared<PathLayer>(GUID("bench"));
        resolver->layer = layer;
        Editor::Options options;
        options.history = h.history;
        options.pixelLayerSize = {128, 128};
        const auto editor = Editor::make(engine, canvas, resolver, nullptr, options, EditorState{});
        const auto& width = pathLayerProperties().strokeWidth;
        PathLayer plain(GUID("plain"));

        bench::Rounds edits(1);
        for (auto _ : state) {
            edits.work.push_back(bench::secondsOnce([&] {
                h.history->beginEdits();
                for (int i = 0; i < MERGED_EDITS; ++i) pemlark::edit(*editor, "", *layer, width, float(i));
                h.history->endEdits();
            }));
            edits.peers[0].push_back(bench::secondsOnce([&] {
                for (int i = 0; i < MERGED_EDITS; ++i) {
                    plain.strokeWidth = float(i);
                    benchmark::DoNotOptimize(plain.strokeWidth);
                    benchmark::ClobberMemory();
                }
            }));
            if (h.history->undoStack().empty() || h.history->undoStack().back().actions.size() != 1)
                return state.SkipWithError("the edits did not merge into one record");
            h.history->reset();
            state.SetIterationTime(edits.work.back());
        }
        state.counters["edit_us"] = edits.workSeconds() / MERGED_EDITS * 1e6;
        state.counters["vs_member_write"] = edits.ratio(0);
    }
    CanvasEngine::IS_TESTING = false;
}
BENCHMARK(mergedFloatEdits)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-editor-bench-root"); }
