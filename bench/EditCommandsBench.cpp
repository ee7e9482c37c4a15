// The editing commands of an animation editor on a real project. Deleting a group of 1,000 layers
// holding 200 drawings, then undoing and redoing it, beside encoding the same layer and drawing
// records with our JSON writer; the snapshots of that clip's layers encoded and read back, beside
// nlohmann-json serialising the same documents and simdjson parsing the same bytes; duplicating a
// 500-layer tree and making a symbol from it, beside the JSON round trip of the same layers; one
// hover step of a drag of 1,000 keyframes beside a plain sort of 1,000 frames; merging two
// frame-by-frame layers of 100 drawings through the renderer beside rendering the two layers once
// per frame; merging 200 visible vector layers with undo and redo beside encoding their records;
// a drag hover over 2,000 drawings beside a sort of 2,000 frames; the content bounds of a 4096²
// texture beside copying its bytes.
#include "EditorBenchSetup.hpp"
#include "Rounds.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/KeyframeRecords.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/SquareShape.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using bench::RefreshBenchEditor;
using bench::addGroupTree;

// The times of a step, its undo and its redo, each beside encoding the records with our writer.
void reportStepUndoRedo(benchmark::State& state, const std::string& step, const bench::Rounds& work,
                        const bench::Rounds& undo, const bench::Rounds& redo) {
    // The caller passes one encoding time to the three Rounds in each round, so reading it from
    // `work` is enough for `records_json_ms`. `step` becomes part of the counter names: "delete"
    // gives `delete_ms` and `delete_vs_json`.
    state.counters[step + "_ms"] = work.workSeconds() * 1e3;
    state.counters["undo_ms"] = undo.workSeconds() * 1e3;
    state.counters["redo_ms"] = redo.workSeconds() * 1e3;
    state.counters["records_json_ms"] = work.peerSeconds(0) * 1e3;
    state.counters[step + "_vs_json"] = work.ratio(0);
    state.counters["undo_vs_json"] = undo.ratio(0);
    state.counters["redo_vs_json"] = redo.ratio(0);
}

// Each layer's snapshot JSON (wrapped as its kind), and each drawing's.
std::vector<json::Value> clipRecords(const AnimationClip& clip, bool withDrawings) {
    // Builds the JSON values but not their text, so a caller that times encodeWithOurWriter on the
    // result measures the writer alone, without the cost of turning layers into values.
    std::vector<json::Value> out;
    for (const auto& [id, layer] : clip.layers) out.push_back(AnyLayer(layer).toJson());
    // Drawing records are optional because snapshotsEncodeDecode reads each record back with
    // AnyLayer::fromJson, which is for layers; deleteGroupUndoRedo just encodes them and so can
    // take both kinds.
    if (withDrawings)
        for (const auto& [id, drawing] : clip.drawings) out.push_back(drawing->toJson());
    return out;
}

// Sums the text sizes so that the result depends on each dump. Callers hand the sum to
// DoNotOptimize, which keeps the compiler from dropping the work.
size_t encodeWithOurWriter(const std::vector<json::Value>& records) {
    size_t bytes = 0;
    for (const json::Value& r : records) bytes += r.dump().size();
    return bytes;
}

// ---- deleting a group of 1,000 layers ----------------------------------------------------

