// Layered image documents exported from clips of squares: each mode read back by our reader (the
// tree, the resources, the frames shown) and by ImageMagick (the merged image against our frame,
// its layers), rendered layers against the frame, symbols as linked documents of their clips,
// records of layers that bones turn against their pixels, and sequences zipped under sanitised
// names.
#include "engine/core/FileIO.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/storage/StreamReader.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/io/PSDAgPsdSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::exporttest {
namespace {

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A read document and the bytes its merged image points into.
struct ReadDocument {
    std::vector<uint8_t> bytes;
    psd::PSDInfo info;
};

std::unique_ptr<ReadDocument> readDocument(const std::filesystem::path& path) {
    auto doc = std::make_unique<ReadDocument>();
    doc->bytes = fileBytes(path);
    Progress progress;
    psd::ResultOrError<psd::PSDInfo> read =
        psd::readPSDInfo(doc->bytes.data(), int64_t(doc->bytes.size()), "doc.psd", PSDImportOptions{}, progress);
    if (!read) {
        ADD_FAILURE() << "our reader refuses " << path;
        return nullptr;
    }
    doc->info = std::move(read.value());
    return doc;
}

// Straight-alpha BGRA of a record's planes (red, green, blue, alpha) placed into a canvas.
std::vector<std::byte> placed(const psd::LayerRecord& record, int64_t width, int64_t height) {
    std::vector<std::byte> canvas(size_t(width * height * 4), std::byte{0});
    const int64_t w = record.right - record.left, h = record.bottom - record.top;
    const auto plane = [&](psd::LayerRecord::ChannelId id) -> const std::vector<uint8_t>* {
        for (const auto& channel : record.channels)
            if (channel.id == id && channel.data && channel.data->bytes) return &*channel.data->bytes;
        return nullptr;
    };
    using Id = psd::LayerRecord::ChannelId;
    const std::vector<uint8_t>* planes[] = {plane(Id::blue), plane(Id::green), plane(Id::red), plane(Id::transparencyMask)};
    for (const auto* p : planes)
        if (!p || int64_t(p->size()) < w * h) return canvas;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t cx = x + record.left, cy = y + record.top;
            if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
            for (int c = 0; c < 4; ++c) canvas[size_t((cy * width + cx) * 4 + c)] = std::byte((*planes[c])[size_t(y * w + x)]);
        }
    return canvas;
}

std::vector<std::byte> mergedImage(const ReadDocument& doc) {
    const psd::PSDInfo& info = doc.info;
    std::vector<std::byte> canvas(size_t(info.width * info.height * 4), std::byte{0});
    if (!info.imageData) return canvas;
    const std::vector<psd::LayerRecord::Channel> channels =
        psd::readMergedImageData(info, info.imageData->compression, info.imageData->offset, info.imageData->length, false);
    psd::LayerRecord record;
    record.channels = channels;
    record.right = info.width;
    record.bottom = info.height;
    return placed(record, info.width, info.height);
}

std::vector<std::string> namesOf(const psd::PSDInfo& info) {
    std::vector<std::string> names;
    for (const psd::LayerRecord& record : info.layers) names.push_back(record.name);
    return names;
}

// The linked files of a document's linked-file blocks, in file order.
std::vector<const psd::LinkedLayer*> linkedFilesOf(const psd::PSDInfo& info) {
    std::vector<const psd::LinkedLayer*> files;
    for (const psd::AdditionalLayerInfo& block : info.additionalLayerInfo)
        if (block.kind == psd::AdditionalLayerInfo::Kind::linkedLayer)
            for (const psd::LinkedLayer& file : block.linkedLayers) files.push_back(&file);
    return files;
}

// The records placed from a linked file.
std::vector<const psd::LayerRecord*> placedRecordsOf(const psd::PSDInfo& info) {
    std::vector<const psd::LayerRecord*> records;
    for (const psd::LayerRecord& record : info.layers)
        if (record.type.is<psd::PSDLayerType::Placed>()) records.push_back(&record);
    return records;
}

const std::string& placedIdOf(const psd::LayerRecord& record) {
    return std::get<psd::PSDLayerType::Placed>(record.type.value).properties.id;
}

uint64_t bigEndianAt(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// A symbol of the clip on top of the layer order of the one it is placed in.
std::shared_ptr<SymbolLayer> addSymbol(AnimationClip& into, const AnimationClip& shown, const std::string& name,
                                       Float2 position = {}) {
    auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{shown.id()});
    symbol->name = name;
    symbol->transform.position = position;
    into.layers.add(symbol);
    into.data.animationLayerOrder.push_back(symbol->id());
    into.markLayerAsAdded(symbol->id());
    return symbol;
}

class PSDExportTest : public ExportFixture {
protected:
    PSDExportSettings settings(const std::string& name, PSDExportMode mode) const {
        PSDExportSettings s;
        s.name = name;
        s.firstFrame = 1;
        s.lastFrame = 24;
        s.frameForStaticExport = 5;
        s.psdExportOptions.mode = mode;
        return s;
    }
    // A clip the project's symbols show, known to the engine's clip cache.
    std::shared_ptr<AnimationClip> addSymbolClip(const std::string& name, Resolution size) {
        auto clip = std::make_shared<AnimationClip>(GUID(), name, 24.0f, size);
        engine->animationClips()->add(clip);
        return clip;
    }
    // The document written into the file, the progress cancelled after `at` drains of the main
    // queue; the file closed; how the writing ended.
    std::shared_ptr<Status> writeCancelledAfter(const std::shared_ptr<FileHandle>& file, const PSDDocumentRequest& request,
                                                const ExportContext& ctx, int64_t at) {
        const auto outcome = std::make_shared<Status>();
        const dispatch::MainTask task = writePSDDocument(file, request, ctx, outcome);
        for (int64_t drains = 0; !task.isDone(); ++drains) {
            if (drains == at) progress->cancel();
            if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
        }
        (void)file->close();
        return outcome;
    }
    // ImageMagick's identify reads the document as 64 × 48; its listing.
    static void expectImageMagickReads64x48(const std::filesystem::path& url, std::string& listing) {
        ASSERT_EQ(test::runShell("identify -verbose " + test::shellQuoted(url.string()) + " 2>&1", &listing), 0) << listing;
        EXPECT_NE(listing.find("Geometry: 64x48"), std::string::npos) << listing.substr(0, 2000);
    }
    std::filesystem::path exported(const PSDExportSettings& s) {
        const ExportResult result = run(PSDExporter(s), context(clipsContext({24})));
        if (!result.ok()) {
            ADD_FAILURE() << "the export failed: " << result.error().message;
            return {};
        }
        return *result;
    }
};

