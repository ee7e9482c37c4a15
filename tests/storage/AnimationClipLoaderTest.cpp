/*
 * Tests how AnimationClipLoader stores a clip in an SQLite file and reads it back. The first save
 * writes the whole clip; later saves write just the rows named by the clip's change flags, clear
 * the flags on success, and roll back and keep them on failure. Loading also accepts an older JSON
 * document, which it converts, and damaged files, from which it takes what it can while noting the
 * damage and keeping a recovery copy. The longest tests patch stored frame numbers with SQL to the
 * ends of the Int range, then load, update and draw the scene.
 */
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace pemlark {
namespace {

using librarytest::passesIntegrityCheck;
using librarytest::schemaOf;
using librarytest::sqlite;
using librarytest::storedFormOf;

// A clip with a background, an animation layer S holding drawing D (with vector layer V), and a
// group G holding vector layer W.
std::shared_ptr<AnimationClip> clipLoaderSample(const char* id = "CLIP") {
    // makeClip supplies two layers of its own, a background and then a standard layer, so back()
    // is the standard one.
    auto clip = AnimationClipManager::makeClip(GUID(id), std::string("Sample"), 24, {640, 480}, false, true);
    const GUID standardId = clip->data.animationLayerOrder.back();
    auto drawing = std::make_shared<AnimationDrawing>(GUID("D"), standardId, 1, 3);
    auto v = std::make_shared<VectorLayer>(GUID("V"));
    v->name = "Ink";
    // Adding V to the drawing links the two, but the clip keeps its layers in one flat collection,
    // so V is added there as well.
    drawing->add(*v);
    clip->layers.add(v);
    clip->drawings.add(drawing);
    auto group = std::make_shared<GroupLayer>(GUID("G"));
    auto w = std::make_shared<VectorLayer>(GUID("W"));
    // Group membership is recorded on both sides: the child names its parent and the group lists
    // the child.
    w->parentGroupId = group->id();
    group->children = {w->id()};
    clip->layers.add(group);
    clip->layers.add(w);
    // The order lists the top layers alone. G goes in, while W is reached through G and V through
    // D, so the clip has five layers but three entries here.
    clip->data.animationLayerOrder.push_back(group->id());
    return clip;
}

std::string clipLoaderRows(const std::filesystem::path& file, const char* table) {
    // Each id comes back on its own line, sorted, so callers can compare the text or look for an
    // id followed by a newline.
    return sqlite(file, std::string("SELECT id FROM \"") + table + "\" ORDER BY id;");
}

std::string clipLoaderBytes(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are, so two reads can show whether a load changed the
    // file.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 12 fps clip INNER whose drawing T (frames 1-10) holds vector layer V.
std::shared_ptr<AnimationClip> tenFrameClip() {
    auto inner = AnimationClipManager::makeClip(GUID("INNER"), std::string("Inner"), 12, {64, 64}, false, true);
    const GUID track = inner->data.animationLayerOrder.back();
    auto ten = std::make_shared<AnimationDrawing>(GUID("T"), track, 1, 10);
    // The cast relies on the last layer in the order being the standard one from makeClip. The
    // layer lists the drawing's id, and the drawing names the layer.
    static_cast<StandardAnimationLayer&>(*inner->layers[track]).drawings = {ten->id()};
    auto ink = std::make_shared<VectorLayer>(GUID("V"));
    ten->add(*ink);
    inner->layers.add(ink);
    inner->drawings.add(ten);
    return inner;
}

// Draws the clip at a frame from its updated set.
void renderClipAt(const std::shared_ptr<AnimationClip>& clip, RenderDataSet& set, const RenderDataServices& services,
                  const GUID& project, int64_t frame, RenderMode mode) {
    // The contexts refer to one another, to the set and to the services by plain pointers, so all
    // of them must live until render returns.
    AnimationRenderContext animation(double(frame), 0, mode, {}, clip, 48000);
    animation.services = &services;
    LayerRenderContext render;
    render.renderData = &set;
    render.layerResolver = clip.get();
    render.animationRenderContext = &animation;
    render.projectId = project;
    // The queue gathers the drawing commands and is not passed to a renderer: the check is that
    // the clip can build them for this frame.
    RenderQueue queue;
    clip->render(queue, render);
}

// Gives each test its own temporary folder, and a path in it where no file exists yet.
class AnimationClipLoaderTest : public ::testing::Test {
protected:
    testing::TempDirectory mDir;
    // Built from mDir, so it must be declared after it. The Animations folder is not made here;
    // the first save has to create it.
    std::filesystem::path mFile = mDir.path() / "Animations" / "CLIP.fmanim";

    // Checks the file from outside the loader: SQLite finds it intact, the schema is exactly the
    // expected one, and the meta table has a single version row of 1.
    void expectWellFormed() {
        EXPECT_TRUE(passesIntegrityCheck(mFile));
        EXPECT_EQ(schemaOf(mFile), librarytest::CLIP_DATABASE_SCHEMA);
        EXPECT_EQ(sqlite(mFile, "SELECT key, value FROM meta_i;"), "v|1\n");
    }
};

TEST_F(AnimationClipLoaderTest, ANewFileHoldsTheWholeClipAndLoadsBackEqual) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    expectWellFormed();
    // A completed save clears the marks, so the next one starts from no changes.
    EXPECT_EQ(clip->changeFlags.value(), AnimationClipChangeFlags());
    EXPECT_EQ(clipLoaderRows(mFile, "animationClip"), "CLIP\n");
    // These are the background, the standard layer, V, G and W.
    EXPECT_EQ(sqlite(mFile, "SELECT count(*) FROM layers;"), "5\n");
    EXPECT_EQ(sqlite(mFile, "SELECT type FROM layers WHERE id = 'G';"), "5\n");
    EXPECT_EQ(clipLoaderRows(mFile, "drawings"), "D\n");

    Progress progress;
    const std::shared_ptr<AnimationClip> loaded = AnimationClipLoader::load(mFile, &progress);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(storedFormOf(*loaded), storedFormOf(*clip));
    // Progress must arrive at 1, and each range pushed on the way must have been popped again.
    EXPECT_FLOAT_EQ(progress.globalValue(), 1.0f);
    EXPECT_TRUE(progress.localRangeStack().empty());
    EXPECT_EQ(loaded->layers[GUID("V")]->drawingId, GUID("D"));
}

TEST_F(AnimationClipLoaderTest, AnEmptyClipWritesOnlyItsMetaAndClipRows) {
    // Constructed directly and not by makeClip, so it lacks even the background layer.
    AnimationClip clip(GUID("CLIP"));
    ASSERT_TRUE(AnimationClipLoader::save(clip, mFile));
    expectWellFormed();
    EXPECT_EQ(sqlite(mFile, "SELECT (SELECT count(*) FROM layers), (SELECT count(*) FROM drawings), "
                            "(SELECT count(*) FROM animationClip);"),
              "0|0|1\n");
    Progress progress;
    const std::shared_ptr<AnimationClip> loaded = AnimationClipLoader::load(mFile, &progress);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->layers.count(), 0);
    // With no layers or drawings to count, progress still has to end at 1.
    EXPECT_FLOAT_EQ(progress.globalValue(), 1.0f);
}

TEST_F(AnimationClipLoaderTest, LaterSavesWriteOnlyTheMarkedRows) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    // Kept to show that W's row held something other than the stale text before it was
    // overwritten.
    const std::string untouched = sqlite(mFile, "SELECT data FROM layers WHERE id = 'W';");

    // A row changed behind the clip's back shows what a save writes: only what is marked.
    sqlite(mFile, "UPDATE layers SET data = CAST('stale' AS BLOB) WHERE id IN ('V', 'W');");
    // V is changed and marked, so its stale row must be replaced. W gets no mark and must keep the
    // stale text.
    clip->layers[GUID("V")]->name = "Renamed";
    clip->markLayerAsUpdated(GUID("V"));
    auto x = std::make_shared<VectorLayer>(GUID("X"));
    // Changing the collection and marking the change are separate steps, and a later save goes by
    // the marks.
    clip->layers.add(x);
    clip->markLayerAsAdded(x->id());
    auto gone = clip->layers.remove(GUID("G"));
    clip->markLayerAsRemoved(GUID("G"), LayerType::group);
    clip->drawings.remove(GUID("D"));
    clip->markDrawingAsRemoved(GUID("D"));
    // Added and removed again before a save: never written.
    auto y = std::make_shared<VectorLayer>(GUID("Y"));
    // Y is not even among the clip's layers. Its two marks cancel out, so the save must not try to
    // write a row for it.
    clip->markLayerAsAdded(y->id());
    clip->markLayerAsRemoved(y->id(), LayerType::vector);

    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    expectWellFormed();
    EXPECT_EQ(clipLoaderRows(mFile, "layers").find("G\n"), std::string::npos);
    EXPECT_EQ(clipLoaderRows(mFile, "layers").find("Y\n"), std::string::npos);
    EXPECT_NE(clipLoaderRows(mFile, "layers").find("X\n"), std::string::npos);
    EXPECT_EQ(clipLoaderRows(mFile, "drawings"), "");
    EXPECT_NE(sqlite(mFile, "SELECT data FROM layers WHERE id = 'V';").find("Renamed"), std::string::npos);
    EXPECT_EQ(sqlite(mFile, "SELECT data FROM layers WHERE id = 'W';"), "stale\n") << "unmarked rows stay";
    EXPECT_NE(untouched, "stale\n");
    EXPECT_EQ(clip->changeFlags.value(), AnimationClipChangeFlags());
}