void deleteGroupUndoRedo(benchmark::State& state) {
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    const GUID group = addGroupTree(clip, "deleted", 200, 4);
    // Counted after the tree is in place, so it covers the tree and whatever else the clip holds.
    // The checks below compare against this total, not against the size of the tree.
    const size_t layersBefore = size_t(clip.layers.count());
    // Refreshing here keeps the cost of taking in the newly built tree out of the first timed
    // delete.
    editor.editor()->refresh();
    bench::Rounds del(1), undo(1), redo(1);
    for (auto _ : state) {
        // Must be taken before the delete, while the clip still holds the group. The undo at the
        // end of the round restores the layers, so each round encodes the same set.
        const std::vector<json::Value> records = clipRecords(clip, true);
        double copy = 0;
        del.work.push_back(bench::secondsOnce([&] { deleteLayer(editor, DeleteLayerAction{{group}}); }));
        // The deleted tree is the group plus 200 sets of five layers: 1 + 200 * 5 = 1001. Adding
        // 1001 to the smaller count, instead of subtracting it from `layersBefore`, keeps the
        // unsigned arithmetic from wrapping.
        if (size_t(clip.layers.count()) + 1001 != layersBefore) return state.SkipWithError("the group was not deleted");
        undo.work.push_back(bench::secondsOnce([&] { setup.history->undo(); }));
        if (size_t(clip.layers.count()) != layersBefore) return state.SkipWithError("the undo lost layers");
        redo.work.push_back(bench::secondsOnce([&] { setup.history->redo(); }));
        if (size_t(clip.layers.count()) + 1001 != layersBefore) return state.SkipWithError("the redo kept layers");
        // Timed once a round and shared by the three steps, so each ratio compares times taken
        // close together in the same run.
        copy = bench::secondsOnce([&] { benchmark::DoNotOptimize(encodeWithOurWriter(records)); });
        del.peers[0].push_back(copy);
        undo.peers[0].push_back(copy);
        redo.peers[0].push_back(copy);
        // The redo left the group deleted, so it is undone once more, outside the timing, before
        // the history is reset. Resetting first would leave nothing to undo, and the next round
        // would start without its group.
        setup.history->undo();
        setup.history->reset();
        editor.editor()->refresh();
        // The reported iteration time is the sum of the three steps; the encoding, the checks and
        // the clean-up stay out of it.
        state.SetIterationTime(del.work.back() + undo.work.back() + redo.work.back());
    }
    reportStepUndoRedo(state, "delete", del, undo, redo);
}
// With manual time the framework reports what SetIterationTime receives instead of its own clock.
// The iteration count is fixed, so each Rounds gathers five samples.
BENCHMARK(deleteGroupUndoRedo)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- snapshots encoded and read back -----------------------------------------------------

void snapshotsEncodeDecode(benchmark::State& state) {
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationClip& clip = *setup.editor->currentClip();
    addGroupTree(clip, "snapshots", 200, 4);
    // Layers only: the decode step below reads each record back as a layer.
    const std::vector<json::Value> records = clipRecords(clip, false);
    // The same documents for the peers.
    std::vector<nlohmann::json> peerDocuments;
    // The peer's documents come from our own text, so both writers serialise the same content.
    // nlohmann::json keeps object keys sorted by default, so its output may order them differently
    // from ours. Malformed text would throw here, before anything is timed.
    for (const json::Value& r : records) peerDocuments.push_back(nlohmann::json::parse(r.dump()));
    // One parser serves all rounds, as simdjson intends, so the buffers it has grown are reused
    // instead of being allocated for each document.
    simdjson::dom::parser parser;

    bench::Rounds encode(1), parse(1), decode(1);
    size_t totalBytes = 0;
    for (auto _ : state) {
        // Sized before the timer starts, so the encoding step fills slots by index and does not
        // pay for the vector growing.
        std::vector<std::shared_ptr<GenericEdit::EditData>> snapshots(records.size());
        encode.work.push_back(bench::secondsOnce([&] {
            for (size_t i = 0; i < records.size(); ++i) snapshots[i] = GenericEdit::EditData::encoding(records[i]);
        }));
        encode.peers[0].push_back(bench::secondsOnce([&] {
            for (const nlohmann::json& d : peerDocuments) benchmark::DoNotOptimize(d.dump());
        }));
        // Starts from zero each round, so after the loop it holds the bytes of one pass over the
        // snapshots, not the sum of the seven rounds.
        totalBytes = 0;
        for (const auto& s : snapshots) totalBytes += s->oldData->size();
        bool ok = true;
        // `&=` does not short-circuit, so each snapshot is parsed even after one has failed, and
        // the amount of timed work does not depend on the outcome.
        parse.work.push_back(bench::secondsOnce([&] {
            for (const auto& s : snapshots) ok &= Serialization::parseJson(*s->oldData).ok();
        }));
        // Decoding parses the text again and then builds the layer, so its time includes a parse
        // like the one timed above. The `&&` keeps a failed parse from being dereferenced.
        decode.work.push_back(bench::secondsOnce([&] {
            for (const auto& s : snapshots) {
                auto value = Serialization::parseJson(*s->oldData);
                ok &= value.ok() && AnyLayer::fromJson(*value).ok();
            }
        }));
        // `get` returns an error code that is zero on success, hence the negation. This overload
        // takes a plain pointer and size and by default provides the padding simdjson needs,
        // copying the bytes if it must; such a copy counts towards simdjson's time.
        const double simd = bench::secondsOnce([&] {
            for (const auto& s : snapshots) {
                simdjson::dom::element e;
                ok &= !parser.parse(reinterpret_cast<const char*>(s->oldData->data()), s->oldData->size()).get(e);
            }
        });
        // The one simdjson time stands beside both the plain parse and the full decode, so
        // `decode_vs_simdjson` sets parsing plus building layers against parsing alone.
        parse.peers[0].push_back(simd);
        decode.peers[0].push_back(simd);
        if (!ok) return state.SkipWithError("a snapshot did not read back");
        // The separate parse is left out of the iteration time because the decode already contains
        // one.
        state.SetIterationTime(encode.work.back() + decode.work.back());
    }
    // Megabytes here are 10^6 bytes of our own text. The nlohmann and simdjson rates divide the
    // same size, so the rates differ by time alone.
    const double mb = double(totalBytes) / 1e6;
    state.counters["snapshots"] = double(records.size());
    state.counters["encode_MBps"] = mb / encode.workSeconds();
    state.counters["nlohmann_dump_MBps"] = mb / encode.peerSeconds(0);
    state.counters["encode_vs_nlohmann"] = encode.ratio(0);
    state.counters["parse_MBps"] = mb / parse.workSeconds();
    state.counters["decode_MBps"] = mb / decode.workSeconds();
    state.counters["simdjson_MBps"] = mb / parse.peerSeconds(0);
    state.counters["parse_vs_simdjson"] = parse.ratio(0);
    state.counters["decode_vs_simdjson"] = decode.ratio(0);
}
BENCHMARK(snapshotsEncodeDecode)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- duplicating a 500-layer tree and making a symbol of it --------------------------------

