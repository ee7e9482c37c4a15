// A layer's flags in the exports: a hidden layer keeps its content in a layered document, beside
// its flag, whatever kind it is and however its record is filled (its stored pixels, or rendered
// alone), while the document's merged image leaves it out; and each flag (hidden, locked, alpha
// lock, clipping mask, muted) changes in every export (stills, GIF, image sequence, movies,
// layered document) what it stands for and nothing else.
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/io/import/ProjectFileImport.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/io/PSDAgPsdSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pemlark::exporttest {
namespace {

using psd::LayerRecord;
using psd::PSDInfo;

// The planes of a record by channel id; empty ones for a plane it lacks.
std::map<LayerRecord::ChannelId, std::vector<uint8_t>> planesOf(const LayerRecord& record) {
    std::map<LayerRecord::ChannelId, std::vector<uint8_t>> planes;
    for (const LayerRecord::Channel& channel : record.channels)
        planes[channel.id] = channel.data && channel.data->bytes ? *channel.data->bytes : std::vector<uint8_t>{};
    return planes;
}

std::array<int64_t, 4> boundsOf(const LayerRecord& record) {
    return {record.left, record.top, record.right, record.bottom};
}

// Two documents of the same layers, the first written with the named layers hidden, the second
// with them shown: record for record the same names, bounds, planes, blend, opacity and the other
// flags; only the named records (and the nameless ones of a hidden vector layer's shapes) are
// hidden, and each of those that has planes holds more than the one transparent pixel of an empty
// record.
void expectOnlyTheirEyesDiffer(const PSDInfo& hidden, const PSDInfo& shown, const std::set<std::string>& names) {
    ASSERT_EQ(hidden.layers.size(), shown.layers.size());
    std::set<std::string> found;
    for (size_t i = 0; i < hidden.layers.size(); ++i) {
        const LayerRecord& h = hidden.layers[i];
        const LayerRecord& s = shown.layers[i];
        SCOPED_TRACE("record " + std::to_string(i) + " \"" + h.name + "\"");
        ASSERT_EQ(h.name, s.name);
        const bool named = names.contains(h.name);
        if (named) found.insert(h.name);
        if (named) EXPECT_TRUE(s.visible && !h.visible);
        else if (!h.name.empty()) EXPECT_EQ(h.visible, s.visible);
        EXPECT_EQ(boundsOf(h), boundsOf(s));
        EXPECT_TRUE(planesOf(h) == planesOf(s)) << "the same pixels";
        EXPECT_EQ(h.blendMode, s.blendMode);
        EXPECT_EQ(h.opacity, s.opacity);
        EXPECT_EQ(h.clipping, s.clipping);
        EXPECT_EQ(h.alphaLock, s.alphaLock);
        EXPECT_EQ(h.type.value.index(), s.type.value.index());
        if (named && h.channels.size() == 4)
            EXPECT_NE(boundsOf(h), (std::array<int64_t, 4>{0, 0, 1, 1})) << "the hidden layer's content is written";
    }
    EXPECT_EQ(found, names);
}

// The straight-alpha BGRA pixel of a document's merged image at (x, y).
std::array<uint8_t, 4> mergedPixel(const PSDInfo& info, int64_t x, int64_t y) {
    if (!info.imageData) return {};
    const std::vector<LayerRecord::Channel> channels =
        psd::readMergedImageData(info, info.imageData->compression, info.imageData->offset, info.imageData->length, false);
    LayerRecord merged;
    merged.channels = channels;
    const auto planes = planesOf(merged);
    const size_t at = size_t(y * info.width + x);
    std::array<uint8_t, 4> out{};
    using Id = LayerRecord::ChannelId;
    const Id ids[] = {Id::blue, Id::green, Id::red, Id::transparencyMask};
    for (size_t c = 0; c < 4; ++c) {
        const auto plane = planes.find(ids[c]);
        if (plane != planes.end() && at < plane->second.size()) out[c] = plane->second[at];
    }
    return out;
}

class PSDHiddenLayers : public ExportFixture, public psd::agpsdtest::AgPsdFiles {
protected:
    // The clip exported alone as a single-frame document; our reader's reading of it.
    std::unique_ptr<psd::agpsdtest::OurDocument> exportedAlone(AnimationClip& clip, const std::string& name,
                                                              PSDExportOptions options = {}) {
        PSDExportSettings s;
        s.name = name;
        s.firstFrame = s.lastFrame = s.frameForStaticExport = 1;
        s.psdExportOptions = options;
        s.psdExportOptions.mode = PSDExportMode::singleFrame;
        ExportClipsContext clips;
        clips.currentClipHandle = AnimationClipHandle{clip.id()};
        clips.lengthOfCurrentClip = std::max<int64_t>(1, psdClipLength(clip, engine->resourceManager().get()));
        clips.absoluteFrameRangesOfAllScenes = {{1, clips.lengthOfCurrentClip}};
        const ExportResult result = run(PSDExporter(s), context(clips));
        if (!result.ok()) {
            ADD_FAILURE() << name << ": the export failed: " << result.error().message;
            return nullptr;
        }
        auto read = psd::agpsdtest::readOurs(*result);
        if (!read->info) {
            ADD_FAILURE() << name << ": our reader refuses the export";
            return nullptr;
        }
        return read;
    }

    // The clip written with its layers' eyes as they are, then with the named ones opened (and
    // closed again): only those records' eyes differ. The first document.
    std::unique_ptr<psd::agpsdtest::OurDocument> expectHiddenLayersKeepTheirContent(
        AnimationClip& clip, const std::set<std::string>& names, PSDExportOptions options = {}) {
        auto hidden = exportedAlone(clip, "Hidden", options);
        std::vector<std::shared_ptr<BaseLayer>> opened;
        for (const auto& [id, layer] : clip.layers)
            if (names.contains(layer->name) && !layer->visible) opened.push_back(layer);
        for (const auto& layer : opened) {
            layer->visible = true;
            clip.markLayerAsUpdated(layer->id());
        }
        const auto shown = exportedAlone(clip, "Shown", options);
        for (const auto& layer : opened) {
            layer->visible = false;
            clip.markLayerAsUpdated(layer->id());
        }
        if (!hidden || !shown) return nullptr;
        expectOnlyTheirEyesDiffer(*hidden->info, *shown->info, names);
        return hidden;
    }
};

// A document of every kind the import brings in, each hidden: pixels, a group (its child shown),
// a shadowed square, a shape, a text and a placed document (a hidden veil in it); and a layer of
// protected transparency clipped by the one above.
constexpr const char* HIDDEN = R"json({"width": 64, "height": 48,
 "linkedFiles": [{"id": "40953ddb-9391-11ec-b4f1-c15674f50bc6", "name": "inner.psd", "type": "8BPS",
   "data": {"psd": {"psd": {"width": 8, "height": 6, "children": [
     {"name": "Inner veil", "hidden": true, "pixels": {"width": 8, "height": 6, "fill": [90, 90, 90, 255]}},
     {"name": "Inner dot", "left": 2, "top": 1, "pixels": {"width": 3, "height": 2, "fill": [250, 200, 0, 255]}}]}}}}],
 "children": [
  {"name": "Paper", "pixels": {"width": 64, "height": 48, "fill": [255, 255, 255, 255]}},
  {"name": "B", "hidden": true, "left": 30, "top": 20, "pixels": {"width": 10, "height": 10, "fill": [0, 0, 255, 255]}},
  {"name": "Closed", "hidden": true, "opened": false, "children": [
    {"name": "Deep", "left": 2, "top": 2, "pixels": {"width": 6, "height": 6, "fill": [0, 255, 0, 255]}}]},
  {"name": "Shadowed", "hidden": true, "left": 4, "top": 30, "pixels": {"width": 8, "height": 8, "fill": [200, 0, 0, 255]},
   "effects": {"dropShadow": [{"enabled": true, "present": true, "showInDialog": true, "color": {"r": 0, "g": 0, "b": 0},
     "opacity": 1, "angle": 90, "distance": {"units": "Pixels", "value": 4}, "size": {"units": "Pixels", "value": 0},
     "blendMode": "normal", "useGlobalLight": false}]}},
  {"name": "Shape", "hidden": true, "vectorMask": {"paths": [{"open": false, "fillRule": "non-zero", "knots": [
     {"linked": false, "points": [44, 4, 44, 4, 44, 4]}, {"linked": false, "points": [60, 4, 60, 4, 60, 4]},
     {"linked": false, "points": [60, 16, 60, 16, 60, 16]}]}]},
   "vectorFill": {"type": "color", "color": {"r": 255, "g": 64, "b": 0}}},
  {"name": "Title", "hidden": true, "text": {"text": "Hi", "transform": [1, 0, 0, 1, 16, 14],
   "style": {"font": {"name": "DejaVuSans"}, "fontSize": 12, "fillColor": {"r": 0, "g": 0, "b": 255}}}},
  {"name": "Placed", "hidden": true, "left": 48, "top": 30, "pixels": {"width": 8, "height": 6, "fill": [250, 200, 0, 255]},
   "placedLayer": {"id": "40953ddb-9391-11ec-b4f1-c15674f50bc6", "type": "raster", "width": 8, "height": 6,
     "transform": [48, 30, 56, 30, 56, 36, 48, 36]}},
  {"name": "Kept", "transparencyProtected": true, "left": 20, "top": 36, "pixels": {"width": 10, "height": 8, "fill": [0, 128, 0, 255]}},
  {"name": "Clipped", "clipping": true, "left": 24, "top": 38, "pixels": {"width": 10, "height": 8, "fill": [128, 0, 128, 255]}}
]})json";

