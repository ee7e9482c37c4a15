// Layered image documents brought into projects: into the open clip as one undo step, into a new
// clip, into a new project of the library; groups, shared textures across frames, the clip and
// downscale rules, frame animation timing, and the saved project's database.
#include "engine/core/PSDOptions.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/io/PSDTestDocument.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace pemlark::psd {
namespace {

using namespace psdtest;
using Strategy = PSDImportResultSuccess::EmployedResolutionAdjustmentStrategy;

// A raw plane of one value.
Bytes plane(int64_t width, int64_t height, uint8_t value) { return Bytes(size_t(width * height), value); }

// An opaque layer of one colour over the rectangle, as raw red, green and blue planes.
TestLayer solid(const std::string& name, int32_t left, int32_t top, int32_t right, int32_t bottom,
                std::array<uint8_t, 3> rgb, std::string blend = "norm") {
    // Right and bottom are exclusive, so a plane has right - left by bottom - top bytes: Ink at
    // 10, 10, 30, 20 is 20 x 10, the size the tests later expect of its texture. The channel ids
    // 0, 1 and 2 are red, green and blue, and the 0 beside them is the raw encoding. There is no
    // alpha plane, which is what makes the layer opaque over its rectangle.
    TestLayer l;
    l.name = name;
    l.left = left, l.top = top, l.right = right, l.bottom = bottom;
    l.blend = std::move(blend);
    for (int16_t c = 0; c < 3; ++c) l.channels.push_back({c, 0, plane(right - left, bottom - top, rgb[size_t(c)])});
    return l;
}

// A group record pair around its children: the end marker first (bottom), then the folder.
TestLayer folderEnd() {
    // Section divider type 3 in the lsct block is what marks the end of a group, not the name.
    // Records are stored bottom first, so this one has to come before the group's children and its
    // folder after them; swapping the two would leave the children outside any group.
    TestLayer l;
    l.name = "</Layer group>";
    l.right = l.bottom = 0;
    l.blocks = [](BigEndianDataStream& s) { writeBlock(s, "lsct", sectionDivider(3)); };
    return l;
}
// Divider type 1 is an open folder and type 2 a closed one, so folder("Figure", false) is what
// later shows up as a collapsed group. The lambda must take open by value: it is kept in the
// record and called after this function has returned.
TestLayer folder(const std::string& name, bool open) {
    TestLayer l;
    l.name = name;
    l.right = l.bottom = 0;
    l.blocks = [open](BigEndianDataStream& s) { writeBlock(s, "lsct", sectionDivider(open ? 1 : 2)); };
    return l;
}

// The check here is an EXPECT because gtest's ASSERT cannot be used in a function that returns a
// value. When reading fails, the caller gets an empty PSDInfo and goes on, so a test that indexes
// info.layers relies on the document it built being readable.
PSDInfo readDocument(const Bytes& bytes, const std::string& name = "Art.psd") {
    Progress progress;
    ResultOrError<PSDInfo> info = readPSDInfo(bytes.data(), int64_t(bytes.size()), name, {}, progress);
    EXPECT_TRUE(info.ok());
    return info ? info.value() : PSDInfo{};
}

// A document of the editor project's size: a background, then a group of two layers.
Bytes groupedDocument() {
    // The order of the records is relied on elsewhere: Back is 0, the group's end 1, Ink 2, Paint
    // 3 and the folder Figure 4. Several tests change Ink through info.layers[2], so inserting a
    // record before it would make them change another layer.
    TestDocument d;
    d.width = 128, d.height = 96;
    d.layers = {solid("Back", 0, 0, 128, 96, {255, 255, 255}), folderEnd(),
                solid("Ink", 10, 10, 30, 20, {255, 0, 0}, "mul "), solid("Paint", 40, 30, 60, 50, {0, 0, 255}),
                folder("Figure", false)};
    // The merged image is stored plane after plane, so its length is width times 3 by height: 384
    // x 96 bytes for this 128 x 96 document.
    d.merged = plane(128 * 3, 96, 0);
    return d.bytes();
}

// Times are fractions of a second, which keeps them exact until a frame rate is applied: 1 over 2
// at 24 frames a second is frame 12.
DescriptorItem timeOf(int32_t numerator, int32_t denominator) {
    Descriptor d;
    d.data["numerator"] = DescriptorItem{numerator};
    d.data["denominator"] = DescriptorItem{denominator};
    return DescriptorItem{d};
}

// A timeline item shown from in to out seconds, with position keys at the times given.
AdditionalLayerInfo timelineItem(int32_t in, int32_t out, std::vector<std::pair<int32_t, int32_t>> keyTimes = {}) {
    // The scope starts at 0 with in and out as whole seconds. At 12 frames a second,
    // timelineItem(0, 2) ends up as a drawing over frames 1 to 24, since frames count from 1 and
    // the end is inclusive.
    Descriptor scope;
    scope.data["Strt"] = timeOf(0, 1);
    scope.data["inTime"] = timeOf(in, 1);
    scope.data["outTime"] = timeOf(out, 1);
    Descriptor item;
    item.data["timeScope"] = DescriptorItem{scope};
    // Without key times the item gets no trackList entry at all, rather than an empty one, so the
    // tests that pass no keys describe a layer that is shown but not animated.
    if (!keyTimes.empty()) {
        std::vector<DescriptorItem> keys;
        for (const auto& [numerator, denominator] : keyTimes) {
            Descriptor at;
            // A key's position is derived from its numerator alone: x is the numerator and y twice
            // that. The keys {0, 1} and {1, 1} sit at (0, 0) and (1, 2), and {1, 2}, half a second
            // in, also sits at (1, 2). Tests compute their expected positions from this.
            at.data["Hrzn"] = DescriptorItem{int32_t(numerator)};
            at.data["Vrtc"] = DescriptorItem{int32_t(2 * numerator)};
            Descriptor key;
            key.data["time"] = timeOf(numerator, denominator);
            key.data["animKey"] = DescriptorItem{at};
            keys.push_back(DescriptorItem{key});
        }
        Descriptor track;
        track.classID = "animationTrack";
        // The enumerated track id is what tells a position track from other tracks; the keys' Hrzn
        // and Vrtc values are its coordinates.
        track.data["trackID"] = DescriptorItem{DescriptorEnumerated{"stdTrackID", "sheetPositionTrack"}};
        track.data["keyList"] = DescriptorItem{keys};
        item.data["trackList"] = DescriptorItem{std::vector<DescriptorItem>{DescriptorItem{track}}};
    }
    AdditionalLayerInfo block;
    block.kind = AdditionalLayerInfo::Kind::metadata;
    block.metadata.items.push_back(MetadataItem{MetadataItem::TimelineLayerData{0, item}});
    return block;
}

// Builds a record directly in memory, without channels, for the tests that look at the animation
// structure and need no pixels. An empty type stands for an ordinary layer, as against Folder and
// FolderEnd.
LayerRecord recordOf(PSDLayerType type, std::string name) {
    LayerRecord r;
    r.type = std::move(type);
    r.name = std::move(name);
    return r;
}

// A document without bytes behind it: it can go to documentFrameRate and videoTimelineStructure,
// which work from the descriptors and the records. The records are taken in file order, bottom
// first, and their indices come back as psdLayerIndex.
PSDInfo timelineDocument(std::vector<LayerRecord> layers) {
    PSDInfo info;
    info.width = 64, info.height = 48;
    Descriptor timeline;
    timeline.data["frameRate"] = DescriptorItem{24.0};
    info.timelineInfo = timeline;
    info.layers = std::move(layers);
    return info;
}

// Runs imports against the project and editor of the editor fixture. A test picks the destination
// by its arguments: an editor and no project adds to the open clip, while a project and no editor
// makes a new clip there. Tests of the open clip call open() first; those that import into the
// project do not need it.
class PSDImportFixture : public test::AnimationEditorFixture {
protected:
    // Wraps importIntoProject for tests that expect success. Each call has its own context, so two
    // calls count as separate imports; a test about what imports share must keep a context itself.
    // On failure the expectation is recorded and an empty result returned, which is why callers
    // assert on the ids before they use them.
    PSDImportResultSuccess import(const PSDInfo& info, AnimationEditor* editor, std::shared_ptr<Project> into,
                                  PSDImportOptions options = {}) {
        PSDImportContext context;
        // The last parameter is a bool, and the editor pointer converts to it: true when importing
        // into an open clip, false when importing into a project. The tests that call
        // importIntoProject directly pass it by hand.
        PSDImportResult result = importIntoProject(info, editor, into, *engine, nullptr, options, context, editor);
        EXPECT_TRUE(std::holds_alternative<PSDImportResultSuccess>(result));
        const auto* success = std::get_if<PSDImportResultSuccess>(&result);
        return success ? *success : PSDImportResultSuccess{};
    }
    // The content layers of the clip of a kind, by name.
    template <class T>
    std::map<std::string, std::shared_ptr<T>> layersOf(const AnimationClip& c) {
        // The clip's layers form one flat collection, so children of groups are found here as well
        // as top-level layers. Names are the keys, and of two layers with the same name just one
        // is kept. A test with repeated names, such as the frame animation with its three Balls,
        // has to walk the clip's layers itself.
        std::map<std::string, std::shared_ptr<T>> out;
        for (const auto& [id, layer] : c.layers)
            if (const auto typed = layerAs<T>(layer)) out[typed->name] = typed;
        return out;
    }
    // How many owners each texture of the project has.
    std::vector<size_t> ownerCounts() {
        std::vector<size_t> out;
        for (const auto& [texture, owners] : project->resources()->getOwnersPerSharedTexture())
            out.push_back(owners.size());
        // The counts are sorted because the order of the map they come from says nothing about the
        // import. Two lists can then be compared directly, before and after, without knowing any
        // texture's id.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(PSDImportFixture, IntoTheOpenClipIsOneUndoStepThatRemovesEveryLayerDrawingAndTextureOwner) {
    open();
    const auto before = test::storedClipRecords(clip());
    const std::vector<size_t> ownersBefore = ownerCounts();
    // The three baselines are taken after open() and before the import, so whatever opening the
    // clip itself stores or records is not counted as the import's doing.
    const size_t steps = history().undoStack().size();

    const PSDInfo info = readDocument(groupedDocument());
    const PSDImportResultSuccess result = import(info, &editor(), nullptr);
    EXPECT_FALSE(result.newProjectId);
    EXPECT_FALSE(result.newClipId);
    ASSERT_TRUE(result.lastDrawingId);
    EXPECT_EQ(result.employedResolutionAdjustmentStrategy, Strategy::none);
    // Exactly one step must be added. With one step per layer, a single undo would take away just
    // a part of the document, and the comparison with the stored records below would fail.
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.import_psd");

    // The drawing holds the background and the group, bottom first; the group its two layers.
    const auto drawing = clip().drawings[*result.lastDrawingId];
    ASSERT_TRUE(drawing);
    const auto pixels = layersOf<PixelLayer>(clip());
    const auto groups = layersOf<GroupLayer>(clip());
    ASSERT_TRUE(pixels.contains("Back") && pixels.contains("Ink") && pixels.contains("Paint"));
    ASSERT_TRUE(groups.contains("Figure"));
    const auto& figure = *groups.at("Figure");
    // A drawing lists its top-level layers alone: Ink and Paint are reached through the group's
    // children and carry the group's id in parentGroupId. Both lists run bottom first, as the
    // document's records do.
    EXPECT_EQ(drawing->layers, (std::vector<GUID>{pixels.at("Back")->id(), figure.id()}));
    EXPECT_EQ(figure.children, (std::vector<GUID>{pixels.at("Ink")->id(), pixels.at("Paint")->id()}));
    EXPECT_TRUE(figure.collapsed);
    // The group's pivot at the centre of its children, nothing moved.
    EXPECT_EQ(figure.transform.pivot, (std::optional<Float2>(Float2{35, 30})));
    // Ink covers x 10 to 30 and y 10 to 20, Paint x 40 to 60 and y 30 to 50. Together they span 10
    // to 60 by 10 to 50, whose centre is (35, 30). With position equal to pivot and no scaling,
    // the group's transform leaves its children where they were.
    EXPECT_EQ(figure.transform.position, (Float2{35, 30}));
    EXPECT_EQ(pixels.at("Ink")->parentGroupId, figure.id());
    EXPECT_EQ(pixels.at("Ink")->blendMode, BlendMode::multiply);
    // Pixels stay where the document has them: the pivot at the content's centre.
    const Transform& ink = pixels.at("Ink")->transform;
    // Ink's centre is ((10 + 30) / 2, (10 + 20) / 2) = (20, 15). Position and pivot have to agree:
    // a pivot changed alone would shift the pixels by the difference.
    EXPECT_EQ(ink.position, (Float2{20, 15}));
    EXPECT_EQ(ink.pivot, (std::optional<Float2>(Float2{20, 15})));
    const auto texture = pixels.at("Ink")->getTexture(*project->resources());
    ASSERT_TRUE(texture);
    // The rectangle is an origin and a size, not two corners: Ink's corners 10, 10 and 30, 20
    // become 10, 10 with size 20 x 10.
    EXPECT_EQ(texture->contentArea, (IntRect{10, 10, 20, 10}));

    ASSERT_TRUE(history().undo());
    // The whole set of stored records is compared, so a layer, drawing or group left behind by the
    // undo shows up even if it is no longer reachable from the timeline.
    EXPECT_EQ(test::storedClipRecords(clip()), before);

    // Redo has to bring back more than the layer records: the group's pivot and the link from
    // Paint to its texture are checked too, since a layer could return without either.
    ASSERT_TRUE(history().redo());
    EXPECT_EQ(layersOf<GroupLayer>(clip()).at("Figure")->transform.pivot, (std::optional<Float2>(Float2{35, 30})));
    const auto redone = layersOf<PixelLayer>(clip());
    ASSERT_TRUE(redone.contains("Paint"));
    const auto again = redone.at("Paint")->getTexture(*project->resources());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->contentArea, (IntRect{40, 30, 20, 20}));

