// Names longer than a file name holds (300 ASCII characters, 90 characters of 3 bytes): every
// kind writes its file under the name cut at a whole character with its suffix kept, within the
// folder's limit so that the hidden names written beside it fit too; a sequence's folder and
// members likewise, and layers whose long names differ only past the cut stay apart.
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileSystem.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::exporttest {
namespace {

std::string asciiName() {
    std::string name;
    while (name.size() < 300) name += "A long walk ";
    name.resize(300);
    return name;
}

std::string threeByteName() {
    std::string name;
    for (int i = 0; i < 90; ++i) name += "\xE3\x81\x82";  // U+3042
    return name;
}

bool wholeCharacters(std::string_view text) { return fs::isValidUtf8(std::as_bytes(std::span(text.data(), text.size()))); }

// The archive's entry names, by python3's zipfile.
std::vector<std::string> entryNames(const std::filesystem::path& archive) {
    const Shell listed = shell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
                               "sys.stdout.buffer.write(\"\\n\".join(sorted(z.namelist())).encode())' " +
                               quoted(archive));
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

std::vector<std::string> componentsOf(const std::string& entry) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(entry))
        if (!part.empty()) parts.push_back(part.string());
    return parts;
}

class ExportLongNameTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        addInk(*scene(0), "Ink", {{1, 1}, {2, 2}, {3, 3}});
        limit = FileIO::fileNameLimit(exportsDirectory());
    }

    // One exporter of each kind named name, with the suffix its file ends with.
    struct Kind {
        std::string label;
        std::shared_ptr<IExporter> exporter;
        std::string suffix;
    };
    std::vector<Kind> kinds(const std::string& name) const {
        VideoExportSettings video;
        video.name = name;
        video.fileType = ExportVideoFileType::mov;
        video.includeAlpha = true;
        video.codec = ExportVideoCodec::proRes4444;
        video.lastFrame = 3;
        video.resolution = {W, H};
        GifExportSettings gif;
        gif.name = name;
        gif.lastFrame = 3;
        gif.resolution = {W, H};
        ImageExportSettings image;
        image.name = name;
        image.fileType = ExportImageFileType::png;
        image.resolution = {W, H};
        ImageSequenceExportSettings sequence;
        sequence.name = name;
        sequence.lastFrame = 3;
        sequence.resolution = {W, H};
        sequence.aaQuality = ExportAntialiasingQuality::none;
        PSDExportSettings layered;
        layered.name = name;
        layered.lastFrame = 3;
        layered.psdExportOptions.mode = PSDExportMode::frameTimeline;
        layered.psdExportOptions.rasterizeVectorShapes = true;
        PSDExportSettings psdSequence = layered;
        psdSequence.psdExportOptions.mode = PSDExportMode::psdSequence;
        return {{"video", std::make_shared<VideoExporter>(video), ".mov"},
                {"gif", std::make_shared<GifExporter>(gif), ".gif"},
                {"image", std::make_shared<ImageExporter>(image), ".png"},
                {"image sequence", std::make_shared<ImageSequenceExporter>(sequence), ".zip"},
                {"psd", std::make_shared<PSDExporter>(layered), ".psd"},
                {"psd sequence", std::make_shared<PSDExporter>(psdSequence), ".zip"},
                {"project", std::make_shared<ProjectExporter>(ProjectExportSettings{project->id(), name, nullptr, {}}),
                 ".fmproj"}};
    }

    // The file holds something, is named by the name's start cut at a whole character and the
    // suffix, within the limit, and nothing hidden is left beside it.
    void expectFitted(const std::filesystem::path& file, const std::string& name, std::string_view suffix) {
        const std::string fileName = file.filename().string();
        EXPECT_LE(fileName.size(), limit) << fileName;
        ASSERT_TRUE(fileName.ends_with(suffix)) << fileName;
        const std::string stem = fileName.substr(0, fileName.size() - suffix.size());
        EXPECT_TRUE(name.starts_with(stem)) << stem;
        EXPECT_GT(stem.size() + suffix.size() + 3, limit) << "cut no shorter than a character needs";
        EXPECT_TRUE(wholeCharacters(fileName)) << fileName;
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        EXPECT_EQ(hiddenExportFiles(), std::vector<std::string>{});
    }

    size_t limit = 0;
};

