/*
 * Saves a ProjectResources registry to a SQLite project file, reads it back and compares the two,
 * along with the registry's JSON form. Most tests go through a fixture whose save encodes the
 * registry in one write transaction and clears its change flags after the commit, and whose fetch
 * builds a new registry from the rows. Rows written by hand in SQL stand for gaps, damage and
 * unknown values, and triggers make a save fail partway. The closing test applies random
 * operations and compares memory with the stored rows after the saves scattered among them.
 */
#include "engine/model/project/MetaTables.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources+Records.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace pemlark::resource_persistence_test {
namespace {

using test::expectRegistryInvariants;
using test::g;
using test::layerOwner;
using test::sharedNamed;
using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

// A project database file with the tables a project save makes before the registry's rows.
class PersistenceFixture : public ::testing::Test {
protected:
    // ASSERT macros return from the enclosing function, which a constructor cannot do, so a failed
    // open is recorded with EXPECT. The path is usable here because mDir is initialized before the
    // body runs.
    PersistenceFixture() {
        auto queue = db::DatabaseQueue::open(path());
        EXPECT_TRUE(queue.ok());
        mQueue = std::move(*queue);
    }
    [[nodiscard]] std::filesystem::path path() const { return mDir.path() / "project.db"; }
    db::DatabaseQueue& queue() { return *mQueue; }

    // Creates the project tables when the file is new; saves; empties the flags on commit.
    Status save(ProjectResources& resources) {
        // The value is taken before the transaction and mSaved changes only after success, so a
        // first save that fails is followed by another one that creates the tables again.
        const bool exists = mSaved;
        Status status = queue().write([&](db::Database& database) -> Status {
            if (!exists) {
                // An error returned from the lambda ends the save before any registry rows are
                // encoded, and the tables belong to the same transaction as those rows.
                PEMLARK_TRY(database.create(MetaDRecord::table()));
                PEMLARK_TRY(ProjectResources::initialize(database));
            }
            // With exists true the oR row is updated in place rather than inserted, which is why
            // the failed-write test can break a later save by deleting that row or by refusing
            // updates on meta_d.
            return resources.encode(database, exists);
        });
        // The flags say what the next save has to write, so they are emptied only once the write
        // has succeeded. Clearing them inside the transaction would lose the pending changes if
        // the commit failed.
        if (status) {
            resources.didCommitEncode();
            mSaved = true;
        }
        return status;
    }
    // The rows hold a texture's size but no pixel format, so the caller supplies the format that
    // the loaded handles get.
    Result<std::shared_ptr<ProjectResources>> fetch(TexturePixelFormat format = TexturePixelFormat::bgra8) {
        return queue().read([&](db::Database& database) { return ProjectResources::fetch(database, format); });
    }
    // A failed fetch is recorded and an empty registry returned, so callers can dereference the
    // result and the test goes on to report its other mismatches.
    std::shared_ptr<ProjectResources> fetched(TexturePixelFormat format = TexturePixelFormat::bgra8) {
        auto resources = fetch(format);
        EXPECT_TRUE(resources.ok()) << (resources.ok() ? "" : resources.error().message);
        return resources.ok() ? *resources : std::make_shared<ProjectResources>();
    }
    // The ASSERT leaves only this helper. The calling test is marked as failed but continues with
    // its next statement.
    void execute(const std::string& sql) {
        const Status status = queue().write([&](db::Database& database) { return database.execute(sql); });
        ASSERT_TRUE(status) << status.error().message;
    }
    // Gives -1 when the query fails, so a missing table is told apart from an empty one, which
    // gives 0.
    int64_t count(const std::string& table) {
        auto row = queue().read([&](db::Database& database) { return database.fetchRow("SELECT count(*) AS n FROM " + table); });
        return row.ok() && *row ? (*row)->integer("n").valueOr(-1) : -1;
    }
    json::Value otherResources() {
        auto row = queue().read([](db::Database& database) { return fetchMetaBlob(database, "oR"); });
        if (!row.ok() || !*row)
            return {};
        // The stored bytes carry no terminator, so the string is built from pointer and size. This
        // also keeps a zero byte inside the value from cutting it short.
        return test::parsed(std::string(reinterpret_cast<const char*>((*row)->value.data()), (*row)->value.size()));
    }

    // Members are destroyed in reverse order, so the queue declared below goes away before the
    // directory that holds its file. Swapping the two would destroy the directory object while the
    // database is still open.
    testing::TempDirectory mDir;
    std::unique_ptr<db::DatabaseQueue> mQueue;
    // True once the file has its tables. Tests that drop the tables by hand must reset it, or the
    // next save would skip creating them.
    bool mSaved = false;
};

TEST_F(PersistenceFixture, AnEmptyRegistryWritesEmptyTablesAndAnOtherResourcesDocument) {
    ProjectResources resources;
    ASSERT_TRUE(save(resources));
    // A count of 0 also proves that the table exists, since the helper gives -1 for a missing one.
    for (const char* table : {"res_anim_clips", "res_video_clips", "res_audio_clips", "res_shared_textures",
                              "res_shared_owners", "folders"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table), 0);
    }
    // python3 reads the document from the file and finds its keys in order.
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "(value,) = db.execute(\"SELECT value FROM meta_d WHERE key = 'oR'\").fetchone()\n"
        "doc = json.loads(bytes(value))\n"
        "print(','.join(doc.keys()), doc['v'], sum(len(doc[k]) for k in list(doc)[1:]))\n";
    std::string output;
    // The script sums the lengths of the values after the first key, because v is a number and has
    // no length. One version and six empty arrays therefore print as "1 0". Its bytes(value) call
    // raises an error on a Python string, so the run also shows that the document is stored as a
    // blob and not as text.
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(path().string()),
                             &output),
              0)
        << output;
    EXPECT_EQ(output, "v,dRI,txD,tSD,anD,viD,auD 1 0\n");
}