    // Saving comes after the redo so that the database on disk holds the imported layers when its
    // integrity is checked; after the undo there would be little of the import in it to check.
    ASSERT_TRUE(editor().saveUnsavedChanges());
    EXPECT_TRUE(librarytest::passesIntegrityCheck(ProjectPaths::projectFolderPath(project->id()) / "data"));

    // Undone layers hold their textures for a redo until the history lets the step go.
    ASSERT_TRUE(history().undo());
    // The order matters: the step is undone first and then dropped. Resetting the history while
    // the import is still applied would leave its layers in the clip as owners of their textures,
    // and the counts could not return to the baseline.
    history().reset();
    EXPECT_EQ(ownerCounts(), ownersBefore);
}

TEST_F(PSDImportFixture, WhenTheEditorGivesNoNewLayerTheImportFailsWithItsStepClosed) {
    open();
    // Nothing selected and no layer in the timeline: no place for a new layer.
    state().selectedAnimationLayer.reset();
    updateEditorSelectedLayer(editor());
    clip().data.animationLayerOrder.clear();
    PSDImportContext context;
    const PSDImportResult result =
        importIntoProject(readDocument(groupedDocument()), &editor(), nullptr, *engine, nullptr, {}, context, true);
    // The import reports this as an Error value in its result, so the variant must be checked
    // before std::get, which throws when it holds the other alternative.
    ASSERT_TRUE(std::holds_alternative<Error>(result));
    EXPECT_EQ(std::get<Error>(result).code, ErrorCode::general);
    // An import that fails midway must still end the edit it began. No context may be left
    // current, and no pixel layer may remain from the part that ran.
    EXPECT_FALSE(history().currentEditContext());
    EXPECT_TRUE(layersOf<PixelLayer>(clip()).empty());
}

TEST_F(PSDImportFixture, AStillDocumentJoinsTheSelectedLayerAtTheCurrentFrameBeforeItsNextDrawing) {
    open();
    const auto lines = addTimelineLayer(clip(), "Lines", {{5, 6}});
    state().selectedAnimationLayer = lines->id();
    // The default length is set to 10 on purpose, longer than the gap: from frame 1 it would reach
    // frame 10, over the drawing that starts at 5. The new drawing is therefore expected to stop
    // at 4, which tells shortening apart from simply using the default.
    state().perClipState[clip().id()].defaultDrawingDuration = 10;
    editor().setCurrentFrame(1);
    const PSDImportResultSuccess result = import(readDocument(groupedDocument()), &editor(), nullptr);
    ASSERT_TRUE(result.lastDrawingId);
    const auto drawing = clip().drawings[*result.lastDrawingId];
    EXPECT_EQ(drawing->layerId, lines->id());
    EXPECT_EQ(drawing->start, 1);
    EXPECT_EQ(drawing->end, 4);
    // The layer's drawings are kept in the order of time, so the new one must go in front of the
    // existing drawing rather than at the end of the list.
    EXPECT_EQ(lines->drawings.front(), drawing->id());
}

TEST_F(PSDImportFixture, LayersBeyondTheCanvasAreClippedOrDownscaledAsTheOptionSays) {
    TestDocument d;
    d.width = 4096, d.height = 4096;
    // The canvas is 4096 wide while the layer is 5000, so it is the layer and not the document
    // that passes the limit. The clip keeps 4096 x 4096 in both cases.
    d.layers = {solid("Wide", 0, 0, 5000, 100, {0, 255, 0})};
    d.merged = plane(4096 * 3, 4096, 0);
    const PSDInfo info = readDocument(d.bytes());
    struct Case {
        PSDImportOptions::ResolutionLimitStrategy limit;
        IntRect area;
        float scale;
        Strategy strategy;
    };
    // Downscaling fits 5000 into 4096, and the height follows: 100 * 4096 / 5000 = 81.92, cut to
    // 81. The layer's scale of 5000 / 4096, about 1.22, then restores its size on the canvas.
    // Clipping drops the 904 columns past the edge instead, so the height stays 100 and the scale
    // 1.
    for (const Case& k : {Case{PSDImportOptions::ResolutionLimitStrategy::downscale, {0, 0, 4096, 81}, 5000.0f / 4096,
                               Strategy::downscaled},
                          Case{PSDImportOptions::ResolutionLimitStrategy::clip, {0, 0, 4096, 100}, 1, Strategy::clipped}}) {
        PSDImportOptions options;
        options.resolutionLimitStrategy = k.limit;
        const PSDImportResultSuccess result = import(info, nullptr, project, options);
        ASSERT_TRUE(result.newClipId);
        EXPECT_EQ(result.employedResolutionAdjustmentStrategy, k.strategy);
        const auto made = clips().get(AnimationClipHandle{*result.newClipId}, project->id());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->resolution, (Resolution{4096, 4096}));
        const auto wide = layersOf<PixelLayer>(*made).at("Wide");
        const auto texture = wide->getTexture(*project->resources());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->contentArea, k.area);
        EXPECT_NEAR(wide->transform.scale.x, k.scale, 1e-4);
    }
}

