// Layered documents against GIMP, through goldens made once by scripts/make-gimp-goldens: a
// document GIMP wrote (a group, blend modes, opacity, a hidden layer) read and imported to the
// picture GIMP flattened it to, and the layers and groups GIMP found in our exports of each mode.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::exporttest {
namespace gimp_goldens_test {

// PEMLARK_FIXTURES replaces only the tests/fixtures part. The fallback is relative, so without the
// variable the tests find their goldens only when run from the folder that holds tests/fixtures.
std::filesystem::path goldenFolder() {
    const char* fixtures = std::getenv("PEMLARK_FIXTURES");
    return std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / "psd" / "gimp";
}

// A file that cannot be opened yields an empty vector and no error, so callers have to notice
// through the reader's result or a size check.
std::vector<uint8_t> bytesOfFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A read document and the bytes its records point into.
struct ReadBack {
    // Must stay alive and unchanged as long as info is used. A copy of the struct would still have
    // records pointing into the original's bytes.
    std::vector<uint8_t> bytes;
    psd::PSDInfo info;
};

std::unique_ptr<ReadBack> readBack(const std::filesystem::path& path) {
    auto doc = std::make_unique<ReadBack>();
    // The bytes go to their final place before parsing, since the records will refer to this
    // buffer. Returning the unique_ptr then hands over both together without moving either.
    doc->bytes = bytesOfFile(path);
    Progress progress;
    psd::ResultOrError<psd::PSDInfo> read = psd::readPSDInfo(doc->bytes.data(), int64_t(doc->bytes.size()),
                                                             path.filename().string(), PSDImportOptions{}, progress);
    if (!read) {
        // ADD_FAILURE marks the test failed but does not stop it, so each caller asserts on the
        // returned pointer before using it.
        ADD_FAILURE() << "our reader refuses " << path;
        return nullptr;
    }
    doc->info = std::move(read.value());
    return doc;
}

// Layers (records that open no group and close none) and groups, as GIMP counts its items.
std::pair<int, int> layersAndGroups(const psd::PSDInfo& info) {
    int layers = 0, groups = 0;
    // A group takes two records, an opening and a closing one, and is counted at the opening one
    // only. The eight records of groups-and-modes.psd would give {6, 1}: "Figure" is the group,
    // "</Layer group>" is skipped.
    for (const psd::LayerRecord& record : info.layers) {
        if (record.type.is<psd::PSDLayerType::Folder>()) ++groups;
        else if (!record.type.is<psd::PSDLayerType::FolderEnd>()) ++layers;
    }
    return {layers, groups};
}

class PSDGimpTest : public ExportFixture {
protected:
    // Exports frames 1 to lastFrame and returns the path of the written file, or an empty path
    // after recording a failure. The static frame is 2, so lastFrame has to be at least 2 for it
    // to lie in the range.
    std::filesystem::path exported(const std::string& name, PSDExportMode mode, int64_t lastFrame) {
        PSDExportSettings s;
        s.name = name;
        s.firstFrame = 1;
        s.lastFrame = lastFrame;
        s.frameForStaticExport = 2;
        s.psdExportOptions.mode = mode;
        const ExportResult result = run(PSDExporter(s), context(clipsContext({lastFrame})));
        if (!result.ok()) {
            ADD_FAILURE() << "the export of " << name << " failed: " << result.error().message;
            return {};
        }
        return *result;
    }
};

TEST_F(PSDGimpTest, AGimpDocumentKeepsItsGroupModesAndImportsToItsFlattenedPicture) {
    const auto doc = readBack(goldenFolder() / "groups-and-modes.psd");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->info.width, W);
    ASSERT_EQ(doc->info.height, H);
    // Bottom to top, the group's closing record first.
    struct Expected {
        std::string name;
        psd::PSDBlendMode mode;
        float opacity;
        bool visible;
    };
    using M = psd::PSDBlendMode;
    const std::vector<Expected> expected = {{"Back", M::normal, 1, true},      {"</Layer group>", M::normal, 1, true},
                                            {"Paper", M::normal, 1, true},     {"Ink", M::multiply, 1, true},     {"Paint", M::screen, 0.6f, true},
                                            {"Hidden", M::normal, 1, false},   {"Figure", M::normal, 1, true},
                                            {"Glow", M::overlay, 0.8f, true}};
    // Has to be an assertion that stops the test: the loop and the fixed indices 6 and 1 below
    // would otherwise read past the end of a shorter list.
    ASSERT_EQ(doc->info.layers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const psd::LayerRecord& record = doc->info.layers[i];
        EXPECT_EQ(record.name, expected[i].name) << i;
        // Record 1 is the group's closing marker. Its blend mode is not compared, so the mode
        // given for it in the table has no effect.
        if (i != 1) EXPECT_EQ(record.blendMode, expected[i].mode) << record.name;
        // Opacity is stored as one byte, so the tolerance is one step of it: 0.6 is 153 of 255 and
        // 0.8 is 204 of 255.
        EXPECT_NEAR(record.opacity, expected[i].opacity, 1.0 / 255) << record.name;
        EXPECT_EQ(record.visible, expected[i].visible) << record.name;
    }
    EXPECT_TRUE(doc->info.layers[6].type.is<psd::PSDLayerType::Folder>());
    EXPECT_TRUE(doc->info.layers[1].type.is<psd::PSDLayerType::FolderEnd>());

