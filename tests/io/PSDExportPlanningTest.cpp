// Planning the records of a written layered image document: layer orders by kind, the records of
// one frame with grouped and ungrouped animation layers, each export mode over one and two clips,
// and which layers are written as rendered pixels.
#include "engine/io/psd/PSDExportPlanning.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

// Builds small clips in memory, plans records from them and compares the outcome, mostly as short
// strings that show order, group ends and names at once. The tests go from the order of a layer
// list, to the records of one frame, to a whole plan over several clips, and last to the choice of
// pixels for a single layer. Lists run bottom to top, so a group's closing entry comes before its
// content and its own entry after it. Each test gets a fresh clip from the fixture, and layers are
// found by id, so an id must be unique within a clip.
class PSDExportPlanning : public ::testing::Test {
protected:
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("clip"), "Clip", 24.0f, Resolution{});

    // The id doubles as the name, so a test can refer to a layer by one string. With topLevel
    // false the layer is stored but left out of the clip's top-level order, as needed for a
    // group's child, which would otherwise be planned a second time by itself. The returned
    // pointer is shared with the clip, so later changes through it take effect there.
    template <class T>
    std::shared_ptr<T> add(const std::string& id, bool topLevel = true) {
        auto layer = std::make_shared<T>(GUID(id));
        layer->name = id;
        clip->layers.add(layer);
        if (topLevel) clip->data.animationLayerOrder.push_back(layer->id());
        return layer;
    }

    // An animation layer with one drawing per range, each holding the named pixel layers.
    std::shared_ptr<StandardAnimationLayer> animation(AnimationClip& into, const std::string& id,
                                                      const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                                      const std::vector<std::vector<std::string>>& contents) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID(id));
        layer->name = id;
        into.layers.add(layer);
        into.data.animationLayerOrder.push_back(layer->id());
        // The two lists run in step: contents needs an entry for each range, even an empty one.
        for (size_t k = 0; k < ranges.size(); ++k) {
            // Drawing ids are made from the layer's id and the index, such as "Ink-d0", and tests
            // look drawings up by them.
            auto drawing = std::make_shared<AnimationDrawing>(GUID(id + "-d" + std::to_string(k)), layer->id(),
                                                              ranges[k].first, ranges[k].second);
            for (const std::string& name : contents[k]) {
                auto pixel = std::make_shared<PixelLayer>(GUID(name));
                pixel->name = name;
                // The pixel layers are stored in the clip but not in its top-level order, so they
                // are reached through their drawing.
                into.layers.add(pixel);
                drawing->add(*pixel);
            }
            into.drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
        }
        return layer;
    }

    std::vector<LayerRecordOrderEntry> order(const std::vector<std::string>& ids, bool ignoreEffects = false,
                                             bool rasterizeVectors = false) {
        std::vector<GUID> guids;
        // Ids are passed on without checking that such a layer exists, which lets a test ask for
        // one that does not.
        for (const std::string& id : ids) guids.emplace_back(id);
        return makeLayerRecordOrder(guids, *clip, ignoreEffects, rasterizeVectors, false);
    }
};

// The three makers differ in the shape index and the closing flag: a layer's own entry has
// neither, a closing entry has the flag, and a shape entry has the index.
LayerRecordOrderEntry own(const std::string& id) { return {GUID(id), std::nullopt, false}; }
LayerRecordOrderEntry closing(const std::string& id) { return {GUID(id), std::nullopt, true}; }
LayerRecordOrderEntry shape(const std::string& id, int64_t i) { return {GUID(id), i, false}; }

std::vector<std::string> names(const std::vector<LayerRecordToExport>& records) {
    std::vector<std::string> out;
    // A closing record starts with a slash, a record without a layer id shows a dash, and a name
    // follows a colon if there is one. So "/A2" is a closing record without a name and "-:Frame 3"
    // a named group that belongs to no layer.
    for (const LayerRecordToExport& r : records)
        out.push_back((r.recordOrderEntry.isGroupClosing ? "/" : "") + (r.recordOrderEntry.id ? r.recordOrderEntry.id->text() : std::string("-")) +
                      (r.name.empty() ? "" : ":" + r.name));
    return out;
}

std::pair<int64_t, int64_t> span(const LayerRecordToExport& r) { return {r.psdFrame, r.psdEndFrame}; }