// Every layer of the tree through its JSON text and back.
bool jsonRoundTrip(const std::vector<json::Value>& records) {
    // Covers the whole path of a record: value to text, text to value, value to layer. Failures
    // are collected instead of ending the loop, and a value that did not parse is not handed to
    // fromJson.
    bool ok = true;
    for (const json::Value& r : records) {
        auto value = json::parse(r.dump());
        ok &= value.ok() && AnyLayer::fromJson(*value).ok();
    }
    return ok;
}

void duplicateAndSymbol(benchmark::State& state) {
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    // The group itself plus 100 sets of five layers: 1 + 100 * 5 = 501.
    constexpr size_t TREE = 1 + 100 * 5;
    const GUID group = addGroupTree(clip, "tree", 100, 4);
    std::vector<json::Value> records;
    // Picks the group, its direct children and the clip's vector layers. The vector layers are not
    // tested for belonging to this tree; the size check after the loop ends the benchmark if the
    // filter took more or fewer than 501 records.
    for (const auto& [id, layer] : clip.layers)
        if (id == group || (layer->parentGroupId && *layer->parentGroupId == group) || layer->type() == LayerType::vector)
            records.push_back(AnyLayer(layer).toJson());
    if (records.size() != TREE) return state.SkipWithError("the tree is not what was built");
    const size_t layersBefore = size_t(clip.layers.count());
    editor.editor()->refresh();
    bench::Rounds duplicate(1), symbol(1);
    for (auto _ : state) {
        duplicate.work.push_back(bench::secondsOnce([&] { duplicateLayer(editor, {{group}}); }));
        if (size_t(clip.layers.count()) != layersBefore + TREE) return state.SkipWithError("the tree was not duplicated");
        // Takes the duplicate out again so that making the symbol starts from the same clip the
        // duplication started from.
        setup.history->undo();
        setup.history->reset();
        symbol.work.push_back(bench::secondsOnce([&] {
            createSymbolFromLayers(editor, std::make_shared<CreateSymbolFromLayersAction>(std::unordered_set{group}));
        }));
        // The lookup must come back empty: after the command the group is no longer a layer of
        // this clip.
        if (clip.layers[group]) return state.SkipWithError("the tree did not move into a symbol");
        setup.history->undo();
        setup.history->reset();
        // Checked after both undos, so one comparison shows that neither the duplicate nor the
        // symbol left the clip with a different number of layers.
        if (size_t(clip.layers.count()) != layersBefore) return state.SkipWithError("the undo lost layers");
        const double trip = bench::secondsOnce([&] {
            if (!jsonRoundTrip(records)) state.SkipWithError("a layer did not round trip");
        });
        // Both commands work on the same tree, so a single round trip of its records serves as the
        // yardstick for each.
        duplicate.peers[0].push_back(trip);
        symbol.peers[0].push_back(trip);
        editor.editor()->refresh();
        state.SetIterationTime(duplicate.work.back() + symbol.work.back());
    }
    state.counters["layers"] = double(records.size());
    state.counters["duplicate_ms"] = duplicate.workSeconds() * 1e3;
    state.counters["symbol_ms"] = symbol.workSeconds() * 1e3;
    state.counters["json_round_trip_ms"] = duplicate.peerSeconds(0) * 1e3;
    state.counters["duplicate_vs_json"] = duplicate.ratio(0);
    state.counters["symbol_vs_json"] = symbol.ratio(0);
}
BENCHMARK(duplicateAndSymbol)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- one hover step of a keyframe drag ---------------------------------------------------