// The document imported into a new clip, beside a hidden vector square added to its drawing.
struct ImportedHidden {
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<BaseLayer> animation;
};

class PSDHiddenImport : public PSDHiddenLayers {
protected:
    ImportedHidden imported() {
        json::Value jobs = json::Value::array();
        jobs.push(job("hidden.psd", HIDDEN));
        if (!write(jobs)) return {};
        const auto source = psd::agpsdtest::readOurs(temp.path() / "hidden.psd");
        if (!source->info) {
            ADD_FAILURE() << "our reader refuses the document";
            return {};
        }
        psd::PSDImportContext importContext;
        const psd::PSDImportResult result =
            psd::importIntoProject(*source->info, nullptr, project, *engine, nullptr, {}, importContext, false);
        const auto* success = std::get_if<psd::PSDImportResultSuccess>(&result);
        if (!success || !success->newClipId || !success->lastDrawingId) {
            ADD_FAILURE() << "the document was not imported";
            return {};
        }
        ImportedHidden out;
        out.clip = engine->animationClips()->get(AnimationClipHandle{*success->newClipId}, project->id());
        const auto drawing = out.clip ? out.clip->getDrawing(*success->lastDrawingId) : nullptr;
        if (!drawing || !drawing->layerId) {
            ADD_FAILURE() << "the document's drawing is missing";
            return {};
        }
        out.animation = out.clip->getLayer(*drawing->layerId);
        auto square = std::make_shared<VectorLayer>(GUID());
        square->name = "Square";
        square->visible = false;
        Path path;
        path.subpaths.push_back({{{{52, 36}, {}, {}}, {{62, 36}, {}, {}}, {{62, 46}, {}, {}}, {{52, 46}, {}, {}}}, true});
        VectorLayerShape shape;
        shape.path = std::move(path);
        shape.fill = Fill::color(RGBAColor{0, 0.5f, 1, 1});
        square->shapes.push_back(std::move(shape));
        drawing->add(*square);
        out.clip->layers.add(square);
        out.clip->markLayerAsAdded(square->id());
        out.clip->markDrawingAsUpdated(drawing->id());
        return out;
    }

