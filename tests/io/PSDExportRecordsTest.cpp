// Layer records built from their planned form: kinds, flags, blend modes and the tagged blocks of
// each record kind in order, channel placeholders, the layer-ID counter, the closing records,
// camera inverse transforms and the unique ids of linked clip states; written and read back.
#include "engine/io/psd/PSDExportRecords.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace exportrecordstest {

// Joins the four-character keys of a record's tagged blocks with single spaces, in the order the
// record holds them, so one string comparison checks both which blocks are there and their order.
// A record without blocks gives an empty string.
std::string keys(const LayerRecord& record) {
    std::string out;
    for (const AdditionalLayerInfo& info : record.additionalLayerInfo)
        out += (out.empty() ? "" : " ") + fourCCText(additionalLayerInfoKey(info));
    return out;
}

// Each test gets a fresh render data set, build state and output list. Within one test the state
// carries over from build to build, so options stay as last set and the id and text counters keep
// running.
class PSDExportRecords : public ::testing::Test {
protected:
    std::shared_ptr<RenderDataSet> set = RenderDataSet::dummyRenderDataSetAtFrame(1);
    RecordBuildState state;
    std::vector<LayerRecordToEncode> out;

    // Appends one record and returns a reference into `out`. The next build may reallocate the
    // vector, so callers that build again first copy the `record` out; a reference is held only
    // while no further build runs.
    const LayerRecordToEncode& build(const BaseLayer* layer, LayerRecordToExport planned = {},
                                     const AnimationDrawing* drawing = nullptr) {
        // Only a plan without an id takes the layer's own, so a test can pass a complete order
        // entry, such as one that names a single shape, and have it kept.
        if (layer && !planned.recordOrderEntry.id) planned.recordOrderEntry.id = layer->id();
        EXPECT_TRUE(makeLayerRecordToEncode({layer, drawing}, planned, *set, AffineTransform::identity, state, out).ok());
        return out.back();
    }
};

// One closed subpath with corners (0,0), (10,0) and (0,10), whose points leave their other two
// fields empty. The second corner is the one the path layer's offset is checked on.
Path triangle() {
    Path path;
    Path::Subpath subpath;
    subpath.closed = true;
    for (const Float2 p : {Float2{0, 0}, Float2{10, 0}, Float2{0, 10}}) subpath.controlPoints.push_back({p, {}, {}});
    path.subpaths.push_back(subpath);
    return path;
}