void keyframeDragHover(benchmark::State& state) {
    constexpr int KEYFRAMES = 1000;
    constexpr int HOVERS = 50;
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    auto path = std::make_shared<PathLayer>(GUID("dragged"));
    clip.layers.add(path);
    clip.data.animationLayerOrder.push_back(path->id());
    // The layer was put into the clip directly, not through an edit command, so the change is
    // marked by hand before the refresh below.
    clip.markLayerAsAdded(path->id());
    const KeyframeChannel x = KeyframeChannel::channel("x");
    KeyframeChannelData keys;
    // The keys sit on the even frames 0, 2, ... 1998. Moving them by one frame lands between the
    // keys, while moving them by two lands each on a frame another key held, apart from the last.
    for (int i = 0; i < KEYFRAMES; ++i)
        keys.insertKeyframe(2 * i, EasingCurve::linear(), KeyframeSingleValue{float(i)}, keys.count());
    // The keyframes have to exist before `->` can reach them to set the channel.
    path->keyframes = KeyframeData{};
    path->keyframes->set(x, std::move(keys));
    editor.editor()->refresh();

    std::vector<int64_t> frames(KEYFRAMES);
    std::iota(frames.begin(), frames.end(), 0);
    // The fixed seed makes repeated runs of the same build sort the same sequence of shuffles, so
    // the yardstick does not vary with the input.
    std::mt19937 random(7);
    bench::Rounds hover(1);
    for (auto _ : state) {
        // The drag data is rebuilt each round because the hovers fill in its moves. The items name
        // the even frames again, which holds because the previous round's move was undone.
        std::vector<KeyframesMoveData::DragItemData> items;
        for (int i = 0; i < KEYFRAMES; ++i) items.push_back({x, {path->id(), 2 * i, 2 * i}});
        const auto data = std::make_shared<KeyframesMoveData>(std::move(items), 0);
        // The frame alternates 1, 2, 1, 2, so within a round no hover repeats the position of the
        // one before. Dividing by the 50 hovers gives the time of one step.
        hover.work.push_back(bench::secondsOnce([&] {
            for (int h = 0; h < HOVERS; ++h) moveKeyframesAndUpdateMoveData(editor, {1 + h % 2, data});
        }) / HOVERS);
        if (data->moves.size() != size_t(KEYFRAMES)) return state.SkipWithError("the keyframes did not move");
        // One shuffled copy for each hover, prepared outside the timer. Sorting a single vector 50
        // times would hand all but the first sort an already ordered input.
        std::vector<std::vector<int64_t>> shuffled(HOVERS, frames);
        for (auto& f : shuffled) std::shuffle(f.begin(), f.end(), random);
        hover.peers[0].push_back(bench::secondsOnce([&] {
            for (auto& f : shuffled) {
                std::sort(f.begin(), f.end());
                benchmark::DoNotOptimize(f.data());
            }
        }) / HOVERS);
        // The drag is finished and then undone until undo() reports nothing left, so the loop does
        // not rely on how many steps the drag recorded. This puts the keys back on their even
        // frames for the next round.
        finalizeKeyframesMove(editor, *data);
        while (setup.history->undo()) {
        }
        setup.history->reset();
        state.SetIterationTime(hover.work.back());
    }
    state.counters["hover_us"] = hover.workSeconds() * 1e6;
    state.counters["sort_us"] = hover.peerSeconds(0) * 1e6;
    state.counters["vs_sort"] = hover.ratio(0);
}
BENCHMARK(keyframeDragHover)->Iterations(7)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- merging two frame-by-frame layers through the renderer --------------------------------