TEST_F(PSDExportPlanning, LayerOrdersUnfoldGroupsAndShapesByKind) {
    add<CameraLayer>("camera");
    add<TransformLayer>("transform");
    add<GaussianBlurEffect>("blur");
    add<StandardAnimationLayer>("voice")->isAudioLayer = true;
    add<AudioClipLayer>("sound");
    add<BackgroundLayer>("paper");
    // Cameras, transforms, effects, animation layers flagged as audio and unknown ids give no
    // entry. The audio clip layer does give one, although the flagged animation layer does not.
    EXPECT_EQ(order({"camera", "transform", "blur", "voice", "sound", "paper", "missing"}),
              (std::vector<LayerRecordOrderEntry>{own("sound"), own("paper")}));

    auto vector = add<VectorLayer>("shapes");
    // Three shapes make five entries, one for each shape plus the closing entry and the layer's
    // own.
    vector->shapes.resize(3);
    EXPECT_EQ(order({"shapes"}), (std::vector<LayerRecordOrderEntry>{closing("shapes"), shape("shapes", 0),
                                                                     shape("shapes", 1), shape("shapes", 2),
                                                                     own("shapes")}));
    EXPECT_EQ(order({"shapes"}, false, true), (std::vector<LayerRecordOrderEntry>{own("shapes")}));
    vector->effects = std::vector<GUID>{GUID("blur")};
    // An effect applies to the layer as a whole, so the shapes can no longer be apart; ignoring
    // effects brings the five entries back.
    EXPECT_EQ(order({"shapes"}), (std::vector<LayerRecordOrderEntry>{own("shapes")}));
    EXPECT_EQ(order({"shapes"}, true).size(), 5u);

    // Nested groups close below their content; a group with effects is one record.
    auto inner = add<GroupLayer>("inner", false);
    add<PixelLayer>("a", false);
    add<TextLayer>("b", false);
    inner->children = {GUID("a"), GUID("b")};
    auto outer = add<GroupLayer>("outer");
    add<PathLayer>("c", false);
    // The id "gone" names no layer and drops out of the unfolded order without disturbing its
    // neighbours.
    outer->children = {GUID("inner"), GUID("c"), GUID("gone")};
    const std::vector<LayerRecordOrderEntry> unfolded{closing("outer"), closing("inner"), own("a"), own("b"),
                                                      own("inner"), own("c"), own("outer")};
    EXPECT_EQ(order({"outer"}), unfolded);
    outer->effects = std::vector<GUID>{GUID("blur")};
    EXPECT_EQ(order({"outer"}), (std::vector<LayerRecordOrderEntry>{own("outer")}));
    EXPECT_EQ(order({"outer"}, true), unfolded);

    // A group listed inside itself (damaged data) unfolds once.
    outer->effects.reset();
    // The inner mention of the group adds a single entry and is not opened again, hence one more
    // than before. Following it would go round without end.
    inner->children.push_back(GUID("outer"));
    EXPECT_EQ(order({"outer"}).size(), unfolded.size() + 1);
}

TEST_F(PSDExportPlanning, OneFrameListsLayersBottomToTopWithAnimationGroups) {
    // Bottom to top: background B, group G holding A1, A2 multiplied.
    add<PixelLayer>("B");
    auto group = add<GroupLayer>("G");
    animation(*clip, "A1", {{1, 4}}, {{"P1"}});
    // The helper puts each animation layer in the top-level order, so it is taken out here; left
    // in, A1 would be planned once in the group and once by itself.
    std::erase(clip->data.animationLayerOrder, GUID("A1"));
    group->children = {GUID("A1")};
    animation(*clip, "A2", {{1, 4}}, {{"P2", "P3"}})->blendMode = BlendMode::multiply;
    std::vector<LayerRecordToExport> records;
    // Takes clip frame 2, document frame 7 and clip index 1. A1 looks the same without a group, so
    // its one pixel layer stands in for it under the name A1, while A2 multiplies and needs a
    // group round P2 and P3.
    prepareFrameForExport(2, 7, 1, *clip, records, {});
    EXPECT_EQ(names(records),
              (std::vector<std::string>{"B:B", "/G:G", "P1:A1", "G:G", "/A2", "P2:P2", "P3:P3", "A2:A2"}));
    for (const LayerRecordToExport& r : records) {
        EXPECT_EQ(r.clipIndex, 1);
        EXPECT_EQ(r.frame, 2);
        EXPECT_EQ(r.psdFrame, 7);
        // A record planned for one frame starts and ends on the same document frame.
        EXPECT_EQ(r.psdEndFrame, 7);
    }

    // The frame timeline encloses the frame in a group named after its document frame.
    records.clear();
    // The added group belongs to no layer, so its records have no id. Its name uses document frame
    // 3, not clip frame 2.
    prepareFrameForExport(2, 3, 0, *clip, records, {PSDExportMode::frameTimeline});
    EXPECT_EQ(names(records).front(), "/-");
    EXPECT_EQ(names(records).back(), "-:Frame 3");
    EXPECT_EQ(frameGroupName(3), "Frame 3");
}