// The file still has V's row, so a removal followed by an addition before the next save has to
// merge into one update; a plain insert would meet the existing row.
TEST_F(AnimationClipLoaderTest, ARemovedLayerAddedAgainIsWrittenAsAnUpdate) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    auto v = clip->layers.remove(GUID("V"));
    clip->markLayerAsRemoved(GUID("V"), LayerType::vector);
    v->name = "Back";
    clip->layers.add(v);
    clip->markLayerAsAdded(GUID("V"));
    const AnimationClipChangeFlags flags = clip->changeFlags.value();
    EXPECT_TRUE(flags.layersUpdatedSinceLastSerialization.contains(GUID("V")));
    EXPECT_TRUE(flags.layersAddedSinceLastSerialization.empty());
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    EXPECT_NE(sqlite(mFile, "SELECT data FROM layers WHERE id = 'V';").find("Back"), std::string::npos);
}

TEST_F(AnimationClipLoaderTest, AnUpdateOfARowTheFileLacksWritesTheRow) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    // Takes the rows away without the clip knowing, so its update marks point at rows that are no
    // longer there. The save must write them anew.
    sqlite(mFile, "DELETE FROM layers WHERE id = 'V'; DELETE FROM drawings;");
    clip->markLayerAsUpdated(GUID("V"));
    clip->markDrawingAsUpdated(GUID("D"));
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    EXPECT_NE(clipLoaderRows(mFile, "layers").find("V\n"), std::string::npos);
    EXPECT_EQ(clipLoaderRows(mFile, "drawings"), "D\n");
    EXPECT_EQ(storedFormOf(*AnimationClipLoader::load(mFile)), storedFormOf(*clip));
}