// A frame-by-frame layer of `drawings` one-frame drawings from frame 1, each holding a square
// vector layer placed by its frame.
std::shared_ptr<StandardAnimationLayer> addOneFrameDrawings(AnimationClip& clip, const std::string& name, int drawings,
                                                            float offset) {
    auto layer = std::make_shared<StandardAnimationLayer>(GUID(name));
    layer->name = name;
    clip.layers.add(layer);
    // Only the frame-by-frame layer enters the clip's order; the squares made below belong to
    // their drawings.
    clip.data.animationLayerOrder.push_back(layer->id());
    clip.markLayerAsAdded(layer->id());
    // Frames count from 1 and the end is inclusive, so a drawing given (f, f) covers exactly one
    // frame.
    for (int f = 1; f <= drawings; ++f) {
        const std::string id = name + "." + std::to_string(f);
        auto drawing = std::make_shared<AnimationDrawing>(GUID(id), layer->id(), f, f);
        clip.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip.markDrawingAsAdded(drawing->id());
        auto square = std::make_shared<VectorLayer>(GUID(id + ".v"));
        // The position depends on the frame, so neighbouring frames differ. At frame 100 with
        // offset 100 the origin is x = 100 + 800 % 1200 = 900 and y = 100 + 500 % 600 = 600.
        // Offsets 0 and 100 make the squares of the two layers overlap by 300 by 200 on each
        // frame.
        square->shapes.push_back(test::squareShape(Rect{{offset + float(f * 8 % 1200), offset + float(f * 5 % 600)}, {400, 300}}, Fill::color({1, 0, 0, 1})));
        drawing->add(*square);
        clip.layers.add(square);
        clip.markLayerAsAdded(square->id());
    }
    return layer;
}

// The clip rendered at the frame into the texture, as one display segment.
void renderClipFrame(RefreshBenchEditor& setup, const std::shared_ptr<Texture>& texture, int64_t frame) {
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    const Int2 size{clip.resolution.width, clip.resolution.height};
    const RenderDataServices& services = editor.renderDataServices();
    // The render data set is looked up for this clip and frame and brought up to date before the
    // queue is built. `set` has to stay alive until the end of the function, because the layer
    // context takes a bare pointer from it.
    const auto set =
        setup.engine->renderDataSets()->get(RenderDataSetHandle{clip.id(), frame, false, std::nullopt, true});
    set->updateIfNecessary(services, setup.project->id(), {}, std::nullopt);
    AnimationRenderContext animation(double(frame), 0, RenderMode::editing, {clip.id()}, editor.currentClip(),
                                     services.audioOutputSettings.samplingRate);
    // The render context stores addresses, here of the services and below of `animation` itself,
    // so these objects must outlive the drawing of the clip.
    animation.services = &services;
    LayerRenderContext context =
        makeClipLayerRenderContext(AffineTransform::identity, size, TexturePixelFormat::bgra8,
                                   editor.editor()->layerResolver().get(), set.get(), setup.project->id(), &animation,
                                   services);
    context.capturePixelLayerTexturesInQueue = true;
    // The order matters: the segment opens, the target is cleared, the clip adds its nodes and the
    // segment closes, and the graph is handed to the renderer only after that.
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear)));
    queue.push(ClearNode{});
    clip.render(queue, context);
    queue.push(EndDisplaySegmentNode());
    setup.engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing,
                                     false);
}