// A document four times the open clip's size comes in shrunk to it whichever the option: its
// background covers the whole canvas and a square in its far corner lands in the canvas's corner.
// Clipping cuts only what leaves the canvas, here nothing.
TEST_F(PSDImportFixture, ADocumentLargerThanTheClipKeepsAllOfItselfClippedOrDownscaled) {
    open();
    TestDocument d;
    // The open clip is 128 x 96, so both sides shrink by 4. Corner goes from 448, 320 with size 64
    // x 64 to 112, 80 with size 16 x 16, ending exactly at the canvas's far corner. A wrong factor
    // or origin would show there most clearly.
    d.width = 512, d.height = 384;
    d.layers = {solid("Back", 0, 0, 512, 384, {255, 255, 255}), solid("Corner", 448, 320, 512, 384, {255, 0, 0})};
    d.merged = plane(512 * 3, 384, 0);
    const PSDInfo info = readDocument(d.bytes());
    struct Case {
        PSDImportOptions::ResolutionLimitStrategy limit;
        Strategy strategy;
    };
    // The strategy reported differs although the placement is the same: under clip nothing was
    // cut, so the answer is none, even though the document was shrunk to fit.
    for (const Case& k : {Case{PSDImportOptions::ResolutionLimitStrategy::downscale, Strategy::downscaled},
                          Case{PSDImportOptions::ResolutionLimitStrategy::clip, Strategy::none}}) {
        SCOPED_TRACE(k.limit == PSDImportOptions::ResolutionLimitStrategy::clip ? "clip" : "downscale");
        PSDImportOptions options;
        options.resolutionLimitStrategy = k.limit;
        const PSDImportResultSuccess result = import(info, &editor(), nullptr, options);
        EXPECT_EQ(result.employedResolutionAdjustmentStrategy, k.strategy);
        ASSERT_TRUE(result.lastDrawingId);
        const auto drawing = clip().drawings[*result.lastDrawingId];
        ASSERT_TRUE(drawing);
        // Layers are gathered from the drawing this import made and not from the clip. On the
        // second round the clip still holds the first round's Back and Corner, and looking them up
        // by name there could return the wrong ones.
        std::map<std::string, std::shared_ptr<PixelLayer>> layers;
        for (const GUID& id : drawing->layers)
            if (const auto layer = layerAs<PixelLayer>(clip().layers[id])) layers[layer->name] = layer;
        // Where each layer's pixels land on the 128 x 96 canvas.
        const std::pair<const char*, Rect> expected[] = {{"Back", Rect{0, 0, 128, 96}},
                                                         {"Corner", Rect{112, 80, 16, 16}}};
        for (const auto& [name, place] : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(layers.contains(name));
            const auto texture = layers[name]->getTexture(*project->resources());
            ASSERT_TRUE(texture);
            const IntRect area = texture->contentArea;
            // An empty area would map both corners to the same point, so it is ruled out before
            // the placement is measured.
            ASSERT_GT(area.size.x, 0);
            // Two opposite corners of the pixels are taken through the layer's transform, and the
            // result is compared on the canvas. The check thus holds whether the shrinking was
            // done in the texture, in the layer's scale, or split between them.
            const AffineTransform m = layers[name]->transform.getAffineTransform();
            const Float2 from = m * Float2{float(area.origin.x), float(area.origin.y)};
            const Float2 to = m * Float2{float(area.origin.x + area.size.x), float(area.origin.y + area.size.y)};
            EXPECT_NEAR(from.x, place.origin.x, 0.01);
            EXPECT_NEAR(from.y, place.origin.y, 0.01);
            EXPECT_NEAR(to.x - from.x, place.size.x, 0.01);
            EXPECT_NEAR(to.y - from.y, place.size.y, 0.01);
        }
    }
}

TEST_F(PSDImportFixture, RecordPropertiesReachTheLayersAndLocksOnlyWhenAsked) {
    PSDInfo info = readDocument(groupedDocument());
    // Record 2 is Ink, inside the group. The flags are set on the decoded record rather than
    // written to bytes, so the test covers the conversion to layers and not the reader.
    LayerRecord& ink = info.layers[2];
    ink.locked = true;
    ink.visible = false;
    ink.clipping = true;
    ink.opacity = 0.8f;
    ink.fillOpacity = 0.5f;
    ink.alphaLock = true;
    // The same record is imported with the option off and on. The other properties are expected to
    // arrive both times; the lock alone follows the option.
    for (const bool lockedState : {false, true}) {
        PSDImportOptions options;
        options.importLayerLockedState = lockedState;
        const PSDImportResultSuccess result = import(info, nullptr, project, options);
        ASSERT_TRUE(result.newClipId);
        const auto made = clips().get(AnimationClipHandle{*result.newClipId}, project->id());
        const auto layer = layersOf<PixelLayer>(*made).at("Ink");
        EXPECT_EQ(layer->locked, lockedState);
        EXPECT_FALSE(layer->visible);
        EXPECT_TRUE(layer->maskingData.clipping);
        EXPECT_TRUE(layer->alphaLock);
        // A layer has one opacity where the record has two, so they are multiplied: 0.8 * 0.5 =
        // 0.4.
        EXPECT_FLOAT_EQ(layer->opacity, 0.4f);
        EXPECT_EQ(layer->blendMode, BlendMode::multiply);
    }
}