TEST_F(ExportLongNameTest, EveryKindWritesItsFileUnderTheNameCutToFit) {
    ASSERT_EQ(limit, 255 - fs::HIDDEN_NAME_EXTRA_BYTES) << "the exports folder takes names of 255 bytes";
    for (const std::string& name : {asciiName(), threeByteName()}) {
        for (const Kind& kind : kinds(name)) {
            SCOPED_TRACE(kind.label + ", a name of " + std::to_string(name.size()) + " bytes");
            const ExportResult result = run(*kind.exporter, context(clipsContext({3})));
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->parent_path(), exportsDirectory().parent_path());
            expectFitted(*result, name, kind.suffix);
            if (kind.suffix != ".zip") continue;
            // The sequence's folder and its members fit too, each member numbered.
            const std::vector<std::string> entries = entryNames(*result);
            ASSERT_EQ(entries.size(), 3u);
            for (const std::string& entry : entries) {
                const std::vector<std::string> parts = componentsOf(entry);
                ASSERT_EQ(parts.size(), 2u) << entry;
                EXPECT_LT(parts[0].size(), result->filename().string().size()) << "the folder is never the archive's name";
                EXPECT_TRUE(name.starts_with(parts[0]));
                EXPECT_LE(parts[1].size(), limit) << parts[1];
                EXPECT_TRUE(wholeCharacters(parts[1])) << parts[1];
            }
            const std::string last = componentsOf(entries.back())[1];
            EXPECT_TRUE(last.ends_with(kind.label == "psd sequence" ? "_03.psd" : "_03.png")) << last;
        }
    }
}

TEST_F(ExportLongNameTest, ADrawingSequenceKeepsLayersOfLongNamesApart) {
    const std::string ascii = asciiName(), kana = threeByteName();
    scene(0)->setName(kana);
    // Two layers alike in their first 300 bytes, and one of the same name as the first.
    addInk(*scene(0), ascii + " first", {{1, 3}});
    addInk(*scene(0), ascii + " second", {{1, 3}}, RGBAColor{0, 0, 1, 1});
    addInk(*scene(0), ascii + " first", {{1, 3}}, RGBAColor{0, 1, 0, 1});
    ImageSequenceExportSettings s;
    s.name = ascii;
    s.lastFrame = 3;
    s.resolution = {W, H};
    s.aaQuality = ExportAntialiasingQuality::none;
    s.exportDrawingSequences = true;
    const ExportResult result = run(ImageSequenceExporter(s), context(clipsContext({3})));
    ASSERT_TRUE(result) << result.error().message;
    expectFitted(*result, ascii, ".zip");
    std::vector<std::string> files;
    for (const std::string& entry : entryNames(*result)) {
        const std::vector<std::string> parts = componentsOf(entry);
        ASSERT_EQ(parts.size(), 3u) << entry;
        EXPECT_TRUE(kana.starts_with(parts[1])) << "the clip's folder, cut at a whole character";
        for (const std::string& part : parts) {
            EXPECT_LE(part.size(), limit);
            EXPECT_TRUE(wholeCharacters(part));
        }
        files.push_back(parts[2]);
    }
    // Ink's three drawings, and the three long layers' one each: cut alike, so numbered apart
    // (the number within the limit too), none written over another.
    const std::string cut = ascii.substr(0, limit - std::string("_01.png").size());
    const std::string numbered = ascii.substr(0, limit - std::string(" 2_01.png").size());
    std::vector<std::string> expected{cut + "_01.png", numbered + " 2_01.png", numbered + " 3_01.png",
                                      "Ink_01.png",    "Ink_02.png",            "Ink_03.png"};
    std::sort(expected.begin(), expected.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
}

// The library exports a project under its own name.
TEST_F(ExportLongNameTest, TheLibrarysProjectExportFitsTheProjectsName) {
    for (const std::string& name : {asciiName(), threeByteName()}) {
        SCOPED_TRACE(name.size());
        project->setName(name);
        const auto result = std::make_shared<ExportResult>(Error::general("the export did not finish"));
        const dispatch::MainTask task = exportProject(project, std::nullopt, nullptr, engine, progress, std::nullopt, result);
        ASSERT_TRUE(testkit::drainUntil([&] { return task.isDone(); }));
        ASSERT_TRUE(*result) << result->error().message;
        expectFitted(**result, name, ".fmproj");
    }
}

// What a file name the system refuses is told by: its reason, never the log.
TEST_F(ExportLongNameTest, AFailureWithoutItsOwnSentenceGivesTheSystemsReason) {
    const std::filesystem::path tooLong = exportsDirectory() / (std::string(300, 'n') + ".png");
    const Status written = FileIO::safeWrite(std::vector<std::byte>(4), tooLong);
    ASSERT_FALSE(written);
    EXPECT_EQ(exportFailureSentence(Error(ErrorCode::general, written.error().message), "the image"),
              "The file could not be made: File name too long");
    EXPECT_EQ(exportFailureSentence(Error(ErrorCode::general, "GIF export: the palette has no colours"), "the GIF"),
              "The file could not be made: GIF export: the palette has no colours");
}

}  // namespace
}  // namespace pemlark::exporttest
