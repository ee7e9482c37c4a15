// Layered image documents exported from clips of squares: each mode read back by our reader (the
// tree, the resources, the frames shown) and by ImageMagick (the merged image against our frame,
// its layers), rendered layers against the frame, and sequences zipped under sanitised names.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
    std::filesystem::path exported(const PSDExportSettings& s) {
        const ExportResult result = run(PSDExporter(s), context(clipsContext({24})));
        if (!result.isSuccess()) {
            ADD_FAILURE() << "the export failed: " << int(*result.error());
            return {};
        }
        return *result.url();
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

    if (test::runShell("command -v identify >/dev/null") != 0) {
        PEMLARK_MISSING() << "ImageMagick reads the exported documents";
        return;
    }
    std::string listing;
    ASSERT_EQ(test::runShell("identify -verbose " + test::shellQuoted(url.string()) + " 2>&1", &listing), 0) << listing;
    EXPECT_NE(listing.find("Geometry: 64x48"), std::string::npos) << listing.substr(0, 2000);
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

TEST_F(PSDExportTest, SequencesZipOneDocumentPerFrameUnderSanitisedNames) {
    addInk(*scene(0), "Ink", {{1, 24}});
    PSDExportSettings s = settings("../walk", PSDExportMode::psdSequence);
    s.firstFrame = 5;
    s.lastFrame = 16;
    s.psdExportOptions.rasterizeVectorShapes = true;
    EXPECT_EQ(PSDExporter::sequenceMemberName("../walk", 5, 5, 16), ".._walk_001.psd");
    EXPECT_EQ(PSDExporter::sequenceMemberName("a/b", 9, 1, 9), "a_b_09.psd");
    const std::filesystem::path url = exported(s);
    ASSERT_FALSE(url.empty());
    EXPECT_EQ(url.parent_path(), exportsDirectory().parent_path());
    const std::filesystem::path folder = exportsDirectory() / ".._walk";
    for (int k = 1; k <= 12; ++k) {
        const std::filesystem::path member = folder / PSDExporter::sequenceMemberName("../walk", 4 + k, 5, 16);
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
    ASSERT_TRUE(most.isSuccess());
    const auto doc = readDocument(*most.url());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info.layers.size(), 32766u);
    EXPECT_EQ(doc->info.layers.back().name, "Paint");

    addPixel();
    const ExportResult tooMany =
        run(PSDExporter(settings("TooMany", PSDExportMode::singleFrame)), context(clipsContext({24})));
    ASSERT_TRUE(tooMany.error());
    EXPECT_EQ(*tooMany.error(), ExportError::exceededPSDLayerLimit);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "TooMany.psd"));
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / ".TooMany.psd.partial"));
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
        const auto outcome = std::make_shared<psd::WriteOutcome>();
        const dispatch::MainTask task = writePSDDocument(file, request, ctx, outcome);
        for (int64_t drains = 0; !task.isDone(); ++drains) {
            if (drains == at) progress->cancel();
            if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
        }
        (void)file->close();
        if (!*outcome) continue;
        ASSERT_EQ(**outcome, PSDExportError::cancelled);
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

TEST_F(PSDExportTest, FailuresMapToTheScreensErrors) {
    using E = ExportError;
    EXPECT_EQ(PSDExporter::exportErrorOf(PSDExportError::nothingToExport), E::nothingToExport);
    EXPECT_EQ(PSDExporter::exportErrorOf(PSDExportError::failedToAccessFile), E::failedToWriteFile);
    EXPECT_EQ(PSDExporter::exportErrorOf(PSDExportError::exceededPSDLayerLimit), E::exceededPSDLayerLimit);
    EXPECT_EQ(PSDExporter::exportErrorOf(PSDExportError::cancelled), E::exportCancelled);
    // A clip of another size among all scenes: nothing to export, no file.
    addInk(*scene(0), "Ink", {{1, 24}});
    addScene("Other")->resolution = {W + 1, H};
    PSDExportSettings s = settings("Mixed", PSDExportMode::singleFrame);
    s.range = ExportClipRange::allScenes;
    const ExportResult result = run(PSDExporter(s), context(clipsContext({24, 24})));
    ASSERT_TRUE(result.error());
    EXPECT_EQ(*result.error(), E::nothingToExport);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "Mixed.psd"));
}

}  // namespace
}  // namespace pemlark::exporttest