TEST_F(PSDExportPlanning, AnimationLayersGroupWhenTheirLookNeedsIt) {
    // The drawing covers frames 3 to 5, so frame 4 lies inside it, and 2 and 6 on either side.
    auto layer = animation(*clip, "Ink", {{3, 5}}, {{"stroke"}});
    const auto stroke = layerAs<PixelLayer>(clip->getLayer(GUID("stroke")));
    ASSERT_TRUE(stroke);
    // A pass-through group around the drawing's layer, for the cases that need one.
    const auto around = std::make_shared<GroupLayer>(GUID("around"));
    around->name = "around";
    around->children = {GUID("stroke")};
    clip->layers.add(around);
    // Puts the group in the drawing in place of the stroke, which is then reached as the group's
    // child.
    const auto wrapStroke = [&](BlendMode groupMode, BlendMode strokeMode) {
        around->blendMode = groupMode;
        stroke->blendMode = strokeMode;
        clip->getDrawing(GUID("Ink-d0"))->layers = {GUID("around")};
    };
    struct Case {
        const char* what;
        std::function<void()> set;
        int64_t frame;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> grouped{"/Ink", "stroke:stroke", "Ink:Ink"};
    // A plain layer's content takes its place and its name. A group appears once the layer has a
    // look of its own, and a hidden layer keeps its group even on a frame without a drawing.
    // Effects turn the layer into a single record. A multiply layer in a pass-through group would
    // reach below the drawing, so the animation layer needs its group; a normal group already
    // holds the blending in, so it does not.
    const Case cases[] = {
        {"plain", [] {}, 4, {"stroke:Ink"}},
        {"hidden", [&] { layer->visible = false; }, 4, grouped},
        {"translucent", [&] { layer->opacity = 0.5f; }, 4, grouped},
        {"screen", [&] { layer->blendMode = BlendMode::screen; }, 4, grouped},
        {"alpha locked", [&] { layer->alphaLock = true; }, 4, grouped},
        {"a clipping mask", [&] { layer->maskingData.clipping = true; }, 4, grouped},
        {"passthrough", [&] { layer->blendMode = BlendMode::passthrough; }, 4, {"stroke:Ink"}},
        {"before its drawing", [] {}, 2, {}},
        {"before its drawing, hidden", [&] { layer->visible = false; }, 2, {"/Ink", "Ink:Ink"}},
        {"after its drawing", [] {}, 6, {}},
        {"with effects", [&] { layer->effects = std::vector<GUID>{GUID("x")}; }, 4, {"Ink:Ink"}},
        // A layer of blend mode normal composites its drawing as one image: a multiply layer in
        // it blends with the drawing only.
        {"a multiply drawing layer", [&] { stroke->blendMode = BlendMode::multiply; }, 4, grouped},
        {"passthrough, a multiply drawing layer",
         [&] {
             // A pass-through layer does not hold its drawing's blending in, so the multiply may
             // act on what lies below and no group is needed.
             layer->blendMode = BlendMode::passthrough;
             stroke->blendMode = BlendMode::multiply;
         },
         4, {"stroke:Ink"}},
        {"a multiply layer in a pass-through group", [&] { wrapStroke(BlendMode::passthrough, BlendMode::multiply); }, 4,
         {"/Ink", "/around:around", "stroke:stroke", "around:around", "Ink:Ink"}},
        {"a multiply layer in a normal group", [&] { wrapStroke(BlendMode::normal, BlendMode::multiply); }, 4,
         {"/around:Ink", "stroke:Ink", "around:Ink"}},
    };
    // Undoes the changes that the cases make, so none leaks into the next; a case that sets
    // another property needs it restored here too. The mode of the surrounding group is left, as
    // it counts for nothing until wrapStroke() sets it and puts the group in the drawing.
    const auto reset = [&] {
        layer->visible = true;
        layer->opacity = 1;
        layer->blendMode = BlendMode::normal;
        layer->alphaLock = false;
        layer->maskingData.clipping = false;
        layer->effects.reset();
        stroke->blendMode = BlendMode::normal;
        clip->getDrawing(GUID("Ink-d0"))->layers = {GUID("stroke")};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.set();
        std::vector<LayerRecordToExport> records;
        prepareFrameForExport(c.frame, c.frame, 0, *clip, records, {});
        EXPECT_EQ(names(records), c.expected);
    }
    PSDExportOptions always;
    always.alwaysExportAnimationLayersAsGroups = true;
    // Back to the plain layer, which gives one record by default, so that the group seen below
    // comes from the option alone.
    reset();
    std::vector<LayerRecordToExport> records;
    prepareFrameForExport(4, 4, 0, *clip, records, always);
    EXPECT_EQ(names(records), grouped);
}

TEST_F(PSDExportPlanning, ModesPlanTheirFramesAndCounts) {
    animation(*clip, "Ink", {{1, 24}}, {{"stroke"}});
    const auto second = std::make_shared<AnimationClip>(GUID("second"), "Second", 12.0f, Resolution{});
    animation(*second, "Line", {{1, 3}, {4, 10}}, {{"one"}, {"two", "three"}});

    PlanningInput input;
    input.clips = {clip, second};
    input.clipLengths = {24, 10};
    // Lengths and ranges go by the index of the clip. The second clip's 10 frames follow the first
    // clip's 24, so they take 25 to 34 of the document.
    input.frameRanges = {{1, 24}, {25, 34}};
    int64_t prepared = 0;
    input.prepareRenderData = [&](int64_t, int64_t) { ++prepared; };

    // Single frame: the clip whose range holds the frame, at its own frame; none outside.
    input.frameForStaticExport = 27;
    std::optional<PlanningResult> single = planRecords(input);
    ASSERT_TRUE(single);
    EXPECT_EQ(names(single->records), (std::vector<std::string>{"one:Line"}));
    // Frame 27 is the third of the range that starts at 25: 27 - 25 + 1 = 3, still within the
    // first drawing of Line, 1 to 3.
    EXPECT_EQ(single->records[0].frame, 3);
    EXPECT_EQ(single->records[0].psdFrame, 27);
    EXPECT_EQ(single->lastFrame, 27);
    input.frameForStaticExport = 35;
    // Past the last range the plan still has a value, just no records; it is not a failure.
    EXPECT_TRUE(planRecords(input)->records.empty());

    // Frame timeline: frames 20 to 26 across both clips, four records a frame.
    input.options.mode = PSDExportMode::frameTimeline;
    input.firstFrame = 20;
    input.lastFrame = 26;
    // Set back to zero so that the count covers the frame timeline alone: one call for each of the
    // frames 20 to 26.
    prepared = 0;
    std::optional<PlanningResult> frames = planRecords(input);
    ASSERT_TRUE(frames);
    EXPECT_EQ(prepared, 7);
    EXPECT_EQ(frames->lastFrame, 26);
    EXPECT_EQ(frames->frameCount, 7);
    EXPECT_EQ(frames->frameDelay, 8);  // 100 / 12, the rate of the clip the walk ended in
    // Each frame makes three records, the closing one, its one pixel layer and the named group, so
    // index 2 is the first frame's group. Names count from 1 although the first frame is 20.
    ASSERT_EQ(frames->records.size(), 7u * 3);
    EXPECT_EQ(frames->records[2].name, "Frame 1");
    EXPECT_EQ(frames->records.back().name, "Frame 7");
    EXPECT_EQ(frames->records.back().clipIndex, 1);
    // Frame 26 is the second of the range that starts at 25.
    EXPECT_EQ(frames->records.back().frame, 2);

    // A last frame below the first still plans the first frame.
    input.lastFrame = 5;
    frames = planRecords(input);
    EXPECT_EQ(frames->records.size(), 3u);
    EXPECT_EQ(frames->lastFrame, 20);
    EXPECT_EQ(frames->frameCount, 1);
    // A first frame past a lone clip's length plans nothing: no frames, active frame -1.
    input.clips = {clip};
    input.clipLengths = {24};
    input.firstFrame = 30;
    input.lastFrame.reset();
    frames = planRecords(input);
    EXPECT_TRUE(frames->records.empty());
    EXPECT_EQ(frames->frameCount, 0);

    // Video timeline: each animation layer a scene group over its clip's frames; the second clip
    // at 25 to 34; a one-layer drawing as its layer, a two-layer drawing flattened.
    input.clips = {clip, second};
    // The first frame is still 30 from the step above, but the video plan does not start there: it
    // covers both clips in full, 24 + 10 = 34 frames.
    input.clipLengths = {24, 10};
    input.options.mode = PSDExportMode::videoTimeline;
    std::optional<PlanningResult> video = planRecords(input);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frameCount, 34);
    EXPECT_EQ(video->lastFrame, 34);
    // The rate is that of the first clip, although the second runs at 12.
    EXPECT_EQ(video->frameRate, 24.0f);
    EXPECT_EQ(names(video->records),
              (std::vector<std::string>{"/-", "stroke:stroke", "Ink:Ink", "/-", "one:one", "-", "Line:Line"}));
    const auto& r = video->records;
    EXPECT_TRUE(r[2].isSceneGroup);
    EXPECT_EQ(span(r[1]), (std::pair<int64_t, int64_t>{1, 24}));
    EXPECT_EQ(span(r[3]), (std::pair<int64_t, int64_t>{25, 34}));
    // A drawing's range is moved by the 24 frames before its clip: 1 to 3 becomes 25 to 27, and 4
    // to 10 becomes 28 to 34.
    EXPECT_EQ(span(r[4]), (std::pair<int64_t, int64_t>{25, 27}));
    EXPECT_EQ(span(r[5]), (std::pair<int64_t, int64_t>{28, 34}));
    // The flattened drawing stands for no single layer, so its record has no layer id and names
    // the drawing instead. Its frame is the clip's own, the first one the drawing shows.
    EXPECT_EQ(r[5].drawingToRasterize, GUID("Line-d1"));
    EXPECT_EQ(r[5].frame, 4);
    EXPECT_TRUE(r[6].isSceneGroup);
    EXPECT_EQ(r[6].clipIndex, 1);

    // An animation layer that must be rasterised is one record over its clip.
    input.layerTransform = [](int64_t, const GUID&) { return AffineTransform(1, 0, 0, 1, 0.5f, 0); };
    // The id "x" names no layer in the clip; having an effects list is enough to make the layer a
    // single record.
    clip->layers[GUID("Ink")]->effects = std::vector<GUID>{GUID("x")};
    video = planRecords(input);
    EXPECT_EQ(names(video->records).front(), "Ink:Ink");
    EXPECT_EQ(video->records.front().psdEndFrame, 24);
}