// Saves twice through the same registry: the first save inserts rows for everything, the second
// has to replace and delete rows to follow the changes made in between.
TEST_F(PersistenceFixture, RowsFollowTheRegistryAcrossSaves) {
    ProjectResources resources;
    resources.add(AnimationClipHandle{g("clip")});
    resources.add(VideoClipHandle(g("video")));
    resources.add(AudioClipHandle(g("audio"), AudioFileType::flac));
    resources.addSharedOwner(sharedNamed("lone", {1, 2, 3, 4}), std::nullopt, layerOwner("a"));
    resources.addSharedOwner(sharedNamed("pair"), std::nullopt, layerOwner("b"));
    resources.addSharedOwner(sharedNamed("pair"), layerOwner("b"), layerOwner("c"));
    ASSERT_TRUE(save(resources));
    // Texture rows are counted per owner, not per texture: a holds lone, while b and c both hold
    // pair, which makes three rows. Only the two owners of pair get owner rows, because a texture
    // with a single owner has no owner list.
    EXPECT_EQ(count("res_shared_textures"), 3);
    EXPECT_EQ(count("res_shared_owners"), 2);
    // The fileType column is declared INTEGER, but SQLite's integer affinity leaves text that does
    // not look like a number unchanged, so the name flac is stored and read as text.
    auto audioType = queue().read([](db::Database& database) {
        return database.fetchRow("SELECT typeof(fileType) AS t, fileType AS v FROM res_audio_clips");
    });
    ASSERT_TRUE(audioType.ok() && *audioType);
    EXPECT_EQ((*audioType)->text("t").valueOr(""), "text");
    EXPECT_EQ((*audioType)->text("v").valueOr(""), "flac");

    // A format other than the default shows that the loaded handles take theirs from the fetch
    // argument.
    auto loaded = fetched(TexturePixelFormat::rgba16);
    EXPECT_EQ(loaded->animations.value(), resources.animations.value());
    EXPECT_EQ(loaded->videos.value(), resources.videos.value());
    EXPECT_EQ(loaded->audioClips.value(), resources.audioClips.value());
    EXPECT_EQ(loaded->sharedTextures.value(), resources.sharedTextures.value());
    EXPECT_FALSE(loaded->sharedTextureOwners.contains(g("lone")));
    EXPECT_EQ(loaded->sharedTextureOwners.at(g("pair")), (std::vector<Owner>{layerOwner("b"), layerOwner("c")}));
    for (const TextureHandle& texture : loaded->textures.value()) {
        EXPECT_EQ(texture.pixelFormat(), TexturePixelFormat::rgba16);
        EXPECT_FALSE(texture.mimapped());
        EXPECT_EQ(texture.size(), (Int2{8, 8}));
    }
    // Reading intact rows must leave nothing pending, otherwise opening a project would by itself
    // cause rows to be rewritten.
    EXPECT_EQ(loaded->changeFlags.value(), ProjectResourcesChangeFlags{});
    expectRegistryInvariants(*loaded);

    // An owner whose texture is replaced keeps one row, that of the new texture.
    resources.removeSharedOwner(layerOwner("a"));
    resources.addSharedOwner(sharedNamed("replacement", {5, 5, 8, 8}), std::nullopt, layerOwner("a"));
    resources.remove(AnimationClipHandle{g("clip")});
    ASSERT_TRUE(save(resources));
    // The x column tells the two textures apart as well as the id does: lone was stored with x 1,
    // the replacement has x 5. A leftover row for lone would make the size 2.
    auto row = queue().read([](db::Database& database) {
        return database.fetchRows("SELECT textureId, x FROM res_shared_textures WHERE ownerId = 'a'");
    });
    ASSERT_TRUE(row.ok());
    ASSERT_EQ(row->size(), 1u);
    EXPECT_EQ((*row)[0].text("textureId").valueOr(""), "replacement");
    EXPECT_EQ((*row)[0].integer("x").valueOr(0), 5);
    EXPECT_EQ(count("res_anim_clips"), 0);
    // Removing a clip deletes its row but remembers its handle for later deletion, and that memory
    // is kept in the oR document.
    EXPECT_EQ(fetched()->animationsToDelete, (std::unordered_set<AnimationClipHandle>{AnimationClipHandle{g("clip")}}));
}

// The rows are inserted out of order on purpose, so a reader that relied on insertion or key order
// would return another list.
TEST_F(PersistenceFixture, StoredOwnerListsAreReadInIndexOrderAndSingleOwnersDropped) {
    ProjectResources resources;
    ASSERT_TRUE(save(resources));
    // The columns are owner id, owner type, texture id, texture width and height, then x, y, width
    // and height of the area. Type 1 is a layer and type 2 a history owner.
    execute("INSERT INTO res_shared_textures VALUES "
            "('x', 1, 'tri', 4, 4, 0, 0, 4, 4), ('y', 1, 'tri', 4, 4, 0, 0, 4, 4), ('z', 2, 'tri', 4, 4, 0, 0, 4, 4),"
            "('solo', 1, 'one', 4, 4, 0, 0, 4, 4)");
    // The last column is the place in the list: z at 0, x at 1 and y at 2 give z, x, y. The owner
    // solo is alone on its texture, so its list is dropped while its texture row still counts.
    execute("INSERT INTO res_shared_owners VALUES ('y', 1, 'tri', 2), ('z', 2, 'tri', 0), ('x', 1, 'tri', 1),"
            "('solo', 1, 'one', 0)");
    auto loaded = fetched();
    EXPECT_EQ(loaded->sharedTextureOwners.at(g("tri")),
              (std::vector<Owner>{{OwnerType::history, g("z")}, layerOwner("x"), layerOwner("y")}));
    EXPECT_FALSE(loaded->sharedTextureOwners.contains(g("one")));
    // Four owner rows name just two textures, tri and one, and the owners of tri share a single
    // entry.
    EXPECT_EQ(loaded->textures.value().size(), 2u);
}