// Goes through the record kinds one after the other on one shared state, so the order of the steps
// matters: the id counter is read as 1 and 2 in the first part, and the options changed for one
// kind are still in force for the next unless put back.
TEST_F(PSDExportRecords, EachKindCarriesItsBlocksInOrder) {
    // The opening record of a frame group in the frame timeline.
    state.options.mode = PSDExportMode::frameTimeline;
    // The group below covers just frame 3, the last frame, and its record is expected to be
    // visible.
    state.lastFrame = 3;
    LayerRecordToExport frameGroup;
    frameGroup.psdFrame = frameGroup.psdEndFrame = 3;
    frameGroup.name = "Frame 3";
    // With neither a layer nor a drawing, the record comes from the plan alone and still opens a
    // folder.
    const LayerRecordToEncode& opening = build(nullptr, frameGroup);
    EXPECT_EQ(keys(opening.record), "lyid luni fxrp shmd lsct");
    // The divider is the last block in the key list above, hence `back()`; by the same list index
    // 0 is the id block and index 1 the name block.
    EXPECT_EQ(opening.record.additionalLayerInfo.back().sectionDivider.type, SectionDivider::DividerType::closedFolder);
    EXPECT_TRUE(opening.record.channels.empty());
    EXPECT_TRUE(opening.record.visible);
    EXPECT_EQ(opening.record.additionalLayerInfo[0].number, 1);
    EXPECT_EQ(opening.record.additionalLayerInfo[1].text, "Frame 3");
    // The record took id 1 and moved the counter on by one.
    EXPECT_EQ(state.layerIdCounter, 2);

    // In this mode the expected key lists have no shmd block.
    state.options.mode = PSDExportMode::singleFrame;
    // A vector layer of two shapes: a closed folder with the layer's blend mode, and one nameless
    // normal record per shape with its blocks.
    VectorLayer vector(GUID("v"));
    vector.blendMode = BlendMode::screen;
    // The first shape is given only a fill and the second only a stroke, so the two branches of
    // the key check in the loop below each have one shape to cover.
    vector.shapes.resize(2);
    vector.shapes[0].path = triangle();
    vector.shapes[0].fill = Fill::color(RGBAColor(1, 0, 0, 1));
    vector.shapes[1].path = triangle();
    vector.shapes[1].strokeColor = Fill::color(RGBAColor(0, 0, 1, 1));
    vector.shapes[1].strokeWidth = 3;
    LayerRecordToExport main;
    main.name = "v";
    // Copied, because the shape records built in the loop grow `out`.
    const LayerRecord folder = build(&vector, main).record;
    EXPECT_TRUE(folder.type.is<PSDLayerType::Folder>());
    EXPECT_FALSE(std::get<PSDLayerType::Folder>(folder.type.value).open);
    EXPECT_EQ(folder.blendMode, PSDBlendMode::screen);
    EXPECT_EQ(keys(folder), "lyid luni fxrp lsct");
    EXPECT_TRUE(folder.channels.empty());
    for (int64_t i = 0; i < 2; ++i) {
        LayerRecordToExport one;
        // The entry holds the layer id, the shape's index and the closing flag. The index is what
        // makes the same layer give one shape's record here instead of the folder above.
        one.recordOrderEntry = {GUID("v"), i, false};
        one.name = "v";
        const LayerRecord shape = build(&vector, one).record;
        // The planned name "v" is dropped for a shape, and the layer's screen mode stays on the
        // folder while the shape is normal.
        EXPECT_EQ(shape.name, "");
        EXPECT_EQ(shape.blendMode, PSDBlendMode::normal);
        EXPECT_EQ(shape.opacity, 1);
        EXPECT_TRUE(shape.channels.empty());
        EXPECT_TRUE(shape.type.is<PSDLayerType::Raster>());
        // Both shapes carry SoCo and vmsk. The stroked one adds iOpa before the mask and vstk
        // after it.
        EXPECT_EQ(keys(shape), i == 0 ? "lyid luni fxrp SoCo vmsk" : "lyid luni fxrp SoCo iOpa vmsk vstk");
    }

    // A path layer: its shape, or four empty channels when vector shapes are rasterised.
    PathLayer path(GUID("p"));
    // The outline and its offset are set in the render data, not on the layer, and the record is
    // built from there.
    set->withRenderData<KindRenderData<LayerType::path>>(path.id(), [](KindRenderData<LayerType::path>& data) {
        data.path = triangle();
        data.transform.position = {5, 0};
    });
    const LayerRecord shapeRecord = build(&path).record;
    EXPECT_EQ(keys(shapeRecord), "lyid luni fxrp SoCo vmsk");
    EXPECT_TRUE(shapeRecord.pixelDataIsIrrelevantToAppearance);
    EXPECT_EQ(shapeRecord.channels.size(), 4u);
    // Index 4 is vmsk in the key list above. Knot 1 is the corner (10,0), moved by the layer's
    // position (5,0) to (15,0), so the transform is already applied to the written mask.
    EXPECT_EQ(shapeRecord.additionalLayerInfo[4].vectorMask.subpaths[0].knots[1].knotControl,
              (std::pair<float, float>{15, 0}));
    // The same layer now loses SoCo and vmsk but keeps its four channels. The option is set back
    // afterwards so that the later builds do not run with it.
    state.options.rasterizeVectorShapes = true;
    const LayerRecord rendered = build(&path).record;
    EXPECT_EQ(keys(rendered), "lyid luni fxrp");
    EXPECT_EQ(rendered.channels.size(), 4u);
    EXPECT_EQ(rendered.channelCount, 4);
    EXPECT_TRUE(rendered.pixelDataIsIrrelevantToAppearance);
    state.options.rasterizeVectorShapes = false;

    // A text layer through its type tool block; the text counter counts it.
    TextLayer text(GUID("t"));
    // No record takes -1, as ids start at 1, so the later comparison fails if the hook is not
    // called.
    int64_t askedFor = -1;
    state.typeToolBlock = [&](const BaseLayer&, RenderDataSet&, const AffineTransform&, int64_t id) {
        askedFor = id;
        AdditionalLayerInfo info;
        info.kind = AdditionalLayerInfo::Kind::typeTool;
        return std::optional<AdditionalLayerInfo>(info);
    };
    // Read before the build, which advances the counter: the hook must be handed the very id that
    // this record takes.
    const int64_t textId = state.layerIdCounter;
    EXPECT_EQ(keys(build(&text).record), "lyid luni fxrp TySh");
    EXPECT_EQ(askedFor, textId);
    EXPECT_EQ(state.textCounter, 1);
    // Rasterised, the text layer has no TySh block, and the text counter stays at 1 because this
    // build does not count.
    state.options.rasterizeTextLayers = true;
    EXPECT_EQ(keys(build(&text).record), "lyid luni fxrp");
    EXPECT_EQ(state.textCounter, 1);

    // A symbol layer gets its placed blocks even when it is rendered for its effects.
    SymbolLayer symbol(AnimationClipHandle{GUID("inner")}, GUID("s"));
    symbol.effects = std::vector<GUID>{GUID("blur")};
    int placed = 0;
    // Unlike the type tool hook, which returns a block, this one is handed the record itself to
    // change. Here it adds nothing and only counts its calls.
    state.placedLayerBlocks = [&](const BaseLayer&, RenderDataSet&, const AffineTransform&, LayerRecord&) { ++placed; };
    EXPECT_EQ(build(&symbol).record.channels.size(), 4u);
    EXPECT_EQ(placed, 1);
}