TEST_F(PSDExportTest, ASingleFrameHoldsTheLayerTreeAndTheFrameAsMergedImage) {
    addInk(*scene(0), "Ink", {{1, 12}, {13, 24}});
    addInk(*scene(0), "Blue", {{1, 24}}, RGBAColor{0, 0, 1, 1}, 8)->opacity = 0.5f;
    const std::filesystem::path url = exported(settings("Walk", PSDExportMode::singleFrame));
    ASSERT_FALSE(url.empty());
    EXPECT_EQ(url, exportsDirectory() / "Walk.psd");
    const auto doc = readDocument(url);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info.width, W);
    EXPECT_EQ(doc->info.height, H);
    // Bottom to top: Ink's square as an unfolded vector layer; Blue grouped for its opacity.
    EXPECT_EQ(namesOf(doc->info), (std::vector<std::string>{"Background", "</Group Layer>", "", "Ink", "</Group Layer>",
                                                            "</Group Layer>", "", "", "Blue"}));
    EXPECT_TRUE(doc->info.layers[3].type.is<psd::PSDLayerType::Folder>());
    EXPECT_NEAR(doc->info.layers[8].opacity, 0.5, 1.0 / 255);
    EXPECT_FALSE(doc->info.frameByFrameAnimationData);
    EXPECT_FALSE(doc->info.timelineInfo);

    const std::vector<std::byte> frame = reference(scene(0), 5, RGBAColor::clear, false);
    EXPECT_GE(psnr(mergedImage(*doc), frame, true), 40.0);

    if (test::runShell("command -v convert >/dev/null && command -v identify >/dev/null") != 0) {
        PEMLARK_MISSING() << "ImageMagick reads the exported documents";
        return;
    }
    const std::filesystem::path rgba = exportsDirectory() / "merged.rgba";
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted(url.string() + "[0]") + " -depth 8 rgba:" +
                             test::shellQuoted(rgba.string())),
              0);
    std::vector<uint8_t> decoded = fileBytes(rgba);
    ASSERT_EQ(decoded.size(), frame.size());
    std::vector<std::byte> bgra(decoded.size());
    for (size_t i = 0; i < decoded.size(); i += 4) {
        bgra[i] = std::byte(decoded[i + 2]), bgra[i + 1] = std::byte(decoded[i + 1]);
        bgra[i + 2] = std::byte(decoded[i]), bgra[i + 3] = std::byte(decoded[i + 3]);
    }
    // Compared premultiplied: the colour of a transparent pixel is nobody's.
    std::vector<std::byte> ours = frame;
    premultiply(bgra);
    premultiply(ours);
    EXPECT_GE(psnr(bgra, ours, true), 40.0);
    std::string listing;
    ASSERT_EQ(test::runShell("identify -verbose " + test::shellQuoted(url.string()) + " 2>&1", &listing), 0) << listing;
    EXPECT_NE(listing.find("Geometry: 64x48"), std::string::npos) << listing.substr(0, 2000);
    // Folders and vector shapes hold no pixels, which ImageMagick lists no image for.
    EXPECT_NE(listing.find("label: Background"), std::string::npos);
}

// Text layers stay text: our reader reads text, font, size, colour and placement back from the
// type tool block, the document-wide engine block follows the layers, and ImageMagick still reads it.
TEST_F(PSDExportTest, TextLayersAreWrittenAsTypeLayers) {
    const std::vector<std::string> texts{"Hello", "\xE5\xB0\x8F\xC4\xA9\xE2\x80\xA6 (x)"};
    std::shared_ptr<StandardAnimationLayer> ink = addInk(*scene(0), "Ink", {{1, 24}});
    auto drawing = scene(0)->getDrawing(ink->drawings.front());
    ASSERT_TRUE(drawing);
    for (size_t i = 0; i < texts.size(); ++i) {
        auto text = std::make_shared<TextLayer>(GUID());
        text->name = "T" + std::to_string(i);
        text->text = texts[i];
        text->fontName = "DejaVuSans";
        text->fontSize = 12;
        text->color = RGBAColor{0, 0, 1, 1};
        text->transform.position = {4.0f + 20 * float(i), 30};
        drawing->add(*text);
        scene(0)->layers.add(text);
        scene(0)->markLayerAsAdded(text->id());
    }
    const std::filesystem::path url = exported(settings("Words", PSDExportMode::singleFrame));
    ASSERT_FALSE(url.empty());
    const auto doc = readDocument(url);
    ASSERT_TRUE(doc);
    std::vector<const psd::LayerRecord*> textRecords;
    for (const psd::LayerRecord& record : doc->info.layers)
        if (record.type.is<psd::PSDLayerType::Text>()) textRecords.push_back(&record);
    ASSERT_EQ(textRecords.size(), texts.size()) << ::testing::PrintToString(namesOf(doc->info));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const psd::LayerRecord& record = *textRecords[i];
        const psd::PSDTextLayerProperties& props = std::get<psd::PSDLayerType::Text>(record.type.value).properties;
        EXPECT_EQ(props.text, texts[i]);
        EXPECT_EQ(props.font, "DejaVuSans");
        ASSERT_TRUE(props.fontSize);
        EXPECT_FLOAT_EQ(*props.fontSize, 12);
        ASSERT_TRUE(props.color);
        EXPECT_EQ(*props.color, (RGBAColor{0, 0, 1, 1}));
        EXPECT_NEAR(record.transform.position.x, 4.0f + 20 * float(i), 0.01);
        EXPECT_NEAR(record.transform.position.y, 30, 0.01);
    }
    // The document-wide block comes once, after the layer records.
    const std::vector<uint8_t> bytes = fileBytes(url);
    const std::string all(bytes.begin(), bytes.end());
    const size_t global = all.find("8BIMTxt2");
    ASSERT_NE(global, std::string::npos);
    EXPECT_EQ(all.find("8BIMTxt2", global + 1), std::string::npos);
    EXPECT_GT(global, all.rfind("8BIMTySh"));

    if (test::runShell("command -v identify >/dev/null") != 0) PEMLARK_MISSING() << "ImageMagick reads the exported documents";
    std::string listing;
    ASSERT_NO_FATAL_FAILURE(expectImageMagickReads64x48(url, listing));
}

TEST_F(PSDExportTest, RenderedLayersMatchTheFrameTheyMakeAlone) {
    addInk(*scene(0), "Ink", {{1, 12}, {13, 24}}, RGBAColor{0.9f, 0.4f, 0.1f, 0.8f});
    PSDExportSettings s = settings("Alone", PSDExportMode::singleFrame);
    s.frameForStaticExport = 14;
    s.psdExportOptions.rasterizeVectorShapes = true;
    const std::filesystem::path url = exported(s);
    const auto doc = readDocument(url);
    ASSERT_TRUE(doc);
    ASSERT_EQ(namesOf(doc->info), (std::vector<std::string>{"Background", "Ink"}));
    const psd::LayerRecord& ink = doc->info.layers[1];
    EXPECT_LT(ink.right - ink.left, W);  // cropped to its content
    const std::vector<std::byte> frame = reference(scene(0), 14, RGBAColor::clear, false);
    EXPECT_GE(psnr(placed(ink, W, H), frame, true), 40.0);
    EXPECT_GE(psnr(mergedImage(*doc), frame, true), 40.0);
}