// The owner rows a save writes are only those of the owners whose place changed, so each step
// here is saved, reread and compared whole: the lists in their order, one row per listed owner and
// none for an owner no list holds, every row at its owner's place.
TEST_F(PersistenceFixture, OwnerListChangesSavedOneByOneReadBackWhole) {
    ProjectResources resources;
    const SharedTexture first = sharedNamed("first"), second = sharedNamed("second");
    resources.addSharedOwner(first, std::nullopt, layerOwner("a"));
    for (const char* id : {"b", "c", "d"})
        resources.addSharedOwner(first, layerOwner("a"), layerOwner(id));
    resources.addSharedOwner(second, std::nullopt, layerOwner("e"));
    resources.addSharedOwner(second, layerOwner("e"), layerOwner("f"));
    ASSERT_TRUE(save(resources));

    // A named change to the registry. The steps build on one another, so their order matters.
    struct Step {
        const char* label;
        std::function<void(ProjectResources&)> change;
    };
    const Step steps[] = {
        {"one more at the end", [&](ProjectResources& r) { r.addSharedOwner(first, layerOwner("d"), layerOwner("g")); }},
        {"the first goes", [](ProjectResources& r) { r.removeSharedOwner(layerOwner("a")); }},
        {"a middle one goes", [](ProjectResources& r) { r.removeSharedOwner(layerOwner("d")); }},
        {"a pair becomes a lone owner", [](ProjectResources& r) { r.removeSharedOwner(layerOwner("e")); }},
        {"an owner moves to another list",
         [&](ProjectResources& r) {
             // An owner holds one texture at a time, as sharedTextures is keyed by owner, so c
             // leaves the first list before it joins the second. The lists then hold b and g, and
             // f and c.
             r.removeSharedOwner(layerOwner("c"));
             r.addSharedOwner(second, layerOwner("f"), layerOwner("c"));
         }},
        {"an owner that left comes back", [&](ProjectResources& r) { r.addSharedOwner(first, layerOwner("b"), layerOwner("a")); }},
        {"a history copy joins and goes",
         [&](ProjectResources& r) {
             // The history owner joins before b goes, so one save has to handle a new row and a
             // departure in the same list.
             r.addSharedOwner(first, layerOwner("g"), Owner{OwnerType::history, g("undo")});
             r.removeSharedOwner(layerOwner("b"));
         }},
    };
    // Starting from four and two listed owners, the totals after the steps are 7, 6, 5, 3, 4, 5
    // and 5. The drop from 5 to 3 comes from removing e: f is left alone on its texture, so its
    // list and its row go too.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change(resources);
        expectRegistryInvariants(resources);
        ASSERT_TRUE(save(resources));
        auto loaded = fetched();
        // Vectors are compared with their order, so this catches a wrong place as well as a
        // missing owner.
        EXPECT_EQ(loaded->sharedTextureOwners, resources.sharedTextureOwners);
        EXPECT_EQ(loaded->sharedTextures.value(), resources.sharedTextures.value());
        size_t listed = 0;
        for (const auto& [texture, owners] : resources.sharedTextureOwners)
            listed += owners.size();
        EXPECT_EQ(count("res_shared_owners"), int64_t(listed));
        // Loading marks an owner as changed when its row's index differs from its position in the
        // list. Empty flags therefore prove that the stored indexes run from 0 without gaps, which
        // the list comparison alone would miss.
        EXPECT_EQ(loaded->changeFlags.value(), ProjectResourcesChangeFlags{}) << "a row off its owner's place";
    }
}