void mergeAnimationLayersRaster(benchmark::State& state) {
    constexpr int DRAWINGS = 100;
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    // The drawings hold nothing but vector layers, so the preference is set explicitly to make the
    // merge rasterize whatever the default is.
    setup.engine->preferences()->setAnimationLayerMergeBehaviour(
        Preferences::AnimationLayerMergeBehaviour::alwaysRasterize);
    const auto bottom = addOneFrameDrawings(clip, "bottom", DRAWINGS, 0);
    const auto upper = addOneFrameDrawings(clip, "upper", DRAWINGS, 100);
    editor.editor()->refresh();
    // Counts entries in the clip's layer order, not layers in the clip. Merging turns two entries
    // into one, whatever happens to the squares inside the drawings.
    const size_t layersBefore = clip.data.animationLayerOrder.size();
    ResourceManager& manager = *setup.engine->resourceManager();
    // One captured texture of the clip's size serves as the target for each rendered frame and is
    // released after the last round, so the yardstick does not pay for allocating targets.
    const auto texture = getAndCaptureTexture(
        manager, TextureDescriptor::create({clip.resolution.width, clip.resolution.height}, TexturePixelFormat::bgra8));
    const auto progress = std::make_shared<Progress>();
    bench::Rounds merge(1);
    for (auto _ : state) {
        // The merge hands back a task, not a finished result, so the timed step lasts until the
        // task reports that it is done.
        merge.work.push_back(bench::secondsOnce([&] {
            const auto task = mergeAnimationLayers(setup.editor, {upper->id(), bottom->id()}, progress);
            testkit::drainUntil([&] { return task.isDone(); });
        }));
        if (clip.data.animationLayerOrder.size() + 1 != layersBefore) return state.SkipWithError("the layers did not merge");
        setup.history->undo();
        setup.history->reset();
        // Work still waiting on the main queue is run here, after the undo and before the check,
        // so it does not spill into the rendering timed below.
        dispatch::drainMainQueue();
        if (clip.data.animationLayerOrder.size() != layersBefore) return state.SkipWithError("the undo lost layers");
        editor.editor()->refresh();
        // Renders the clip once for each of the 100 frames, with both layers back in place after
        // the undo. The counters divide this time and the merge's by 100 to give milliseconds per
        // frame.
        merge.peers[0].push_back(bench::secondsOnce([&] {
            for (int64_t f = 1; f <= DRAWINGS; ++f) renderClipFrame(setup, texture, f);
        }));
        state.SetIterationTime(merge.work.back());
    }
    manager.release(*texture);
    state.counters["frames"] = DRAWINGS;
    state.counters["merge_ms_per_frame"] = merge.workSeconds() * 1e3 / DRAWINGS;
    state.counters["render_ms_per_frame"] = merge.peerSeconds(0) * 1e3 / DRAWINGS;
    state.counters["vs_render"] = merge.ratio(0);
}
BENCHMARK(mergeAnimationLayersRaster)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- merging 200 visible vector layers ---------------------------------------------------

