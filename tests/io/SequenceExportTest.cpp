// Image sequences checked from outside: unzip tests the archive, python3's zipfile lists its
// entries (one top folder, the numbering widths, the per-drawing folders and names).
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "platform/image/Image.hpp"
#include "tests/io/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace pemlark::exporttest {
namespace {

// The archive's entry names, sorted, after unzip and python3 have tested it (unzip only warns,
// status 1, about an archive without entries). Folders holding files have no entries of their own.
std::vector<std::string> entries(const std::filesystem::path& archive) {
    const Shell tested = shell("unzip -t " + quoted(archive));
    EXPECT_TRUE(tested.status == 0 || (tested.status == 1 && tested.output.find("zipfile is empty") != std::string::npos))
        << tested.output;
    const Shell listed = shell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
                               "print(\"\\n\".join(sorted(z.namelist())))' " +
                               quoted(archive));
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

class SequenceExportTest : public ExportFixture {
protected:
    ImageSequenceExportSettings settings(const std::string& name, int64_t first, int64_t last) const {
        ImageSequenceExportSettings s;
        s.name = name;
        s.firstFrame = first;
        s.lastFrame = last;
        s.resolution = {W, H};
        s.aaQuality = ExportAntialiasingQuality::none;
        return s;
    }
};

TEST_F(SequenceExportTest, FramesAreNumberedToOneDigitMoreThanTheirCount) {
    addInk(*scene(0), "Ink", {{1, 104}});
    struct Case {
        std::string name;
        int64_t first, last;
        std::string folder, firstFile, lastFile;
    };
    const Case cases[] = {{"walk", 1, 24, "walk/", "walk/walk_001.png", "walk/walk_024.png"},
                          {"walk", 1, 9, "walk/", "walk/walk_01.png", "walk/walk_09.png"},
                          {"walk", 5, 104, "walk/", "walk/walk_0001.png", "walk/walk_0100.png"},
                          {"a/b", 1, 3, "a_b/", "a_b/a_b_01.png", "a_b/a_b_03.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastFile);
        const ExportResult result = run(ImageSequenceExporter(settings(c.name, c.first, c.last)), context(clipsContext({104})));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->filename(), FileIO::sanitized(c.name) + ".zip");
        const std::vector<std::string> names = entries(*result);
        ASSERT_EQ(names.size(), size_t(c.last - c.first + 1));
        for (const std::string& entry : names) EXPECT_TRUE(entry.starts_with(c.folder)) << entry;
        EXPECT_EQ(names.front(), c.firstFile);
        EXPECT_EQ(names.back(), c.lastFile);
        EXPECT_FLOAT_EQ(progress->value(), 1);
        EXPECT_TRUE(progress->localRangeStack().empty()) << "the progress is back at its caller's level";
    }
    expectProgressWithinUnitRange();
}

TEST_F(SequenceExportTest, DrawingsGoIntoAFolderPerSceneNamedAfterTheirLayers) {
    AnimationClip& first = *scene(0);
    first.setName("Scene");
    addInk(first, "Ink", {{1, 2}, {3, 10}});
    addInk(first, "Ink", {{1, 4}});
    addInk(first, "", {{2, 2}});
    addInk(first, "Hidden", {{1, 10}})->visible = false;
    // A layer inside a hidden group still counts.
    auto grouped = addInk(first, "Grouped", {{1, 10}});
    auto group = std::make_shared<GroupLayer>(GUID());
    group->visible = false;
    group->children = {grouped->id()};
    grouped->parentGroupId = group->id();
    std::erase(first.data.animationLayerOrder, grouped->id());
    first.layers.add(group);
    first.data.animationLayerOrder.push_back(group->id());
    addSound(first, "voice", 1, 10, 0.5);
    // Twelve drawings: numbered to three digits.
    const std::shared_ptr<AnimationClip> second = addScene("Scene");
    std::vector<std::pair<int64_t, int64_t>> twelve;
    for (int64_t k = 0; k < 12; ++k) twelve.emplace_back(2 * k + 1, 2 * k + 2);
    addInk(*second, "Line", twelve);

    ImageSequenceExportSettings s = settings("cells", 8, 24);
    s.range = ExportClipRange::allScenes;
    s.exportDrawingSequences = true;
    // The first scene covers frames 1 to 10: of its first Ink only the drawing over 3…10 (its
    // second) reaches frame 8, and the layer in the hidden group; the second Ink and the unnamed
    // layer end before it, the hidden layer and the sound track give nothing. The second scene covers 11 to 34: its
    // drawings 1 to 7 start by frame 24.
    const ExportResult result = run(ImageSequenceExporter(s), context(clipsContext({10, 24})));
    ASSERT_TRUE(result.ok());
    std::vector<std::string> expected;
    for (int k = 1; k <= 7; ++k) expected.push_back("cells/Scene 2/Line_00" + std::to_string(k) + ".png");
    expected.insert(expected.end(), {"cells/Scene/Grouped_01.png", "cells/Scene/Ink_02.png"});
    EXPECT_EQ(entries(*result), expected);
    EXPECT_TRUE(progress->localRangeStack().empty());
}

TEST_F(SequenceExportTest, PerDrawingNamesKeepLayersApartAndEachDrawingRendersAlone) {
    AnimationClip& first = *scene(0);
    addInk(first, "Ink", {{3, 10}});
    addInk(first, "Ink", {{1, 20}}, RGBAColor{0, 0, 1, 1});
    addInk(first, "", {{9, 9}});
    ImageSequenceExportSettings s = settings("cells", 8, 20);
    s.exportDrawingSequences = true;
    const ExportResult result = run(ImageSequenceExporter(s), context(clipsContext({20})));
    ASSERT_TRUE(result.ok());
    const std::string folder = "cells/" + FileIO::sanitized(first.name()) + "/";
    // An empty layer name becomes a lone underscore.
    EXPECT_EQ(entries(*result),
              (std::vector<std::string>{folder + "Ink 2_01.png", folder + "Ink_01.png", folder + "__01.png"}));
    // The red drawing alone, without the blue one over the same frames.
    const std::filesystem::path png = exportsDirectory() / "red.png";
    ASSERT_EQ(shell("unzip -p " + quoted(*result) + " " + exporttest::quoted(std::filesystem::path(folder + "Ink_01.png")) + " > " + quoted(png)).status, 0);
    const std::optional<std::vector<std::byte>> bytes = FileIO::readFile(png);
    ASSERT_TRUE(bytes);
    const Result<image::Image> decoded = image::decode(*bytes);
    ASSERT_TRUE(decoded);
    const auto at = [&](int x, int y) { return decoded->pixels.begin() + std::ptrdiff_t((size_t(y) * W + size_t(x)) * 4); };
    EXPECT_EQ(uint8_t(at(8, 8)[2]), 255);
    EXPECT_EQ(uint8_t(at(8, 8)[0]), 0);
    EXPECT_EQ(uint8_t(at(40, 40)[3]), 0);
}

TEST_F(SequenceExportTest, NothingToPlanStillArchivesTheEmptyFolder) {
    addInk(*scene(0), "Ink", {{1, 4}})->visible = false;
    ImageSequenceExportSettings s = settings("none", 1, 4);
    s.exportDrawingSequences = true;
    const ExportResult result = run(ImageSequenceExporter(s), context(clipsContext({4})));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(entries(*result).empty());
}

TEST_F(SequenceExportTest, AFirstFramePastTheLastArchivesNoImageWithFiniteProgress) {
    addInk(*scene(0), "Ink", {{1, 24}});
    const ExportResult result = run(ImageSequenceExporter(settings("back", 7, 3)), context(clipsContext({24})));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(entries(*result).empty());
    expectProgressWithinUnitRange();
}

TEST_F(SequenceExportTest, TheFirstImageInNoClipEndsTheExportWithoutAnArchive) {
    addInk(*scene(0), "Ink", {{1, 5}});
    const ExportResult result = run(ImageSequenceExporter(settings("walk", 1, 10)), context(clipsContext({5})));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::general);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "walk.zip"));
    // The images written before it stay in the working folder.
    EXPECT_TRUE(std::filesystem::exists(exportsDirectory() / "walk" / "walk_005.png"));
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "walk" / "walk_006.png"));
    EXPECT_TRUE(progress->localRangeStack().empty());
}

}  // namespace
}  // namespace pemlark::exporttest