// A record without one of its colour channels keeps its layer, without pixels: the import says so
// once, at info, naming the layer and the reason.
TEST_F(PSDImportFixture, ARecordWithoutAColourChannelBecomesALayerWithoutPixels) {
    PSDInfo info = readDocument(groupedDocument());
    LayerRecord& ink = info.layers[2];
    ASSERT_EQ(ink.name, "Ink");
    std::erase_if(ink.channels, [](const LayerRecord::Channel& c) { return c.id == LayerRecord::ChannelId::blue; });
    // The count is kept in step with the channel list so that the record is consistent and differs
    // from a normal one in just the missing plane. It is also where the 2 in the expected message
    // comes from.
    ink.channelCount = int64_t(ink.channels.size());
    // Collecting starts after the document is read and before the import, so the single line
    // expected below is the import's own. Paint and Back must go through without logging anything.
    const test::LoggedLines log;
    const PSDImportResultSuccess result = import(info, nullptr, project);
    ASSERT_TRUE(result.newClipId);
    const auto made = clips().get(AnimationClipHandle{*result.newClipId}, project->id());
    const auto pixels = layersOf<PixelLayer>(*made);
    ASSERT_TRUE(pixels.contains("Ink"));
    EXPECT_FALSE(pixels.at("Ink")->getTexture(*project->resources()));
    EXPECT_TRUE(pixels.at("Paint")->getTexture(*project->resources()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "    INFO: the layer \"Ink\" is imported without its pixels: Unsupported channel count: 2");
}

// A drop shadow descriptor: blur and distance in the unit, its angle local unless global.
AdditionalLayerInfo dropShadow(double blur, double distance, PSDUnitType unit, bool global, bool present = true) {
    // Colour components run from 0 to 255. Green is set to 510 to go past the range: the tests
    // expect it to be held at 1, giving a colour of (1, 1, 0) and not (1, 2, 0).
    Descriptor colour;
    colour.data["Rd  "] = DescriptorItem{255.0};
    colour.data["Grn "] = DescriptorItem{510.0};
    colour.data["Bl  "] = DescriptorItem{0.0};
    Descriptor shadow;
    shadow.data["enab"] = DescriptorItem{true};
    // Leaving this entry out makes the incomplete descriptor: the effect is enabled and has its
    // values, yet the import is expected to make no shadow from it.
    if (present) shadow.data["present"] = DescriptorItem{true};
    shadow.data["blur"] = DescriptorItem{UnitDouble{blur, unit}};
    shadow.data["Opct"] = DescriptorItem{UnitDouble{50, PSDUnitType::percent}};
    // The local angle is fixed at 90 degrees, and the flag below says whether it or the document's
    // global light applies. Since the global default is 30 degrees, the offset shows which of the
    // two was used.
    shadow.data["lagl"] = DescriptorItem{UnitDouble{90, PSDUnitType::angle}};
    shadow.data["uglg"] = DescriptorItem{global};
    shadow.data["Dstn"] = DescriptorItem{UnitDouble{distance, unit}};
    shadow.data["Clr "] = DescriptorItem{colour};
    AdditionalLayerInfo block;
    block.kind = AdditionalLayerInfo::Kind::objectBasedEffect;
    block.descriptor.data["DrSh"] = DescriptorItem{shadow};
    return block;
}

TEST_F(PSDImportFixture, NewClipsOfOneImportShareAFolderNamedAfterTheFile) {
    const PSDInfo info = readDocument(groupedDocument(), "Sheet.psd");
    // One context is passed to both imports, and that is what makes them share a folder: the
    // folder's id is stored in it and found again by the second call. A context for each call
    // would not carry the id over.
    PSDImportContext context;
    std::vector<GUID> made;
    for (int i = 0; i < 2; ++i) {
        const PSDImportResult result = importIntoProject(info, nullptr, project, *engine, nullptr, {}, context, false);
        ASSERT_TRUE(std::holds_alternative<PSDImportResultSuccess>(result));
        made.push_back(*std::get<PSDImportResultSuccess>(result).newClipId);
    }
    ASSERT_TRUE(context.nestedClipsFolderID);
    const Folders& folders = project->resources()->folders;
    const Folder* folder = folders.getFolder(*context.nestedClipsFolderID);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name, "Sheet.psd");
    for (const GUID& id : made) EXPECT_EQ(folders.parentFolders.at(id), *context.nestedClipsFolderID);
}

// An old-style effects block holding an enabled drop shadow of blur 30 at distance 30.
AdditionalLayerInfo oldStyleDropShadow() {
    EffectsLayerItem item;
    item.kind = EffectsLayerItem::Kind::dropShadow;
    item.dropShadow.blurValueInPixels = 30;
    item.dropShadow.distanceInPixels = 30;
    item.dropShadow.angleInDegrees = 120;
    item.dropShadow.enabled = true;
    item.dropShadow.opacityAsPercent = 1;
    AdditionalLayerInfo block;
    block.kind = AdditionalLayerInfo::Kind::effectsLayer;
    // A default item stands before the shadow, so the block holds more than the one effect.
    block.effectsLayer.effects = {EffectsLayerItem{}, item};
    return block;
}

TEST_F(PSDImportFixture, CompleteDropShadowsBecomeEffectsOfTheirLayer) {
    // One import for each case. An empty radius means that no shadow is expected, and the offset
    // is then ignored; what names the case in failure messages.
    struct Case {
        const char* what;
        std::vector<AdditionalLayerInfo> blocks;
        float ppi;
        std::optional<float> radius;
        Float2 offset;
    };
    const float global = 0.52359873f;  // the document's default lighting angle
    // The offset is distance * (cos(pi - a), sin(pi - a)) for a light at angle a. At 90 degrees
    // and distance 10 this is (0, 10); at the global 30 degrees it is about (-8.66, 5). Points are
    // 72 to the inch, so at 144 ppi a blur of 2 and a distance of 5 become 4 and 10 pixels. A blur
    // of 2000 is held at 1000.
    const std::vector<Case> cases = {
        {"local angle of 90°", {dropShadow(4, 10, PSDUnitType::pixel, false)}, 72, 4.0f, {0, 10}},
        {"global angle", {dropShadow(2000, 10, PSDUnitType::pixel, true)}, 72, 1000.0f,
         {std::cos(3.1415925f - global) * 10, std::sin(3.1415925f - global) * 10}},
        {"points at 144 ppi", {dropShadow(2, 5, PSDUnitType::points, false)}, 144, 4.0f, {0, 10}},
        {"incomplete", {dropShadow(4, 10, PSDUnitType::pixel, false, false)}, 72, std::nullopt, {}},
        // Only the object-based block is converted: the old-style one, which writers keep beside
        // it for older readers, neither adds a second shadow nor stands in for a missing one.
        {"old-style beside object-based", {oldStyleDropShadow(), dropShadow(4, 10, PSDUnitType::pixel, false)}, 72,
         4.0f, {0, 10}},
        {"old-style alone", {oldStyleDropShadow()}, 72, std::nullopt, {}},
    };
    for (const Case& k : cases) {
        // The document is read afresh for each case, because the blocks are appended to the record
        // and would otherwise pile up from case to case.
        PSDInfo info = readDocument(groupedDocument());
        info.pixelPerInch = k.ppi;
        for (const AdditionalLayerInfo& block : k.blocks) info.layers[2].additionalLayerInfo.push_back(block);
        const PSDImportResultSuccess result = import(info, nullptr, project);
        const auto made = clips().get(AnimationClipHandle{*result.newClipId}, project->id());
        const auto ink = layersOf<PixelLayer>(*made).at("Ink");
        std::vector<std::shared_ptr<DropShadowEffect>> shadows;
        for (const auto& [id, layer] : made->layers)
            if (const auto shadow = layerAs<DropShadowEffect>(layer)) shadows.push_back(shadow);
        // The count is asserted before front() is called, and it also catches a second shadow made
        // from the old-style block.
        ASSERT_EQ(shadows.size(), k.radius ? 1u : 0u) << k.what;
        if (!k.radius) continue;
        const auto& shadow = *shadows.front();
        EXPECT_EQ(shadow.effectTargetId, ink->id()) << k.what;
        // The link must hold in both directions: the effect names its target, and the layer lists
        // the effect.
        EXPECT_EQ(ink->effects, (std::optional<std::vector<GUID>>(std::vector<GUID>{shadow.id()}))) << k.what;
        EXPECT_FLOAT_EQ(shadow.radius, *k.radius) << k.what;
        EXPECT_NEAR(shadow.offset.x, k.offset.x, 1e-4) << k.what;
        EXPECT_NEAR(shadow.offset.y, k.offset.y, 1e-4) << k.what;
        EXPECT_FLOAT_EQ(shadow.opacity, 0.5f) << k.what;
        EXPECT_EQ(shadow.color, (RGBColor{Float3{1, 1, 0}})) << k.what;
    }
}

