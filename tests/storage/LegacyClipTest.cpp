// Clip files whose layers are stored in the older per-layer format, written by Python's sqlite3
// and json modules (tests/model/legacy_layer_fixtures.py), open through the clip database with
// every layer converted into the current model.
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using librarytest::sqlite;
using librarytest::storedFormOf;

// Each test gets a fresh fixture object and with it a folder of its own, so the file one test
// converts or copies is not seen by the other.
class LegacyClipTest : public ::testing::Test {
protected:
    testing::TempDirectory mDir;
    // Built from mDir, so it has to stay declared after it: members are initialized in order of
    // declaration.
    std::filesystem::path mFile = mDir.path() / "Animations" / "CLIP.fmanim";

    // The script's clip in the given form ("database" or "document") at mFile.
    void writeClip(const char* form) {
        std::filesystem::create_directories(mFile.parent_path());
        std::string output;
        ASSERT_EQ(test::runShell("python3 " + test::shellQuoted(PEMLARK_LEGACY_LAYER_FIXTURES) + " " + form + " " +
                                     test::shellQuoted(mFile.string()),
                                 &output),
                  0)
            << output;
    }

    // Looks the layer up by id and casts it to L. A layer of another kind gives null and a
    // recorded failure, so callers wrap their checks in an if and the other layers are still
    // checked. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    template <class L>
    static std::shared_ptr<L> layerOf(const AnimationClip& clip, const char* id) {
        auto layer = std::dynamic_pointer_cast<L>(clip.layers[GUID(id)]);
        EXPECT_TRUE(layer) << id;
        return layer;
    }

    // The clip's layers as the script wrote them, read as the current model has them.
    static void expectConvertedLayers(const AnimationClip& clip) {
        // Matches the seven ids looked up below, so an extra layer made by the conversion fails
        // too.
        EXPECT_EQ(clip.layers.count(), 7);
        EXPECT_EQ(clip.data.cameraLayer, std::optional<GUID>(GUID("CAM")));

        if (auto background = layerOf<BackgroundLayer>(clip, "BG")) {
            EXPECT_EQ(background->color, (RGBColor{0.2f, 0.3f, 0.4f}));
            EXPECT_TRUE(background->includeInSymbols);
        }
        if (auto group = layerOf<GroupLayer>(clip, "G")) {
            EXPECT_EQ(group->blendMode, BlendMode::passthrough);
            EXPECT_EQ(group->children, std::vector<GUID>{GUID("V")});
            // Fatal because the next line dereferences the track. It returns from this function,
            // so the layers after the group go unchecked in that run.
            ASSERT_TRUE(group->keyframes && group->keyframes->get(KeyframeChannel::channel("op")));
            EXPECT_EQ(group->keyframes->get(KeyframeChannel::channel("op"))->count(), 2);
        }
        if (auto vector = layerOf<VectorLayer>(clip, "V")) {
            // The other half of the group's children list: both directions of the link must
            // survive the conversion.
            EXPECT_EQ(vector->parentGroupId, std::optional<GUID>(GUID("G")));
            ASSERT_EQ(vector->shapes.size(), 1u);
            EXPECT_EQ(vector->shapes[0].fill, Fill::color({1, 0.5f, 0, 1}));
            ASSERT_EQ(vector->shapes[0].path.subpaths.size(), 1u);
            EXPECT_EQ(vector->shapes[0].path.subpaths[0].controlPoints.size(), 3u);
        }
        if (auto camera = layerOf<CameraLayer>(clip, "CAM")) {
            EXPECT_EQ(camera->resolution, (Resolution{640, 480}));
            EXPECT_FLOAT_EQ(camera->outsideDarkening, 0.25f);
            EXPECT_TRUE(camera->alwaysDarkenOutside);
        }
        if (auto text = layerOf<TextLayer>(clip, "T")) {
            EXPECT_EQ(text->text, "Title");
            EXPECT_EQ(text->fontName, "System Font Bold");
            EXPECT_FLOAT_EQ(text->fontSize, 64);
            EXPECT_TRUE(text->keyframes && text->keyframes->get(KeyframeChannel::channel("pos")));
        }
        if (auto transform = layerOf<TransformLayer>(clip, "TR")) {
            EXPECT_TRUE(transform->keyframes && transform->keyframes->get(KeyframeChannel::channel("x")) &&
                        transform->keyframes->get(KeyframeChannel::channel("y")));
            EXPECT_EQ(transform->contentBounds, (Rect{0, 0, 10, 10}));
        }
        if (auto pixel = layerOf<PixelLayer>(clip, "P")) {
            EXPECT_FLOAT_EQ(pixel->opacity, 0.75f);
            EXPECT_EQ(pixel->transform.position, (Float2{7, 8}));
        }
    }

    // The record version of every layer row, in id order.
    std::string storedLayerVersions(const std::filesystem::path& file) const {
        // The data column is a BLOB, so it is cast to text before json_extract reads it. The shell
        // prints each row as the id, a bar and the version, such as V|3.
        return sqlite(file, "SELECT id, json_extract(CAST(data AS TEXT), '$.v') FROM layers ORDER BY id;");
    }
};

// What a save writes, against the older versions in the fixture: P goes from 2 to 4, T from 2 to
// 5, V from 2 to 3, and the rest from 1 to 2.
const char* const CURRENT_LAYER_VERSIONS = "BG|2\nCAM|2\nG|2\nP|4\nT|5\nTR|2\nV|3\n";

TEST_F(LegacyClipTest, AClipDatabaseOfOlderLayersOpensWithTheLayersConverted) {
    writeClip("database");
    const std::shared_ptr<AnimationClip> clip = AnimationClipLoader::load(mFile);
    ASSERT_TRUE(clip);
    expectConvertedLayers(*clip);
    EXPECT_EQ(storedLayerVersions(mFile), "BG|1\nCAM|1\nG|1\nP|2\nT|2\nTR|1\nV|2\n")
        << "reading changes nothing on disk";

    // Written anew, every layer takes its current form and reads back the same.
    const std::filesystem::path copy = mDir.path() / "Animations" / "COPY.fmanim";
    ASSERT_TRUE(AnimationClipLoader::save(*clip, copy));
    EXPECT_EQ(storedLayerVersions(copy), CURRENT_LAYER_VERSIONS);
    const std::shared_ptr<AnimationClip> again = AnimationClipLoader::load(copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(storedFormOf(*again), storedFormOf(*clip));
}

TEST_F(LegacyClipTest, AnOlderClipDocumentOfOlderLayersBecomesADatabaseOfCurrentLayers) {
    writeClip("document");
    const std::shared_ptr<AnimationClip> clip = AnimationClipLoader::load(mFile);
    ASSERT_TRUE(clip);
    expectConvertedLayers(*clip);
    // Unlike the database case, loading an older document rewrites mFile itself. The query can run
    // only because the file is by now a database, and its records are already in their current
    // form.
    EXPECT_EQ(storedLayerVersions(mFile), CURRENT_LAYER_VERSIONS);
    // This second load reads the database that the first one left, and must give the same clip as
    // the conversion did.
    const std::shared_ptr<AnimationClip> again = AnimationClipLoader::load(mFile);
    ASSERT_TRUE(again);
    EXPECT_EQ(storedFormOf(*again), storedFormOf(*clip));
}

}  // namespace
}  // namespace pemlark
