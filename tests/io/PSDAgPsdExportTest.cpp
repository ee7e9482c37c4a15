// Our exports of built clips and of the demo project, in the single-frame, frame-timeline and
// video-timeline modes, read by an independent library (ag-psd under node) to the tree ours reads:
// groups, vector and path layers, text, a symbol's linked documents, frames and timelines; and the
// linked documents' own rules (cancels through their nested runs, a symbol cycle).
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/io/PSDAgPsdSupport.hpp"
#include "tests/testkit/NodeScript.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::psd::agpsdtest {

class PSDAgPsdExport : public exporttest::ExportFixture, public AgPsdFiles {
protected:

    // The first scene: a group holding the squares of "Ink" (vector layers), a drawing of a path
    // layer and a text layer, and a symbol of the second scene, whose square changes at frame 2.
    void buildClips() {
        AnimationClip& clip = *scene(0);
        auto ink = addInk(clip, "Ink", {{1, 1}, {2, 3}});
        auto group = std::make_shared<GroupLayer>(GUID());
        group->name = "Figure";
        group->opacity = 0.5f;
        group->children = {ink->id()};
        ink->parentGroupId = group->id();
        std::erase(clip.data.animationLayerOrder, ink->id());
        clip.layers.add(group);
        clip.data.animationLayerOrder.push_back(group->id());
        clip.markLayerAsAdded(group->id());

        // One layer a drawing: a video timeline flattens drawings of several layers.
        auto path = std::make_shared<PathLayer>(GUID());
        path->name = "Line";
        path->path.subpaths.push_back({{{{30, 30}, {}, {}}, {{50, 34}, {}, {}}, {{40, 44}, {}, {}}}, true});
        path->fill = Fill::color(RGBAColor{0, 0.5f, 0, 1});
        addDrawingOf(clip, "Lines", path);
        auto label = std::make_shared<TextLayer>(GUID());
        label->name = "Label";
        label->text = LABEL;
        label->fontName = "DejaVuSans";
        label->fontSize = 10;
        label->color = RGBAColor{0, 0, 1, 1};
        label->transform.position = {4, 40};
        addDrawingOf(clip, "Words", label);

        auto inner = addScene("Inner");
        addInk(*inner, "Dot", {{1, 1}, {2, 3}}, RGBAColor{0, 1, 0, 1}, 8);
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID());
        symbol->name = "Symbol";
        addDrawingOf(clip, "Props", symbol);
    }

    // An animation layer on top of the clip with one drawing over frames 1 to 3 holding the layer.
    void addDrawingOf(AnimationClip& clip, const std::string& name, const std::shared_ptr<BaseLayer>& content) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID());
        layer->name = name;
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1, 3);
        drawing->add(*content);
        clip.layers.add(content);
        clip.markLayerAsAdded(content->id());
        clip.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip.markDrawingAsAdded(drawing->id());
    }

    std::filesystem::path exported(const std::string& name, PSDExportMode mode, int64_t length = 3) {
        PSDExportSettings s;
        s.name = name;
        s.firstFrame = 1;
        s.lastFrame = length;
        s.frameForStaticExport = std::min<int64_t>(2, length);
        s.psdExportOptions.mode = mode;
        const ExportResult result = run(PSDExporter(s), context(clipsContext({length})));
        if (!result.ok()) {
            ADD_FAILURE() << name << ": the export failed";
            return {};
        }
        return *result;
    }

    static constexpr const char* LABEL = "\xE5\xB0\x8F\xC4\xA9\xE2\x80\xA6 (x)";
};

// Every layer of the library's tree, depth first.
void flatten(const Value& children, std::vector<const Value*>& out) {
    for (const Value& layer : children.elements()) {
        out.push_back(&layer);
        flatten(member(layer, "children"), out);
    }
}