    psd::PSDImportContext context;
    const psd::PSDImportResult outcome =
        psd::importIntoProject(doc->info, nullptr, project, *engine, nullptr, {}, context, true);
    const auto* success = std::get_if<psd::PSDImportResultSuccess>(&outcome);
    ASSERT_TRUE(success && success->newClipId);
    const auto clip = clips().get(AnimationClipHandle{*success->newClipId}, project->id());
    ASSERT_TRUE(clip);
    const std::vector<std::byte> ours = reference(clip, 1, RGBAColor::clear, false);

    // Everything about the records and the import has been checked by now, so a machine without
    // convert loses only the picture comparison.
    if (test::runShell("command -v convert >/dev/null") != 0) {
        PEMLARK_MISSING() << "ImageMagick's convert decodes GIMP's flattening";
        return;
    }
    std::filesystem::create_directories(exportsDirectory());
    const std::filesystem::path rgba = exportsDirectory() / "flattened.rgba";
    // The rgba: output is raw, with no header and four bytes a pixel at depth 8, which the size
    // check and the loop below rely on.
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted((goldenFolder() / "groups-and-modes.png").string()) +
                             " -alpha on -depth 8 rgba:" + test::shellQuoted(rgba.string())),
              0);
    const std::vector<uint8_t> decoded = bytesOfFile(rgba);
    ASSERT_EQ(decoded.size(), ours.size());
    std::vector<std::byte> flattened(decoded.size());
    for (size_t i = 0; i < decoded.size(); i += 4) {
        // convert writes red, green, blue, alpha while our render has blue first, so bytes 0 and 2
        // trade places: 10 20 30 255 becomes 30 20 10 255.
        flattened[i] = std::byte(decoded[i + 2]), flattened[i + 1] = std::byte(decoded[i + 1]);
        flattened[i + 2] = std::byte(decoded[i]), flattened[i + 3] = std::byte(decoded[i + 3]);
    }
    // A threshold rather than equality leaves room for rounding differences in blending. With a
    // peak of 255, 40 dB is a root mean square error of about 2.55 levels.
    EXPECT_GE(psnr(flattened, ours, true), 40.0);
}

// Each mode's export of a clip with two inks (one at half opacity) holds the layers and groups
// GIMP found in it. With PEMLARK_GIMP_INPUTS set the exports are copied there for the script.
TEST_F(PSDGimpTest, GimpFindsTheLayersAndGroupsOfEveryExportMode) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Gives "Ink" four ranges of one frame each, (1,1) to (4,4), against the single range 1 to 4
    // of "Blue".
    for (int64_t k = 0; k < 4; ++k) ranges.emplace_back(k + 1, k + 1);
    addInk(*scene(0), "Ink", ranges);
    addInk(*scene(0), "Blue", {{1, 4}}, RGBAColor{0, 0, 1, 1}, 8)->opacity = 0.5f;
    const std::vector<std::pair<std::string, PSDExportMode>> modes = {{"single-frame", PSDExportMode::singleFrame},
                                                                      {"frame-timeline", PSDExportMode::frameTimeline},
                                                                      {"video-timeline", PSDExportMode::videoTimeline}};
    const char* inputs = std::getenv("PEMLARK_GIMP_INPUTS");
    std::map<std::string, std::pair<int, int>> golden;
    // A variable set to an empty string counts as unset. When it names a folder the goldens are
    // not read at all, so the map stays empty.
    if (!inputs || !*inputs) {
        std::ifstream file(goldenFolder() / "read-counts.txt");
        ASSERT_TRUE(file) << "scripts/make-gimp-goldens writes " << goldenFolder() / "read-counts.txt";
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string name;
            int layers = 0, groups = 0;
            // Each line is a file name with its .psd ending, then the layer count, then the group
            // count, split at whitespace. A line that lacks a field stops the test.
            ASSERT_TRUE(fields >> name >> layers >> groups) << line;
            golden[name] = {layers, groups};
        }
    }
    for (const auto& [name, mode] : modes) {
        const std::filesystem::path url = exported(name, mode, 4);
        ASSERT_FALSE(url.empty());
        if (inputs && *inputs) {
            std::filesystem::create_directories(inputs);
            // Without overwrite_existing a second run into the same folder would throw on the
            // files left by the first.
            std::filesystem::copy_file(url, std::filesystem::path(inputs) / (name + ".psd"),
                                       std::filesystem::copy_options::overwrite_existing);
            // A run that fills the folder compares nothing, and must not reach the lookup below
            // with an empty map.
            continue;
        }
        const auto doc = readBack(url);
        ASSERT_TRUE(doc);
        // Checked first because operator[] would insert {0, 0} for a missing name and report a
        // wrong count instead of a missing golden.
        ASSERT_TRUE(golden.contains(name + ".psd")) << name;
        EXPECT_EQ(layersAndGroups(doc->info), golden[name + ".psd"]) << name << ": (layers, groups) as GIMP read them";
    }
}

}  // namespace gimp_goldens_test
}  // namespace pemlark::exporttest