    // A drop shadow of no blur 4 units below the layer, added to the clip.
    static void addShadow(AnimationClip& clip, BaseLayer& layer) {
        auto shadow = std::make_shared<DropShadowEffect>(GUID());
        shadow->radius = 0;
        shadow->offset = {0, 4};
        shadow->opacity = 1;
        shadow->effectTargetId = layer.id();
        layer.effects = std::vector<GUID>{shadow->id()};
        clip.layers.add(shadow);
        clip.markLayerAsAdded(shadow->id());
        clip.markLayerAsUpdated(layer.id());
    }

    static std::shared_ptr<BaseLayer> named(const AnimationClip& clip, const std::string& name) {
        for (const auto& [id, layer] : clip.layers)
            if (layer->name == name) return layer;
        return nullptr;
    }

    const std::set<std::string> hidden{"B", "Closed", "Shadowed", "Shape", "Title", "Placed", "Square"};
};

// Imported, every hidden layer of the document is written again with its content and its eye
// closed, inside the imported animation layer and inside that layer hidden (then written as a
// group); the merged image leaves a hidden layer out; the clipped layer and the one of protected
// transparency keep their flags.
TEST_F(PSDHiddenImport, AnImportedDocumentsHiddenLayersKeepTheirContentWhenExportedAgain) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    const ImportedHidden in = imported();
    ASSERT_TRUE(in.clip && in.animation);
    AnimationClip& clip = *in.clip;
    // The premise: each kind came in hidden (the new clip's background too).
    std::map<std::string, LayerType> kinds;
    for (const auto& [id, layer] : clip.layers)
        if (!layer->visible && layer->type() != LayerType::background) kinds[layer->name] = layer->type();
    EXPECT_EQ(kinds, (std::map<std::string, LayerType>{{"B", LayerType::pixel},
                                                       {"Closed", LayerType::group},
                                                       {"Shadowed", LayerType::pixel},
                                                       {"Shape", LayerType::path},
                                                       {"Title", LayerType::text},
                                                       {"Placed", LayerType::symbol},
                                                       {"Square", LayerType::vector}}));

    for (const bool animationHidden : {false, true}) {
        SCOPED_TRACE(animationHidden ? "in its animation layer, hidden" : "in its animation layer");
        in.animation->visible = !animationHidden;
        clip.markLayerAsUpdated(in.animation->id());
        const auto doc = expectHiddenLayersKeepTheirContent(clip, hidden);
        ASSERT_TRUE(doc);
        const PSDInfo& info = *doc->info;
        std::map<std::string, const LayerRecord*> records;
        for (const LayerRecord& record : info.layers) records[record.name] = &record;
        ASSERT_TRUE(records.contains("B") && records.contains("Deep") && records.contains("Kept") &&
                    records.contains("Clipped") && records.contains("Placed"));
        // B's own pixels at its own place.
        const LayerRecord& b = *records["B"];
        EXPECT_FALSE(b.visible);
        EXPECT_EQ(boundsOf(b), (std::array<int64_t, 4>{30, 20, 40, 30}));
        auto planes = planesOf(b);
        EXPECT_EQ(planes[LayerRecord::ChannelId::blue], std::vector<uint8_t>(100, 255));
        EXPECT_EQ(planes[LayerRecord::ChannelId::red], std::vector<uint8_t>(100, 0));
        EXPECT_EQ(planes[LayerRecord::ChannelId::transparencyMask], std::vector<uint8_t>(100, 255));
        // The placed document as its clip shows it: its dot alone, the clip's hidden veil left out.
        EXPECT_EQ(boundsOf(*records["Placed"]), (std::array<int64_t, 4>{50, 31, 53, 33}));
        // The hidden group's child is shown in its hidden group.
        EXPECT_TRUE(records["Deep"]->visible);
        EXPECT_EQ(boundsOf(*records["Deep"]), (std::array<int64_t, 4>{2, 2, 8, 8}));
        EXPECT_TRUE(records["Kept"]->alphaLock);
        EXPECT_FALSE(records["Kept"]->clipping);
        EXPECT_TRUE(records["Clipped"]->clipping);
        EXPECT_FALSE(records["Clipped"]->alphaLock);
        // The animation layer hidden is a hidden group around them, and the merged image is then
        // empty; shown, it holds the paper where the hidden B lies.
        if (animationHidden) {
            ASSERT_TRUE(records.contains(in.animation->name));
            EXPECT_FALSE(records[in.animation->name]->visible);
            EXPECT_TRUE(records[in.animation->name]->type.is<psd::PSDLayerType::Folder>());
            EXPECT_EQ(mergedPixel(info, 35, 25)[3], 0);
        } else {
            EXPECT_EQ(mergedPixel(info, 35, 25), (std::array<uint8_t, 4>{255, 255, 255, 255}));
        }
    }
}

