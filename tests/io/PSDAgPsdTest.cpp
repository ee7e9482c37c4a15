// Layered documents written by an independent library (ag-psd under node) at test time: groups,
// blend modes, masks, shapes, a shadow, text, linked files, frames, a timeline, PSB and zip, and
// seeded random trees, read by ours to the same tree and pixels and imported into a clip as their
// tree. One node run writes a batch of files, one reads them.
#include "engine/io/psd/PSDExportRecords.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/io/PSDAgPsdSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::psd::agpsdtest {

// Builds documents as JSON jobs, has the library write them all in one `write` call, then loads
// each file twice: `read` returns the library's dumps and `readOurs` our parse. One group of tests
// compares the two descriptions directly. The other feeds our parse to `importIntoProject` and
// walks the resulting clip beside the library's dump. Files are found again by name in the shared
// `temp` directory, so a job's name and its path must agree and writing must come before reading.
// Results are paired by position, which makes the order of jobs and paths part of each test.
class PSDAgPsd : public ::testing::Test, public AgPsdFiles {
protected:
    // The library writes the jobs' documents at the paths and reads them into theirs; ours reads
    // each as the same document (each traced by trace(i)).
    void expectBothReadTheSame(const Value& jobs, const std::vector<std::filesystem::path>& paths,
                               const std::function<std::string(size_t)>& trace, std::vector<Value>& theirs) {
        // A fatal assertion returns from this helper only, not from the test that called it. A
        // caller that goes on to use `theirs` has to check for that itself.
        ASSERT_TRUE(write(jobs));
        theirs = read(paths);
        // Guards `theirs[i]` below, since dumps and paths are matched by index alone.
        ASSERT_EQ(theirs.size(), paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(trace(i));
            const auto ours = readOurs(paths[i]);
            // Fatal because the next line dereferences `info`; the documents after a refused one
            // are then not compared.
            ASSERT_TRUE(ours->info) << "ours refuses it";
            expectSameDocument(*ours->info, theirs[i]);
        }
    }
};

// Three frames of frame animation, delays 0.1 s, 0.25 s and none, shown by two layers.
constexpr const char* FRAMES = R"({"width": 16, "height": 16,
 "imageResources": {"animations": {
   "frames": [{"id": 11, "delay": 0.1}, {"id": 12, "delay": 0.25}, {"id": 13, "delay": 0}],
   "animations": [{"id": 1, "frames": [11, 12, 13], "repeats": 0, "activeFrame": 0}]}},
 "children": [
   {"name": "One", "id": 1, "pixels": {"width": 16, "height": 16, "seed": 21},
    "animationFrames": [{"frames": [11], "enable": true}, {"frames": [12, 13], "enable": false}]},
   {"name": "Two", "id": 2, "left": 4, "top": 4, "pixels": {"width": 6, "height": 6, "seed": 22},
    "animationFrames": [{"frames": [11], "enable": false}, {"frames": [12, 13], "enable": true}]}
]})";

// A video timeline at 24 fps, two seconds long; a layer shown for the first second with
// opacity keys, one for the second.
constexpr const char* TIMELINE = R"({"width": 16, "height": 16,
 "imageResources": {"timelineInformation": {"enabled": true, "frameStep": {"numerator": 1, "denominator": 24},
   "frameRate": 24, "time": {"numerator": 0, "denominator": 1}, "duration": {"numerator": 2, "denominator": 1},
   "workInTime": {"numerator": 0, "denominator": 1}, "workOutTime": {"numerator": 2, "denominator": 1},
   "repeats": 1, "hasMotion": true, "globalTracks": [], "audioClipGroups": []}},
 "children": [
   {"name": "First", "id": 1, "pixels": {"width": 16, "height": 16, "seed": 31},
    "timeline": {"start": {"numerator": 0, "denominator": 1}, "duration": {"numerator": 1, "denominator": 1},
      "inTime": {"numerator": 0, "denominator": 1}, "outTime": {"numerator": 1, "denominator": 1},
      "autoScope": true, "audioLevel": 0, "tracks": [{"type": "opacity", "enabled": true, "keys": [
        {"interpolation": "linear", "time": {"numerator": 0, "denominator": 1}, "type": "opacity", "value": 1},
        {"interpolation": "linear", "time": {"numerator": 1, "denominator": 2}, "type": "opacity", "value": 0.5}]}]}},
   {"name": "Second", "id": 2, "left": 2, "top": 2, "pixels": {"width": 5, "height": 5, "seed": 32},
    "timeline": {"start": {"numerator": 0, "denominator": 1}, "duration": {"numerator": 1, "denominator": 1},
      "inTime": {"numerator": 1, "denominator": 1}, "outTime": {"numerator": 2, "denominator": 1},
      "autoScope": true, "audioLevel": 0}}
]})";