// A square whose drop shadow lies below it: rasterised, the shadow is in the square's record and
// in the merged image; ignored, it is in neither, the record holding the square alone.
TEST_F(PSDExportTest, IgnoredEffectsAreInNoPictureOfTheDocument) {
    const std::shared_ptr<StandardAnimationLayer> ink = addInk(*scene(0), "Shadowed", {{1, 24}}, RGBAColor{0, 0, 1, 1});
    ASSERT_NO_FATAL_FAILURE(addShadowBelow(*scene(0), *ink));

    struct Case {
        PSDExportEffectsBehaviour effects;
        int64_t recordHeight;
        bool shadowInMergedImage;
    };
    const Case cases[] = {{PSDExportEffectsBehaviour::rasterize, 40, true},
                          {PSDExportEffectsBehaviour::ignore, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effects == PSDExportEffectsBehaviour::ignore ? "ignored" : "rasterised");
        PSDExportSettings s = settings(c.effects == PSDExportEffectsBehaviour::ignore ? "Ignored" : "Rasterised",
                                       PSDExportMode::singleFrame);
        s.psdExportOptions.effectsBehaviour = c.effects;
        s.psdExportOptions.rasterizeVectorShapes = true;
        const std::filesystem::path url = exported(s);
        ASSERT_FALSE(url.empty());
        const auto doc = readDocument(url);
        ASSERT_TRUE(doc);
        const auto record = std::find_if(doc->info.layers.begin(), doc->info.layers.end(),
                                         [](const psd::LayerRecord& r) { return r.name == "Shadowed"; });
        ASSERT_NE(record, doc->info.layers.end()) << ::testing::PrintToString(namesOf(doc->info));
        EXPECT_EQ(record->bottom - record->top, c.recordHeight);
        EXPECT_EQ(record->right - record->left, 16);
        // The shadow's rows, below the square: opaque where the shadow is drawn.
        const std::vector<std::byte> merged = mergedImage(*doc);
        const size_t shadowPixel = size_t((30 * W + 8) * 4);
        EXPECT_EQ(int(merged[shadowPixel + 3]) > 200, c.shadowInMergedImage) << int(merged[shadowPixel + 3]);
    }
}

// Where a picture's ink lies: its alpha-weighted middle, and the centres of its pixels over half
// covered.
struct InkPlace {
    double coverage = 0;
    Float2 middle{};
    std::vector<Float2> solid;
};

InkPlace inkIn(const std::vector<std::byte>& bgra, int64_t width, const IntRect& region) {
    InkPlace ink;
    double sx = 0, sy = 0;
    for (int32_t y = region.origin.y; y < region.origin.y + region.size.y; ++y)
        for (int32_t x = region.origin.x; x < region.origin.x + region.size.x; ++x) {
            const double alpha = double(std::to_integer<int>(bgra[size_t((y * width + x) * 4 + 3)])) / 255;
            if (alpha == 0) continue;
            const Float2 centre{float(x) + 0.5f, float(y) + 0.5f};
            ink.coverage += alpha;
            sx += alpha * centre.x;
            sy += alpha * centre.y;
            if (alpha >= 0.5) ink.solid.push_back(centre);
        }
    if (ink.coverage > 0) ink.middle = {float(sx / ink.coverage), float(sy / ink.coverage)};
    return ink;
}

std::vector<std::byte> cropped(const std::vector<std::byte>& bgra, int64_t width, const IntRect& region) {
    std::vector<std::byte> out;
    for (int32_t y = region.origin.y; y < region.origin.y + region.size.y; ++y) {
        const auto row = bgra.begin() + (int64_t(y) * width + region.origin.x) * 4;
        out.insert(out.end(), row, row + int64_t(region.size.x) * 4);
    }
    return out;
}