// Every way a record of a hidden layer is filled keeps its content: vector shapes and text
// rasterised, a pixel layer off the pixel grid, effects ignored (the shadowed square then read from
// its stored pixels), a hidden group and a hidden animation layer each written whole because of
// an effect of their own.
TEST_F(PSDHiddenImport, EveryWayAHiddenLayersRecordIsFilledKeepsItsContent) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    struct Case {
        const char* label;
        std::function<void(AnimationClip&, BaseLayer& animation, PSDExportOptions&)> change;
        bool animationHidden = false;  // the hidden layer is the animation layer, written whole
    };
    // The animation layer written whole shows its drawing as shown: the paper where the hidden B
    // lies.
    const auto paperAtB = [](const PSDInfo& info, const std::string& animation) {
        for (const LayerRecord& record : info.layers)
            if (record.name == animation) {
                auto planes = planesOf(record);
                const int64_t width = record.right - record.left;
                const size_t at = size_t((25 - record.top) * width + (35 - record.left));
                ASSERT_GT(planes[LayerRecord::ChannelId::blue].size(), at);
                EXPECT_EQ(planes[LayerRecord::ChannelId::red][at], 255) << "not B's blue";
                return;
            }
        ADD_FAILURE() << "no record of the animation layer";
    };
    const Case cases[] = {
        {"vector shapes and text rasterised",
         [](AnimationClip&, BaseLayer&, PSDExportOptions& o) { o.rasterizeVectorShapes = o.rasterizeTextLayers = true; }},
        {"B off the pixel grid",
         [](AnimationClip& c, BaseLayer&, PSDExportOptions&) {
             const auto b = layerAs<PixelLayer>(named(c, "B"));
             b->transform.position.x += 0.5f;
             c.markLayerAsUpdated(b->id());
         }},
        {"effects ignored", [](AnimationClip&, BaseLayer&, PSDExportOptions& o) {
             o.effectsBehaviour = PSDExportEffectsBehaviour::ignore;
         }},
        {"the hidden group shadowed", [](AnimationClip& c, BaseLayer&, PSDExportOptions&) { addShadow(c, *named(c, "Closed")); }},
        {"the animation layer hidden and shadowed",
         [](AnimationClip& c, BaseLayer& animation, PSDExportOptions&) {
             animation.visible = false;
             addShadow(c, animation);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ImportedHidden in = imported();
        ASSERT_TRUE(in.clip && in.animation);
        PSDExportOptions options;
        c.change(*in.clip, *in.animation, options);
        const std::set<std::string> names = c.animationHidden ? std::set<std::string>{in.animation->name} : hidden;
        const auto doc = expectHiddenLayersKeepTheirContent(*in.clip, names, options);
        ASSERT_TRUE(doc);
        if (c.animationHidden) paperAtB(*doc->info, in.animation->name);
    }
}

// What a flattened picture shows at a point: the red square, the blue one, or neither (clear, or
// the white or black a picture without transparency has there).
enum class Ink { red, blue, none };

Ink inkAt(std::span<const std::byte> bgra, int64_t width, int64_t x, int64_t y) {
    const size_t at = size_t((y * width + x) * 4);
    if (at + 3 >= bgra.size()) return Ink::none;
    const int b = int(bgra[at]), g = int(bgra[at + 1]), r = int(bgra[at + 2]), a = int(bgra[at + 3]);
    if (a < 128) return Ink::none;
    if (r > 150 && g < 100 && b < 100) return Ink::red;
    if (b > 150 && r < 100 && g < 100) return Ink::blue;
    return Ink::none;
}

std::string inkName(Ink ink) { return ink == Ink::red ? "red" : ink == Ink::blue ? "blue" : "none"; }

// The three places the squares show: the red one alone, both (blue over red), the blue one alone.
constexpr std::array<std::array<int64_t, 2>, 3> PROBES{{{4, 4}, {12, 12}, {20, 20}}};

std::array<Ink, 3> inksOf(std::span<const std::byte> bgra, int64_t width) {
    std::array<Ink, 3> out{};
    for (size_t i = 0; i < PROBES.size(); ++i) out[i] = inkAt(bgra, width, PROBES[i][0], PROBES[i][1]);
    return out;
}

std::string inksText(const std::array<Ink, 3>& inks) {
    return inkName(inks[0]) + " " + inkName(inks[1]) + " " + inkName(inks[2]);
}

// A red square "Base" (0, 0)-(16, 16) under a blue one "Top" (8, 8)-(24, 24), each the one drawing
// of its animation layer, and a symbol "Movie" of a clip whose only content is the sound "voice",
// as a movie comes in.
class ExportLayerFlags : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        AnimationClip& clip = *scene(0);
        base = addInk(clip, "Base", {{1, 24}}, RGBAColor{1, 0, 0, 1}, 16);
        top = addInk(clip, "Top", {{1, 24}}, RGBAColor{0, 0, 1, 1}, 16, {8, 8});
        topSquare = clip.getLayer(clip.getDrawing(top->drawings.front())->layers.front());
        topSquare->name = "Top square";
        inner = addScene("Inner");
        addSound(*inner, "voice", 1, 24, 1.0);
        voice = layerAs<StandardAnimationLayer>(inner->getLayer(GUID("voice-track")));
        movie = std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()});
        movie->name = "Movie";
        clip.layers.add(movie);
        clip.data.animationLayerOrder.push_back(movie->id());
        clip.markLayerAsAdded(movie->id());
    }

    // The flattened pictures of every kind of export (its first frame, or frame 2) and of the
    // export screen's previews, by kind.
    std::map<std::string, std::vector<std::byte>> flattenedPictures(const std::string& name) {
        std::map<std::string, std::vector<std::byte>> out;
        const auto decodedAs = [&](const std::string& kind, const ExportResult& result) {
            if (!result.ok()) {
                ADD_FAILURE() << kind << ": the export failed: " << result.error().message;
                return;
            }
            out[kind] = decodedPictures(*result, scratch.path());
        };
        const std::pair<std::string, ExportImageFileType> stills[] = {{"png", ExportImageFileType::png},
                                                                      {"jpeg", ExportImageFileType::jpeg},
                                                                      {"tiff", ExportImageFileType::tiff},
                                                                      {"bmp", ExportImageFileType::bmp},
                                                                      {"tga", ExportImageFileType::tga}};
        for (const auto& [kind, type] : stills) {
            ImageExportSettings s;
            s.name = name + " " + kind;
            s.fileType = type;
            s.frame = 2;
            s.resolution = {W, H};
            decodedAs(kind, run(ImageExporter(s), context(clipsContext({LENGTH}))));
        }
        GifExportSettings gif;
        gif.name = name + " gif";
        gif.lastFrame = LENGTH;
        gif.resolution = {W, H};
        decodedAs("gif", run(GifExporter(gif), context(clipsContext({LENGTH}))));
        ImageSequenceExportSettings sequence;
        sequence.name = name + " sequence";
        sequence.lastFrame = LENGTH;
        sequence.resolution = {W, H};
        const ExportResult archive = run(ImageSequenceExporter(sequence), context(clipsContext({LENGTH})));
        if (archive.ok()) {
            const std::filesystem::path first = scratch.path() / "first.png";
            const Shell member = shell("unzip -Z1 " + quoted(*archive) + " | grep -v '/$' | sort | head -1");
            std::string entry = member.output;
            while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
            EXPECT_EQ(shell("unzip -p " + quoted(*archive) + " " + test::shellQuoted(entry) + " > " + quoted(first)).status, 0);
            decodedAs("sequence", ExportResult{first});
        } else {
            ADD_FAILURE() << "sequence: the export failed: " << archive.error().message;
        }
        // The export screen's previews of frame 2, as each tab draws it.
        ImageExportSettings still;
        still.resolution = {W, H};
        GifExportSettings loop = gif;
        PSDExportSettings layered;
        layered.lastFrame = LENGTH;
        ProjectExportSettings package;
        package.projectId = project->id();
        const std::pair<std::string, std::unique_ptr<IExporter>> previewed[] = {
            {"png preview", std::make_unique<ImageExporter>(still)},
            {"gif preview", std::make_unique<GifExporter>(loop)},
            {"movie preview", std::make_unique<VideoExporter>(movieSettings(name, ExportVideoFileType::mp4))},
            {"psd preview", std::make_unique<PSDExporter>(layered)},
            {"package preview", std::make_unique<ProjectExporter>(package)},
        };
        for (const auto& [kind, exporter] : previewed) {
            if (std::optional<std::vector<std::byte>> shown = preview(*exporter, 2, {LENGTH, LENGTH})) out[kind] = std::move(*shown);
            else ADD_FAILURE() << kind << ": no preview";
        }
        for (const auto& [kind, type] : {std::pair{"mp4", ExportVideoFileType::mp4}, std::pair{"mov", ExportVideoFileType::mov}}) {
            const ExportResult movie = run(VideoExporter(movieSettings(name + " " + kind, type)), context(clipsContext({LENGTH})));
            decodedAs(kind, movie);
            if (!movie.ok()) continue;
            // Whether the movie has a sound track, apart from what its samples hold.
            const bool track = shell("ffprobe -v error -show_streams " + quoted(*movie)).output.find("codec_type=audio") !=
                               std::string::npos;
            sounds[kind] = track ? std::optional(decodedSound(*movie, scratch.path())) : std::nullopt;
        }
        return out;
    }

    static VideoExportSettings movieSettings(const std::string& name, ExportVideoFileType type) {
        VideoExportSettings s;
        s.name = name;
        s.fileType = type;
        s.lastFrame = LENGTH;
        s.resolution = {W, H};
        s.includeAudio = true;
        return s;
    }

    // The single-frame layered document of frame 2, vector shapes rasterised, read by ours.
    std::unique_ptr<psd::agpsdtest::OurDocument> layeredDocument(const std::string& name) {
        PSDExportSettings s;
        s.name = name;
        s.lastFrame = LENGTH;
        s.frameForStaticExport = 2;
        s.psdExportOptions.mode = PSDExportMode::singleFrame;
        s.psdExportOptions.rasterizeVectorShapes = true;
        const ExportResult result = run(PSDExporter(s), context(clipsContext({LENGTH})));
        if (!result.ok()) {
            ADD_FAILURE() << "psd: the export failed: " << result.error().message;
            return nullptr;
        }
        return psd::agpsdtest::readOurs(*result);
    }

    static constexpr int64_t LENGTH = 3;