// Rows another program left off their places (a gap, a row that does not decode, a list of one)
// are set right by the next save of the registry read from them, which then extends the list.
TEST_F(PersistenceFixture, OwnerRowsOffTheirPlacesAreSetRightByTheNextSave) {
    ProjectResources empty;
    ASSERT_TRUE(save(empty));
    execute("INSERT INTO res_shared_textures VALUES "
            "('x', 1, 'tri', 4, 4, 0, 0, 4, 4), ('y', 1, 'tri', 4, 4, 0, 0, 4, 4), ('z', 1, 'tri', 4, 4, 0, 0, 4, 4),"
            "('solo', 1, 'one', 4, 4, 0, 0, 4, 4)");
    // The places 0, 4 and 7 keep their order but leave gaps, and the row with owner type 9 at
    // place 5 cannot be decoded. Loading gives x, y, z, which belong at 0, 1 and 2.
    execute("INSERT INTO res_shared_owners VALUES ('x', 1, 'tri', 0), ('y', 1, 'tri', 4), ('bad', 9, 'tri', 5),"
            "('z', 1, 'tri', 7), ('solo', 1, 'one', 0)");
    auto loaded = fetched();
    ASSERT_EQ(loaded->sharedTextureOwners.at(g("tri")), (std::vector<Owner>{layerOwner("x"), layerOwner("y"), layerOwner("z")}));

    // The new owner w belongs at place 3. If the stored places were left alone, w at 3 would sort
    // before y at 4 and z at 7, and the list would come back in the wrong order.
    loaded->addSharedOwner(sharedNamed("tri", {0, 0, 4, 4}), layerOwner("z"), layerOwner("w"));
    ASSERT_TRUE(save(*loaded));
    auto again = fetched();
    EXPECT_EQ(again->sharedTextureOwners.at(g("tri")),
              (std::vector<Owner>{layerOwner("x"), layerOwner("y"), layerOwner("z"), layerOwner("w")}));
    // The filter on ownerType 1 leaves out the row that does not decode, so the remaining places
    // must equal the loop counter exactly.
    auto places = queue().read([](db::Database& database) {
        return database.fetchRows("SELECT ownerId, \"index\" FROM res_shared_owners WHERE ownerType = 1 ORDER BY \"index\"");
    });
    ASSERT_TRUE(places.ok());
    std::vector<std::string> owners;
    for (size_t i = 0; i < places->size(); ++i) {
        owners.push_back((*places)[i].text("ownerId").valueOr(""));
        EXPECT_EQ((*places)[i].integer("index").valueOr(-1), int64_t(i));
    }
    EXPECT_EQ(owners, (std::vector<std::string>{"x", "y", "z", "w"})) << "the lone owner's row is gone";
    // Four rows of tri plus the undecodable one make five.
    EXPECT_EQ(count("res_shared_owners"), 5) << "the row that does not decode stays as it is";
}

// The three handle sets and the marked ids come back unchanged, whereas the set of textures safe
// to delete is written but loads as empty.
TEST_F(PersistenceFixture, DeletionStateRoundTripsExceptTexturesSafeToDelete) {
    ProjectResources resources;
    // The clip was never added to this registry. Marking records only its id, so no clip row is
    // needed for it to survive the reload.
    resources.markAsDeleted(AnimationClipHandle{g("marked")});
    resources.texturesToDelete.insert(test::textureNamed("pending"));
    resources.texturesSafeToDelete.insert(test::textureNamed("safe"));
    resources.videosToDelete.insert(VideoClipHandle(g("v")));
    resources.audioClipsToDelete.insert(AudioClipHandle(g("au"), AudioFileType::aiff));
    ASSERT_TRUE(save(resources));
    const json::Value other = otherResources();
    // The entry is in the stored document, so the empty set after loading is the reader's doing
    // and not a value the save left out.
    EXPECT_EQ(other.find("tSD")->size(), 1u);
    writeRecordForCheck("otherResources", other);
    auto loaded = fetched();
    EXPECT_EQ(loaded->deletedResourceIds.value(), resources.deletedResourceIds.value());
    // The equality also shows that the texture marked safe is not moved into the pending set on
    // load.
    EXPECT_EQ(loaded->texturesToDelete, resources.texturesToDelete);
    EXPECT_TRUE(loaded->texturesSafeToDelete.empty());
    EXPECT_EQ(loaded->videosToDelete, resources.videosToDelete);
    EXPECT_EQ(loaded->audioClipsToDelete, resources.audioClipsToDelete);
}

// In memory a folder accepts an id that names nothing. The filter runs on load, where a child must
// be a resource of the project or another folder.
TEST_F(PersistenceFixture, FoldersLoseChildrenThatAreNoLongerResources) {
    ProjectResources resources;
    resources.add(AnimationClipHandle{g("clip")});
    const GUID folder = resources.folders.createFolder("F");
    const GUID inner = resources.folders.createFolder("inner", folder);
    resources.folders.add(g("clip"), folder);
    resources.folders.add(g("gone"), folder);
    ASSERT_TRUE(save(resources));
    auto loaded = fetched();
    EXPECT_EQ(loaded->folders.getFolder(folder)->children, (std::unordered_set<GUID>{g("clip"), inner}));
    // Dropping a child makes the loaded folder differ from its row, so it is flagged as updated.
    // Without the flag the stale child would stay in the file.
    EXPECT_TRUE(loaded->folders.changeFlags.updatedSinceLastSerialization.contains(folder));
    EXPECT_TRUE(loaded->folderStack.openFolders.empty());
    // Written again at the next save.
    mSaved = true;
    ASSERT_TRUE(save(*loaded));
    // The row now matches the trimmed folder, so a further load has nothing to drop and nothing to
    // flag.
    EXPECT_TRUE(fetched()->folders.changeFlags.isEmpty());

    // Without a folders table the project opens with no folders.
    execute("DROP TABLE folders");
    EXPECT_TRUE(fetched()->folders.folders.empty());
}

// Covers a row that is absent, of another version, lacking a key, or not parseable. All four give
// the same message.
TEST_F(PersistenceFixture, AMissingOrUnreadableOtherResourcesRowIsAnInvalidProject) {
    ProjectResources resources;
    ASSERT_TRUE(save(resources));
    struct Case {
        const char* label;
        const char* sql;
    };
    // The row's version is separate from that of the full JSON document, which accepts 2 where
    // this one does not. The tSD key is required even though its contents are discarded on load.
    const Case cases[] = {
        {"no row", "DELETE FROM meta_d WHERE key = 'oR'"},
        {"version 2", R"(UPDATE meta_d SET value = '{"v":2,"dRI":[],"txD":[],"tSD":[],"anD":[],"viD":[],"auD":[]}')"},
        {"no tSD", R"(UPDATE meta_d SET value = '{"v":1,"dRI":[],"txD":[],"anD":[],"viD":[],"auD":[]}')"},
        {"not JSON", "UPDATE meta_d SET value = x'00ff'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The row is deleted before it is inserted because the preceding case may have removed it
        // or only altered it.
        execute("DELETE FROM meta_d");
        execute(R"(INSERT INTO meta_d VALUES ('oR', '{"v":1,"dRI":[],"txD":[],"tSD":[],"anD":[],"viD":[],"auD":[]}'))");
        // A successful fetch here proves that the failure below comes from the case's own
        // statement.
        ASSERT_TRUE(fetch().ok());
        execute(c.sql);
        auto loaded = fetch();
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message, "Invalid Project file");
    }
}