// A document twice the open clip's size: its shadows shrink with it, as world lengths, whichever
// light gives their angle; the layer's own halving does not shrink them again.
TEST_F(PSDImportFixture, AShadowOfADocumentLargerThanTheClipShrinksWithIt) {
    open();
    TestDocument d;
    // The clip is 128 x 96, so the factor is one half: a blur of 8 gives radius 4, and a distance
    // of 20 gives an offset of length 10.
    d.width = 256, d.height = 192;
    d.layers = {solid("Local", 20, 20, 60, 60, {255, 0, 0}), solid("Global", 100, 20, 140, 60, {0, 0, 255})};
    d.merged = plane(256 * 3, 192, 0);
    PSDInfo info = readDocument(d.bytes());
    info.layers[0].additionalLayerInfo.push_back(dropShadow(8, 20, PSDUnitType::pixel, false));
    info.layers[1].additionalLayerInfo.push_back(dropShadow(8, 20, PSDUnitType::pixel, true));
    const PSDImportResultSuccess result = import(info, &editor(), nullptr);
    ASSERT_TRUE(result.lastDrawingId);
    const float global = 0.52359873f;  // the document's default lighting angle
    const std::map<std::string, Float2> offsets{
        {"Local", {0, 10}}, {"Global", {std::cos(3.1415925f - global) * 10, std::sin(3.1415925f - global) * 10}}};
    const auto layers = layersOf<PixelLayer>(clip());
    for (const auto& [name, offset] : offsets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(layers.contains(name));
        const std::shared_ptr<PixelLayer>& layer = layers.at(name);
        EXPECT_NEAR(layer->transform.scale.x, 0.5, 1e-4);
        ASSERT_TRUE(layer->effects && layer->effects->size() == 1);
        const auto shadow = layerAs<DropShadowEffect>(clip().layers[layer->effects->front()]);
        ASSERT_TRUE(shadow);
        // In global space the layer's own scale of 0.5 does not act on the shadow. Were it in the
        // layer's space with the same values, it would be halved twice, to a radius of 2 and a
        // distance of 5 on the canvas.
        EXPECT_TRUE(shadow->inGlobalSpace);
        EXPECT_FLOAT_EQ(shadow->radius, 4);
        EXPECT_NEAR(shadow->offset.x, offset.x, 1e-4);
        EXPECT_NEAR(shadow->offset.y, offset.y, 1e-4);
    }
}

TEST(PSDBlendModes, EveryRecordModeHasItsModelMode) {
    // The pairs include modes whose counterpart has another name: linear dodge becomes add, and
    // dissolve becomes normal.
    const std::vector<std::pair<PSDBlendMode, BlendMode>> cases = {
        {PSDBlendMode::passThrough, BlendMode::passthrough}, {PSDBlendMode::dissolve, BlendMode::normal},
        {PSDBlendMode::linearDodge, BlendMode::add},         {PSDBlendMode::colorDodge, BlendMode::colorDodge},
        {PSDBlendMode::exclusion, BlendMode::exclusion},     {PSDBlendMode::luminosity, BlendMode::luminosity}};
    for (const auto& [from, to] : cases) EXPECT_EQ(blendModeOf(from), to) << uint32_t(from);
}

TEST_F(PSDImportFixture, AFlatDocumentWrittenByImageMagickBecomesOneLayerOfItsPixels) {
    if (test::runShell("command -v convert >/dev/null") != 0) {
        PEMLARK_MISSING() << "ImageMagick's convert writes the document";
        return;
    }
    const testing::TempDirectory dir;
    const std::string path = (dir.path() / "flat.psd").string();
    const std::string bgra = (dir.path() / "flat.bgra").string();
    // The first command writes the document, and the second reads it back as raw bytes to compare
    // with. The index [0] picks the merged image, which ImageMagick puts before the layers. The
    // output is 8 bits a channel in blue, green, red, alpha order, matching the texture's bytes.
    ASSERT_EQ(test::runShell("convert -size 128x96 gradient:orange-navy -alpha off -depth 8 " + test::shellQuoted(path) +
                             " && convert " + test::shellQuoted(path + "[0]") + " -alpha on -depth 8 bgra:" +
                             test::shellQuoted(bgra)),
              0);
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), {}};
    std::ifstream expectedFile(bgra, std::ios::binary);
    const Bytes expected{std::istreambuf_iterator<char>(expectedFile), {}};
    PSDImportOptions options;
    // The mode is set before reading, and the same options go to the import, so that both steps
    // treat the document as one flat image.
    options.contentImportMode = PSDImportOptions::ContentImportMode::image;
    Progress progress;
    ResultOrError<PSDInfo> info = readPSDInfo(bytes.data(), int64_t(bytes.size()), "flat.psd", options, progress);
    ASSERT_TRUE(info);

    open();
    const PSDImportResultSuccess result = import(info.value(), &editor(), nullptr, options);
    EXPECT_FALSE(result.fileWasMissingRequestedImageData);
    const auto layers = layersOf<PixelLayer>(clip());
    ASSERT_EQ(layers.size(), 1u);
    const auto shared = layers.begin()->second->getTexture(*project->resources());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->contentArea, (IntRect{0, 0, 128, 96}));
    const auto texture = std::static_pointer_cast<Texture>(
        engine->resourceManager()->tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false));
    ASSERT_TRUE(texture);
    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    // Capturing the texture obliges the test to release it. The pixels have been copied out by
    // then, so the comparison below does not depend on the texture any more.
    engine->resourceManager()->release(*texture);
    // The sizes must match before the loop, which indexes both buffers: 128 * 96 * 4 = 49152
    // bytes.
    ASSERT_EQ(pixels.size(), expected.size());
    int off = 0;
    // The comparison binds tighter than +=, so this counts the bytes that are off by more than 1.
    // A difference of 1 is let through as rounding.
    for (size_t i = 0; i < pixels.size(); ++i) off += std::abs(int(uint8_t(pixels[i])) - int(expected[i])) > 1;
    EXPECT_EQ(off, 0);

    // A document without a merged image, asked for one, is noted.
    PSDInfo withoutImage = info.value();
    // The flag alone is cleared while the decoded image stays in place. The import is expected to
    // go by the flag, still succeed, and report the missing image in its result.
    withoutImage.hasMergedImageData = false;
    EXPECT_TRUE(import(withoutImage, &editor(), nullptr, options).fileWasMissingRequestedImageData);
}

// A frame animation of three frames; "Ball" shows in each, "Flash" only in the second.
PSDInfo animatedDocument(std::vector<int32_t> delays) {
    TestDocument d;
    d.width = 64, d.height = 48;
    d.layers = {solid("Ball", 0, 0, 8, 8, {255, 0, 0}), solid("Flash", 0, 0, 64, 48, {255, 255, 0})};
    d.merged = plane(64 * 3, 48, 0);
    PSDInfo info = readDocument(d.bytes());
    Descriptor animation;
    std::vector<DescriptorItem> frames;
    for (size_t i = 0; i < delays.size(); ++i) {
        Descriptor frame;
        // Frame ids start at 100 so that they cannot be mistaken for indices: the states below
        // name frames by id, and code that used positions instead would not find them.
        frame.data["FrID"] = DescriptorItem{int32_t(100 + i)};
        // Delays are in hundredths of a second, so 25 is a quarter of a second.
        frame.data["FrDl"] = DescriptorItem{delays[i]};
        frames.push_back(DescriptorItem{frame});
    }
    animation.data["FrIn"] = DescriptorItem{frames};
    info.frameByFrameAnimationData = animation;
    // Ball: a timeline item without states is in every frame. Flash: shown in frame 2 only.
    const auto timeline = [](std::optional<Descriptor> states) {
        AdditionalLayerInfo block;
        block.kind = AdditionalLayerInfo::Kind::metadata;
        MetadataItem::TimelineLayerData data;
        if (states) data.descriptor = *states;
        block.metadata.items.push_back(MetadataItem{data});
        return block;
    };
    info.layers[0].additionalLayerInfo.push_back(timeline(std::nullopt));
    const auto state = [](bool enabled, int32_t frameId) {
        Descriptor s;
        s.data["enab"] = DescriptorItem{enabled};
        s.data["FrLs"] = DescriptorItem{std::vector<DescriptorItem>{DescriptorItem{frameId}}};
        return DescriptorItem{s};
    };
    Descriptor flash;
    // A state applies to the frames whose ids its FrLs lists. Flash is off in 100, on in 101 and
    // off in 102, which makes it visible in the second frame. The states cover three frames,
    // whatever the number of delays given.
    flash.data["LaSt"] = DescriptorItem{std::vector<DescriptorItem>{state(false, 100), state(true, 101), state(false, 102)}};
    info.layers[1].additionalLayerInfo.push_back(timeline(flash));
    return info;
}