// A save that went by the marks would put W alone into a file with nothing else in it. It must
// notice that the tables are gone and write everything.
TEST_F(AnimationClipLoaderTest, AFileThatIsGoneOrHasNoTablesIsWrittenWhole) {
    struct Case {
        const char* label;
        // Runs on the saved file and leaves it in the state the label names.
        std::function<void(const std::filesystem::path&)> damage;
    };
    const Case cases[] = {
        {"deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
        {"empty file", [](const std::filesystem::path& file) { std::ofstream(file, std::ios::trunc); }},
        {"a database without tables",
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             sqlite(file, "PRAGMA user_version = 1;");
         }},
        {"not a database", [](const std::filesystem::path& file) { std::ofstream(file) << "garbage, not SQLite"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto clip = clipLoaderSample();
        ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
        c.damage(mFile);
        clip->layers[GUID("W")]->name = "After";
        // W is the one marked row, yet the loaded clip must match in all five layers and the
        // drawing.
        clip->markLayerAsUpdated(GUID("W"));
        ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
        expectWellFormed();
        const std::shared_ptr<AnimationClip> loaded = AnimationClipLoader::load(mFile);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(storedFormOf(*loaded), storedFormOf(*clip));
        // Removed so that the next case begins with a full save to a new file.
        std::filesystem::remove(mFile);
    }
}

TEST_F(AnimationClipLoaderTest, AFailedDeleteIsSkippedAndTheSaveCompletes) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    // The trigger aborts deletes of layer rows and leaves inserts and updates working.
    sqlite(mFile, "CREATE TRIGGER keep BEFORE DELETE ON layers BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    clip->layers.remove(GUID("W"));
    clip->markLayerAsRemoved(GUID("W"), LayerType::vector);
    clip->layers[GUID("V")]->name = "Saved";
    clip->markLayerAsUpdated(GUID("V"));
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    // The marks are cleared although W's row is still there, so a later save has no removal left
    // to carry out.
    EXPECT_EQ(clip->changeFlags.value(), AnimationClipChangeFlags());
    EXPECT_NE(clipLoaderRows(mFile, "layers").find("W\n"), std::string::npos);
    EXPECT_NE(sqlite(mFile, "SELECT data FROM layers WHERE id = 'V';").find("Saved"), std::string::npos);
}

TEST_F(AnimationClipLoaderTest, AFailedWriteRollsBackAndKeepsTheMarks) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    const std::string before = sqlite(mFile, ".dump");
    // This trigger refuses updates while inserts still work, so X could be written and V cannot.
    sqlite(mFile, "CREATE TRIGGER refuse BEFORE UPDATE ON layers BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Dumped with the trigger in place, because the trigger is part of the dump and the failed
    // save must leave exactly this text.
    const std::string refusing = sqlite(mFile, ".dump");
    auto x = std::make_shared<VectorLayer>(GUID("X"));
    clip->layers.add(x);
    clip->markLayerAsAdded(x->id());
    clip->markLayerAsUpdated(GUID("V"));
    // A copy taken before the save, to show that the failure leaves the marks untouched.
    const AnimationClipChangeFlags pending = clip->changeFlags.value();

    const Status status = AnimationClipLoader::save(*clip, mFile);
    EXPECT_FALSE(status);
    EXPECT_EQ(clip->changeFlags.value(), pending);
    EXPECT_EQ(sqlite(mFile, ".dump"), refusing) << "the added row was rolled back";
    EXPECT_TRUE(passesIntegrityCheck(mFile));

    // With the obstacle gone, the kept marks let the next save write both X and V without their
    // being marked again.
    sqlite(mFile, "DROP TRIGGER refuse;");
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    EXPECT_EQ(storedFormOf(*AnimationClipLoader::load(mFile)), storedFormOf(*clip));
    EXPECT_NE(before, sqlite(mFile, ".dump"));
}

TEST_F(AnimationClipLoaderTest, AnOlderClipDocumentIsConvertedAtItsFirstLoad) {
    auto clip = clipLoaderSample();
    // Builds the older form: one JSON document with the clip's record and, under ly and dr, the
    // layers and drawings that the database keeps in tables.
    json::Value document = AnimationClipCoding::encode(*clip);
    json::Value layers = json::Value::array();
    for (const auto& [id, layer] : clip->layers) layers.push(AnyLayer(layer).toJson());
    json::Value drawings = json::Value::array();
    for (const auto& [id, drawing] : clip->drawings) drawings.push(drawing->toJson());
    document.set("ly", std::move(layers));
    document.set("dr", std::move(drawings));
    std::filesystem::create_directories(mFile.parent_path());
    // The document lies at the very path where the database is expected, so load has to tell the
    // two apart by content.
    std::ofstream(mFile) << document.dump();

    Progress progress;
    const std::shared_ptr<AnimationClip> loaded = AnimationClipLoader::load(mFile, &progress);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(storedFormOf(*loaded), storedFormOf(*clip));
    EXPECT_FLOAT_EQ(progress.globalValue(), 1.0f);
    // By now the load has replaced the document with a database, and the second load below reads
    // that.
    expectWellFormed();
    // No file with this suffix may remain next to the clip once the conversion is done.
    std::filesystem::path temporary = mFile;
    temporary += ".tmp";
    EXPECT_FALSE(std::filesystem::exists(temporary));
    const std::shared_ptr<AnimationClip> again = AnimationClipLoader::load(mFile);
    ASSERT_TRUE(again);
    EXPECT_EQ(storedFormOf(*again), storedFormOf(*clip));
}

// A file that cannot be read as a clip loads as none; one whose layer record does not decode loads
// with a placeholder layer in its place, one whose drawing record does not decode without that
// drawing, one without its version record whole. Either way the file is left as it is, and kept
// for recovery unless it is of a later version.
TEST_F(AnimationClipLoaderTest, UnreadableFilesAreKeptForRecoveryAndADamagedLayerIsAPlaceholder) {
    // With a placeholder for layer V, without drawing D, as a placeholder clip of every layer and
    // drawing (the clip record lost), without any layer (their table lost).
    enum class Loads { not_, whole, withPlaceholder, withoutDrawing, asPlaceholderClip, withoutLayers };
    // A case sets either sql, which damages a saved database, or text, which becomes the whole
    // file; the loop chooses by whether sql is null.
    struct Case {
        const char* label;
        const char* sql;  // run on a good clip database
        const char* text = nullptr;  // else the file's whole text
        Loads loads = Loads::not_;
        bool keptAside = true;  // a copy is kept for recovery
    };
    // The rows go from the version through the clip, layer and drawing records to a lost table,
    // and then to older documents. json_set works on text, so the data is cast to TEXT and back to
    // BLOB; one drawing gets the least 64-bit Int as its s value.
    const Case cases[] = {
        {"a newer version", "UPDATE meta_i SET value = 2 WHERE key = 'v';", nullptr, Loads::not_, false},
        {"no version row", "DELETE FROM meta_i;", nullptr, Loads::whole},
        {"no clip row", "DELETE FROM animationClip;", nullptr, Loads::asPlaceholderClip},
        {"a clip row that does not decode", "UPDATE animationClip SET data = CAST('{\"v\":5}' AS BLOB);", nullptr,
         Loads::asPlaceholderClip},
        {"a layer of no kind", "UPDATE layers SET type = 50 WHERE id = 'V';", nullptr, Loads::withPlaceholder},
        {"a layer row that does not decode", "UPDATE layers SET data = CAST('[1' AS BLOB) WHERE id = 'V';", nullptr,
         Loads::withPlaceholder},
        {"a drawing row that does not decode", "UPDATE drawings SET data = CAST('{\"v\"' AS BLOB) WHERE id = 'D';",
         nullptr, Loads::withoutDrawing},
        {"a drawing from the least Int", "UPDATE drawings SET data = CAST(json_set(CAST(data AS TEXT), '$.s', "
                                         "-9223372036854775807 - 1) AS BLOB) WHERE id = 'D';",
         nullptr, Loads::withoutDrawing},
        {"no layers table", "DROP TABLE layers;", nullptr, Loads::withoutLayers},
        {"an older document of a newer version", nullptr, "{\"v\": 9}", Loads::not_, false},
        {"an older document that does not decode", nullptr, "{\"v\": 5}"},
        {"an older document of null", nullptr, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the whole folder, so that no file of the case before is taken for this one's.
        std::filesystem::remove_all(mFile.parent_path());
        // Stays empty for the text cases, which have no saved clip to compare with.
        std::optional<librarytest::StoredClip> saved;
        if (c.sql) {
            auto clip = clipLoaderSample();
            ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
            saved = storedFormOf(*clip);
            sqlite(mFile, c.sql);
        } else {
            std::filesystem::create_directories(mFile.parent_path());
            std::ofstream(mFile) << c.text;
        }
        // Read after the damage and before the load, for the check that loading does not rewrite
        // the file.
        const std::string stored = clipLoaderBytes(mFile);
        Progress progress;
        const std::shared_ptr<AnimationClip> loaded = AnimationClipLoader::load(mFile, &progress);
        EXPECT_EQ(loaded != nullptr, c.loads != Loads::not_);
        if (loaded && c.loads == Loads::asPlaceholderClip) {
            EXPECT_EQ(loaded->damageFoundOnLoad.size(), 1u);
            EXPECT_EQ(loaded->id(), GUID("CLIP"));
            EXPECT_EQ(loaded->name(), "Clip failed to load");
            EXPECT_EQ(loaded->layers.count(), 5);
            EXPECT_TRUE(loaded->drawings.contains(GUID("D")));
            // With the clip record lost, the order must be worked out from the layers: V sits in a
            // drawing and W in a group, so the background, the standard layer and G remain.
            std::vector<LayerType> top;
            for (const GUID& id : loaded->data.animationLayerOrder) top.push_back(loaded->layers[id]->type());
            EXPECT_EQ(top, (std::vector<LayerType>{LayerType::background, LayerType::standard, LayerType::group}))
                << "the top layers, background first, as they were stored";
            EXPECT_EQ(loaded->data.animationLayerOrder.back(), GUID("G"));
        } else if (loaded && c.loads == Loads::withoutLayers) {
            EXPECT_EQ(loaded->damageFoundOnLoad.size(), 2u) << "the layers that do not read, and those the clip names";
            EXPECT_EQ(loaded->layers.count(), 0);
            EXPECT_TRUE(loaded->drawings.contains(GUID("D")));
        } else if (loaded && c.loads == Loads::whole) {
            // The content is complete, yet the missing version row still counts as one damage
            // entry.
            EXPECT_EQ(loaded->damageFoundOnLoad.size(), 1u);
            EXPECT_EQ(storedFormOf(*loaded), saved);
        } else if (loaded) {
            EXPECT_EQ(loaded->damageFoundOnLoad.size(), 1u);
            // V must be there in both remaining cases: as a placeholder when its own record is
            // bad, as itself when just the drawing is lost.
            ASSERT_TRUE(loaded->layers[GUID("V")]);
            const bool placeholder = c.loads == Loads::withPlaceholder;
            EXPECT_EQ(loaded->damagedLayers,
                      placeholder ? std::unordered_set<GUID>{GUID("V")} : std::unordered_set<GUID>{});
            EXPECT_EQ(loaded->layers[GUID("V")]->type() == LayerType::placeholder, placeholder);
            EXPECT_EQ(loaded->drawings.contains(GUID("D")), placeholder);
            EXPECT_EQ(loaded->layers.count(), 5) << "every other layer loads";
        }
        EXPECT_TRUE(progress.localRangeStack().empty());
        // The two cases of a later version expect no recovery copy; the others expect one, even
        // where the whole clip could be read.
        EXPECT_EQ(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(mFile)), c.keptAside);
        EXPECT_TRUE(std::filesystem::exists(mFile)) << "the file stays in place";
        EXPECT_EQ(clipLoaderBytes(mFile), stored);
    }
}

// A 24 fps scene whose drawing D (frames 1-48) holds a symbol S of a 12 fps clip ten frames
// long, its record given a time and a lead-in at the limits of the Int range by a hostile file:
// the scene opens with the symbol, its time at least 1 and its lead-in at least 0, and at every
// frame of the drawing, through each loop and at either frame rate, it shows a frame of its
// clip, is drawn, and finds a frame not before the drawing's first that shows the same.
TEST_F(AnimationClipLoaderTest, ASymbolsTimeAndLeadInAtTheIntLimitsOpenAndEveryFrameShowsAFrameOfItsClip) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    const GUID project("P");
    const std::filesystem::path innerFile = mDir.path() / "Animations" / "INNER.fmanim";
    // The symbol refers to this clip by id, so the clip is stored in a file of its own and loaded
    // afresh for each combination.
    ASSERT_TRUE(AnimationClipLoader::save(*tenFrameClip(), innerFile));
    const AnimationClipHandle inner{GUID("INNER")};

    // time and leadIn go into the file as SQL; readTime and readLeadIn are what the loader must
    // make of them. The time is raised to at least 1 and the lead-in to at least 0, while the
    // largest Int passes unchanged.
    struct Stored {
        const char* label;
        const char* time;  // SQL of the stored "t" and "tLI"
        const char* leadIn;
        int64_t readTime, readLeadIn;
        bool timeKey = false;  // a "ti" keyframe at the least frame holding the largest time
    };
    const Stored stored[] = {
        {"both at the maximum", "9223372036854775807", "9223372036854775807", MAX, MAX},
        {"both at the minimum", "-9223372036854775807 - 1", "-9223372036854775807 - 1", 1, 0},
        {"the largest time after one frame", "9223372036854775807", "1", MAX, 1},
        {"the largest lead-in to frame 2", "2", "9223372036854775807", 2, MAX},
        {"a time key at the least frame", "1", "0", 1, 0, true},
    };
    // Neither start nor end is given in these three: a normal loop, one back and forth, and one
    // switched off.
    const Loop loops[] = {{std::nullopt, std::nullopt, true, LoopMode::normal},
                          {std::nullopt, std::nullopt, true, LoopMode::boomerang},
                          {std::nullopt, std::nullopt, false, LoopMode::normal}};
    for (const Stored& k : stored) {
        for (const Loop& loop : loops) {
            // Five stored pairs, three loops and two rates make 30 scenes, each checked at 48
            // frames.
            for (const bool ownRate : {true, false}) {
                SCOPED_TRACE(::testing::Message() << k.label << (loop.enabled ? "" : ", no loop")
                                                  << (loop.mode == LoopMode::boomerang ? ", boomerang" : "")
                                                  << (ownRate ? ", own rate" : ", one clip frame a frame"));
                // The scene is built anew each time, so the patched file of the last combination
                // must go first.
                std::filesystem::remove(mFile);
                auto scene = AnimationClipManager::makeClip(GUID("CLIP"), std::string("Scene"), 24, {64, 64}, false, true);
                const GUID track = scene->data.animationLayerOrder.back();
                auto drawing = std::make_shared<AnimationDrawing>(GUID("D"), track, 1, 48);
                static_cast<StandardAnimationLayer&>(*scene->layers[track]).drawings = {drawing->id()};
                auto symbol = std::make_shared<SymbolLayer>(inner, GUID("S"));
                symbol->loop = loop;
                symbol->useOwnFrameRate = ownRate;
                // This key is set on the model before saving, since the SQL below patches just the
                // time and the lead-in.
                if (k.timeKey) {
                    symbol->keyframes = KeyframeData{};
                    symbol->keyframes->set(KeyframeChannel::channel("ti"),
                                           KeyframeChannelData{{std::numeric_limits<int64_t>::min()},
                                                               {EasingCurve::linear()},
                                                               KeyframeValues{std::vector<int64_t>{MAX}}});
                }
                drawing->add(*symbol);
                scene->layers.add(symbol);
                scene->drawings.add(drawing);
                ASSERT_TRUE(AnimationClipLoader::save(*scene, mFile));
                // The limits are written after the save, straight into the row, so what the model
                // would accept does not matter and the loader has to deal with them.
                sqlite(mFile, std::string("UPDATE layers SET data = CAST(json_set(CAST(data AS TEXT), '$.t', ") + k.time +
                                  ", '$.tLI', " + k.leadIn + ") AS BLOB) WHERE id = 'S';");

                const std::shared_ptr<AnimationClip> opened = AnimationClipLoader::load(mFile);
                ASSERT_TRUE(opened);
                // The cast also gives null for a placeholder layer, which tells a symbol that was
                // read from one that was not.
                const auto read = std::dynamic_pointer_cast<SymbolLayer>(opened->layers[GUID("S")]);
                ASSERT_TRUE(read) << "the symbol is read, not a placeholder";
                EXPECT_EQ(read->time, k.readTime);
                EXPECT_EQ(read->timeLeadIn, k.readLeadIn);
                AnimationClipManager clips;
                // The symbol's clip is looked up through this manager, so both clips are added
                // before the first update.
                clips.add(opened);
                clips.add(AnimationClipLoader::load(innerFile));
                RenderDataSetManager sets;
                const RenderDataServices services{.animationClips = &clips, .renderDataSets = &sets};
                // The clip frame the symbol shows at a local frame, evaluated on a set of its own.
                const auto shownAt = [&](int64_t local) {
                    RenderDataSet set(opened->id(), local + 1, false, std::nullopt, true);
                    LayerUpdateContext context(local + 1, std::nullopt, {}, 0, set, {}, std::nullopt, true, project, opened);
                    context.services = &services;
                    read->update(context);
                    return set.withRenderData<SymbolLayer::RenderData>(read->id(), [](SymbolLayer::RenderData& d) {
                        return d.clipFrame;
                    });
                };
                for (int64_t frame = 1; frame <= 48; ++frame) {
                    SCOPED_TRACE(frame);
                    const auto set = sets.get(RenderDataSetHandle{opened->id(), frame, false, std::nullopt, true});
                    set->updateIfNecessary(services, project, {}, std::nullopt);
                    const double shown = set->withRenderData<SymbolLayer::RenderData>(
                        read->id(), [](SymbolLayer::RenderData& d) { return d.clipFrame; });
                    EXPECT_TRUE(std::isfinite(shown));
                    EXPECT_GE(shown, 1);
                    if (loop.enabled) {
                        // clipFrame is a double, so the tenth frame reaches up to 11: a value of
                        // 10.5 is still inside the clip.
                        EXPECT_LT(shown, 11) << "within the clip's ten frames";
                    }
                    // Two routes must agree, the update of the whole set and that of the symbol
                    // alone; scene frame 1, for example, is local frame 0.
                    EXPECT_EQ(shownAt(frame - 1), shown);
                    renderClipAt(opened, *set, services, project, frame, RenderMode::editing);
                    // Without a loop, every frame past the clip's end maps to one of them.
                    const int64_t same = read->getClipFrame(frame - 1, 0, project, clips, 24);
                    EXPECT_GE(same, 0);
                    if (loop.enabled) {
                        EXPECT_EQ(shownAt(same), shown) << "at the equivalent frame " << same;
                    }
                }
            }
        }
    }
}

TEST_F(AnimationClipLoaderTest, AMissingFileLeavesAMarkerAndADatabaseErrorLeavesTheFile) {
    EXPECT_FALSE(AnimationClipLoader::load(mFile));
    // Loading a missing file leaves a marker but must not create the file itself, as opening an
    // SQLite database can.
    EXPECT_TRUE(std::filesystem::exists(SQLiteUtils::missingMarkerPath(mFile)));
    EXPECT_FALSE(std::filesystem::exists(mFile));

    // A folder where the file should be cannot be opened at all: no clip, and nothing ends.
    std::filesystem::create_directories(mFile);
    // The failure is reported as a database error, and load then returns null and leaves the
    // folder alone.
    EXPECT_EQ(AnimationClipLoader::readDatabase(mFile).kind, DBDecodeKind::randomDBError);
    EXPECT_FALSE(AnimationClipLoader::load(mFile));
    EXPECT_TRUE(std::filesystem::is_directory(mFile));
}

TEST_F(AnimationClipLoaderTest, VacuumKeepsTheClipReadable) {
    auto clip = clipLoaderSample();
    ASSERT_TRUE(AnimationClipLoader::save(*clip, mFile));
    // Vacuuming rebuilds the database file, so both its integrity and its content are checked
    // afterwards.
    AnimationClipLoader::cleanupDatabase(mFile);
    EXPECT_TRUE(passesIntegrityCheck(mFile));
    EXPECT_EQ(storedFormOf(*AnimationClipLoader::load(mFile)), storedFormOf(*clip));
    AnimationClipLoader::cleanupDatabase(mDir.path() / "absent" / "x.fmanim");  // printed, nothing else
}

TEST_F(AnimationClipLoaderTest, DefaultClips) {
    // Without a name the clip is called Unnamed, and with true as the last argument its background
    // comes out hidden.
    const auto minimal = AnimationClipLoader::createMinimalAnimationClip(GUID("M"), std::nullopt, 12, {320, 200}, true);
    EXPECT_EQ(minimal->name(), "Unnamed");
    EXPECT_EQ(minimal->data.fps, 12);
    EXPECT_EQ(minimal->resolution, (Resolution{320, 200}));
    // The background is the one layer here; there is no standard layer as in the clips from
    // makeClip.
    ASSERT_EQ(minimal->data.animationLayerOrder.size(), 1u);
    const auto background = minimal->layers[minimal->data.animationLayerOrder[0]];
    ASSERT_TRUE(background);
    EXPECT_EQ(background->type(), LayerType::background);
    EXPECT_FALSE(background->visible);
    EXPECT_FALSE(minimal->lastPersistedDate());
    EXPECT_EQ(minimal->loadedFromSerializationVersion, 5);
    EXPECT_EQ(minimal->drawings.count(), 0);

    // A placeholder keeps the id of the clip it stands for and gets a fixed size and frame rate.
    const auto placeholder = AnimationClipLoader::createPlaceholder(AnimationClipHandle{GUID("P")});
    EXPECT_EQ(placeholder->id(), GUID("P"));
    EXPECT_EQ(placeholder->name(), "Clip failed to load");
    EXPECT_EQ(placeholder->resolution, (Resolution{256, 256}));
    EXPECT_EQ(placeholder->data.fps, 24);
    EXPECT_TRUE(placeholder->layers[placeholder->data.animationLayerOrder[0]]->visible);
}


// A 24 fps scene: drawing D (1-48) holds a symbol S of a ten-frame 12 fps clip looping 3-6 back
// and forth, group G loops 2-40 over an animation layer whose drawing ends at 5, a marker spans
// 3-9 and the thumbnail shows frame 4.
std::shared_ptr<AnimationClip> storedFramesScene(const AnimationClipHandle& inner) {
    auto scene = AnimationClipManager::makeClip(GUID("CLIP"), std::string("Scene"), 24, {64, 64}, false, true);
    const GUID track = scene->data.animationLayerOrder.back();
    auto drawing = std::make_shared<AnimationDrawing>(GUID("D"), track, 1, 48);
    static_cast<StandardAnimationLayer&>(*scene->layers[track]).drawings = {drawing->id()};
    auto symbol = std::make_shared<SymbolLayer>(inner, GUID("S"));
    // Each frame number that the next test overwrites gets an ordinary value in this scene: this
    // loop, the group's start and end, the marker and the thumbnail frame.
    symbol->loop = Loop{3, 6, true, LoopMode::boomerang};
    drawing->add(*symbol);
    scene->layers.add(symbol);
    scene->drawings.add(drawing);
    auto group = std::make_shared<GroupLayer>(GUID("G"));
    group->loopMode = LoopMode::normal;
    // The group's loop runs to 40 while its drawing stops at 5, so most of the loop lies past the
    // drawing.
    group->startFrame = 2;
    group->endFrame = 40;
    auto looped = std::make_shared<StandardAnimationLayer>(GUID("A"));
    looped->parentGroupId = group->id();
    auto five = std::make_shared<AnimationDrawing>(GUID("E"), looped->id(), 1, 5);
    looped->drawings = {five->id()};
    auto ink = std::make_shared<VectorLayer>(GUID("W"));
    five->add(*ink);
    group->children = {looped->id()};
    // All three layers go into the flat collection, whereas the order below takes just the group.
    for (const auto& layer : std::initializer_list<std::shared_ptr<BaseLayer>>{group, looped, ink}) scene->layers.add(layer);
    scene->drawings.add(five);
    scene->data.animationLayerOrder.push_back(group->id());
    scene->data.markers = {FrameMarker{3, 9, "m", std::nullopt, true}};
    scene->data.thumbFrame = 4;
    return scene;
}

// The other frames a scene's records store, each set by a hostile file to the ends of the Int
// range and just past 2^53: the scene opens with them read within the stored frames (a group's
// and a symbol's loop and the thumbnail frame from 1, as their commands set them), and at its
// frames, its thumbnail's and its last, it is updated and drawn without overflowing.
TEST_F(AnimationClipLoaderTest, StoredFramesAtTheIntLimitsOpenWithinTheStoredFramesAndEvaluate) {
    constexpr int64_t EDGE = MAX_STORED_FRAME;
    const GUID project("P");
    const std::filesystem::path innerFile = mDir.path() / "Animations" / "INNER.fmanim";
    ASSERT_TRUE(AnimationClipLoader::save(*tenFrameClip(), innerFile));
    const AnimationClipHandle inner{GUID("INNER")};

    using Read = std::function<std::optional<int64_t>(const AnimationClip&)>;
    // Both lambdas return null if the layer was replaced by a placeholder, so the test asserts
    // them before reading through them.
    const auto group = [](const AnimationClip& c) { return std::dynamic_pointer_cast<GroupLayer>(c.layers[GUID("G")]); };
    const auto symbol = [](const AnimationClip& c) { return std::dynamic_pointer_cast<SymbolLayer>(c.layers[GUID("S")]); };
    // One stored number: where it lies, how to read it back, and what it must become from each of
    // the three patched values.
    struct Stored {
        const char* label;
        const char* row;   // the WHERE of the layer row, or null for the clip row
        const char* path;  // the JSON path set in the row
        Read read;
        int64_t atMax, atMin, past;  // read from the largest Int, the least and 2^53 + 1
    };
    // Loop, group and thumbnail frames are held between 1 and EDGE, whereas a marker may go down
    // to -EDGE.
    const Stored stored[] = {
        {"group start", "id = 'G'", "$.sF", [&](const AnimationClip& c) { return group(c)->startFrame; }, EDGE, 1, EDGE},
        {"group end", "id = 'G'", "$.eF", [&](const AnimationClip& c) { return group(c)->endFrame; }, EDGE, 1, EDGE},
        {"symbol loop start", "id = 'S'", "$.lo.s", [&](const AnimationClip& c) { return symbol(c)->loop.start; }, EDGE,
         1, EDGE},
        {"symbol loop end", "id = 'S'", "$.lo.e", [&](const AnimationClip& c) { return symbol(c)->loop.end; }, EDGE, 1,
         EDGE},
        {"thumbnail frame", nullptr, "$.tF", [](const AnimationClip& c) { return c.data.thumbFrame; }, EDGE, 1, EDGE},
        {"marker start", nullptr, "$.ma[0].s", [](const AnimationClip& c) { return c.data.markers.at(0).startFrame; },
         EDGE, -EDGE, EDGE},
        {"marker end", nullptr, "$.ma[0].e", [](const AnimationClip& c) { return c.data.markers.at(0).endFrame; }, EDGE,
         -EDGE, EDGE},
    };
    for (const Stored& k : stored) {
        // 2^53 + 1 is the first positive whole number that a double cannot hold exactly, so the
        // limit is checked close by and not just at the far ends.
        for (const auto& [value, expected] : {std::pair<const char*, int64_t>{"9223372036854775807", k.atMax},
                                              {"-9223372036854775807 - 1", k.atMin},
                                              {"9007199254740993", k.past}}) {
            SCOPED_TRACE(::testing::Message() << k.label << " " << value);
            std::filesystem::remove(mFile);
            ASSERT_TRUE(AnimationClipLoader::save(*storedFramesScene(inner), mFile));
            // The clip table has a single row, so its update needs no WHERE; layer rows are picked
            // by id.
            sqlite(mFile, std::string("UPDATE ") + (k.row ? "layers" : "animationClip") +
                              " SET data = CAST(json_set(CAST(data AS TEXT), '" + k.path + "', " + value + ") AS BLOB)" +
                              (k.row ? std::string(" WHERE ") + k.row : std::string()) + ";");
            const std::shared_ptr<AnimationClip> opened = AnimationClipLoader::load(mFile);
            ASSERT_TRUE(opened);
            // Bringing a number into range is not counted as damage.
            EXPECT_TRUE(opened->damageFoundOnLoad.empty());
            ASSERT_TRUE(group(*opened) && symbol(*opened)) << "read, not placeholders";
            EXPECT_EQ(k.read(*opened), expected);

            AnimationClipManager clips;
            clips.add(opened);
            clips.add(AnimationClipLoader::load(innerFile));
            RenderDataSetManager sets;
            const RenderDataServices services{.animationClips = &clips, .renderDataSets = &sets};
            const int64_t last = opened->getLastFrames(nullptr).lastGloballyVisibleFrame;
            EXPECT_LE(last, EDGE);
            // Frame 5 ends the group's drawing and 41 lies just past its loop. The thumbnail frame
            // is EDGE when it was patched upwards, which puts very large frame numbers through the
            // update and the drawing.
            for (const int64_t frame : {int64_t(1), int64_t(5), int64_t(17), int64_t(41), opened->data.thumbFrame, last}) {
                SCOPED_TRACE(frame);
                const auto set = sets.get(RenderDataSetHandle{opened->id(), frame, false, std::nullopt, true});
                set->updateIfNecessary(services, project, {}, std::nullopt);
                renderClipAt(opened, *set, services, project, frame, RenderMode::export_);
                // The result is a local frame, so 0 is its least value.
                EXPECT_GE(symbol(*opened)->getClipFrame(frame - 1, 0, project, clips, 24), 0);
                (void)firstMarkerIndex(opened->data.markers, frame);
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