// A text, a path and two symbols (of a clip and of a clip seen through a camera), each turned by
// a bone of its own 0°, 45° and 90° about its origin, written with effects rasterised and
// ignored. Each record's pixels are what the merged image shows there, turned when effects are
// rasterised and as at 0° when they are ignored; and what a record kept live says agrees with
// them: a type layer's transform takes the pixels back onto the text's own rectangle, the same
// bounds at every turn, as the independent reader reads it too; a shape's outline lies on its
// pixels; a placed layer's corners put the clip's square under them. Ignored, the type bounds were
// the box round the turned rectangle (a 12-pixel "Hi" turned 45° began 10 pixels left of its
// unturned pixels), the path's outline turned and the camera clip's placement the box round its
// canvas; rasterised, a placement stood unturned under turned pixels.
TEST_F(PSDExportTest, ARecordTurnedByABoneSaysWhatItsPixelsAndTheMergedImageShow) {
    AnimationClip& clip = *scene(0);
    const auto onTop = [&](const std::shared_ptr<BaseLayer>& layer) {
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
    };
    auto words = std::make_shared<TextLayer>(GUID());
    words->name = "Words";
    words->text = "Hi";
    words->fontName = "DejaVu Sans";
    words->fontSize = 12;
    words->color = RGBAColor{1, 0, 0, 1};
    words->transform.position = {16, 4};
    onTop(words);
    auto bar = std::make_shared<PathLayer>(GUID());
    bar->name = "Bar";
    bar->path.subpaths.push_back({{{{0, 0}, {}, {}}, {{12, 0}, {}, {}}, {{12, 6}, {}, {}}, {{0, 6}, {}, {}}}, true});
    bar->fill = Fill::color(RGBAColor{0, 0, 1, 1});
    bar->transform.position = {44, 4};
    bar->transform.pivot = Float2{0, 0};
    onTop(bar);
    // Both clips show a green 8 × 8 square at (2, 4) of their 16 × 16 canvas, off its middle.
    const std::shared_ptr<AnimationClip> card = addSymbolClip("Card", {16, 16});
    addInk(*card, "Face", {{1, 24}}, RGBAColor{0, 0.8f, 0, 1}, 8, {2, 4});
    const std::shared_ptr<AnimationClip> framed = addSymbolClip("Framed", {16, 16});
    addInk(*framed, "Face", {{1, 24}}, RGBAColor{0, 0.8f, 0, 1}, 8, {2, 4});
    auto camera = std::make_shared<CameraLayer>(GUID());
    camera->resolution = {16, 16};
    framed->layers.add(camera);
    framed->data.animationLayerOrder.push_back(camera->id());
    framed->markLayerAsAdded(camera->id());
    framed->data.cameraLayer = camera->id();
    const std::shared_ptr<SymbolLayer> cardSymbol = addSymbol(clip, *card, "Card", {20, 28});
    const std::shared_ptr<SymbolLayer> framedSymbol = addSymbol(clip, *framed, "Framed", {48, 28});
    for (SymbolLayer* symbol : {cardSymbol.get(), framedSymbol.get()}) symbol->transform.pivot = Float2{0, 0};

    struct Kind {
        const char* name;
        std::shared_ptr<BaseLayer> layer;
        Float2 origin;
        IntRect region;  // holds its ink at every turn, apart from the others'
        std::shared_ptr<BoneEffect> rig;
    };
    std::vector<Kind> kinds = {{"Words", words, {16, 4}, IntRect({0, 0}, {32, 27}), nullptr},
                               {"Bar", bar, {44, 4}, IntRect({34, 0}, {30, 22}), nullptr},
                               {"Card", cardSymbol, {20, 28}, IntRect({0, 27}, {34, 21}), nullptr},
                               {"Framed", framedSymbol, {48, 28}, IntRect({34, 24}, {30, 24}), nullptr}};
    for (Kind& kind : kinds) {
        kind.rig = std::make_shared<BoneEffect>(GUID());
        Bone bone;
        bone.bindPose = {{0, 0}, 0, 40};
        kind.rig->bones = {bone};
        kind.rig->effectTargetId = kind.layer->id();
        kind.layer->effects = std::vector<GUID>{kind.rig->id()};
        clip.layers.add(kind.rig);
        clip.markLayerAsAdded(kind.rig->id());
    }

    struct Said {
        Float2 inkInOwnFrame{};  // a type layer's ink taken back through its transform
        std::array<double, 4> bounds{};  // its bounds: left, top, right, bottom
    };
    std::map<std::string, InkPlace> unturned;
    std::map<std::string, Said> saidUnturned;
    std::vector<std::filesystem::path> written;
    std::vector<std::vector<std::array<double, 6>>> typeTransforms;  // per document, per type layer
    const float degree = std::numbers::pi_v<float> / 180;
    using Effects = PSDExportEffectsBehaviour;
    for (const Effects effects : {Effects::ignore, Effects::rasterize})
        for (const int turn : {0, 45, 90}) {
            const bool ignored = effects == Effects::ignore;
            const std::string label = std::string(ignored ? "ignored" : "rasterised") + " " + std::to_string(turn);
            SCOPED_TRACE(label);
            for (const Kind& kind : kinds) {
                KeyframeChannelData data;
                data.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{float(turn) * degree}, 0);
                kind.rig->keyframes = KeyframeData{};
                kind.rig->keyframes->set(BoneEffect::Channels::ROT(0), std::move(data));
                clip.markLayerAsUpdated(kind.rig->id());
                clip.markLayerAsUpdated(kind.layer->id());
            }
            PSDExportSettings s = settings("Bones " + label, PSDExportMode::singleFrame);
            s.psdExportOptions.effectsBehaviour = effects;
            const std::filesystem::path url = exported(s);
            ASSERT_FALSE(url.empty());
            written.push_back(url);
            typeTransforms.emplace_back();
            const auto doc = readDocument(url);
            ASSERT_TRUE(doc);
            const std::vector<std::byte> merged = mergedImage(*doc);
            const float angle = ignored ? 0.0f : float(turn) * degree;
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(kind.name);
                const auto named = [&](const psd::LayerRecord& r) { return r.name == kind.name; };
                const auto record = std::ranges::find_if(doc->info.layers, named);
                ASSERT_NE(record, doc->info.layers.end()) << ::testing::PrintToString(namesOf(doc->info));
                const std::vector<std::byte> pixels = placed(*record, W, H);
                EXPECT_GE(psnr(cropped(pixels, W, kind.region), cropped(merged, W, kind.region), true), 40.0);
                const InkPlace ink = inkIn(pixels, W, kind.region);
                ASSERT_GT(ink.coverage, 20);
                if (turn == 0) unturned[kind.name] = ink;
                ASSERT_TRUE(unturned.contains(kind.name));
                // Rasterised, the pixels turn about the origin with the bone; ignored, they stay.
                const Float2 from = unturned[kind.name].middle - kind.origin;
                const Float2 expected = kind.origin + Float2{from.x * std::cos(angle) - from.y * std::sin(angle),
                                                             from.x * std::sin(angle) + from.y * std::cos(angle)};
                EXPECT_NEAR(ink.middle.x, expected.x, 0.75);
                EXPECT_NEAR(ink.middle.y, expected.y, 0.75);

                if (const auto* text = std::get_if<psd::PSDLayerType::Text>(&record->type.value)) {
                    EXPECT_EQ(text->properties.text, "Hi");
                    using Block = psd::AdditionalLayerInfo;
                    const auto typeTool = [](const Block& b) { return b.kind == Block::Kind::typeTool; };
                    const auto block = std::ranges::find_if(record->additionalLayerInfo, typeTool);
                    ASSERT_NE(block, record->additionalLayerInfo.end());
                    const psd::TypeToolInfo& type = block->typeTool;
                    typeTransforms.back().push_back({type.xx, type.xy, type.yx, type.yy, type.tx, type.ty});
                    const psd::DescriptorItem* item = type.textData.item("bounds");
                    const psd::Descriptor* bounds = item ? item->as<psd::Descriptor>() : nullptr;
                    ASSERT_TRUE(bounds);
                    Said said;
                    const char* keys[] = {"Left", "Top ", "Rght", "Btom"};
                    for (size_t k = 0; k < 4; ++k) {
                        const psd::DescriptorItem* side = bounds->item(keys[k]);
                        ASSERT_TRUE(side && side->as<psd::UnitDouble>()) << keys[k];
                        said.bounds[k] = side->as<psd::UnitDouble>()->value;
                    }
                    const AffineTransform toOwn =
                        AffineTransform(type.xx, type.yx, type.xy, type.yy, type.tx, type.ty).inverted();
                    said.inkInOwnFrame = toOwn * ink.middle;
                    if (turn == 0) saidUnturned[kind.name] = said;
                    ASSERT_TRUE(saidUnturned.contains(kind.name));
                    // The text's own rectangle at every turn, its ink where it was unturned.
                    const Said& before = saidUnturned[kind.name];
                    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(said.bounds[k], before.bounds[k], 0.01) << k;
                    EXPECT_NEAR(said.inkInOwnFrame.x, before.inkInOwnFrame.x, 0.75);
                    EXPECT_NEAR(said.inkInOwnFrame.y, before.inkInOwnFrame.y, 0.75);
                    const auto outside = std::ranges::count_if(ink.solid, [&](Float2 p) {
                        const Float2 own = toOwn * p;
                        return own.x < said.bounds[0] - 1 || own.y < said.bounds[1] - 1 || own.x > said.bounds[2] + 1 ||
                               own.y > said.bounds[3] + 1;
                    });
                    EXPECT_EQ(outside, 0) << "of " << ink.solid.size() << " pixels";
                } else if (const auto* shape = std::get_if<psd::PSDLayerType::Vector>(&record->type.value)) {
                    ASSERT_TRUE(shape->properties.path);
                    ASSERT_EQ(shape->properties.path->subpaths.size(), 1u);
                    const auto& points = shape->properties.path->subpaths[0].controlPoints;
                    ASSERT_EQ(points.size(), 4u);
                    Float2 middle{}, low{1e9f, 1e9f}, high{-1e9f, -1e9f};
                    for (const auto& point : points) {
                        const Float2 at = point.position;
                        middle += at * 0.25f;
                        low = Float2{std::min(low.x, at.x), std::min(low.y, at.y)};
                        high = Float2{std::max(high.x, at.x), std::max(high.y, at.y)};
                    }
                    EXPECT_NEAR(middle.x, ink.middle.x, 0.75);
                    EXPECT_NEAR(middle.y, ink.middle.y, 0.75);
                    const auto off = std::ranges::count_if(ink.solid, [&](Float2 p) {
                        return p.x < low.x - 1 || p.y < low.y - 1 || p.x > high.x + 1 || p.y > high.y + 1;
                    });
                    EXPECT_EQ(off, 0) << "of " << ink.solid.size() << " pixels";
                } else if (const auto* placement = std::get_if<psd::PSDLayerType::Placed>(&record->type.value)) {
                    // The linked 16 × 16 document through its corners: the square's middle under the ink's.
                    const auto& c = placement->properties.corners;
                    const Float2 origin{c[0].first, c[0].second};
                    const Float2 across = (Float2{c[1].first, c[1].second} - origin) * (1.0f / 16);
                    const Float2 down = (Float2{c[3].first, c[3].second} - origin) * (1.0f / 16);
                    const AffineTransform fromLinked(across.x, down.x, across.y, down.y, origin.x, origin.y);
                    const Float2 inLinked = fromLinked.inverted() * ink.middle;
                    EXPECT_NEAR(inLinked.x, 6, 0.75);
                    EXPECT_NEAR(inLinked.y, 8, 0.75);
                } else {
                    EXPECT_FALSE(ignored) << "kept live when effects are ignored";
                }
            }
        }

    // The independent reader takes each type layer's transform as ours does.
    psd::agpsdtest::AgPsdFiles library;
    if (!library.missing.empty()) PEMLARK_MISSING() << library.missing;
    const std::vector<json::Value> docs = library.read(written);
    ASSERT_EQ(docs.size(), written.size());
    using psd::agpsdtest::member;
    for (size_t d = 0; d < docs.size(); ++d) {
        SCOPED_TRACE(written[d].filename().string());
        std::vector<const json::Value*> texts;
        for (const json::Value& layer : member(docs[d], "children").elements())
            if (psd::agpsdtest::text(layer, "kind") == "text") texts.push_back(&layer);
        ASSERT_EQ(texts.size(), typeTransforms[d].size());
        for (size_t t = 0; t < texts.size(); ++t) {
            const auto& theirs = member(member(*texts[t], "text"), "transform").elements();
            ASSERT_EQ(theirs.size(), 6u);
            const std::array<double, 6>& ours = typeTransforms[d][t];
            for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(theirs[k].toDouble().value(), ours[k], 1e-3) << k;
        }
    }
}