TEST(PSDFrameAnimation, DelaysSetTheRateAndTheFramesEachCovers) {
    struct Case {
        std::vector<int32_t> delays;
        float rate;
        std::vector<std::pair<int64_t, int64_t>> ranges;
    };
    // At 50 frames a second a delay of 10 is 5 frames, 4 to 8, and 25 is 12.5, rounded up to 13, 9
    // to 21. A zero delay takes 3 frames at 50 and one frame at 15, the rate used when every delay
    // is zero. The huge delay is held at 100000 frames, so the second drawing runs from 4 to
    // 100003.
    for (const Case& k : {Case{{0, 10, 25}, 50, {{1, 3}, {4, 8}, {9, 21}}}, Case{{0, 0, 0}, 15, {{1, 1}, {2, 2}, {3, 3}}},
                          Case{{0, 100000000, 0}, 50, {{1, 3}, {4, 100003}, {100004, 100006}}},
                          // Frames past the millionth are left out.
                          Case{std::vector<int32_t>(11, 100000000), 50, {}}}) {
        const PSDInfo info = animatedDocument(k.delays);
        EXPECT_EQ(documentFrameRate(info), k.rate);
        const auto structure = frameAnimationStructure(info, k.rate);
        ASSERT_TRUE(structure);
        // The whole animation is a single animation layer with one drawing for each document
        // frame, so the ranges of its drawings are the timing.
        ASSERT_EQ(structure->animationLayers.size(), 1u);
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const auto& drawing : structure->animationLayers[0].drawings) ranges.emplace_back(drawing.start, drawing.end);
        std::vector<std::pair<int64_t, int64_t>> expected = k.ranges;
        // The empty list marks the last case. Eleven delays of 100000 frames would need 1.1
        // million, so ten drawings are expected, from 1 to 100000 up to 900001 to 1000000, and the
        // eleventh is dropped.
        if (expected.empty())
            for (int64_t i = 0; i < 10; ++i) expected.emplace_back(i * 100000 + 1, (i + 1) * 100000);
        EXPECT_EQ(ranges, expected);
    }
}

TEST_F(PSDImportFixture, AFrameAnimationSharesOneTexturePerLayerAndTheNewClipLoops) {
    const std::vector<size_t> ownersBefore = ownerCounts();
    const PSDImportResultSuccess result = import(animatedDocument({0, 10, 25}), nullptr, project);
    ASSERT_TRUE(result.newClipId);
    const auto made = clips().get(AnimationClipHandle{*result.newClipId}, project->id());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->data.fps, 50);
    // Counted over the clip's layers because three of them are named Ball. Ball has a layer in
    // each of the three drawings; Flash has one, with no hidden copies in the frames where it is
    // off.
    size_t balls = 0, flashes = 0, visibleFlashes = 0;
    for (const auto& [id, layer] : made->layers)
        if (const auto p = layerAs<PixelLayer>(layer)) {
            balls += p->name == "Ball";
            flashes += p->name == "Flash";
            visibleFlashes += p->name == "Flash" && p->visible;
        }
    EXPECT_EQ(balls, 3u);
    EXPECT_EQ(flashes, 1u);
    EXPECT_EQ(visibleFlashes, 1u);
    // One texture per record: the ball's owned by its three pixel layers.
    std::vector<size_t> expected = ownersBefore;
    // Flash's texture adds an owner count of 1 and Ball's a count of 3. The list is sorted again
    // because ownerCounts returns it sorted. A texture made for each drawing would give four
    // counts of 1 instead.
    expected.push_back(1);
    expected.push_back(3);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ownerCounts(), expected);
    ASSERT_TRUE(result.lastDrawingId);
    // The last delay, 25, covers frames 9 to 21 at 50 frames a second.
    EXPECT_EQ(made->drawings[*result.lastDrawingId]->end, 21);
}

// A document handed over to the import lets each record's decoded planes go once its texture
// holds them; a record shown in every frame still makes one texture, of the same pixels as the
// import of a document the caller keeps, whose planes stay.
TEST_F(PSDImportFixture, ATakenDocumentLetsEachRecordsPlanesGoOnceItsTextureHoldsThem) {
    PSDInfo kept = animatedDocument({0, 10, 25});
    // A second document is built rather than copied from the first: records hold their planes
    // through shared pointers, so a copy would share them, and letting one's planes go would empty
    // the other's.
    PSDInfo taken = animatedDocument({0, 10, 25});
    // These pointers keep the plane holders alive after the document is moved away. The test can
    // then look inside and see that the bytes themselves were let go, and not just that the
    // document has gone.
    std::vector<std::shared_ptr<LayerRecord::ChannelData>> takenPlanes;
    for (const LayerRecord& record : taken.layers)
        for (const LayerRecord::Channel& channel : record.channels) takenPlanes.push_back(channel.data);
    ASSERT_FALSE(takenPlanes.empty());
    PSDImportContext keptContext, takenContext;
    const PSDImportResult fromKept = importIntoProject(kept, nullptr, project, *engine, nullptr, {}, keptContext, false);
    const PSDImportResult fromTaken =
        importIntoProject(std::move(taken), nullptr, project, *engine, nullptr, {}, takenContext, false);
    for (const auto& data : takenPlanes) EXPECT_FALSE(data->bytes.has_value());
    for (const LayerRecord& record : kept.layers)
        for (const LayerRecord::Channel& channel : record.channels) EXPECT_TRUE(channel.data->bytes.has_value());

    // The pixels of each named pixel layer's texture, and how many layers share it.
    const auto textures = [&](const PSDImportResult& result) {
        // Grouped by layer name: the pixels, and the set of texture ids seen under that name.
        // Ball's three layers add the same id three times, so the set has one entry when they
        // share a texture and three if each had its own.
        std::map<std::string, std::pair<std::vector<std::byte>, std::set<GUID>>> out;
        const auto* success = std::get_if<PSDImportResultSuccess>(&result);
        EXPECT_TRUE(success && success->newClipId);
        if (!success || !success->newClipId) return out;
        const auto made = clips().get(AnimationClipHandle{*success->newClipId}, project->id());
        for (const auto& [id, layer] : made->layers) {
            const auto pixels = layerAs<PixelLayer>(layer);
            if (!pixels) continue;
            const auto shared = pixels->getTexture(*project->resources());
            if (!shared) continue;
            auto& entry = out[pixels->name];
            entry.second.insert(shared->texture.id());
            const auto texture = std::static_pointer_cast<Texture>(
                engine->resourceManager()->tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false));
            if (!texture) continue;
            entry.first = Texture::getPixelData(*texture, std::nullopt, 0);
            engine->resourceManager()->release(*texture);
        }
        return out;
    };
    const auto keptTextures = textures(fromKept), takenTextures = textures(fromTaken);
    // Two names are expected, Ball and Flash. Without this count, a failed import with no textures
    // would skip the loop below and pass unnoticed.
    ASSERT_EQ(takenTextures.size(), 2u);
    for (const auto& [name, entry] : takenTextures) {
        SCOPED_TRACE(name);
        EXPECT_EQ(entry.second.size(), 1u) << "one texture for every layer of the record";
        ASSERT_TRUE(keptTextures.contains(name));
        // Ruling out empty pixels gives the next comparison its meaning, as two failed captures
        // would compare equal.
        EXPECT_FALSE(entry.first.empty());
        EXPECT_EQ(entry.first, keptTextures.at(name).first);
    }
}

TEST_F(PSDImportFixture, MoreDrawingLayersThanAProjectHoldsAreRefusedBeforeAnythingIsMade) {
    // 1011 frames each showing 99 records: 100,089 drawing layers.
    PSDInfo info = animatedDocument(std::vector<int32_t>(1011, 0));
    // The added records, 2 to 99, are copies of Ball, 98 of them, which with the first makes the
    // 99 shown in every frame. Flash keeps its place at 1 and shows in a single frame.
    info.layers.resize(100, info.layers[0]);
    const size_t clipsBefore = clips().cachedClips().size();
    PSDImportContext context;
    const PSDImportResult result = importIntoProject(info, nullptr, project, *engine, nullptr, {}, context, false);
    ASSERT_TRUE(std::holds_alternative<Error>(result));
    EXPECT_EQ(std::get<Error>(result).code, ErrorCode::general);
    // The refusal must come before a clip is created; one made and then abandoned would raise this
    // count.
    EXPECT_EQ(clips().cachedClips().size(), clipsBefore);
}

