// The undo history and the edit state. Pushing, undoing and redoing 10,000 steps of 10 records,
// trimming 10,000 steps to 10 and a merge-all rewriting of 1,000 steps, each beside plain
// std::vector moves of the same records (the floor); the encoding and decoding of an edit state
// of 1,000 per-clip states and 10,000 selected keyframes beside simdjson's parse of the same
// text; 100 history textures of 2048 x 2048 registered and dropped beside memcpy of their bytes;
// 10,000 float edits of one layer property merged in one group beside plain member writes. The
// user's folders are redirected into a temporary folder before a benchmark makes an Engine.
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditAction+Kinds.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/LayerResolver.hpp"
#include "engine/model/ProjectEditState.hpp"
#include "engine/model/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/ui/MetalView.hpp"
#include "platform/ui/Window.hpp"
#include "platform/json/Json.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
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
    manager->addResolver(projects);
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
        if (!projects->historyTextures.value().empty()) state.SkipWithError("history textures were left");
        state.SetIterationTime(textures.work.back());
    }
    manager->waitForAllResourceSaveTasks();
    std::filesystem::remove_all(folder);
    state.counters["register_and_drop_ms"] = textures.workSeconds() * 1e3;
    state.counters["memcpy_ms"] = textures.peerSeconds(0) * 1e3;
    state.counters["vs_memcpy"] = textures.ratio(0);
}
BENCHMARK(historyTextures)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
                for (int i = 0; i < MERGED_EDITS; ++i) editor->edit("", *layer, width, float(i));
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

int main(int argc, char** argv) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("pemlark-editor-bench-root-" + std::to_string(::getpid()));
    pemlark::bench::redirectUserFolders(root);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