TEST_F(PSDExportTest, TimelinesCarryTheirFramesAndResources) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (int64_t k = 0; k < 6; ++k) ranges.emplace_back(k + 1, k + 1);
    addInk(*scene(0), "Ink", ranges);
    PSDExportSettings frames = settings("Frames", PSDExportMode::frameTimeline);
    frames.lastFrame = 6;
    frames.psdExportOptions.rasterizeVectorShapes = true;
    const auto doc = readDocument(exported(frames));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->info.frameByFrameAnimationData);
    EXPECT_EQ(doc->info.frameByFrameAnimationData->item("FrIn")->as<std::vector<psd::DescriptorItem>>()->size(), 6u);
    // Six frame groups of one record each; only the last frame's records are visible.
    ASSERT_EQ(doc->info.layers.size(), 24u);
    for (size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(doc->info.layers[4 * f + 3].name, "Frame " + std::to_string(f + 1));
        EXPECT_EQ(doc->info.layers[4 * f + 2].visible, f == 5) << f;
    }

    PSDExportSettings video = settings("Video", PSDExportMode::videoTimeline);
    const auto timeline = readDocument(exported(video));
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(timeline->info.timelineInfo);
    ASSERT_TRUE(timeline->info.onionSkinInfo);
    const auto* duration = timeline->info.timelineInfo->item("duration")->as<psd::Descriptor>();
    EXPECT_EQ(*duration->item("numerator")->as<int32_t>(), 600);  // six frames of content
    // One scene group holding one unfolded square per drawing.
    EXPECT_EQ(timeline->info.layers.size(), 1u + 2 + 6 * 3);
    EXPECT_EQ(timeline->info.layers.back().name, "Ink");
}

// A symbol shown at two frames becomes two placed records, each naming its own linked file: a
// complete single-frame document of the symbol's clip at the frame shown, without a real merged
// image, framed as the linked-file block lays it out.
TEST_F(PSDExportTest, SymbolsAreLinkedDocumentsOfTheFramesTheyShow) {
    const std::shared_ptr<AnimationClip> wing = addSymbolClip("Wing", {40, 32});
    addInk(*wing, "Feather", {{1, 1}, {2, 24}}, RGBAColor{0, 0.6f, 0.2f, 1}, 12);
    addSymbol(*scene(0), *wing, "Wing symbol", {10, 6});
    addInk(*scene(0), "Ground", {{1, 24}});
    PSDExportSettings s = settings("Linked", PSDExportMode::frameTimeline);
    s.lastFrame = 2;
    s.psdExportOptions.rasterizeVectorShapes = true;
    const std::filesystem::path url = exported(s);
    ASSERT_FALSE(url.empty());
    const auto doc = readDocument(url);
    ASSERT_TRUE(doc);

    const std::vector<const psd::LayerRecord*> placedRecords = placedRecordsOf(doc->info);
    const std::vector<const psd::LinkedLayer*> files = linkedFilesOf(doc->info);
    ASSERT_EQ(placedRecords.size(), 2u) << ::testing::PrintToString(namesOf(doc->info));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(placedIdOf(*placedRecords[0]), placedIdOf(*placedRecords[1]));
    for (size_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f + 1);
        const psd::LayerRecord& record = *placedRecords[f];
        EXPECT_EQ(record.name, "Wing symbol");
        EXPECT_EQ(record.channels.size(), 4u);  // its rendering, for readers without linked files
        // The linked document's corners land where the symbol shows the clip's canvas.
        const auto& corners = std::get<psd::PSDLayerType::Placed>(record.type.value).properties.corners;
        EXPECT_EQ(corners[0], (std::pair<float, float>{10, 6}));
        EXPECT_EQ(corners[2], (std::pair<float, float>{50, 38}));

        const auto file = std::ranges::find_if(files, [&](const auto* l) { return l->uniqueId == placedIdOf(record); });
        ASSERT_NE(file, files.end());
        EXPECT_EQ((*file)->fileType, "8BPB");
        EXPECT_EQ((*file)->originalFilename, "Wing.psd");
        EXPECT_EQ((*file)->childDocumentID, std::string(1, '\0'));  // as read: one zero unit
        EXPECT_EQ((*file)->assetModTime, 0.0);
        EXPECT_EQ((*file)->assetLockedState, 0);
        ASSERT_TRUE((*file)->nestedPSD);
        const psd::PSDInfo& nested = *(*file)->nestedPSD;
        EXPECT_EQ(nested.width, 40);
        EXPECT_EQ(nested.height, 32);
        EXPECT_FALSE(nested.hasMergedImageData);
        EXPECT_FALSE(nested.frameByFrameAnimationData);  // a single frame
        ASSERT_EQ(namesOf(nested), (std::vector<std::string>{"Feather"}));
        EXPECT_GE(psnr(placed(nested.layers[0], 40, 32), reference(wing, int64_t(f + 1), RGBAColor::clear, false,
                                                                   ExportAntialiasingQuality::high, {40, 32}),
                       true),
                  40.0);
        EXPECT_TRUE(linkedFilesOf(nested).empty());
    }

    // The bytes of the block: each item's length, fields and embedded document as laid out.
    const std::vector<uint8_t> bytes = fileBytes(url);
    const std::string all(bytes.begin(), bytes.end());
    const size_t block = all.find("8BIMlnk2");
    ASSERT_NE(block, std::string::npos);
    EXPECT_EQ(all.find("8BIMlnk2", block + 1), std::string::npos);
    const uint64_t blockLength = bigEndianAt(bytes, block + 8, 4);
    EXPECT_EQ(blockLength % 4, 0u);
    // The block closes the layer section.
    size_t section = 26 + 4;
    section += 4 + size_t(bigEndianAt(bytes, section, 4));
    EXPECT_EQ(section + 4 + bigEndianAt(bytes, section, 4), block + 12 + blockLength);
    size_t item = block + 12;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const uint64_t length = bigEndianAt(bytes, item, 8);
        EXPECT_EQ(length % 4, 0u);
        size_t p = item + 8;
        EXPECT_EQ(all.substr(p, 8), std::string("liFD\0\0\0\x07", 8));
        p += 8;
        EXPECT_EQ(bytes[p], 36);  // an upper-case UUID
        const std::string id = all.substr(p + 1, 36);
        EXPECT_TRUE(std::ranges::none_of(id, [](char c) { return c >= 'a' && c <= 'z'; })) << id;
        p += 37;
        EXPECT_EQ(bigEndianAt(bytes, p, 4), 9u);  // "Wing.psd" and a zero unit
        EXPECT_EQ(bigEndianAt(bytes, p + 4 + 16, 2), 0u);
        p += 4 + 18;
        EXPECT_EQ(all.substr(p, 8), "8BPB8BIM");
        const uint64_t data = bigEndianAt(bytes, p + 8, 8);
        EXPECT_EQ(bytes[p + 16], 0);  // no open descriptor
        p += 17;
        EXPECT_EQ(all.substr(p, 6), std::string("8BPS\0\x01", 6));
        // No real merged image: RLE and 4 × 32 zero row counts end the document.
        const std::vector<uint8_t> tail(bytes.begin() + int64_t(p + data - 2 - 4 * 32 * 2), bytes.begin() + int64_t(p + data));
        EXPECT_EQ(tail[1], 1);
        EXPECT_TRUE(std::all_of(tail.begin() + 2, tail.end(), [](uint8_t b) { return b == 0; }));
        p += data;
        // No child document id (one zero unit), modification time 0, not locked.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + int64_t(p), bytes.begin() + int64_t(p + 15)),
                  (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        p += 15;
        EXPECT_EQ(length, (p - item - 8 + 3) / 4 * 4);  // padded to four bytes
        item += 8 + length;
    }
    EXPECT_EQ(item, block + 12 + blockLength);

    if (test::runShell("command -v identify >/dev/null") != 0) PEMLARK_MISSING() << "ImageMagick reads the exported documents";
    std::string listing;
    ASSERT_NO_FATAL_FAILURE(expectImageMagickReads64x48(url, listing));
    EXPECT_NE(listing.find("label: Wing symbol"), std::string::npos);
    expectProgressWithinUnitRange();
}