TEST_F(PSDAgPsd, ItsDocumentsReadAsTheSameTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    Value jobs = Value::array();
    // Each name appears twice, as the file the job writes and as the path read back. The third
    // argument of `job` goes with the .psb names and the fourth with the zip variant. The checks
    // at the end use positions 0, 3 and 4 (tree.psd, linked.psd, frames.psd), so new cases belong
    // at the end of the list.
    const std::vector<std::pair<std::string, Value>> cases{
        {"tree.psd", job("tree.psd", TREE)},
        {"tree.psb", job("tree.psb", TREE, true)},
        {"tree-zip.psd", job("tree-zip.psd", TREE, false, true)},
        {"linked.psd", job("linked.psd", LINKED)},
        {"frames.psd", job("frames.psd", FRAMES)},
        {"timeline.psb", job("timeline.psb", TIMELINE, true, true)},
    };
    std::vector<std::filesystem::path> paths;
    // Both lists grow in step, so `jobs` and `paths` hold the same document at the same index.
    for (const auto& [name, j] : cases) {
        jobs.push(j);
        paths.push_back(temp.path() / name);
    }
    std::vector<Value> theirs;
    // Without this wrapper a fatal failure inside the helper would let the test carry on and index
    // `theirs`, which may still be empty.
    ASSERT_NO_FATAL_FAILURE(
        expectBothReadTheSame(jobs, paths, [&](size_t i) { return paths[i].filename().string(); }, theirs));
    // What the library wrote is what was asked for, so neither reader agrees with the other by
    // missing the same thing.
    const Value& tree = member(theirs[0], "children");
    // Fatal because elements 1, 4 and 6 are indexed next.
    ASSERT_EQ(tree.size(), 8u);
    EXPECT_EQ(member(tree.elements()[1], "children").size(), 2u);
    EXPECT_EQ(text(tree.elements()[4], "kind"), "shape");
    EXPECT_EQ(text(tree.elements()[6], "kind"), "text");
    EXPECT_EQ(member(theirs[3], "linkedFiles").size(), 2u);
    // Position 4 is frames.psd, whose JSON lists the three frames 11, 12 and 13.
    EXPECT_EQ(member(member(theirs[4], "animations"), "frames").size(), 3u);
}