TEST_F(PSDAgPsdExport, EveryModeReadsAsOurTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    buildClips();
    const std::vector<std::pair<std::string, PSDExportMode>> modes{
        {"Single", PSDExportMode::singleFrame},
        {"Frames", PSDExportMode::frameTimeline},
        {"Video", PSDExportMode::videoTimeline},
    };
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, mode] : modes) {
        paths.push_back(exported(name, mode));
        ASSERT_FALSE(paths.back().empty());
    }
    // The library's reading of every file in one run; a file it refuses fails the test there.
    const std::vector<Value> results = AgPsdFiles().read(paths);
    ASSERT_EQ(results.size(), paths.size());

    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(modes[i].first);
        const Value& theirs = results[i];
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info);
        expectSameDocument(*ours->info, theirs);

        std::vector<const Value*> layers;
        flatten(member(theirs, "children"), layers);
        int texts = 0, shapes = 0, groups = 0;
        for (const Value* layer : layers) {
            const std::string kind = text(*layer, "kind");
            if (kind == "text") {
                ++texts;
                EXPECT_EQ(text(member(*layer, "text"), "text"), LABEL);
            }
            shapes += kind == "shape";
            groups += kind == "group";
            if (kind == "shape") {
                EXPECT_GT(member(member(*layer, "vectorMask"), "paths").size(), 0u);
            }
        }
        EXPECT_GE(texts, 1);
        EXPECT_GE(shapes, 2);  // the squares and the path
        EXPECT_GE(groups, 1);
        // The symbol's clip at each clip state a record shows, as an embedded document: frame 2
        // alone, each of the frames 1 to 3, or the first frame of the drawing's timed record.
        const Value& linked = member(theirs, "linkedFiles");
        EXPECT_EQ(linked.size(), modes[i].second == PSDExportMode::frameTimeline ? 3u : 1u);
        for (const Value& file : linked.elements()) {
            EXPECT_EQ(text(file, "name"), "Inner.psd");
            const Value& inner = member(member(file, "document"), "children");
            ASSERT_EQ(inner.size(), 2u);
            EXPECT_EQ(text(inner.elements()[0], "name"), "Background");
            EXPECT_EQ(text(inner.elements()[1], "name"), "Dot");
        }
        size_t placed = 0;
        for (const Value* layer : layers) placed += text(*layer, "kind") == "placed";
        EXPECT_GE(placed, 1u);
    }
    // Three frames of 1/24 s; a timeline of three frames at 24 fps.
    const Value& frames = member(member(results[1], "animations"), "frames");
    ASSERT_EQ(frames.size(), 3u);
    for (const Value& frame : frames.elements()) EXPECT_NEAR(number(frame, "delay"), 1.0 / 24, 0.005);
    const Value& timeline = member(results[2], "timelineInformation");
    EXPECT_EQ(number(timeline, "frameRate"), 24);
    const Value& duration = member(timeline, "duration");
    ASSERT_GT(number(duration, "denominator"), 0);
    EXPECT_NEAR(number(duration, "numerator") / number(duration, "denominator"), 3.0 / 24, 1e-9);
    // The nested runs of the linked documents keep the progress within its range.
    expectProgressWithinUnitRange();
}

// The demo project's first scene in the three document modes (its first frames for the frame
// timeline), read by the library as by ours.
TEST_F(PSDAgPsdExport, TheDemoReadsAsOurTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    engine->copyDefaultResourcesToDisk();
    ProjectLibrary::copyDefaultProjectsToDisk();
    library().loadProjects();
    std::shared_ptr<Project> demo = library().getProject(ProjectPaths::demoProjectId);
    ASSERT_TRUE(demo) << "the demo project is not installed";
    library().openProject(demo, services());
    project = demo;
    const int64_t length = psdClipLength(*scene(0), engine->resourceManager().get());
    ASSERT_GE(length, 1);
    const std::vector<std::pair<std::string, PSDExportMode>> modes{
        {"Demo single", PSDExportMode::singleFrame},
        {"Demo frames", PSDExportMode::frameTimeline},
        {"Demo video", PSDExportMode::videoTimeline},
    };
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, mode] : modes) {
        paths.push_back(exported(name, mode, mode == PSDExportMode::frameTimeline ? std::min<int64_t>(length, 4) : length));
        ASSERT_FALSE(paths.back().empty());
    }
    const std::vector<Value> results = AgPsdFiles().read(paths, 0);
    ASSERT_EQ(results.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(modes[i].first);
        const Value& theirs = results[i];
        EXPECT_GT(member(theirs, "children").size(), 0u);
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info);
        expectSameDocument(*ours->info, theirs);
    }
}