// Linking nests: a symbol in a symbol's clip is linked inside that clip's document, two symbols
// of one clip state share one linked file, and a symbol of a clip already written up the chain
// (a cycle) is its rendering alone, so the export ends.
TEST_F(PSDExportTest, SymbolsInSymbolsNestAndCyclesEnd) {
    const std::shared_ptr<AnimationClip> outer = addSymbolClip("Outer", {W, H});
    const std::shared_ptr<AnimationClip> inner = addSymbolClip("Inner", {32, 24});
    addInk(*outer, "Ground", {{1, 24}});
    addInk(*inner, "Dot", {{1, 24}}, RGBAColor{1, 0, 1, 1}, 6);
    addSymbol(*inner, *outer, "Back out");  // Outer → Inner → Outer
    addSymbol(*outer, *inner, "Inner A");
    addSymbol(*outer, *inner, "Inner B", {20, 0});
    addSymbol(*outer, *outer, "Itself");
    addSymbol(*scene(0), *outer, "Outer symbol");
    PSDExportSettings s = settings("Nested", PSDExportMode::singleFrame);
    s.psdExportOptions.rasterizeVectorShapes = true;
    const std::filesystem::path url = exported(s);
    ASSERT_FALSE(url.empty());
    const auto doc = readDocument(url);
    ASSERT_TRUE(doc);

    ASSERT_EQ(placedRecordsOf(doc->info).size(), 1u);
    const std::vector<const psd::LinkedLayer*> top = linkedFilesOf(doc->info);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_TRUE(top[0]->nestedPSD);
    const psd::PSDInfo& outerDoc = *top[0]->nestedPSD;
    EXPECT_EQ(top[0]->originalFilename, "Outer.psd");
    // Both Inner symbols show frame 5: one linked file for both; Outer's symbol of itself is
    // rendered.
    const std::vector<const psd::LayerRecord*> outerPlaced = placedRecordsOf(outerDoc);
    ASSERT_EQ(outerPlaced.size(), 2u) << ::testing::PrintToString(namesOf(outerDoc));
    EXPECT_EQ(placedIdOf(*outerPlaced[0]), placedIdOf(*outerPlaced[1]));
    const std::vector<const psd::LinkedLayer*> middle = linkedFilesOf(outerDoc);
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(middle[0]->uniqueId, placedIdOf(*outerPlaced[0]));
    EXPECT_NE(middle[0]->uniqueId, top[0]->uniqueId);
    const auto itself = std::ranges::find(outerDoc.layers, "Itself", &psd::LayerRecord::name);
    ASSERT_NE(itself, outerDoc.layers.end());
    EXPECT_FALSE(itself->type.is<psd::PSDLayerType::Placed>());
    EXPECT_EQ(itself->channels.size(), 4u);

    ASSERT_TRUE(middle[0]->nestedPSD);
    const psd::PSDInfo& innerDoc = *middle[0]->nestedPSD;
    EXPECT_EQ(innerDoc.width, 32);
    EXPECT_EQ(namesOf(innerDoc), (std::vector<std::string>{"Dot", "Back out"}));
    EXPECT_TRUE(placedRecordsOf(innerDoc).empty());
    EXPECT_TRUE(linkedFilesOf(innerDoc).empty());
    // The dot of frame 5, six pixels wide, magenta.
    const psd::LayerRecord& dot = innerDoc.layers[0];
    EXPECT_NEAR(dot.right - dot.left, 6, 1);
    const std::vector<std::byte> pixels = placed(dot, 32, 24);
    const size_t centre = size_t((3 * 32 + 3) * 4);
    EXPECT_EQ(std::vector<std::byte>(pixels.begin() + int64_t(centre), pixels.begin() + int64_t(centre + 4)),
              (std::vector<std::byte>{std::byte{255}, std::byte{0}, std::byte{255}, std::byte{255}}));
}

// A chain of symbols deeper than readers follow linked documents: linking stops at that depth,
// the deepest symbol is its rendering, and the whole file reads back.
TEST_F(PSDExportTest, LinkingStopsAtTheDepthReadersFollow) {
    std::vector<std::shared_ptr<AnimationClip>> chain;
    for (int i = 0; i < psd::MAX_NESTED_DOCUMENTS + 2; ++i) {
        chain.push_back(addSymbolClip("Level " + std::to_string(i + 1), {16, 16}));
        addInk(*chain.back(), "Ink", {{1, 24}}, RGBAColor{0, 0, 1, 1}, 4);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) addSymbol(*chain[i], *chain[i + 1], "Deeper");
    addSymbol(*scene(0), *chain[0], "Deeper");
    PSDExportSettings s = settings("Deep", PSDExportMode::singleFrame);
    s.psdExportOptions.rasterizeVectorShapes = true;
    const auto doc = readDocument(exported(s));
    ASSERT_TRUE(doc);
    const psd::PSDInfo* level = &doc->info;
    int depth = 0;
    while (true) {
        const std::vector<const psd::LinkedLayer*> files = linkedFilesOf(*level);
        if (files.empty()) break;
        ASSERT_EQ(files.size(), 1u);
        ASSERT_TRUE(files[0]->nestedPSD);
        EXPECT_EQ(files[0]->originalFilename, "Level " + std::to_string(depth + 1) + ".psd");
        level = files[0]->nestedPSD.get();
        ++depth;
    }
    EXPECT_EQ(depth, psd::MAX_NESTED_DOCUMENTS);
    const auto deepest = std::ranges::find(level->layers, "Deeper", &psd::LayerRecord::name);
    ASSERT_NE(deepest, level->layers.end());
    EXPECT_FALSE(deepest->type.is<psd::PSDLayerType::Placed>());
    EXPECT_EQ(deepest->channels.size(), 4u);
}

