// Copy and paste in an animation editor on a real project. Copying and pasting a tree of 1,000
// layers with effects, beside the JSON round trip of the same layers (our writer, then simdjson
// parsing the bytes); a cut of a 4096² pixel layer by a soft ellipse, beside pixman's masked
// composite of the same size and a memcpy of the bytes; a cut of 1,000 path shapes by a
// rectangle, beside Clipper intersecting the same polygons; the clipboard stash of 50 pixel
// layers of 2048² when their project closes and its paste into another project, beside `cp -r`
// of the same texture files.
#include "ChildProcess.hpp"
#include "EditorBenchSetup.hpp"
#include "Rounds.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/json/Json.hpp"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <polyclipping/clipper.hpp>
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using bench::RefreshBenchEditor;

// A top-level group of `timelineLayers` frame-by-frame layers, each with one drawing of three
// vector layers, the first of them blurred: 1 + timelineLayers * 5 layers.
GUID addEffectTree(AnimationClip& clip, const std::string& name, int timelineLayers) {
    // With 200 timeline layers this makes 1 + 200 * 5 = 1001 layers: the group, and per timeline
    // layer the layer itself, three vector layers and one blur. The callback adds the blur and
    // does nothing for an index other than 0.
    return bench::addGroupTree(clip, name, timelineLayers, 3, [&clip](VectorLayer& content, int index) {
        if (index != 0) return;
        // The blur's id is derived from its content layer's id, so the blurs are distinct as long
        // as the content layers are. The link is kept on both sides, effectTargetId here and
        // content.effects below.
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
    // Records are built once, untimed, so the JSON peer pays for dump and parse but not for
    // toJson. They cover the whole clip, and their number is the numerator of the per-second rates
    // below.
    for (const auto& [id, layer] : clip.layers) records.push_back(AnyLayer(layer).toJson());
    const size_t tree = records.size();
    // Baseline for two checks in every round: the paste must raise the count above it, and the
    // undo must bring the count back to exactly this value.
    const size_t layersBefore = size_t(clip.layers.count());
    editor.editor()->refresh();
    simdjson::dom::parser parser;
    size_t pasted = 0;
    bench::Rounds copy(1), paste(1);
    for (auto _ : state) {
        copy.work.push_back(bench::secondsOnce([&] { copyAnimationLayers(editor, {group}); }));
        if (!setup.editContext->clipboard.copiedAnimationLayers) return state.SkipWithError("nothing was copied");
        // Set again in each round, because the paste and the undo before it may have left another
        // selection; the paste then starts from the same one.
        setup.project->mutableEditState().selectedAnimationLayer = group;
        paste.work.push_back(bench::secondsOnce([&] { pasteAnimationLayers(editor, false); }));
        if (size_t(clip.layers.count()) <= layersBefore) return state.SkipWithError("the tree was not pasted");
        pasted = size_t(clip.layers.count()) - layersBefore;
        // The paste is undone so that the clip does not grow from round to round, which would make
        // later rounds copy and paste beside more layers than the first. The pasted count has to
        // be read before this.
        setup.history->undo();
        setup.history->reset();
        if (size_t(clip.layers.count()) != layersBefore) return state.SkipWithError("the undo lost layers");
        bool ok = true;
        // One round trip serves as the peer of both the copy and the paste, so the two ratios of a
        // round share their denominator.
        const double trip = bench::secondsOnce([&] {
            for (const json::Value& r : records) {
                const std::string text = r.dump();
                simdjson::dom::element e;
                // get returns simdjson's error code, zero on success, hence the negation; a single
                // bad record leaves ok false for the whole round. The parser is reused, so its
                // buffers carry over between records, and an element is valid only until the next
                // parse.
                ok &= !parser.parse(text).get(e);
            }
        });
        if (!ok) return state.SkipWithError("a record did not parse");
        copy.peers[0].push_back(trip);
        paste.peers[0].push_back(trip);
        // Runs after the timed sections, so neither the copy nor the paste is charged for bringing
        // the editor up to date, and the next round starts from a refreshed one.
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
// Manual time makes the reported figure the sum given to SetIterationTime. The undo, the JSON peer
// and the refresh run inside the loop but stay out of it.
BENCHMARK(copyPasteLayerTree)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a pixel cut of a 4096² layer by a soft ellipse ----------------------------------------

constexpr int PIXEL_SIDE = 4096;

// Paints one opaque layer, then in each round selects it, cuts the ellipse out to the clipboard
// and undoes the cut, so that every round cuts the same full layer. The two peers work on plain
// memory holding the same pixels.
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
    // Multiplying the index scatters the colours without a random generator, and the alpha byte is
    // forced to 255, so premultiplied and straight values are the same. Pixel 0 is 0xFF000000;
    // pixel 1 is 2654435761 >> 8 = 0x9E3779, giving 0xFF9E3779.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ResourceManager& manager = *setup.engine->resourceManager();
    {
        const auto t = getAndCaptureTexture(manager, TextureDescriptor::create({PIXEL_SIDE, PIXEL_SIDE}, TexturePixelFormat::bgra8));
        // The policy is set before the release below, because between that release and
        // addSharedOwner this code no longer holds its capture of the texture. The handle is
        // copied out first, for the same hand-over to the layer's owner.
        t->setReleasePolicy(ResourceReleasePolicy::cache);
        Texture::write(std::as_bytes(std::span(pixels)), *t, std::nullopt, 0);
        const TextureHandle handle = t->handle();
        manager.release(handle);
        ed.projectResources()->addSharedOwner(SharedTexture{handle, IntRect{0, 0, PIXEL_SIDE, PIXEL_SIDE}}, std::nullopt,
                                              layer->owner());
    }
    layer->didModifySurface(Date::now(), &clip);
    setup.project->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
    setup.project->mutableEditState().selectedDrawing = drawing->id();
    ed.refresh();
    // Flushed here so that work left over from the setup is not counted in the first timed cut.
    setup.canvas->flush();
    Selection soft;
    // The oval is inset by 256 on all sides: 4096 - 512 = 3584 across, a circle of radius 1792
    // around (2048, 2048). The mask for pixman below uses the same centre and radius, and the same
    // 16 for its edge; change them together.
    soft.areas.push_back(SelectionOval{true, Rect{{256, 256}, {PIXEL_SIDE - 512, PIXEL_SIDE - 512}}});
    soft.softEdge = 16;

    // The peers' inputs: the same pixels, and an 8-bit mask of the same soft ellipse.
    std::vector<uint32_t> destination(pixels.size());
    std::vector<uint8_t> mask(pixels.size());
    const double c = PIXEL_SIDE / 2.0, r = c - 256;
    for (int y = 0; y < PIXEL_SIDE; ++y)
        for (int x = 0; x < PIXEL_SIDE; ++x) {
            // Signed distance of the pixel's centre from the circle, in units of the 16-pixel
            // edge, negative inside. On the circle d is 0 and the mask 128; 8 pixels inside d is
            // -0.5 and the mask 255; 8 pixels outside it is 0. The clamp holds everything farther
            // away at those ends.
            const double d = (std::hypot(x + 0.5 - c, y + 0.5 - c) - r) / 16;
            mask[size_t(y) * PIXEL_SIDE + x] = uint8_t(std::lround(255 * std::clamp(0.5 - d, 0.0, 1.0)));
        }
    // The three images point into the vectors without copying them, so the vectors must neither be
    // resized nor go away while the images are in use.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, PIXEL_SIDE, PIXEL_SIDE, pixels.data(), PIXEL_SIDE * 4);
    // An a8 row takes one byte per pixel, so the stride is PIXEL_SIDE itself. pixman takes strides
    // in bytes but wants multiples of four, which 4096 meets; another side length would need
    // padded rows.
    pixman_image_t* msk = pixman_image_create_bits(PIXMAN_a8, PIXEL_SIDE, PIXEL_SIDE, reinterpret_cast<uint32_t*>(mask.data()), PIXEL_SIDE);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, PIXEL_SIDE, PIXEL_SIDE, destination.data(), PIXEL_SIDE * 4);

    bench::Rounds cut(2);
    for (auto _ : state) {
        // The layer and the selection are set anew before each cut and outside its time, so a
        // round does not depend on what the previous cut and undo left selected.
        ed.setSelectedLayer(layer->id());
        setSelection(ed, soft);
        cut.work.push_back(bench::secondsOnce([&] {
            copyPasteSelection(editor, {.cut = true, .addToClipboard = true});
            // The flush belongs to the timed work: without it, canvas work the cut had only queued
            // would go uncounted and could spill into the undo or the peers.
            setup.canvas->flush();
        }));
        if (!setup.editContext->clipboard.copiedContentLayers) return state.SkipWithError("nothing was cut");
        setup.history->undo();
        setup.history->reset();
        // Finishes the undo's canvas work before the peers are timed, so that it does not run
        // beside them.
        setup.canvas->flush();
        cut.peers[0].push_back(bench::secondsOnce([&] {
            // SRC through a mask writes source times mask and ignores what the destination held,
            // so the destination needs no reset between rounds although the memcpy below
            // overwrites it.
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
    // Ratios are the work's time over the peer's: 2 means that the cut took twice as long as
    // pixman.
    state.counters["cut_vs_pixman"] = cut.ratio(0);
    state.counters["cut_vs_memcpy"] = cut.ratio(1);
}
BENCHMARK(pixelCutSoftEllipse)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a vector cut of 1,000 shapes ---------------------------------------------------------

constexpr int SHAPES = 1000;

// Shape i: a 12-gon of radius 18 on a 40 by 25 grid of 48-unit cells.
std::vector<Float2> copyPasteShape(int i) {
    // Cells are filled row by row: shape 41 is column 1, row 1, centred at (72, 72). With a radius
    // of 18 in 48-unit cells, neighbours stay 12 units apart, so no two shapes touch.
    const float cx = 24 + 48.0f * float(i % 40), cy = 24 + 48.0f * float(i / 40);
    std::vector<Float2> points;
    for (int k = 0; k < 12; ++k) {
        // The corners lie 30 degrees apart and the first is not repeated at the end; both users
        // close the outline themselves, the path by its closed flag and Clipper by the last
        // argument of AddPath.
        const float a = float(k) * 6.2831853f / 12;
        points.push_back({cx + 18 * std::cos(a), cy + 18 * std::sin(a)});
    }
    return points;
}

// Builds one group of closed paths and cuts all of it by a rectangle in each round, undoing the
// cut afterwards. Clipper gets polygons from the same copyPasteShape calls, so both sides clip the
// same outlines.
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
        // Parent and child are linked on both sides. Only the group is added to the drawing,
        // further down; the shapes belong to it through the group.
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
    }
    drawing->add(*group);
    clip.layers.add(group);
    clip.markLayerAsAdded(group->id());
    // Runs once the group and all its children are in the clip, as the lookup by id needs them
    // there.
    for (const GUID& child : group->children) layerDidChange(ed, *clip.layers[child]);
    setup.project->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
    setup.project->mutableEditState().selectedDrawing = drawing->id();
    ed.refresh();
    // A rectangle across the middle: about half the shapes cross one of its edges.
    const Rect box{{300, 200}, {1320, 800}};
    Selection selection;
    selection.areas.push_back(SelectionRect{true, box});

    ClipperLib::Paths subjects;
    for (int i = 0; i < SHAPES; ++i) {
        ClipperLib::Path p;
        // Clipper works on integers, so coordinates are scaled by 1024 and rounded: x = 42 becomes
        // 43008. The rectangle below has to use the same factor, or it would cut the shapes in the
        // wrong place.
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
        setSelection(ed, selection);
        cut.work.push_back(bench::secondsOnce([&] { copyPasteSelection(editor, {.cut = true, .addToClipboard = true}); }));
        if (!setup.editContext->clipboard.copiedContentLayers) return state.SkipWithError("nothing was cut");
        setup.history->undo();
        setup.history->reset();
        // Each shape on its own, inside and outside, as the cut keeps one path per layer.
        cut.peers[0].push_back(bench::secondsOnce([&] {
            for (const ClipperLib::Path& s : subjects) {
                // A new Clipper for each shape, since paths added to one object accumulate. Its
                // two paths then serve both operations.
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
    bench::countMilliseconds(state, cut, "cut_ms", "clipper_ms", "cut_vs_clipper");
}
BENCHMARK(vectorCutShapes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the clipboard stash and its paste into another project ------------------------------

constexpr int STASHED_LAYERS = 50;
// At four bytes a texel one layer holds 16 MiB, so the 50 layers come to 800 MiB of raw texels.
constexpr int STASHED_SIDE = 2048;

// Layer k's texels: a painted disc over about half the texture, a gradient with a grain in its
// low bits, clear around it.
std::vector<uint32_t> paintedTexels(int k) {
    std::vector<uint32_t> texels(size_t(STASHED_SIDE) * STASHED_SIDE, 0);
    // The radius is 819 after integer division, which makes the disc about 2.1 of the 4.2 million
    // texels. Everything outside it keeps the zero, fully clear, that the vector starts with.
    const int c = STASHED_SIDE / 2, r = STASHED_SIDE * 4 / 10;
    for (int y = 0; y < STASHED_SIDE; ++y)
        for (int x = 0; x < STASHED_SIDE; ++x) {
            if ((x - c) * (x - c) + (y - c) * (y - c) > r * r) continue;
            // A fixed hash of the texel's index and of k: repeated runs paint the same texels,
            // while the grain differs from layer to layer, so the textures are not copies of one
            // another.
            uint32_t h = uint32_t(y * STASHED_SIDE + x) * 2654435761u ^ uint32_t(k) * 0x9E3779B9u;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            // x >> 3 runs from 0 to 255 across the texture, and the XOR changes only its low three
            // bits: x = 1024 gives 128 to 135. Each channel takes three different bits of the
            // hash. Blue stays below 256 up to k = 51.
            const uint32_t red = uint32_t(x >> 3) ^ (h & 7), green = uint32_t(y >> 3) ^ (h >> 3 & 7),
                           blue = uint32_t(k * 5) ^ (h >> 6 & 7);
            texels[size_t(y) * STASHED_SIDE + x] = 0xFF000000u | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
        }
    return texels;
}

// The regular files below a folder, and their bytes.
struct FolderFiles {
    size_t count = 0;
    uintmax_t bytes = 0;
};
FolderFiles filesUnder(const std::filesystem::path& folder) {
    FolderFiles files;
    std::error_code error;
    // The error_code overload returns false for a folder that does not exist, so the result is
    // zero files instead of an exception, and callers need only compare the count.
    if (!std::filesystem::is_directory(folder, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            ++files.count;
            files.bytes += entry.file_size();
        }
    return files;
}

void stashAndPasteLayers(benchmark::State& state) {
    bench::editorBenchRoot();
    // Project A: 50 pixel layers in one drawing, saved, all copied; then closed. The copy, kept
    // as the screen keeps it, is stashed from A's record and package in every round.
    std::shared_ptr<Engine> engine;
    // The project and the engine are declared outside the block below, because the rounds still
    // stash from them after the editor that made them is gone.
    std::shared_ptr<Project> source;
    Clipboard copied;
    {
        RefreshBenchEditor a(1);
        engine = a.engine;
        source = a.project;
        AnimationClip& clip = *a.editor->currentClip();
        ResourceManager& manager = *engine->resourceManager();
        const auto drawing = clip.drawings[GUID("BENCHDRAWING0")];
        std::unordered_set<GUID> layers;
        for (int k = 0; k < STASHED_LAYERS; ++k) {
            auto layer = std::make_shared<PixelLayer>(GUID("stashed" + std::to_string(k)));
            drawing->add(*layer);
            clip.layers.add(layer);
            clip.markLayerAsAdded(layer->id());
            const std::vector<uint32_t> texels = paintedTexels(k);
            const auto t = getAndCaptureTexture(
                manager, TextureDescriptor::create({STASHED_SIDE, STASHED_SIDE}, TexturePixelFormat::bgra8));
            t->setReleasePolicy(ResourceReleasePolicy::cache);
            Texture::write(std::as_bytes(std::span(texels)), *t, std::nullopt, 0);
            const TextureHandle handle = t->handle();
            manager.release(handle);
            a.editor->editor()->projectResources()->addSharedOwner(
                SharedTexture{handle, IntRect{0, 0, STASHED_SIDE, STASHED_SIDE}}, std::nullopt, layer->owner());
            layer->didModifySurface(Date::now(), &clip);
            layers.insert(layer->id());
        }
        a.project->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
        a.project->mutableEditState().selectedDrawing = drawing->id();
        a.editor->editor()->refresh();
        copyContentLayers(*a.editor, layers);
        if (!a.editContext->clipboard.copiedContentLayers) return state.SkipWithError("nothing was copied");
        // Saving must come before the block ends: the stash takes the textures from the project's
        // package, so they have to be on disk by then.
        if (!a.editor->saveUnsavedChanges()) return state.SkipWithError("project A was not saved");
        // Taken while the edit context that owns the clipboard still exists; it goes away with the
        // setup at the closing brace.
        copied = a.editContext->clipboard;
    }
    // Checked once, before any timing. At least 50 is enough here, while the stash below must hold
    // exactly 50.
    if (filesUnder(ProjectPaths::projectFolderPath(source->id()) / "Textures").count < size_t(STASHED_LAYERS))
        return state.SkipWithError("project A lacks its texture files");

    // Project B, opened by the same engine: every round pastes the stash into its drawing.
    RefreshBenchEditor b(1, engine);
    // The undo restores the drawing as another object: it is looked up again each round.
    const auto target = [&b] { return b.editor->currentClip()->drawings[GUID("BENCHDRAWING0")]; };
    const std::filesystem::path& stash = ProjectPaths::tempClipboardDir();
    const std::filesystem::path plainCopy = bench::editorBenchRoot() / "plain-stash-copy";
    FolderFiles stashed;
    size_t pasted = 0;
    bench::Rounds stashing(1), pasting(1);
    for (auto _ : state) {
        // A stash of an earlier round and the peer's copy go first, untimed.
        std::error_code ignored;
        std::filesystem::remove_all(stash, ignored);
        // cp -r makes plainCopy itself the copy only if it does not exist yet. Left in place, it
        // would receive the next copy as a Textures folder inside it.
        std::filesystem::remove_all(plainCopy, ignored);
        bool kept = false;
        stashing.work.push_back(bench::secondsOnce([&] { kept = stashClipboard(*source, copied, *engine); }));
        stashed = filesUnder(stash / "Textures");
        if (!kept || !engine->stashedClipboard || stashed.count != size_t(STASHED_LAYERS))
            return state.SkipWithError("the stash lacks the textures");

        // Hands the stash to B's edit context, from which the paste works. It stands between the
        // two timed sections and counts in neither.
        takeStashedClipboard(*b.editContext, *engine);
        b.project->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
        b.project->mutableEditState().selectedDrawing = target()->id();
        // Cleared because an earlier paste may have left a layer selected; each paste then starts
        // from the drawing alone.
        b.project->mutableEditState().selectedDrawingLayer.reset();
        const size_t before = target()->layers.size();
        pasting.work.push_back(bench::secondsOnce([&] { pasteContentLayers(*b.editor); }));
        // The drawing is looked up again after the paste instead of through a kept reference, and
        // the difference must be exactly 50 for the round to count.
        pasted = target()->layers.size() - before;
        if (pasted != size_t(STASHED_LAYERS)) return state.SkipWithError("the stash was not pasted");
        // The dropped step leaves the imported texture files to the project's cleanup: B's
        // package keeps one stash's textures more each round.
        b.history->undo();
        b.history->reset();

        // Textures is relative to the stash folder, so the folder must still be there after the
        // paste; if it is not, cp fails and the benchmark stops with an error.
        const bench::ChildRun cp = bench::command(stash, {"cp", "-r", "Textures", plainCopy.string()});
        if (!cp.ok) return state.SkipWithError("cp -r failed");
        stashing.peers[0].push_back(cp.seconds);
        // The same cp run is the peer of both the stash and the paste, since both handle the same
        // set of texture files.
        pasting.peers[0].push_back(cp.seconds);
        b.editor->editor()->refresh();
        state.SetIterationTime(stashing.work.back() + pasting.work.back());
    }
    state.counters["layers"] = double(pasted);
    // Bytes as they lie on disk in the last round's stash, not the raw texel size.
    state.counters["texture_mib"] = double(stashed.bytes) / double(1 << 20);
    state.counters["stash_ms"] = stashing.workSeconds() * 1e3;
    state.counters["paste_ms"] = pasting.workSeconds() * 1e3;
    state.counters["cp_ms"] = stashing.peerSeconds(0) * 1e3;
    state.counters["stash_vs_cp"] = stashing.ratio(0);
    state.counters["paste_vs_cp"] = pasting.ratio(0);
}
BENCHMARK(stashAndPasteLayers)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-copy-paste-bench-root"); }