public:  // the layers the cases set their flags on
    std::shared_ptr<StandardAnimationLayer> base, top;
    std::shared_ptr<BaseLayer> topSquare;
    std::shared_ptr<AnimationClip> inner;
    std::shared_ptr<StandardAnimationLayer> voice;
    std::shared_ptr<SymbolLayer> movie;

protected:
    // The samples of the movies' sound tracks, by kind; none for a movie without a sound track.
    std::map<std::string, std::optional<std::vector<int16_t>>> sounds;
    testing::TempDirectory scratch;
};

// What a record of the layered document says of the top square: the flags of the record named
// "Top" (the animation layer's folder, or the square's own record standing for it), and whether
// the square's pixels are in the document.
struct TopRecord {
    bool visible = true, clipping = false, alphaLock = false;
    bool operator==(const TopRecord&) const = default;
};

// Each flag, set on its layer, against the pictures of every flattened export and preview (by the
// three probes), the movies' sound track and its samples, and the layered document's record of the
// top layer. Hidden leaves a layer out of every picture (and its sound out of the movies) but
// keeps it, hidden, with its pixels in the layered document; locked changes nothing; alpha lock
// changes no picture and goes to the layered document as its protected transparency; a clipping
// mask draws the layer only over the one below, in every picture and as the document's clipping;
// muted takes the sound out of the movies alone. A movie whose only sound is left out has no sound
// track, not a silent one.
TEST_F(ExportLayerFlags, EachFlagChangesInEveryExportWhatItStandsForAndNothingElse) {
    if (shell("command -v ffmpeg >/dev/null && command -v unzip >/dev/null").status != 0)
        PEMLARK_MISSING() << "ffmpeg and unzip read the exports (scripts/install-deps)";
    using I = Ink;
    struct Case {
        const char* label;
        std::function<void(ExportLayerFlags&)> set;
        std::array<Ink, 3> inks;
        bool sound;  // the movies have a sound track, and the voice is heard in it
        TopRecord record;
    };
    const std::array<Ink, 3> both{I::red, I::blue, I::blue};
    const Case cases[] = {
        {"no flag", [](auto&) {}, both, true, {}},
        {"the top layer hidden", [](auto& t) { t.top->visible = false; }, {I::red, I::red, I::none}, true, {false}},
        {"the top square hidden", [](auto& t) { t.topSquare->visible = false; }, {I::red, I::red, I::none}, true, {false}},
        {"the top layer locked", [](auto& t) { t.top->locked = true; }, both, true, {}},
        {"the top square locked", [](auto& t) { t.topSquare->locked = true; }, both, true, {}},
        {"the top layer's alpha locked", [](auto& t) { t.top->alphaLock = true; }, both, true, {true, false, true}},
        {"the top layer a clipping mask", [](auto& t) { t.top->maskingData.clipping = true; },
         {I::red, I::blue, I::none}, true, {true, true, false}},
        {"the sound muted", [](auto& t) { t.voice->muted = true; }, both, false, {}},
        {"the movie muted", [](auto& t) { t.movie->muted = true; }, both, false, {}},
        {"the sound hidden", [](auto& t) { t.voice->visible = false; }, both, false, {}},
        {"the movie hidden", [](auto& t) { t.movie->visible = false; }, both, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& layer : {std::shared_ptr<BaseLayer>(top), topSquare, std::shared_ptr<BaseLayer>(voice),
                                  std::shared_ptr<BaseLayer>(movie)}) {
            layer->visible = true;
            layer->locked = false;
            layer->maskingData.clipping = false;
        }
        top->alphaLock = false;
        voice->muted = movie->muted = false;
        c.set(*this);
        for (AnimationClip* clip : {scene(0).get(), inner.get()}) clip->refreshFlags.allAreDirty = true;

        sounds.clear();
        for (const auto& [kind, picture] : flattenedPictures(c.label)) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(inksText(inksOf(picture, W)), inksText(c.inks));
        }
        for (const auto& [kind, samples] : sounds) {
            SCOPED_TRACE(kind + " sound");
            EXPECT_EQ(samples.has_value(), c.sound) << "a sound track";
            if (!samples || !c.sound) continue;
            int loudest = 0;
            for (const int16_t v : *samples) loudest = std::max(loudest, std::abs(int(v)));
            EXPECT_GT(loudest, 1000) << "the voice in the sound track";
        }
        EXPECT_EQ(sounds.size(), 2u);

        const auto doc = layeredDocument(c.label);
        ASSERT_TRUE(doc && doc->info);
        const PSDInfo& info = *doc->info;
        const LayerRecord* named = nullptr;
        const LayerRecord* square = nullptr;
        for (const LayerRecord& record : info.layers) {
            if (record.name == "Top") named = &record;
            if ((record.name == "Top" || record.name == "Top square") && record.channels.size() == 4 &&
                record.right > record.left + 1)
                square = &record;
            EXPECT_FALSE(record.locked) << record.name << ": a lock is written nowhere";
        }
        ASSERT_TRUE(named && square);
        EXPECT_EQ(TopRecord({named->visible, named->clipping, named->alphaLock}), c.record)
            << "visible " << named->visible << ", clipping " << named->clipping << ", alpha lock " << named->alphaLock;
        EXPECT_EQ(boundsOf(*square), (std::array<int64_t, 4>{8, 8, 24, 24})) << "the top square's place";
        auto planes = planesOf(*square);
        using Id = LayerRecord::ChannelId;
        for (const Id id : {Id::blue, Id::red, Id::transparencyMask}) ASSERT_EQ(planes[id].size(), 16u * 16u);
        const size_t middle = 8 * 16 + 8;
        EXPECT_TRUE(planes[Id::transparencyMask][middle] == 255 && planes[Id::blue][middle] == 255 &&
                    planes[Id::red][middle] == 0)
            << "the top square's blue pixels, whatever its flags";
        std::vector<std::byte> merged(size_t(W * H * 4));
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 0; x < W; ++x) {
                const std::array<uint8_t, 4> p = mergedPixel(info, x, y);
                for (size_t k = 0; k < 4; ++k) merged[size_t((y * W + x) * 4) + k] = std::byte(p[k]);
            }
        EXPECT_EQ(inksText(inksOf(merged, W)), inksText(c.inks)) << "the merged image";
    }
}