// The linked-file items the export writes read the same inside a large-document container,
// whose linked-file block has an eight-byte length.
TEST_F(PSDExportTest, LinkedFilesReadInsideALargeDocument) {
    const std::shared_ptr<AnimationClip> wing = addSymbolClip("Wing", {40, 32});
    addInk(*wing, "Feather", {{1, 24}}, RGBAColor{0, 0.6f, 0.2f, 1}, 12);
    addSymbol(*scene(0), *wing, "Wing symbol");
    PSDExportSettings s = settings("Small", PSDExportMode::singleFrame);
    s.psdExportOptions.rasterizeVectorShapes = true;
    const std::filesystem::path url = exported(s);
    ASSERT_FALSE(url.empty());
    const std::vector<uint8_t> small = fileBytes(url);
    const std::string all(small.begin(), small.end());
    const size_t block = all.find("8BIMlnk2");
    ASSERT_NE(block, std::string::npos);
    const std::vector<uint8_t> items(small.begin() + int64_t(block + 12),
                                     small.begin() + int64_t(block + 12 + bigEndianAt(small, block + 8, 4)));

    // A 1 × 1 document, version 2: no layers, the block, one raw pixel.
    BigEndianDataStream large;
    large.write(psd::fourCC("8BPS"));
    large.write(uint16_t(2));
    large.writePadding(6);
    large.write(uint16_t(4));
    large.write(uint32_t(1));
    large.write(uint32_t(1));
    large.write(uint16_t(8));
    large.write(uint16_t(3));
    large.write(uint32_t(0));  // colour mode data
    large.write(uint32_t(0));  // image resources
    large.write(uint64_t(8 + 4 + 4 + 4 + 8 + items.size()));
    large.write(uint64_t(0));  // layer info
    large.write(uint32_t(0));  // global layer mask info
    large.write(psd::fourCC("8BIM"));
    large.write(psd::fourCC("lnk2"));
    large.write(uint64_t(items.size()));
    large.write(std::span(reinterpret_cast<const std::byte*>(items.data()), items.size()));
    large.write(uint16_t(0));
    large.writePadding(4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(large.data.data());
    Progress progress;
    psd::ResultOrError<psd::PSDInfo> read =
        psd::readPSDInfo(bytes, int64_t(large.data.size()), "large.psb", PSDImportOptions{}, progress);
    ASSERT_TRUE(read);
    const std::vector<const psd::LinkedLayer*> files = linkedFilesOf(read.value());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0]->nestedPSD);
    EXPECT_EQ(files[0]->nestedPSD->width, 40);
    EXPECT_EQ(namesOf(*files[0]->nestedPSD), (std::vector<std::string>{"Feather"}));
}

TEST_F(PSDExportTest, SequencesZipOneDocumentPerFrameUnderSanitisedNames) {
    addInk(*scene(0), "Ink", {{1, 24}});
    PSDExportSettings s = settings("../walk", PSDExportMode::psdSequence);
    s.firstFrame = 5;
    s.lastFrame = 16;
    s.psdExportOptions.rasterizeVectorShapes = true;
    EXPECT_EQ(PSDExporter::sequenceMemberName("../walk", 5, 5, 16, 217), ".._walk_001.psd");
    EXPECT_EQ(PSDExporter::sequenceMemberName("a/b", 9, 1, 9, 217), "a_b_09.psd");
    EXPECT_EQ(PSDExporter::sequenceMemberName("walking", 9, 1, 9, 9), "wa_09.psd")
        << "the name gives way to the number and extension";
    const std::filesystem::path url = exported(s);
    ASSERT_FALSE(url.empty());
    EXPECT_EQ(url.parent_path(), exportsDirectory().parent_path());
    const std::filesystem::path folder = exportsDirectory() / ".._walk";
    for (int k = 1; k <= 12; ++k) {
        const std::filesystem::path member =
            folder / PSDExporter::sequenceMemberName("../walk", 4 + k, 5, 16, FileIO::fileNameLimit(folder));
        ASSERT_TRUE(std::filesystem::exists(member)) << member;
        const auto doc = readDocument(member);
        ASSERT_TRUE(doc);
        EXPECT_EQ(namesOf(doc->info), (std::vector<std::string>{"Background", "Ink"}));
    }
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory().parent_path() / "walk_001.psd"));
    std::string listing;
    if (test::runShell("command -v unzip >/dev/null") != 0) {
        PEMLARK_MISSING() << "unzip tests the archive";
        return;
    }
    ASSERT_EQ(test::runShell("unzip -t " + test::shellQuoted(url.string()), &listing), 0) << listing;
    EXPECT_NE(listing.find(".._walk/.._walk_012.psd"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".._walk_013"), std::string::npos) << listing;

    // A last frame before the first: an archive of the empty folder.
    s.name = "none";
    s.lastFrame = 4;
    const std::filesystem::path empty = exported(s);
    ASSERT_FALSE(empty.empty());
    std::string entries;
    ASSERT_EQ(test::runShell("python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())' " +
                             test::shellQuoted(empty.string()), &entries),
              0)
        << entries;
    EXPECT_EQ(entries.find(".psd"), std::string::npos) << entries;
}

TEST_F(PSDExportTest, ThirtyTwoThousandSevenHundredSixtySixRecordsAreTheMost) {
    // The background, 16382 empty vector layers of two records each, and one or two pixel layers.
    AnimationClip& clip = *scene(0);
    for (int i = 0; i < 16382; ++i) {
        auto vector = std::make_shared<VectorLayer>(GUID());
        clip.layers.add(vector);
        clip.data.animationLayerOrder.push_back(vector->id());
    }
    const auto addPixel = [&] {
        auto pixel = std::make_shared<PixelLayer>(GUID());
        pixel->name = "Paint";
        clip.layers.add(pixel);
        clip.data.animationLayerOrder.push_back(pixel->id());
    };
    addPixel();
    const ExportResult most = run(PSDExporter(settings("Most", PSDExportMode::singleFrame)), context(clipsContext({24})));
    ASSERT_TRUE(most.ok());
    const auto doc = readDocument(*most);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info.layers.size(), 32766u);
    EXPECT_EQ(doc->info.layers.back().name, "Paint");

    addPixel();
    const ExportResult tooMany =
        run(PSDExporter(settings("TooMany", PSDExportMode::singleFrame)), context(clipsContext({24})));
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().code, ErrorCode::exceededLayerLimit);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "TooMany.psd"));
    EXPECT_EQ(hiddenExportFiles(), std::vector<std::string>{}) << "no partial document is left";
}