// A hostile row fails the fetch with a clear error; a texture record that does not decode is
// skipped and named instead, so that the rest of the project opens.
TEST_F(PersistenceFixture, HostileRowsFailWithAClearErrorOrAreSkippedAsDamaged) {
    ProjectResources resources;
    resources.addSharedOwner(sharedNamed("kept"), std::nullopt, layerOwner("a"));
    ASSERT_TRUE(save(resources));
    struct Case {
        const char* label;
        const char* sql;
        const char* expected;  // in the message
        bool skipped;          // the fetch succeeds without the row
    };
    // Damage in the shared texture and owner tables is skipped, while a bad audio type or a
    // missing table fails the whole fetch. The text 'wide' gets into an integer column because
    // SQLite does not enforce declared types, and the number 3 is refused because an audio type
    // has to be stored by name.
    const Case cases[] = {
        {"owner type 4", "INSERT INTO res_shared_textures VALUES ('o', 4, 't', 4, 4, 0, 0, 4, 4)", "owner type 4", true},
        {"negative owner type", "INSERT INTO res_shared_owners VALUES ('o', -1, 't', 0)", "owner type -1", true},
        {"texture of no pixels", "INSERT INTO res_shared_textures VALUES ('o', 1, 't', 0, 4, 0, 0, 4, 4)", "size 0 x 4",
         true},
        {"huge texture", "INSERT INTO res_shared_textures VALUES ('o', 1, 't', 4, 2000000000, 0, 0, 4, 4)", "outside",
         true},
        {"text in a size", "INSERT INTO res_shared_textures VALUES ('o', 1, 't', 'wide', 4, 0, 0, 4, 4)", "width", true},
        {"unknown audio type", "INSERT INTO res_audio_clips VALUES ('a', 'ogg')", "\"ogg\"", false},
        {"numeric audio type", "INSERT INTO res_audio_clips VALUES ('a', 3)", "fileType", false},
        {"missing table", "DROP TABLE res_video_clips", "res_video_clips", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts the tables back to one sound texture row before each case. The video table is
        // dropped if present and then created, which works both after ordinary cases and after one
        // that has dropped it.
        ASSERT_TRUE(queue().write([](db::Database& database) -> Status {
            PEMLARK_TRY(database.execute("DELETE FROM res_audio_clips"));
            PEMLARK_TRY(database.execute("DELETE FROM res_shared_textures WHERE ownerId <> 'a'"));
            PEMLARK_TRY(database.execute("DELETE FROM res_shared_owners"));
            PEMLARK_TRY(database.execute("DROP TABLE IF EXISTS res_video_clips"));
            return database.create(VideoClipHandleRecord::table());
        }));
        execute(c.sql);
        auto loaded = fetch();
        if (!c.skipped) {
            ASSERT_FALSE(loaded.ok());
            EXPECT_NE(loaded.error().message.find(c.expected), std::string::npos) << loaded.error().message;
            continue;
        }
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        // Exactly one entry means that the bad row is named and the sound row raises no complaint
        // of its own.
        const std::vector<std::string> damage = (*loaded)->damageFoundOnLoad();
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_NE(damage[0].find(c.expected), std::string::npos) << damage[0];
        EXPECT_EQ((*loaded)->textures.value().size(), 1u) << "the whole texture record is kept";
        EXPECT_TRUE((*loaded)->sharedTextures.value().contains(layerOwner("a")));
    }
}

TEST_F(PersistenceFixture, AFailedWriteKeepsTheFlagsAndTheStoredRows) {
    ProjectResources resources;
    resources.add(AnimationClipHandle{g("first")});
    ASSERT_TRUE(save(resources));
    resources.add(AnimationClipHandle{g("second")});
    resources.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    resources.folders.createFolder("F");
    // Copies taken before the failing saves, to show that a failed attempt neither clears nor adds
    // to what is pending.
    const ProjectResourcesChangeFlags pending = resources.changeFlags.value();
    const ChangeFlags<GUID> pendingFolders = resources.folders.changeFlags;
    struct Case {
        const char* label;
        const char* trigger;
    };
    // The refusals hit different tables, so saves stop at different points. RAISE(ABORT) undoes
    // only the refused statement, and rows already written by the same save disappear only because
    // the whole transaction is rolled back.
    const Case cases[] = {
        {"clip row", "CREATE TRIGGER refuse BEFORE INSERT ON res_anim_clips BEGIN SELECT RAISE(ABORT, 'no'); END"},
        {"texture row",
         "CREATE TRIGGER refuse BEFORE INSERT ON res_shared_textures BEGIN SELECT RAISE(ABORT, 'no'); END"},
        {"oR row", "CREATE TRIGGER refuse BEFORE UPDATE ON meta_d BEGIN SELECT RAISE(ABORT, 'no'); END"},
        {"oR missing", "DELETE FROM meta_d WHERE key = 'oR'"},
        {"folders", "CREATE TRIGGER refuse BEFORE INSERT ON folders BEGIN SELECT RAISE(ABORT, 'no'); END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        execute(c.trigger);
        EXPECT_FALSE(save(resources));
        EXPECT_EQ(resources.changeFlags.value(), pending);
        EXPECT_EQ(resources.folders.changeFlags, pendingFolders);
        // One clip is the state left by the first save. A count of 2 would mean that the row for
        // second outlived the failed transaction.
        EXPECT_EQ(count("res_anim_clips"), 1);
        EXPECT_EQ(count("res_shared_textures"), 0);
        // The triggers share one name, so each has to go before the next can be created. IF EXISTS
        // covers the case that deletes a row and makes no trigger.
        execute("DROP TRIGGER IF EXISTS refuse");
        // Only the case that deletes the oR row leaves meta_d empty. The row is put back because a
        // later save updates it and would fail again without it.
        if (count("meta_d") == 0)
            execute(R"(INSERT INTO meta_d VALUES ('oR', '{"v":1,"dRI":[],"txD":[],"tSD":[],"anD":[],"viD":[],"auD":[]}'))");
    }
    // Nothing was changed in the registry since the failures, so these rows can be written only
    // because the flags were kept.
    ASSERT_TRUE(save(resources));
    EXPECT_EQ(count("res_anim_clips"), 2);
    EXPECT_EQ(count("res_shared_textures"), 1);
    EXPECT_EQ(count("folders"), 1);
}

// The JSON form holds the whole registry in one document, without the tables. Its expected keys
// have no tSD, unlike the oR row.
TEST(ResourceDocument, ReadsVersionsOneAndTwo) {
    ProjectResources resources;
    resources.add(AnimationClipHandle{g("clip")});
    resources.add(AudioClipHandle(g("audio"), AudioFileType::m4a));
    resources.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    resources.addSharedOwner(sharedNamed("t"), layerOwner("a"), layerOwner("b"));
    resources.markAsDeleted(AnimationClipHandle{g("clip")});
    resources.videosToDelete.insert(VideoClipHandle(g("v")));
    const json::Value document = resources.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.members())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "tx", "an", "vi", "au", "sT", "tO", "dRI", "txD", "anD", "viD", "auD"}));
    writeRecordForCheck("resources", document);
    auto decoded = ProjectResources::fromJson(document);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ((*decoded)->sharedTextures.value(), resources.sharedTextures.value());
    EXPECT_EQ((*decoded)->sharedTextureOwners, resources.sharedTextureOwners);
    EXPECT_EQ((*decoded)->deletedResourceIds.value(), resources.deletedResourceIds.value());
    EXPECT_EQ((*decoded)->audioClips.value(), resources.audioClips.value());
    EXPECT_EQ((*decoded)->videosToDelete, resources.videosToDelete);
    expectRegistryInvariants(**decoded);

    // Builds a variant of the document by copying its members in order, leaving out the dropped
    // keys and replacing the value of v. The original stays untouched for the next variant.
    const auto without = [&](std::initializer_list<const char*> dropped, int64_t version) {
        json::Value changed = json::Value::object();
        for (const auto& [key, value] : document.members())
            if (std::none_of(dropped.begin(), dropped.end(), [&](const char* d) { return key == d; }))
                changed.set(key, key == "v" ? json::Value(version) : value);
        return changed;
    };
    // Version 1 may lack dRI and then loads with no marked ids. The same leniency does not extend
    // to txD, whose absence fails the load.
    auto versionOne = ProjectResources::fromJson(without({"dRI"}, 1));
    ASSERT_TRUE(versionOne.ok()) << versionOne.error().message;
    EXPECT_TRUE((*versionOne)->deletedResourceIds.value().empty());
    EXPECT_FALSE(ProjectResources::fromJson(without({"txD"}, 1)).ok());
    // An unknown version has its own error code, so a caller can tell a newer document from a
    // malformed one.
    EXPECT_EQ(ProjectResources::fromJson(without({}, 3)).error().code, ErrorCode::unsupportedVersion);
    json::Value odd = without({}, 2);
    // The array holds an owner with no texture to go with it, which must be rejected rather than
    // read as an empty entry.
    odd.set("sT", json::Value(json::Array{layerOwner("a").toJson()}));
    EXPECT_EQ(ProjectResources::fromJson(odd).error().code, ErrorCode::invalid);
}