// A random tree of up to three levels: layers of random rectangles (some past the canvas, some
// empty), blend, opacity, visibility, alpha and masks.
Value randomChildren(std::mt19937& random, int depth, int& seed) {
    // Twelve names, matching the `pick(12)` below; adding or removing one means changing that
    // number too.
    static const char* blends[] = {"normal", "multiply", "screen", "overlay", "darken", "lighten", "difference",
                                   "hue", "luminosity", "linear dodge", "soft light", "pin light"};
    // Gives 0 to n - 1, so n must be at least 1. Every call advances the one shared engine:
    // adding, removing or reordering a call changes the rest of the tree for a given seed. The
    // standard leaves the distribution's algorithm open, so another standard library may build
    // other trees from the same seeds.
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    Value children = Value::array();
    // One to four layers, so neither the document nor a group is ever empty.
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
        Value layer = Value::object();
        // The counter is passed by reference through the recursion, so names are unique in the
        // whole document. Numbers run depth first: if group L2 holds two pixel layers, they are L3
        // and L4, and the group's next sibling is L5.
        layer.set("name", Value("L" + std::to_string(++seed)));
        layer.set("blendMode", Value(blends[pick(12)]));
        // A whole number of 255ths, so the value fits a byte exactly: a pick of 51 gives 0.2.
        layer.set("opacity", Value(double(pick(256)) / 255));
        layer.set("hidden", Value(pick(4) == 0));
        // Ends the recursion: lists at depth 0, 1 and 2 may hold groups, a list at depth 3 holds
        // pixel layers only.
        if (depth < 3 && pick(4) == 0) {
            layer.set("opened", Value(pick(2) == 0));
            layer.set("children", randomChildren(random, depth + 1, seed));
        } else {
            // Left runs from -8 to 31 on the 32 pixel wide canvas and top from -8 to 21 on the 24
            // pixel high one. With sides of 1 to 20, a layer can cross an edge or miss the canvas:
            // left -8 and width 8 ends at column 0.
            layer.set("left", Value(pick(40) - 8));
            layer.set("top", Value(pick(30) - 8));
            Value pixels = Value::object();
            pixels.set("width", Value(1 + pick(20)));
            pixels.set("height", Value(1 + pick(20)));
            // The counter has not moved since the name was set, so layer L7 has pixel seed 7 and a
            // failing layer's name leads to its pixels.
            pixels.set("seed", Value(seed));
            if (pick(2) == 0) pixels.set("alpha", Value("noise"));
            layer.set("pixels", pixels);
            if (pick(3) == 0) {
                Value mask = Value::object();
                // Placed without regard to the layer's rectangle, so the mask may cover it,
                // overlap it partly or miss it.
                mask.set("left", Value(pick(30)));
                mask.set("top", Value(pick(20)));
                mask.set("defaultColor", Value(pick(2) == 0 ? 0 : 255));
                Value maskPixels = Value::object();
                maskPixels.set("width", Value(1 + pick(12)));
                maskPixels.set("height", Value(1 + pick(12)));
                // Keeps mask seeds apart from layer seeds. Four lists deep with at most four
                // entries each gives at most 4 + 16 + 64 + 256 = 340 layers, so masks use 1001 to
                // 1340 and never meet a layer's number.
                maskPixels.set("seed", Value(seed + 1000));
                mask.set("pixels", maskPixels);
                layer.set("mask", mask);
            }
        }
        children.push(layer);
    }
    return children;
}

TEST_F(PSDAgPsd, RandomTreesReadTheSame) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    // The remainders by 3 and 2 below spread these over all four file forms: 1 and 5 are plain
    // PSD, 2 and 4 zipped PSD, 3 plain PSB and 6 zipped PSB.
    const std::vector<uint32_t> seeds{1, 2, 3, 4, 5, 6};
    Value jobs = Value::array();
    std::vector<std::filesystem::path> paths;
    for (const uint32_t s : seeds) {
        // Engine and counter start afresh for each document, so a seed's tree does not depend on
        // the seeds before it.
        std::mt19937 random(s);
        int counter = 0;
        Value doc = Value::object();
        doc.set("width", Value(32));
        doc.set("height", Value(24));
        doc.set("children", randomChildren(random, 0, counter));
        const std::string name = "random-" + std::to_string(s) + (s % 3 == 0 ? ".psb" : ".psd");
        Value j = job(name, "{}", s % 3 == 0, s % 2 == 0);
        // The job is made with an empty document as its text; the generated tree goes in here
        // under the job's "psd" key.
        j.set("psd", doc);
        jobs.push(j);
        paths.push_back(temp.path() / name);
    }
    std::vector<Value> theirs;
    expectBothReadTheSame(jobs, paths, [&](size_t i) { return "seed " + std::to_string(seeds[i]); }, theirs);
}

// Imports into a new clip of the export stage's project.
class PSDAgPsdImport : public exporttest::ExportFixture, public AgPsdFiles {};

// The names of a group's or a drawing's layers, bottom first.
std::vector<std::string> namesOf(const AnimationClip& clip, const std::vector<GUID>& ids) {
    std::vector<std::string> out;
    // An id the clip does not know adds no name, so a dangling id shows up as a shorter list in
    // the caller's comparison.
    for (const GUID& id : ids)
        if (const auto layer = clip.getLayer(id)) out.push_back(layer->name);
    return out;
}