void mergeAllVisible(benchmark::State& state) {
    constexpr int LAYERS = 200;
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    auto film = std::make_shared<StandardAnimationLayer>(GUID("film"));
    film->name = "film";
    clip.layers.add(film);
    clip.data.animationLayerOrder.push_back(film->id());
    clip.markLayerAsAdded(film->id());
    // The drawing spans frames 1 to 24, so the current frame set below, 1, falls inside it.
    auto drawing = std::make_shared<AnimationDrawing>(GUID("film.1"), film->id(), 1, 24);
    clip.drawings.add(drawing);
    film->drawings.push_back(drawing->id());
    clip.markDrawingAsAdded(drawing->id());
    std::vector<json::Value> records;
    for (int i = 0; i < LAYERS; ++i) {
        auto layer = std::make_shared<VectorLayer>(GUID("film.v" + std::to_string(i)));
        // Each 60 by 40 rectangle lies 7 right and 3 down from the one before, so neighbours
        // overlap. With 200 layers the last starts at (1393, 597), and neither remainder wraps.
        layer->shapes.push_back(test::squareShape(Rect{{float(i * 7 % 1800), float(i * 3 % 1000)}, {60, 40}}, Fill::color({1, 0, 0, 1})));
        drawing->add(*layer);
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
        // The records are taken once while building. They stay valid for each round because the
        // undo at its end brings the layers back.
        records.push_back(AnyLayer(layer).toJson());
    }
    selectLayer(editor, film->id(), true);
    editor.setCurrentFrame(1);
    editor.editor()->refresh();
    const GUID anchor = drawing->layers.front();
    bench::Rounds mergeAll(1), undo(1), redo(1);
    for (auto _ : state) {
        // The drawing is looked up by id in the clip for each count, so the checks see what the
        // clip holds at that moment instead of relying on the pointer kept from the setup.
        const size_t before = clip.getDrawing(drawing->id())->layers.size();
        mergeAll.work.push_back(bench::secondsOnce([&] { mergeAllVisibleLayers(editor, {anchor}); }));
        // The merge is expected to add one layer and leave the others in the drawing, so the count
        // goes up by one, from 200 to 201.
        if (clip.getDrawing(drawing->id())->layers.size() != before + 1) return state.SkipWithError("nothing was merged");
        undo.work.push_back(bench::secondsOnce([&] { setup.history->undo(); }));
        if (clip.getDrawing(drawing->id())->layers.size() != before) return state.SkipWithError("the undo kept the merge");
        redo.work.push_back(bench::secondsOnce([&] { setup.history->redo(); }));
        if (clip.getDrawing(drawing->id())->layers.size() != before + 1) return state.SkipWithError("the redo lost the merge");
        const double encode = bench::secondsOnce([&] { benchmark::DoNotOptimize(encodeWithOurWriter(records)); });
        mergeAll.peers[0].push_back(encode);
        undo.peers[0].push_back(encode);
        redo.peers[0].push_back(encode);
        // The redo left the merged layer in place; this undo removes it before the history is
        // reset, so the next round merges the same layers again.
        setup.history->undo();
        setup.history->reset();
        editor.editor()->refresh();
        state.SetIterationTime(mergeAll.work.back() + undo.work.back() + redo.work.back());
    }
    reportStepUndoRedo(state, "merge", mergeAll, undo, redo);
}
BENCHMARK(mergeAllVisible)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- one hover step of a drag of 2,000 drawings ------------------------------------------

void drawingDragHover(benchmark::State& state) {
    constexpr int DRAWINGS = 2000;
    constexpr int HOVERS = 20;
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    AnimationEditor& editor = *setup.editor;
    AnimationClip& clip = *editor.currentClip();
    auto source = std::make_shared<StandardAnimationLayer>(GUID("source"));
    clip.layers.add(source);
    clip.data.animationLayerOrder.push_back(source->id());
    clip.markLayerAsAdded(source->id());
    auto target = std::make_shared<StandardAnimationLayer>(GUID("target"));
    clip.layers.add(target);
    clip.data.animationLayerOrder.push_back(target->id());
    clip.markLayerAsAdded(target->id());
    // Both layers get one-frame drawings on the odd frames 1, 3, ... 3999, so the dragged row and
    // the row it hovers over are equally full, with each even frame between them free. The layer's
    // name prefixes the id, which keeps `source.0` and `target.0` apart.
    for (int i = 0; i < DRAWINGS; ++i) {
        for (const auto& layer : {source, target}) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(layer->id().text() + "." + std::to_string(i)),
                                                              layer->id(), 2 * i + 1, 2 * i + 1);
            clip.drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
            clip.markDrawingAsAdded(drawing->id());
        }
    }
    editor.editor()->refresh();
    // Built after both layers are in the clip and refreshed, since the row numbers used by the
    // drag are positions in this list. `nodes` refers into `rows`, which therefore has to outlive
    // it.
    FlattenedHierarchy rows(std::make_shared<AnimationLayerVisualHierarchyResolver>(setup.editor), nullptr,
                            FlattenedHierarchy::Order::bottomToTop, false);
    const auto& nodes = rows.nodes();
    // A linear search over the rows; an id that is not there gives the number of rows, one past
    // the last valid index.
    const auto rowOf = [&](const GUID& id) {
        return int64_t(
            std::find_if(nodes.begin(), nodes.end(), [&](const FlatHierarchyNode& n) { return n.id == id; }) -
            nodes.begin());
    };
    const int64_t sourceRow = rowOf(source->id()), targetRow = rowOf(target->id());

    std::vector<int64_t> frames(DRAWINGS);
    std::iota(frames.begin(), frames.end(), 0);
    std::mt19937 random(11);
    bench::Rounds hover(1);
    for (auto _ : state) {
        std::vector<DrawingsMoveData::DragItemData> items;
        // Nothing here finalizes the drag, so unlike the keyframe benchmark the loop has no undo,
        // and each round lists the source's drawings afresh.
        for (const GUID& id : source->drawings) items.push_back({id, source->id(), {0, sourceRow}, 0});
        DrawingsMoveData data(std::move(items), 0);
        hover.work.push_back(bench::secondsOnce([&] {
            // The hover frame alternates between 2 and 3 over the target's row, so consecutive
            // calls within a round differ.
            for (int h = 0; h < HOVERS; ++h) updateMoveData(editor, 2 + h % 2, targetRow, true, rows, data);
        }) / HOVERS);
        // Requires at least one move for each dragged drawing; more are accepted.
        if (data.moves.size() < size_t(DRAWINGS)) return state.SkipWithError("the drawings did not move");
        std::vector<std::vector<int64_t>> shuffled(HOVERS, frames);
        for (auto& f : shuffled) std::shuffle(f.begin(), f.end(), random);
        hover.peers[0].push_back(bench::secondsOnce([&] {
            for (auto& f : shuffled) {
                std::sort(f.begin(), f.end());
                benchmark::DoNotOptimize(f.data());
            }
        }) / HOVERS);
        state.SetIterationTime(hover.work.back());
    }
    state.counters["hover_us"] = hover.workSeconds() * 1e6;
    state.counters["sort_us"] = hover.peerSeconds(0) * 1e6;
    state.counters["vs_sort"] = hover.ratio(0);
}
BENCHMARK(drawingDragHover)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- content bounds of a 4096² texture ---------------------------------------------------