// The project database saves the registry through its interface and reopens it with the
// registry's factory; the sqlite3 shell finds a sound file with the resource tables as declared.
TEST(ResourcesInAProject, AProjectSavesAndReopensItsRegistry) {
    testing::TempDirectory dir;
    // The last component is the database file itself, not a directory, as the sqlite3 shell below
    // opens this same path.
    const std::filesystem::path data = dir.path() / "P1" / "data";
    auto resources = std::make_shared<ProjectResources>();
    Project project(g("P1"), "Registry", 24, Resolution{64, 64}, TexturePixelFormat::rgba16, resources);
    resources->add(AnimationClipHandle{g("clip")});
    resources->add(AudioClipHandle(g("audio"), AudioFileType::wav));
    resources->addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    resources->addSharedOwner(sharedNamed("t"), layerOwner("a"), layerOwner("b"));
    resources->folders.createFolder("F");
    ASSERT_TRUE(project.save(data));
    // No call to didCommitEncode is made in this test: saving through the project has to clear the
    // flags by itself.
    EXPECT_EQ(resources->changeFlags.value(), ProjectResourcesChangeFlags{});
    EXPECT_TRUE(resources->folders.changeFlags.isEmpty());
    resources->remove(AudioClipHandle(g("audio"), AudioFileType::wav));
    // The second save meets an existing file, so it takes the path that updates rows and must
    // delete the audio row.
    ASSERT_TRUE(project.save(data));

    std::string output;
    ASSERT_EQ(test::runShell("sqlite3 " + test::shellQuoted(data.string()) + " 'PRAGMA integrity_check;' '.schema res_shared_owners' '.schema res_audio_clips'", &output), 0) << output;
    // Newer shells print the schema with "IF NOT EXISTS".
    for (size_t at; (at = output.find(" IF NOT EXISTS")) != std::string::npos;)
        output.erase(at, 14);
    // The integrity check prints ok when it finds no problem, and the rest is the schema text
    // compared character by character. A changed column type or key in the declarations therefore
    // shows up here.
    EXPECT_EQ(output,
              "ok\n"
              "CREATE TABLE \"res_shared_owners\" (\"ownerId\" TEXT NOT NULL, \"ownerType\" INTEGER NOT NULL, "
              "\"textureId\" TEXT NOT NULL, \"index\" INTEGER NOT NULL, PRIMARY KEY (\"ownerId\", \"ownerType\"));\n"
              "CREATE TABLE \"res_audio_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"fileType\" INTEGER NOT NULL);\n");

    // The factory is what lets the project build this kind of registry while loading, so the
    // stored registry below can be compared by its own members.
    const std::shared_ptr<Project> reopened = Project::load(data, nullptr, ProjectResources::registryFactory());
    ASSERT_TRUE(reopened);
    const auto stored = reopened->resources();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->animations.value(), resources->animations.value());
    EXPECT_TRUE(stored->audioClips.value().empty());
    EXPECT_EQ(stored->audioClipsToDelete, resources->audioClipsToDelete);
    EXPECT_EQ(stored->sharedTextureOwners.at(g("t")).size(), 2u);
    EXPECT_EQ(stored->folders.folders.size(), 1u);
    // The format comes from the reopened project, as the resource rows do not store one.
    for (const TextureHandle& texture : stored->textures.value())
        EXPECT_EQ(texture.pixelFormat(), TexturePixelFormat::rgba16);
    expectRegistryInvariants(*stored);
}