// Cancelled at points spread over a run by its progress, the nested runs of the linked documents
// among them: the run ends cancelled with nothing under its name or a temporary one, or completes.
TEST_F(PSDAgPsdExport, CancelsThroughTheLinkedDocumentsLeaveNoFile) {
    buildClips();
    PSDExportSettings s;
    s.name = "Cancelled";
    s.firstFrame = 1;
    s.lastFrame = 3;
    s.psdExportOptions.mode = PSDExportMode::frameTimeline;
    const PSDExporter exporter(s);
    ASSERT_TRUE(run(exporter, context(clipsContext({3}))).ok());
    std::filesystem::remove(exportsDirectory() / "Cancelled.psd");
    const int64_t total = int64_t(published->size());
    ASSERT_GT(total, 12);
    int cancelled = 0;
    for (int64_t at = 0; at < total; at += total / 12) {
        SCOPED_TRACE(::testing::Message() << "cancelled at progress step " << at << " of " << total);
        progress = std::make_shared<Progress>();
        published->clear();
        const std::shared_ptr<Progress> cancelling = progress;
        publishing = progress->subscribeGlobalValue([values = published, at, cancelling](const float& v) {
            values->push_back(v);
            if (int64_t(values->size()) == at + 1) cancelling->cancel();
        });
        const ExportResult result = run(exporter, context(clipsContext({3})));
        expectProgressWithinUnitRange();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(exportsDirectory()))
            left.push_back(entry.path().filename().string());
        if (result.ok()) {
            EXPECT_EQ(left, std::vector<std::string>{"Cancelled.psd"});
            std::filesystem::remove(exportsDirectory() / "Cancelled.psd");
            continue;
        }
        ++cancelled;
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, ErrorCode::cancelled);
        EXPECT_EQ(left, std::vector<std::string>{});
    }
    EXPECT_GE(cancelled, 8);
}

// Symbols of each other: the first scene's document embeds the second's, whose symbol of the first
// (already being written) stays a rendered record without a linked file.
TEST_F(PSDAgPsdExport, ASymbolOfAClipBeingWrittenGetsNoLinkedFile) {
    AnimationClip& outer = *scene(0);
    auto inner = addScene("Inner");
    addInk(*inner, "Dot", {{1, 3}}, RGBAColor{0, 1, 0, 1}, 8);
    addDrawingOf(outer, "Props", std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID()));
    addDrawingOf(*inner, "Back", std::make_shared<SymbolLayer>(AnimationClipHandle{outer.id()}, GUID()));
    const std::filesystem::path url = exported("Cycle", PSDExportMode::singleFrame);
    ASSERT_FALSE(url.empty());
    const auto ours = readOurs(url);
    ASSERT_TRUE(ours->info);
    const auto linkedOf = [](const PSDInfo& info) {
        std::vector<const LinkedLayer*> files;
        for (const AdditionalLayerInfo& block : info.additionalLayerInfo)
            if (block.kind == AdditionalLayerInfo::Kind::linkedLayer)
                for (const LinkedLayer& file : block.linkedLayers) files.push_back(&file);
        return files;
    };
    const auto files = linkedOf(*ours->info);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0]->nestedPSD);
    const PSDInfo& nested = *files[0]->nestedPSD;
    EXPECT_EQ(files[0]->originalFilename, "Inner.psd");
    EXPECT_EQ(files[0]->fileType, "8BPB");
    // A single frame of its clip without a real merged image.
    EXPECT_FALSE(nested.hasMergedImageData);
    EXPECT_FALSE(nested.frameByFrameAnimationData);
    EXPECT_FALSE(nested.timelineInfo);
    EXPECT_EQ(nested.width, W);
    EXPECT_TRUE(linkedOf(nested).empty());
    ASSERT_FALSE(nested.layers.empty());
    const LayerRecord& back = nested.layers.back();
    EXPECT_FALSE(back.type.is<PSDLayerType::Placed>());
    EXPECT_EQ(back.channels.size(), 4u);
    // Each placed record names the one linked file.
    size_t placed = 0;
    for (const LayerRecord& record : ours->info->layers)
        if (const auto* p = std::get_if<PSDLayerType::Placed>(&record.type.value)) {
            ++placed;
            EXPECT_EQ(p->properties.id, files[0]->uniqueId);
        }
    EXPECT_EQ(placed, 1u);
}

}  // namespace pemlark::psd::agpsdtest