// Pass-through survives on a folder but turns to normal on a pixel layer, so the same mode is
// checked on both kinds.
TEST_F(PSDExportRecords, BlendModesMapAndFoldersKeepPassThrough) {
    GroupLayer group(GUID("g"));
    group.blendMode = BlendMode::passthrough;
    const LayerRecord folder = build(&group).record;
    EXPECT_EQ(folder.blendMode, PSDBlendMode::passThrough);
    EXPECT_TRUE(std::get<PSDLayerType::Folder>(folder.type.value).open);
    // The mode is written twice, on the record and again in its section divider, and the two must
    // agree.
    EXPECT_EQ(folder.additionalLayerInfo.back().sectionDivider.blendMode, PSDBlendMode::passThrough);
    group.collapsed = true;
    EXPECT_FALSE(std::get<PSDLayerType::Folder>(build(&group).record.type.value).open);

    PixelLayer pixel(GUID("px"));
    // All four flags are set away from one another's defaults once and checked in every round of
    // the loop, so no blend mode may disturb them.
    pixel.alphaLock = true;
    pixel.locked = true;
    pixel.visible = false;
    pixel.maskingData.clipping = true;
    struct Case {
        BlendMode mode;
        PSDBlendMode written;
    };
    // Passthrough, erase and height fall back to normal on a raster record, add becomes linear
    // dodge, and multiply and luminosity keep their names.
    const Case cases[] = {{BlendMode::passthrough, PSDBlendMode::normal}, {BlendMode::erase, PSDBlendMode::normal},
                          {BlendMode::add, PSDBlendMode::linearDodge},    {BlendMode::multiply, PSDBlendMode::multiply},
                          {BlendMode::height, PSDBlendMode::normal},      {BlendMode::luminosity, PSDBlendMode::luminosity}};
    for (const Case& c : cases) {
        pixel.blendMode = c.mode;
        const LayerRecord record = build(&pixel).record;
        EXPECT_EQ(record.blendMode, c.written) << int(c.mode);
        EXPECT_TRUE(record.alphaLock && record.locked && record.clipping && !record.visible);
        EXPECT_EQ(record.channels.size(), 4u);
        EXPECT_TRUE(record.type.is<PSDLayerType::Raster>());
    }
    // The mapping itself gives no value for this mode, rather than falling back to normal.
    EXPECT_FALSE(psdBlendMode(BlendMode::ignoreAlpha));

    // An animation layer is an open folder, a scene group with the scene sub type; a flattened
    // drawing is a raster record of its drawing.
    StandardAnimationLayer animation(GUID("a"));
    LayerRecordToExport scene;
    scene.isSceneGroup = true;
    const LayerRecord sceneGroup = build(&animation, scene).record;
    EXPECT_EQ(sceneGroup.additionalLayerInfo.back().sectionDivider.subType, SectionDivider::DividerSubType::sceneGroup);
    EXPECT_TRUE(std::get<PSDLayerType::Folder>(sceneGroup.type.value).open);
    AnimationDrawing drawing(GUID("d"), GUID("a"), 1, 4);
    // The layer is null and the drawing is the source: the drawing id is set, the layer id stays
    // empty, and there are four channels and no divider block.
    const LayerRecordToEncode& flattened = build(nullptr, {}, &drawing);
    EXPECT_EQ(flattened.drawingId, GUID("d"));
    EXPECT_FALSE(flattened.layerId);
    EXPECT_EQ(flattened.record.channels.size(), 4u);
    EXPECT_EQ(keys(flattened.record), "lyid luni fxrp");
}