TEST_F(PSDImportFixture, TimelineKeysFollowTheirPixelsToTheTexturesPlace) {
    TestDocument d;
    d.width = 256, d.height = 192;
    d.layers = {solid("Moving", 10, 10, 18, 18, {255, 0, 0})};
    d.merged = plane(256 * 3, 192, 0);
    PSDInfo info = readDocument(d.bytes());
    Descriptor timeline;
    timeline.data["frameRate"] = DescriptorItem{12.0};
    info.timelineInfo = timeline;
    // Keys at 0 and 1 second, within a layer shown from 0 to 2 seconds. By the helper's rule their
    // positions are (0, 0) and (1, 2).
    info.layers[0].additionalLayerInfo.push_back(timelineItem(0, 2, {{0, 1}, {1, 1}}));
    // Into the library, whose canvas is the document's: no scaling.
    const PSDImportResultSuccess result = import(info, nullptr, project);
    const auto made = clips().get(AnimationClipHandle{*result.newClipId}, project->id());
    EXPECT_EQ(made->data.fps, 12);
    // Rates a clip cannot have take the nearest it can, or 24 when there is none.
    for (const auto& [asked, given] : std::vector<std::pair<double, float>>{
             {0.0, 1}, {1e9, 60}, {std::nan(""), 24}, {23.976, 23.976f}}) {
        PSDInfo odd = info;
        odd.timelineInfo->data["frameRate"] = DescriptorItem{asked};
        const auto id = import(odd, nullptr, project).newClipId;
        ASSERT_TRUE(id);
        EXPECT_FLOAT_EQ(clips().get(AnimationClipHandle{*id}, project->id())->data.fps, given) << asked;
    }
    const auto moving = layersOf<PixelLayer>(*made).at("Moving");
    ASSERT_TRUE(moving->keyframes);
    const KeyframeChannelData* positions = moving->keyframes->get(TransformChannels::POSITION());
    ASSERT_TRUE(positions);
    // Key frames count from 0 at the drawing's start, while drawings count from 1: at 12 frames a
    // second the key at 1 second is local frame 12.
    EXPECT_EQ(positions->localFrames, (std::vector<int64_t>{0, 12}));
    // Keys at (0, 0) and (1, 2) moved by the texture's placement at the layer's centre.
    const auto* points = positions->values.as<PathControlPoint>();
    ASSERT_TRUE(points && points->size() == 2);
    // The layer covers 10 to 18 on both axes, so its centre is (14, 14). The keys are offsets from
    // the document's placement and gain that centre: (0, 0) becomes (14, 14) and (1, 2) becomes
    // (15, 16). Without this the layer would jump towards the origin when animated.
    EXPECT_EQ((*points)[0].position, (Float2{14, 14}));
    EXPECT_EQ((*points)[1].position, (Float2{15, 16}));
    ASSERT_TRUE(result.lastDrawingId);
    const auto drawing = made->drawings[*result.lastDrawingId];
    EXPECT_EQ(drawing->start, 1);
    EXPECT_EQ(drawing->end, 24);
}

// The projects library with no project open, as its import button finds it.
class PSDLibraryImportFixture : public librarytest::LibraryFixture {};

TEST_F(PSDLibraryImportFixture, ALargeDocumentBecomesALibraryProjectAtTheLargestCanvas) {
    TestDocument d;
    d.width = 8000, d.height = 6000;
    // One PackBits run per 128 bytes keeps the document small.
    TestLayer big;
    big.name = "Sky";
    big.right = 8000, big.bottom = 6000;
    Bytes row;
    // In PackBits a header byte of -124 repeats the next byte 1 + 124 = 125 times. A row of 8000
    // is thus 64 runs of 2 bytes, 128 bytes in all.
    for (int i = 0; i < 8000 / 125; ++i) row.insert(row.end(), {uint8_t(uint8_t(-124)), 200});
    for (int16_t c = 0; c < 3; ++c) {
        BigEndianDataStream s;
        // With compression 1 a channel starts with the packed length of every row, as 16-bit
        // big-endian numbers, and the rows follow. That needs two loops: writing each length next
        // to its row would not be readable. A channel takes 6000 * 2 + 6000 * 128 = 780000 bytes
        // instead of 48 million.
        for (int y = 0; y < 6000; ++y) s.write(uint16_t(row.size()));
        for (int y = 0; y < 6000; ++y) append(s, row);
        big.channels.push_back({c, 1, bytesOf(s)});
    }
    d.layers = {big};
    d.merged = plane(3, 1, 0);
    d.writeLayerSection = true;
    const PSDInfo info = readDocument(d.bytes(), "Sky.psd");
    PSDImportContext context;
    Progress progress;
    // With neither an editor nor a project given, the import makes a new project in the library.
    const PSDImportResult outcome = importIntoProject(info, nullptr, nullptr, *engine, &progress, {}, context, true);
    ASSERT_TRUE(std::holds_alternative<PSDImportResultSuccess>(outcome));
    const auto& result = std::get<PSDImportResultSuccess>(outcome);
    EXPECT_EQ(progress.globalValue(), 1);
    EXPECT_EQ(context.psdName, "Sky.psd");
    ASSERT_TRUE(result.newProjectId);
    EXPECT_EQ(result.employedResolutionAdjustmentStrategy, Strategy::downscaled);
    // The project has been written to the library and is not open, so none of its clips should
    // stay cached; each one that does is reported by name.
    for (const auto& cached : clips().cachedClips()) ADD_FAILURE() << "still in memory: " << cached->name();
    const auto made = library().getProject(*result.newProjectId);
    ASSERT_TRUE(made);
    // The longer side is brought to 4096 and the other follows: 6000 * 4096 / 8000 = 3072. The
    // rate of 24 is what a document without any timing gets.
    EXPECT_EQ(made->resolution(), (Resolution{4096, 3072}));
    EXPECT_EQ(made->fps(), 24);
    EXPECT_EQ(made->name(), "Sky.psd");
    EXPECT_TRUE(librarytest::passesIntegrityCheck(ProjectPaths::projectFolderPath(made->id()) / "data"));
}

// Timeline layers of a document brought into the open clip, a group between them: they come in
// above the selected layer in the document's order, the group holding its own layer and the
// layer above the group beside it, not in it.
TEST_F(PSDImportFixture, TimelineLayersComeInOverTheSelectionInTheirOrderBesideTheirGroup) {
    open();
    // The order before the import is kept so that the new layers can be told from the clip's own
    // by their ids.
    const std::vector<GUID> before = clip().data.animationLayerOrder;
    TestDocument d;
    d.width = 128, d.height = 96;
    d.layers = {solid("Lower", 0, 0, 20, 20, {255, 0, 0}), folderEnd(), solid("Inside", 10, 10, 20, 20, {0, 255, 0}),
                folder("Group", true), solid("Upper", 30, 30, 50, 50, {0, 0, 255})};
    d.merged = plane(128 * 3, 96, 0);
    PSDInfo info = readDocument(d.bytes());
    Descriptor timeline;
    timeline.data["frameRate"] = DescriptorItem{12.0};
    info.timelineInfo = timeline;
    // Records 0, 2 and 4 are Lower, Inside and Upper. The group's end and its folder, 1 and 3, get
    // no timeline item, so the group has to be recognised from its markers.
    for (const size_t index : {size_t(0), size_t(2), size_t(4)})
        info.layers[index].additionalLayerInfo.push_back(timelineItem(0, 2));
    (void)import(info, &editor(), nullptr);

    const auto nameOf = [&](const GUID& id) { return clip().layers[id] ? clip().layers[id]->name : std::string(); };
    std::vector<std::string> order;
    // Filtering keeps the relative order, so the list below shows the new top-level layers as the
    // timeline has them. Inside is absent from it, being reached through the group's children.
    for (const GUID& id : clip().data.animationLayerOrder)
        if (std::find(before.begin(), before.end(), id) == before.end()) order.push_back(nameOf(id));
    EXPECT_EQ(order, (std::vector<std::string>{"Lower", "Group", "Upper"})) << "bottom first, above what was there";
    std::vector<std::string> inside;
    for (const auto& [id, layer] : clip().layers)
        if (const auto group = layerAs<GroupLayer>(layer); group && group->name == "Group")
            for (const GUID& child : group->children) inside.push_back(nameOf(child));
    EXPECT_EQ(inside, std::vector<std::string>{"Inside"});
}

}  // namespace
}  // namespace pemlark::psd