TEST_F(PSDExportPlanning, PixelLayersOffTheDocumentGridAreRendered) {
    auto pixel = add<PixelLayer>("p");
    auto text = add<TextLayer>("t");
    auto path = add<PathLayer>("v");
    const AffineTransform id;
    // The layer's and the camera's transforms are judged together: a move by (10, 5) under a
    // camera that moves by (-10, -5) comes out as no move at all.
    const auto needs = [&](const BaseLayer& layer, const AffineTransform& t, const AffineTransform& camera,
                           bool vectors = false, bool texts = false,
                           PSDExportEffectsBehaviour effects = PSDExportEffectsBehaviour::rasterize) {
        return layerNeedsRasterization(layer, effects, vectors, texts, t, camera);
    };
    EXPECT_FALSE(needs(*pixel, id, id));
    EXPECT_TRUE(needs(*pixel, AffineTransform(1, 0, 0, 1, 0.5f, 0), id));
    // Whole-number offsets are not enough: a mirrored pixel layer has to be rendered too.
    EXPECT_TRUE(needs(*pixel, AffineTransform(-1, 0, 0, 1, 0, 0), id));
    // A camera that undoes the layer's move places it on the grid.
    EXPECT_FALSE(needs(*pixel, AffineTransform(1, 0, 0, 1, 10, 5), AffineTransform(1, 0, 0, 1, -10, -5)));
    // Text is not tied to the pixel grid, so a scale and a move leave it as text; it is rendered
    // when texts are asked to be, or for its effects.
    EXPECT_FALSE(needs(*text, AffineTransform(2, 0, 0, 2, 3, 3), id));
    EXPECT_TRUE(needs(*text, id, id, false, true));
    EXPECT_TRUE(needs(*path, id, id, true));
    // The two switches are separate: the one for texts does not touch a path.
    EXPECT_FALSE(needs(*path, id, id, false, true));
    text->effects = std::vector<GUID>{GUID("blur")};
    EXPECT_TRUE(needs(*text, id, id));
    // The same effects no longer force rendering once they are to be ignored.
    EXPECT_FALSE(needs(*text, id, id, false, false, PSDExportEffectsBehaviour::ignore));
}

}  // namespace
}  // namespace pemlark::psd