// Checks the record that ends a group, then the upper limit of the id counter.
TEST_F(PSDExportRecords, ClosingRecordsAndTheCounterFollowTheMode) {
    state.options.mode = PSDExportMode::frameTimeline;
    state.lastFrame = 2;
    GroupLayer group(GUID("g"));
    group.visible = false;
    LayerRecordToExport closing;
    // No shape index, and the last field marks the entry as the closing one.
    closing.recordOrderEntry = {GUID("g"), std::nullopt, true};
    closing.psdFrame = closing.psdEndFrame = 2;
    closing.clipIndex = 3;
    // Asserted, since the lines below read the record that this call appends.
    ASSERT_TRUE(makeGroupClosingRecord(closing, &group, state, out).ok());
    const LayerRecordToEncode& written = out.back();
    // A fixed name, not one taken from the group.
    EXPECT_EQ(written.record.name, "</Group Layer>");
    // The divider comes first here, whereas an opening record has shmd ahead of lsct; there is no
    // id or name block.
    EXPECT_EQ(keys(written.record), "lsct shmd");
    EXPECT_EQ(written.record.additionalLayerInfo[0].sectionDivider.type,
              SectionDivider::DividerType::boundingSectionDivider);
    EXPECT_EQ(written.layerId, GUID("g"));
    EXPECT_EQ(written.clipIndex, 3);
    EXPECT_TRUE(written.record.channels.empty());
    EXPECT_TRUE(written.record.visible);  // on the last frame
    // A hidden layer's closing record is off on every frame.
    const Descriptor& states = std::get<MetadataItem::TimelineLayerData>(written.record.additionalLayerInfo[1].metadata.items[0].value).descriptor;
    // The record's own flag above is on although the group is hidden. The hidden state shows up in
    // the per-frame entries instead, each with enab false.
    for (const DescriptorItem& entry : *states.item("LaSt")->as<std::vector<DescriptorItem>>())
        EXPECT_EQ(*entry.as<Descriptor>()->item("enab")->as<bool>(), false);
    EXPECT_EQ(state.layerIdCounter, 1);  // closing records take no id

    // The counter stops short of 2^32.
    state.layerIdCounter = 4294967295;
    // 4294967295 is 2^32 - 1, the largest value 32 bits hold, and it is already refused.
    EXPECT_EQ(makeLayerRecordToEncode({}, {}, *set, AffineTransform::identity, state, out).error().code,
              ErrorCode::writeFailed);
}

// Covers the camera's inverse transform and then the ids handed out for linked clips.
TEST_F(PSDExportRecords, CamerasAndLinkedClipsHaveTheirServices) {
    AnimationClip clip(GUID("c"), "C", 24, Resolution{});
    // A clip without a camera layer gives the identity.
    EXPECT_EQ(cameraInverseTransform(clip, *set), AffineTransform::identity);
    auto camera = std::make_shared<CameraLayer>(GUID("cam"));
    clip.layers.add(camera);
    // The camera is both added to the clip's layers and named by id as the clip's camera.
    clip.data.cameraLayer = camera->id();
    set->withRenderData<KindRenderData<LayerType::camera>>(camera->id(), [](KindRenderData<LayerType::camera>& data) {
        data.transform.position = {30, 40};
        data.transform.scale = {2, 2};
    });
    // A width of zero gives the identity, although the camera has a position and a scale by now.
    camera->resolution = {0, 100};
    EXPECT_EQ(cameraInverseTransform(clip, *set), AffineTransform::identity);
    camera->resolution = {100, 100};
    const AffineTransform inverse = cameraInverseTransform(clip, *set);
    // The inverse takes the camera's position (30,40) to (0,0), and its scale of 2 becomes 1/2 in
    // `a`. The checks allow for float rounding.
    const Float2 origin = inverse * Float2{30, 40};
    EXPECT_NEAR(origin.x, 0, 1e-4);
    EXPECT_NEAR(origin.y, 0, 1e-4);
    EXPECT_NEAR(inverse.a, 0.5f, 1e-6);

    LinkedFileIds ids;
    const std::string first = ids.uniqueId(GUID("s"), 3);
    // 32 hex digits and 4 dashes. Parsing the text and printing it again must give the same
    // string, which also fixes upper-case digits.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first, GUID(first).text());
    for (const char c : first) EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << first;
    EXPECT_EQ(ids.uniqueId(GUID("s"), 3), first);
    EXPECT_NE(ids.uniqueId(GUID("s"), 4), first);
    EXPECT_NE(ids.uniqueId(GUID("t"), 3), first);
    // Ids are kept per pair of GUID and number: (s,3), (s,4) and (t,3) make three, and the
    // repeated (s,3) adds none.
    EXPECT_EQ(ids.size(), 3u);
}

}  // namespace exportrecordstest
}  // namespace pemlark::psd