TEST_F(PSDExportTest, ACancelledDocumentIsFramedAsFarAsItGot) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (int64_t k = 0; k < 6; ++k) ranges.emplace_back(k + 1, k + 1);
    addInk(*scene(0), "Ink", ranges);
    // Cancelled after each number of main-queue drains in turn: in the record pass, the channel
    // pass or not at all.
    int cancelled = 0;
    for (int64_t at = 0; at < 80; at += 3) {
        SCOPED_TRACE(at);
        const std::filesystem::path path = exportsDirectory() / "cancelled.psd";
        std::filesystem::create_directories(path.parent_path());
        auto file = std::make_shared<FileHandle>(FileHandle::creatingForWriting(path).value());
        PSDDocumentRequest request;
        request.clips = {scene(0)};
        request.lastFrame = 6;
        request.options.mode = PSDExportMode::frameTimeline;
        request.options.rasterizeVectorShapes = true;
        progress = std::make_shared<Progress>();
        ExportContext ctx = context(clipsContext({6}));
        const auto outcome = writeCancelledAfter(file, request, ctx, at);
        if (outcome->ok()) continue;
        ASSERT_EQ(outcome->error().code, ErrorCode::cancelled);
        ++cancelled;
        // The section lengths and the count describe the records written.
        const std::vector<uint8_t> bytes = fileBytes(path);
        const auto u32 = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        };
        size_t p = 26 + 4;
        p += 4 + u32(p);  // image resources
        const uint32_t section = u32(p), layerInfo = u32(p + 4);
        EXPECT_EQ(p + 4 + section, bytes.size());
        EXPECT_EQ(layerInfo % 2, 0u);
        EXPECT_LE(p + 8 + layerInfo, bytes.size());
        const int16_t count = int16_t(uint16_t(bytes[p + 8]) << 8 | bytes[p + 9]);
        EXPECT_LE(-count, 24);
    }
    EXPECT_GE(cancelled, 3);
}

// Imported again, an exported symbol becomes a symbol of a clip made from its linked document,
// at the place and size it had: the placement maps the clip's whole canvas.
TEST_F(PSDExportTest, ExportedSymbolsImportAtTheirPlaceAndSize) {
    const std::shared_ptr<AnimationClip> wing = addSymbolClip("Wing", {40, 32});
    addInk(*wing, "Feather", {{1, 24}}, RGBAColor{0, 0.6f, 0.2f, 1}, 12);
    addSymbol(*scene(0), *wing, "Wing symbol", {10, 6});
    PSDExportSettings s = settings("Again", PSDExportMode::singleFrame);
    s.psdExportOptions.rasterizeVectorShapes = true;
    const auto doc = readDocument(exported(s));
    ASSERT_TRUE(doc);
    psd::PSDImportContext importContext;
    const psd::PSDImportResult result =
        psd::importIntoProject(doc->info, nullptr, project, *engine, nullptr, {}, importContext, false);
    const auto* success = std::get_if<psd::PSDImportResultSuccess>(&result);
    ASSERT_TRUE(success && success->newClipId);
    const std::shared_ptr<AnimationClip> made =
        engine->animationClips()->get(AnimationClipHandle{*success->newClipId}, project->id());
    ASSERT_TRUE(made);
    std::shared_ptr<SymbolLayer> symbol;
    for (const auto& [id, layer] : made->layers)
        if (auto typed = layerAs<SymbolLayer>(layer); typed && typed->name == "Wing symbol") symbol = typed;
    ASSERT_TRUE(symbol);
    const std::shared_ptr<AnimationClip> linked = engine->animationClips()->get(symbol->clip, project->id());
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->resolution, (Resolution{40, 32}));
    EXPECT_NEAR(symbol->transform.scale.x, 1, 1e-5);
    EXPECT_NEAR(symbol->transform.scale.y, 1, 1e-5);
    const Float2 origin = symbol->transform.getAffineTransform() * Float2{0, 0};
    EXPECT_NEAR(origin.x, 10, 1e-3);
    EXPECT_NEAR(origin.y, 6, 1e-3);
}

// Cancelled while a linked document is being written: the nested run stops, and the item, the
// linked-file block and the layer section stay framed up to the end of the file.
TEST_F(PSDExportTest, ACancelledLinkedDocumentLeavesTheSectionFramed) {
    const std::shared_ptr<AnimationClip> wing = addSymbolClip("Wing", {40, 32});
    addInk(*wing, "Feather", {{1, 24}});
    addSymbol(*scene(0), *wing, "Wing symbol");
    int insideBlock = 0;
    for (int64_t at = 0; at < 60; ++at) {
        SCOPED_TRACE(at);
        const std::filesystem::path path = exportsDirectory() / "cancelled.psd";
        std::filesystem::create_directories(path.parent_path());
        auto file = std::make_shared<FileHandle>(FileHandle::creatingForWriting(path).value());
        PSDDocumentRequest request;
        request.clips = {scene(0)};
        request.options.rasterizeVectorShapes = true;
        progress = std::make_shared<Progress>();
        ExportContext ctx = context(clipsContext({24}));
        const auto outcome = writeCancelledAfter(file, request, ctx, at);
        if (outcome->ok()) break;
        ASSERT_EQ(outcome->error().code, ErrorCode::cancelled);
        const std::vector<uint8_t> bytes = fileBytes(path);
        const std::string all(bytes.begin(), bytes.end());
        size_t p = 26 + 4;
        p += 4 + size_t(bigEndianAt(bytes, p, 4));
        EXPECT_EQ(p + 4 + bigEndianAt(bytes, p, 4), bytes.size());
        const size_t block = all.find("8BIMlnk2");
        if (block == std::string::npos) continue;
        ++insideBlock;
        EXPECT_EQ(block + 12 + bigEndianAt(bytes, block + 8, 4), bytes.size());
        EXPECT_EQ(block + 20 + bigEndianAt(bytes, block + 12, 8), bytes.size());
    }
    EXPECT_GE(insideBlock, 1);
}

// The codes the screen tells apart, from real runs (the layer limit's is the test above): each
// message names the file and what failed, and the run logs nothing itself, as the screen logs the
// failure it shows.
TEST_F(PSDExportTest, FailuresMapToTheScreensErrors) {
    using E = ErrorCode;
    addInk(*scene(0), "Ink", {{1, 24}});
    struct Case {
        const char* label;
        std::function<void(PSDExportSettings&)> arrange;
        E code;
        const char* says;
    };
    const std::vector<Case> cases = {
        // A clip of another size among all scenes: nothing to export.
        {"a clip of another size",
         [&](PSDExportSettings& s) {
             addScene("Other")->resolution = {W + 1, H};
             s.range = ExportClipRange::allScenes;
         },
         E::nothingToExport, "nothing to export"},
        {"cancelled before the first record", [&](PSDExportSettings&) { progress->cancel(); }, E::cancelled, "cancelled"},
        // A file where the exports folder's parent should be: the document cannot be opened.
        {"an unwritable folder",
         [&](PSDExportSettings&) {
             const std::filesystem::path parent = exportsDirectory().parent_path();
             std::filesystem::remove_all(parent);
             std::ofstream(parent) << "in the way";
         },
         E::writeFailed, "opening"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        progress = std::make_shared<Progress>();
        PSDExportSettings s = settings("Failed", PSDExportMode::singleFrame);
        c.arrange(s);
        const test::LoggedLines log;
        const ExportResult result =
            run(PSDExporter(s), context(clipsContext(s.range == ExportClipRange::allScenes ? std::vector<int64_t>{24, 24}
                                                                                          : std::vector<int64_t>{24})));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_NE(result.error().message.find("PSD export: " + (exportsDirectory() / "Failed.psd").string()),
                  std::string::npos)
            << result.error().message;
        EXPECT_NE(result.error().message.find(c.says), std::string::npos) << result.error().message;
        EXPECT_EQ(log.lines(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::is_regular_file(exportsDirectory() / "Failed.psd"));
        EXPECT_EQ(hiddenExportFiles(), std::vector<std::string>{}) << "no partial document is left";
    }
    std::filesystem::remove(exportsDirectory().parent_path());
    std::filesystem::create_directories(exportsDirectory());
}

}  // namespace
}  // namespace pemlark::exporttest