// Every layer of the library's tree becomes a layer of its kind in the imported clip, groups
// holding their children in order, with its blend mode and visibility.
void expectImportedTree(const AnimationClip& clip, const Value& children, const std::vector<GUID>& ids) {
    std::vector<std::string> theirNames;
    for (const Value& layer : children.elements()) theirNames.push_back(text(layer, "name"));
    // Compares the whole list at once, so a lost, renamed or reordered layer stops this level
    // before layers are paired by index.
    ASSERT_EQ(namesOf(clip, ids), theirNames);
    for (size_t i = 0; i < ids.size(); ++i) {
        const Value& theirs = children.elements()[i];
        const std::shared_ptr<BaseLayer> layer = clip.getLayer(ids[i]);
        // Traces stack up through the recursion, so a failure deep in the tree names each
        // enclosing group as well.
        SCOPED_TRACE("layer \"" + layer->name + "\"");
        EXPECT_EQ(layer->visible, !flag(theirs, "hidden"));
        const std::string kind = text(theirs, "kind");
        if (kind == "group") {
            const auto* group = layerAs<GroupLayer>(layer.get());
            ASSERT_TRUE(group);
            // Translates our mode back to the PSD one to compare names; a mode with no PSD
            // counterpart becomes "none". Blend modes are compared for groups only.
            const std::optional<PSDBlendMode> mode = psdBlendMode(group->blendMode);
            EXPECT_EQ(mode ? blendName(*mode) : "none", text(theirs, "blendMode"));
            // A fatal failure inside the group returns here, and the group's later siblings are
            // still checked.
            expectImportedTree(clip, member(theirs, "children"), group->children);
        } else if (kind == "layer") {
            EXPECT_TRUE(layerAs<PixelLayer>(layer.get()));
        } else if (kind == "text") {
            const auto* typed = layerAs<TextLayer>(layer.get());
            ASSERT_TRUE(typed);
            EXPECT_EQ(typed->text, text(member(theirs, "text"), "text"));
        } else if (kind == "shape") {
            EXPECT_TRUE(layerAs<PathLayer>(layer.get()));
        } else if (kind == "placed") {
            EXPECT_TRUE(layerAs<SymbolLayer>(layer.get()));
        }
    }
}

// Groups in the library's default pass-through mode (its records say "norm", its dividers "pass"),
// nested, and in modes of their own, each holding a multiply layer over the paper.
constexpr const char* GROUP_MODES = R"json({"width": 16, "height": 12, "children": [
  {"name": "Paper", "pixels": {"width": 16, "height": 12, "seed": 41}},
  {"name": "Through", "opened": true, "children": [
    {"name": "Ink", "blendMode": "multiply", "pixels": {"width": 6, "height": 6, "seed": 42}},
    {"name": "Inner", "opened": false, "children": [
      {"name": "Deep ink", "left": 4, "blendMode": "multiply", "pixels": {"width": 6, "height": 6, "seed": 43}}]}]},
  {"name": "Isolated", "blendMode": "normal", "opened": true, "children": [
    {"name": "Ink 2", "left": 8, "blendMode": "multiply", "pixels": {"width": 6, "height": 6, "seed": 44}}]},
  {"name": "Screened", "blendMode": "screen", "opacity": 0.5, "children": [
    {"name": "Ink 3", "top": 6, "blendMode": "multiply", "pixels": {"width": 6, "height": 6, "seed": 45}}]}
]})json";