// Random registry operations with saves and reloads: after each save the database reads back
// what memory holds, and the registry's invariants hold throughout.
TEST_F(PersistenceFixture, RandomOperationsSavedAndReloadedKeepRowsEqualToMemory) {
    // The sequence of std::mt19937 for a given seed is fixed by the C++ standard, so a failing
    // seed draws the same numbers again.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Gives 0 to n - 1, so n must be positive. Taking the remainder avoids the standard
        // distributions, whose results may differ between libraries.
        const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        // The small pools make operations meet on the same ids: idOf("clip", 6) gives clip0 to
        // clip5, so adds, removals and marks often hit one clip.
        const auto idOf = [&](const char* prefix, int n) { return g((prefix + std::to_string(pick(n))).c_str()); };
        // The file is shared by the seeds, so its tables are dropped and mSaved reset to make the
        // next save create them afresh.
        execute("DROP TABLE IF EXISTS meta_d");
        for (const char* table : {"res_anim_clips", "res_video_clips", "res_audio_clips", "res_shared_textures",
                                  "res_shared_owners", "folders"})
            execute(std::string("DROP TABLE IF EXISTS ") + table);
        mSaved = false;
        auto resources = std::make_shared<ProjectResources>();
        for (int step = 0; step < 300; ++step) {
            const int op = pick(12);
            if (op == 0) {
                resources->add(AnimationClipHandle{idOf("clip", 6)});
            } else if (op == 1) {
                resources->remove(AnimationClipHandle{idOf("clip", 6)});
            } else if (op == 2) {
                const GUID id = idOf("video", 4);
                resources->add(VideoClipHandle(id));
                const Owner owner{OwnerType::video, id};
                // Adding a video a second time must not give its owner a second texture, so the
                // thumbnail is made only when the owner holds none.
                if (!resources->sharedTextures.value().contains(owner))  // a new thumbnail texture
                    resources->addSharedOwner(
                        SharedTexture{TextureHandle(GUID(), {8, 8}, TexturePixelFormat::bgra8), {0, 0, 8, 8}},
                        std::nullopt, owner);
            } else if (op == 3) {
                resources->remove(VideoClipHandle(idOf("video", 4)));
            } else if (op == 4) {
                const int audio = pick(4);  // an audio clip's id names one file of one type
                resources->add(AudioClipHandle(g(("audio" + std::to_string(audio)).c_str()), AudioFileType(audio)));
            } else if (op == 5) {
                // Works on a copy, so the handle passed to remove stays valid while the registry
                // erases its own entry.
                const auto audio = resources->audioClips.value();
                if (!audio.empty())
                    resources->remove(*audio.begin());
            } else if (op == 6 || op == 7) {
                // A layer takes a new texture, or shares one that an owner holds.
                const Owner newOwner = layerOwner(idOf("layer", 10).text().c_str());
                // The layer gives up its present texture first, since an owner can hold only one.
                // The copy on the next line is taken after this, so it reflects the removal.
                resources->removeSharedOwner(newOwner);
                const auto shared = resources->sharedTextures.value();
                if (op == 7 && !shared.empty()) {
                    auto it = shared.begin();
                    std::advance(it, pick(int(shared.size())));
                    if (!(it->first == newOwner))
                        resources->addSharedOwner(it->second, it->first, newOwner);
                } else {
                    // Braced initializers are evaluated left to right, which fixes the order of
                    // the draws. Area and texture size are drawn apart, so an area can reach
                    // beyond its texture, for example to x 12 on a texture one pixel wide, and
                    // must still be stored as it is.
                    const IntRect area{pick(5), pick(5), 1 + pick(8), 1 + pick(8)};
                    resources->addSharedOwner(SharedTexture{TextureHandle(GUID(), {1 + pick(64), 1 + pick(64)},
                                                                          TexturePixelFormat::bgra8),
                                                            area},
                                              std::nullopt, newOwner);
                }
            } else if (op == 8) {
                // The chosen layer may hold no texture, so this also exercises the removal of an
                // unknown owner.
                resources->removeSharedOwner(layerOwner(idOf("layer", 10).text().c_str()));
            } else if (op == 9) {
                // Offsets run from -4 to 4 and sizes from 1 to 8, so negative positions have to
                // survive storage too.
                resources->shiftSharedTexture(layerOwner(idOf("layer", 10).text().c_str()),
                                              IntRect{pick(9) - 4, pick(9) - 4, 1 + pick(8), 1 + pick(8)});
            } else if (op == 10) {
                // The clip may be absent from the registry, so marks are also set and cleared for
                // ids without a resource.
                const GUID clip = idOf("clip", 6);
                if (pick(2))
                    resources->markAsDeleted(AnimationClipHandle{clip});
                else
                    resources->unmarkAsDeleted(AnimationClipHandle{clip});
                // The fixture's save does not make this call, so it is mixed in here, independent
                // of when the rows are written.
                if (pick(2))
                    resources->onProjectWasSaved();
            } else {
                Folders& folders = resources->folders;
                const int action = pick(3);
                if (action == 0 || folders.folders.empty()) {
                    folders.createFolder("folder", std::nullopt);
                } else {
                    auto it = folders.folders.begin();
                    std::advance(it, pick(int(folders.folders.size())));
                    // The id is copied because removing the folder destroys the map entry that the
                    // iterator refers to.
                    const GUID target = it->first;
                    if (action == 1)
                        folders.move({idOf("clip", 6)}, target);
                    else
                        folders.remove(target);
                }
            }
            // Checked after each operation and not just after saves, so a broken registry is
            // caught at the step that broke it.
            expectRegistryInvariants(*resources);
            // HasFailure also sees EXPECT failures, which do not stop a test. Returning at once
            // keeps the report to the first broken step.
            if (::testing::Test::HasFailure())
                return;
            // About one step in twenty goes on to save, or some 15 per seed, so the change flags
            // usually gather several operations, including ones that cancel each other out.
            if (pick(20) != 0)
                continue;

            ASSERT_TRUE(save(*resources));
            EXPECT_EQ(resources->changeFlags.value(), ProjectResourcesChangeFlags{});
            auto loaded = fetched();
            EXPECT_EQ(loaded->animations.value(), resources->animations.value());
            EXPECT_EQ(loaded->videos.value(), resources->videos.value());
            EXPECT_EQ(loaded->audioClips.value(), resources->audioClips.value());
            const auto memoryShared = resources->sharedTextures.value();
            const auto storedShared = loaded->sharedTextures.value();
            EXPECT_EQ(storedShared, memoryShared);
            // Sizes are compared on their own, so the check does not depend on whether equality of
            // texture handles looks at them.
            for (const auto& [owner, texture] : storedShared)
                EXPECT_EQ(texture.texture.size(), memoryShared.at(owner).texture.size());
            EXPECT_EQ(loaded->sharedTextureOwners, resources->sharedTextureOwners);
            EXPECT_EQ(loaded->textures.value(), resources->textures.value());
            EXPECT_EQ(loaded->deletedResourceIds.value(), resources->deletedResourceIds.value());
            // The set of textures safe to delete is not compared here, because a load brings it
            // back empty.
            EXPECT_EQ(loaded->texturesToDelete, resources->texturesToDelete);
            EXPECT_EQ(loaded->animationsToDelete, resources->animationsToDelete);
            EXPECT_EQ(loaded->videosToDelete, resources->videosToDelete);
            EXPECT_EQ(loaded->audioClipsToDelete, resources->audioClipsToDelete);
            EXPECT_EQ(count("res_shared_textures"), int64_t(memoryShared.size()));
            size_t listed = 0;
            for (const auto& [texture, owners] : resources->sharedTextureOwners)
                listed += owners.size();
            EXPECT_EQ(count("res_shared_owners"), int64_t(listed));
            // Equal sizes are required first, since at() below throws for an id that memory does
            // not hold.
            ASSERT_EQ(loaded->folders.folders.size(), resources->folders.folders.size());
            for (const auto& [id, folder] : loaded->folders.folders) {
                const Folder& memory = resources->folders.folders.at(id);
                EXPECT_EQ(folder.name, memory.name);
                // The date must match even for a folder that lost children on load, so trimming
                // may not count as a modification.
                EXPECT_EQ(folder.lastModifiedDate, memory.lastModifiedDate);
                // Folders hold clips of the project only once reloaded.
                for (const GUID& child : memory.children)
                    EXPECT_EQ(folder.children.contains(child),
                              resources->folders.folders.contains(child) ||
                                  resources->animations.value().contains(AnimationClipHandle{child}));
            }
            expectRegistryInvariants(*loaded);
            if (::testing::Test::HasFailure())
                return;
            // After about half of the saves the loaded registry takes over, so later saves also
            // build on flags set by loading, such as those of trimmed folders.
            if (pick(2))
                resources = loaded;  // go on with the registry as a reopened project has it
        }
    }
}

}  // namespace
}  // namespace pemlark::resource_persistence_test