namespace pemlark::psd {
namespace {

using Mode = PSDImportDrawingStructure::PSDImportAnimationLayer::Mode;

TEST(PSDVideoTimeline, LayersGroupsAndScenesBecomeAnimationLayersAndDrawings) {
    // Bottom first: a top-level layer, a normal group of two, then a scene group of three whose
    // time ranges overlap.
    LayerRecord solo = recordOf({}, "Solo");
    solo.additionalLayerInfo.push_back(timelineItem(0, 1));
    // The records end up as Solo 0, the group's end 1, G1 2, G2 3, Group 4, the scene's end 5, S1
    // to S3 6 to 8, and Scene 9. These are the indices expected in the shape below.
    std::vector<LayerRecord> layers{solo, recordOf({PSDLayerType::FolderEnd{}}, "</g>")};
    for (const char* name : {"G1", "G2"}) {
        layers.push_back(recordOf({}, name));
        layers.back().additionalLayerInfo.push_back(timelineItem(0, 2));
    }
    layers.push_back(recordOf({PSDLayerType::Folder{true}}, "Group"));
    layers.push_back(recordOf({PSDLayerType::FolderEnd{}}, "</scene>"));
    for (const char* name : {"S1", "S2", "S3"}) {
        layers.push_back(recordOf({}, name));
        layers.back().additionalLayerInfo.push_back(timelineItem(0, 1));
    }
    LayerRecord scene = recordOf({PSDLayerType::Folder{true}}, "Scene");
    AdditionalLayerInfo divider;
    // The scene group subtype on the folder record is what sets it apart from a normal group: its
    // children become drawings of a single animation layer, not layers of their own.
    divider.kind = AdditionalLayerInfo::Kind::sectionDivider;
    divider.sectionDivider.subType = SectionDivider::DividerSubType::sceneGroup;
    scene.additionalLayerInfo.push_back(divider);
    layers.push_back(scene);
    const PSDInfo info = timelineDocument(layers);
    EXPECT_EQ(documentFrameRate(info), 24);

    const auto structure = videoTimelineStructure(info, 24, 1);
    ASSERT_TRUE(structure);
    std::vector<std::pair<Mode, std::optional<int64_t>>> shape;
    for (const auto& layer : structure->animationLayers) shape.emplace_back(layer.mode, layer.psdLayerIndex);
    // A normal group turns into a start and an end entry around its children, both carrying the
    // folder's index 4 although the folder comes last in the file. The scene has no such pair: it
    // is one standard entry with the index of its folder, 9.
    EXPECT_EQ(shape, (std::vector<std::pair<Mode, std::optional<int64_t>>>{{Mode::standard, 0},
                                                                           {Mode::groupStart, 4},
                                                                           {Mode::standard, 2},
                                                                           {Mode::standard, 3},
                                                                           {Mode::groupEnd, 4},
                                                                           {Mode::standard, 9}}));
    EXPECT_EQ(structure->animationLayers[0].drawings.size(), 1u);
    EXPECT_EQ(structure->animationLayers[0].drawings[0].end, 24);
    // The scene: three drawings of 24 frames, each pushed after the one before.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const auto& drawing : structure->animationLayers[5].drawings) ranges.emplace_back(drawing.start, drawing.end);
    // S1, S2 and S3 each ask for 0 to 1 second, frames 1 to 24. Drawings of one layer may not
    // overlap, so the second moves to 25 and the third to 49, each keeping its 24 frames.
    EXPECT_EQ(ranges, (std::vector<std::pair<int64_t, int64_t>>{{1, 24}, {25, 48}, {49, 72}}));
}

TEST(PSDVideoTimeline, PositionKeysAtRisingTimesAreKeptAndEqualTimesDropTheChannel) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> times;
        std::optional<std::vector<int64_t>> frames;
    };
    // At 24 frames a second, 0 and 1/2 second are frames 0 and 12. Two keys at 1/2 second would
    // both be frame 12; the whole position channel is then left out, while the layer and its
    // drawing stay. The scale of 0.5 turns the last position (1, 2) into (0.5, 1).
    for (const Case& k : {Case{{{0, 1}, {1, 2}}, std::vector<int64_t>{0, 12}}, Case{{{1, 2}, {1, 2}}, std::nullopt}}) {
        LayerRecord moving = recordOf({}, "Moving");
        moving.additionalLayerInfo.push_back(timelineItem(0, 1, k.times));
        const auto structure = videoTimelineStructure(timelineDocument({moving}), 24, 0.5f);
        ASSERT_TRUE(structure);
        const auto& layer = structure->animationLayers.at(0).drawings.at(0).layers.at(0);
        ASSERT_EQ(bool(layer.positionKeyframes), bool(k.frames));
        if (!k.frames) continue;
        EXPECT_EQ(layer.positionKeyframes->localFrames, *k.frames);
        const auto* points = layer.positionKeyframes->values.as<PathControlPoint>();
        ASSERT_TRUE(points);
        // Positions scaled with the document.
        EXPECT_EQ(points->back().position, (Float2{0.5f, 1.0f}));
    }
}

TEST(PSDVideoTimeline, AStrayGroupEndAndUnreadableTimesAreSkipped) {
    LayerRecord broken = recordOf({}, "Broken");
    broken.additionalLayerInfo.push_back(timelineItem(0, 1));
    // A zero denominator: no time, no drawing.
    std::get<MetadataItem::TimelineLayerData>(broken.additionalLayerInfo[0].metadata.items[0].value)
        .descriptor.data["timeScope"]
        .value = Descriptor{};
    // Broken's time scope is an empty descriptor by now, with no in or out time to read. Its
    // animation layer is still made, but without drawings. The group end has no folder after it
    // and adds no layer, which leaves a count of one.
    const auto structure =
        videoTimelineStructure(timelineDocument({broken, recordOf({PSDLayerType::FolderEnd{}}, "</stray>")}), 24, 1);
    ASSERT_TRUE(structure);
    ASSERT_EQ(structure->animationLayers.size(), 1u);
    EXPECT_TRUE(structure->animationLayers[0].drawings.empty());
}


// A picked or dropped file goes through the import's entry point: read off the main thread,
// converted on it; into the open clip it adds its layers, into the library it makes a project,
// and a cut document is refused with nothing made.
TEST_F(PSDImportFixture, APickedFileIsReadOffTheMainThreadAndImportedIntoTheClipOrTheLibrary) {
    open();
    const pemlark::testing::TempDirectory files;
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        const std::filesystem::path to = files.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before its path is returned and the import reads it.
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return to;
    };
    struct Seen {
        int calls = 0;
        std::optional<ImportResult> result;
        std::optional<Error> error;
    };
    const auto run = [&](const std::filesystem::path& url, const std::shared_ptr<AnimationEditor>& into) {
        // The state is shared with the callback because the import is asynchronous: if waiting
        // gives up first, the callback can still run after this function has returned, and a local
        // variable would be gone by then.
        auto seen = std::make_shared<Seen>();
        Import::importFile(url, engine, into, nullptr, ImportOptions{}, std::make_shared<Progress>(),
                           [seen](std::optional<ImportResult> result, std::optional<Error> error) {
                               ++seen->calls;
                               seen->result = std::move(result);
                               seen->error = error;
                           });
        EXPECT_TRUE(testkit::drainUntil([&] { return seen->calls > 0; }));
        // The queue is drained once more after the first call, so that a second call of the
        // callback would be counted before the state is copied out. The test expects exactly one.
        testkit::drainAll();
        return *seen;
    };

    const size_t steps = history().undoStack().size();
    const Seen intoClip = run(write("Figure.psd", groupedDocument()), screen->editor);
    EXPECT_EQ(intoClip.calls, 1);
    EXPECT_FALSE(intoClip.error);
    ASSERT_TRUE(intoClip.result);
    // Importing into the open clip succeeds without an id, as the result's id names something
    // newly made; the library import below must have one.
    EXPECT_FALSE(intoClip.result->id) << "no new project or clip";
    EXPECT_TRUE(layersOf<GroupLayer>(clip()).contains("Figure"));
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.import_psd");

    const Seen intoLibrary = run(write("Poster.psd", groupedDocument()), nullptr);
    EXPECT_FALSE(intoLibrary.error);
    ASSERT_TRUE(intoLibrary.result && intoLibrary.result->id);
    const std::shared_ptr<Project> made = library().getProject(*intoLibrary.result->id);
    ASSERT_TRUE(made);
    // The entry point names the project after the file without its extension, while
    // importIntoProject uses the document name it was given as it stands, such as Sky.psd.
    EXPECT_EQ(made->name(), "Poster");

    Bytes cut = groupedDocument();
    // Forty bytes is past the 26-byte header of the format, so the signature and size are still
    // readable and the failure comes from the sections that are cut short.
    cut.resize(40);
    const Seen refused = run(write("Cut.psd", cut), screen->editor);
    EXPECT_EQ(codeOf(refused.error), ErrorCode::unsupportedFileType);
    EXPECT_FALSE(refused.result);
    // The count is still one more than at the start, from the first import: neither the library
    // import nor the refused one may add a step to the open clip's history.
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "nothing made";
}

}  // namespace
}  // namespace pemlark::psd