TEST_F(PSDAgPsdImport, ItsPassThroughGroupsComeInPassThrough) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    Value jobs = Value::array();
    jobs.push(job("groups.psd", GROUP_MODES));
    jobs.push(job("groups.psb", GROUP_MODES, true, true));
    ASSERT_TRUE(write(jobs));
    for (const char* name : {"groups.psd", "groups.psb"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = temp.path() / name;
        const std::vector<Value> dumps = read({path}, 0);
        ASSERT_EQ(dumps.size(), 1u);
        const Value& theirs = dumps[0];
        const auto ours = readOurs(path);
        ASSERT_TRUE(ours->info);
        // The premise: the library writes its default mode into the divider only.
        const LayerRecord* through = nullptr;
        // The pointer leads into `ours->info`, so `ours` has to outlive it. The name occurs once
        // in the document.
        for (const LayerRecord& record : ours->info->layers)
            if (record.name == "Through") through = &record;
        ASSERT_TRUE(through);
        const auto divider = std::find_if(through->additionalLayerInfo.begin(), through->additionalLayerInfo.end(),
                                          [](const AdditionalLayerInfo& b) { return b.kind == AdditionalLayerInfo::Kind::sectionDivider; });
        ASSERT_NE(divider, through->additionalLayerInfo.end());
        // The record's own mode is "norm", so an import that looked only there would make this
        // group normal and fail the map comparison below.
        EXPECT_EQ(divider->sectionDivider.blendMode, PSDBlendMode::passThrough);
        PSDImportContext importContext;
        const PSDImportResult result =
            importIntoProject(*ours->info, nullptr, project, *engine, nullptr, {}, importContext, false);
        const auto* success = std::get_if<PSDImportResultSuccess>(&result);
        // The order matters: `success` is null when the import returned another alternative, and
        // the ids are optional and dereferenced below.
        ASSERT_TRUE(success && success->newClipId && success->lastDrawingId);
        const auto clip = engine->animationClips()->get(AnimationClipHandle{*success->newClipId}, project->id());
        ASSERT_TRUE(clip);
        const auto drawing = clip->getDrawing(*success->lastDrawingId);
        ASSERT_TRUE(drawing);
        expectImportedTree(*clip, member(theirs, "children"), drawing->layers);
        std::map<std::string, BlendMode> groups;
        // `clip->layers` holds nested layers too, so "Inner" is found without walking the tree.
        // Keying by name works because the four group names differ.
        for (const auto& [id, layer] : clip->layers)
            if (const auto* group = layerAs<GroupLayer>(layer.get())) groups.emplace(group->name, group->blendMode);
        // Comparing the whole map also catches a group too many. "Through" and "Inner" name no
        // mode in the JSON and must come in as pass-through, while "Isolated" asks for normal and
        // must stay normal.
        EXPECT_EQ(groups, (std::map<std::string, BlendMode>{{"Through", BlendMode::passthrough},
                                                            {"Inner", BlendMode::passthrough},
                                                            {"Isolated", BlendMode::normal},
                                                            {"Screened", BlendMode::screen}}));
    }
}

TEST_F(PSDAgPsdImport, ItsDocumentsImportAsTheirTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    Value jobs = Value::array();
    jobs.push(job("tree.psd", TREE));
    jobs.push(job("linked.psd", LINKED));
    ASSERT_TRUE(write(jobs));
    // Same order as the jobs, because `theirs[i]` is matched to `paths[i]`.
    const std::vector<std::filesystem::path> paths{temp.path() / "tree.psd", temp.path() / "linked.psd"};
    const std::vector<Value> theirs = read(paths, 0);
    ASSERT_EQ(theirs.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].filename().string());
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info);
        PSDImportContext importContext;
        // Both documents go into the same project, so the second import meets the first one's clip
        // there; `newClipId` tells which clip to inspect.
        const PSDImportResult result =
            importIntoProject(*ours->info, nullptr, project, *engine, nullptr, {}, importContext, false);
        const auto* success = std::get_if<PSDImportResultSuccess>(&result);
        ASSERT_TRUE(success && success->newClipId);
        const auto clip = engine->animationClips()->get(AnimationClipHandle{*success->newClipId}, project->id());
        ASSERT_TRUE(clip);
        ASSERT_TRUE(success->lastDrawingId);
        const auto drawing = clip->getDrawing(*success->lastDrawingId);
        ASSERT_TRUE(drawing);
        // `drawing->layers` lists the top level only; deeper layers are reached through each
        // group's `children`.
        expectImportedTree(*clip, member(theirs[i], "children"), drawing->layers);
    }
}

}  // namespace pemlark::psd::agpsdtest
