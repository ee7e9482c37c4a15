// A layer's flags in the exports: a hidden layer keeps its content in a layered document, beside
// its flag, whatever kind it is and however its record is filled (its stored pixels, or rendered
// alone), while the document's merged image leaves it out.
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/io/export/PSDExporter.hpp"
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

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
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

}  // namespace
}  // namespace pemlark::exporttest