// The project package keeps every flag as it was set: the package exported from the open project
// and brought back as a copy holds each layer with its eye, lock, alpha lock, clipping mask and
// mute, and nothing else of them changed.
TEST_F(ExportLayerFlags, APackageBringsEveryFlagBack) {
    topSquare->visible = false;
    top->locked = true;
    top->alphaLock = true;
    top->maskingData.clipping = true;
    voice->muted = true;
    movie->muted = true;
    movie->visible = false;
    // Marked changed, as the editor's commands mark what they change (the fixture's hidden
    // backgrounds too).
    for (AnimationClip* clip : {scene(0).get(), inner.get()})
        for (const auto& [id, layer] : clip->layers) clip->markLayerAsUpdated(id);
    // Each layer of the scenes as its name, its kind and its flags, sorted (a copy takes fresh ids).
    using Flags = std::tuple<std::string, LayerType, bool, bool, bool, bool, bool>;
    const auto flagsOf = [](const Project& of, AnimationClipManager& manager) {
        std::vector<Flags> out;
        for (const AnimationClipHandle& handle : of.scenes())
            if (const auto clip = manager.get(handle, of.id()))
                for (const auto& [id, layer] : clip->layers) {
                    const auto* standard = layerAs<StandardAnimationLayer>(layer.get());
                    const auto* symbol = layerAs<SymbolLayer>(layer.get());
                    out.emplace_back(layer->name, layer->type(), layer->visible, layer->locked,
                                     standard && standard->alphaLock, layer->maskingData.clipping,
                                     (standard && standard->muted) || (symbol && symbol->muted));
                }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<Flags> before = flagsOf(*project, clips());
    // The premise: the flags were set on the layers compared.
    EXPECT_EQ(std::count(before.begin(), before.end(),
                         Flags{"Movie", LayerType::symbol, false, false, false, false, true}), 1);

    ProjectExportSettings s;
    s.projectId = project->id();
    s.name = "Flags";
    const ExportResult result = run(ProjectExporter(s), context(clipsContext({LENGTH})));
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Result<GUID> copy = importProjectFile(manager(), *result, nullptr);
    ASSERT_TRUE(copy) << copy.error().message;
    ASSERT_NE(*copy, project->id());
    const std::shared_ptr<Project> back = library().getProject(*copy);
    ASSERT_TRUE(back);
    library().openProject(back, services());
    EXPECT_EQ(flagsOf(*back, clips()), before);
    library().closeProject(*back, services());
}

}  // namespace
}  // namespace pemlark::exporttest