void textureContentBounds(benchmark::State& state) {
    constexpr int64_t SIDE = 4096;
    bench::editorBenchRoot();
    RefreshBenchEditor setup(0);
    ResourceManager& manager = *setup.engine->resourceManager();
    const auto texture = getAndCaptureTexture(manager, TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
    // A stroke of visible pixels away from the edges.
    std::vector<std::byte> pixels(size_t(SIDE * SIDE * 4));
    // Paints a slanted band 200 pixels wide over rows 1000 to 2999, shifted one pixel right every
    // four rows, into a buffer that starts as zeros. Pixels are four bytes, stored row after row.
    for (int64_t y = 1000; y < 3000; ++y)
        for (int64_t x = 700 + y / 4; x < 900 + y / 4; ++x)
            std::memset(&pixels[size_t((y * SIDE + x) * 4)], 0xff, 4);
    Texture::write(pixels, *texture, std::nullopt, 0);
    // Constructing the vector writes zeros through it, so its memory has been touched before the
    // first timed copy.
    std::vector<std::byte> copy(pixels.size());
    // Row 1000 starts at x = 700 + 250 = 950. Row 2999 ends before x = 900 + 749 = 1649, as 2999 /
    // 4 rounds down to 749. The width is therefore 1649 - 950 = 699, and the height is 3000 - 1000
    // = 2000.
    const IntRect expected{{950, 1000}, {1649 - 950, 2000}};
    bench::Rounds bounds(1);
    for (auto _ : state) {
        IntRect found;
        bounds.work.push_back(bench::secondsOnce([&] { found = Texture::calculateContentBounds(*texture, std::nullopt); }));
        if (!(found == expected)) return state.SkipWithError("the bounds are wrong");
        // Copies the full 4096 * 4096 * 4 = 67,108,864 bytes, which gives the cost of going over
        // the whole image once.
        bounds.peers[0].push_back(bench::secondsOnce([&] {
            std::memcpy(copy.data(), pixels.data(), pixels.size());
            benchmark::DoNotOptimize(copy.data());
        }));
        state.SetIterationTime(bounds.work.back());
    }
    manager.release(*texture);
    bench::countMilliseconds(state, bounds, "bounds_ms", "memcpy_ms", "vs_memcpy");
}
BENCHMARK(textureContentBounds)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

// The helper receives the command line and a name for the folder root, and its result becomes the
// exit status; this replaces the BENCHMARK_MAIN() of the other benchmarks.
int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-edit-commands-bench-root"); }
