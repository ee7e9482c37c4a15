/*
 * Exercises project persistence end to end: a project is built in memory, saved to a database file
 * in a temporary directory, inspected or altered there, then loaded back and compared. Inspection
 * goes mainly through the sqlite3 shell, and in two tests through python3, so the stored form is
 * judged by programs other than the code under test; both must be installed. Most tests pass their
 * saves and loads through a wrapping registry that counts commits and owner rebuilds and can fail
 * a save partway. The wrapper made last is shared fixture state, and a load that builds a registry
 * replaces it, so a test must read the counters of a saved project before it loads again.
 */
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark {
namespace {

using test::g;

// The project's registry, with a fault injected after it has written its rows inside the save's
// transaction: a write error, or the end of the process.
class ProjectDbTestRegistry final : public ProjectRegistry {
public:
    // The two faults test different guarantees: failWrite returns an error that the running
    // process can roll back, while exitMidWrite leaves the unfinished transaction for the next
    // process that opens the file.
    enum class Fault { none, failWrite, exitMidWrite };

    explicit ProjectDbTestRegistry(std::shared_ptr<ProjectResources> resources) : real(std::move(resources)) {}

    Status initializeTables(db::Database& database) override { return real->initializeTables(database); }
    // The wrapped registry writes its rows first, so an injected fault strikes when the
    // transaction already holds changes that have to be undone. A genuine write error returns
    // before either fault is looked at, so it is not hidden by an injected one.
    Status encodeRows(db::Database& database, bool dbAlreadyExists) override {
        PEMLARK_TRY(real->encodeRows(database, dbAlreadyExists));
        // The call skips destructors and exit handlers, so no cleanup code can roll the
        // transaction back. Status 0 lets the parent of a forked save tell this exit from status
        // 3, which would mean that the save had returned.
        if (fault == Fault::exitMidWrite) ::_exit(0);
        if (fault == Fault::failWrite) return Error::io("the disk is full");
        return {};
    }
    // Counts successful saves: the tests expect 1 after a first save and still 1 after a following
    // save that fails.
    void saveCommitted() override {
        real->saveCommitted();
        ++commits;
    }
    // Counts how often a load took the rebuilding path, which is otherwise hard to tell from the
    // loaded data. A stored sub-version 2 leaves it at 0; a database without a sub-version, or an
    // older single document, raises it to 1.
    void resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad() override {
        real->resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad();
        ++ownerRebuilds;
    }
    void addAnimationClip(const GUID& id) override { real->addAnimationClip(id); }
    std::vector<GUID> animationClipIds() const override { return real->animationClipIds(); }
    json::Value toJson() const override { return real->toJson(); }

    // Returned as a set so that comparisons do not depend on the order in which the registry lists
    // its clips.
    [[nodiscard]] std::set<GUID> clips() const {
        auto ids = real->animationClipIds();
        return {ids.begin(), ids.end()};
    }
    // Clips added but not yet stored by a successful save. It has to survive a failed save, since
    // the retry takes the rows it must still write from here.
    [[nodiscard]] size_t pendingClips() const { return real->changeFlags.value().animations.addedSinceLastSerialization.size(); }

    std::shared_ptr<ProjectResources> real;
    Fault fault = Fault::none;
    int commits = 0;
    int ownerRebuilds = 0;
};

// Hands out registry factories whose products are wrapped for fault injection, and remembers the
// newest one so that a test can reach a registry created deep inside a load.
struct ProjectDbRegistries {
    std::shared_ptr<ProjectDbTestRegistry> last;
    // An error passes through unchanged and leaves the remembered registry as it was, so after a
    // failed load it may still belong to an earlier project.
    Result<std::shared_ptr<ProjectRegistry>> wrap(Result<std::shared_ptr<ProjectResources>> made) {
        if (!made) return made.error();
        last = std::make_shared<ProjectDbTestRegistry>(std::move(*made));
        return std::shared_ptr<ProjectRegistry>(last);
    }
    // The three functions hold a pointer to this object, so it must outlive each factory it
    // returns and must not be moved while one is in use.
    ProjectRegistryFactory factory() {
        ProjectRegistryFactory f;
        // Dereferencing the result is sound here because it is built from a fresh object and not
        // from an error, so the error branch of wrap cannot be taken.
        f.makeEmpty = [this] { return *wrap(std::make_shared<ProjectResources>()); };
        f.fetch = [this](db::Database& database, TexturePixelFormat format) {
            return wrap(ProjectResources::fetch(database, format));
        };
        f.fromJson = [this](const json::Value& value) { return wrap(ProjectResources::fromJson(value)); };
        return f;
    }
};

// Read in binary so that comparisons see the exact bytes. A file that cannot be opened reads as an
// empty string, so comparing the result with non-empty content also proves that the file exists.
std::string projectDbFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the command in a separate sqlite3 process and returns its output. A non-zero exit is
// recorded as a failure but does not stop the test. Query results end with a newline, which is why
// the expected strings carry one, and columns are separated by a bar, as in "sv|2".
std::string projectDbSqlite(const std::filesystem::path& database, const std::string& command) {
    std::string output;
    EXPECT_EQ(test::runShell("sqlite3 " + test::shellQuoted(database.string()) + " " + test::shellQuoted(command), &output), 0)
        << output;
    return output;
}

// The tables of a project database, as the sqlite3 shell prints them.
const char* const PROJECT_DB_SCHEMA =
    "CREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"meta_d\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" BLOB NOT NULL);\n"
    "CREATE TABLE \"scenes\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"index\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"res_anim_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL);\n"
    "CREATE TABLE \"res_video_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL);\n"
    "CREATE TABLE \"res_audio_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"fileType\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"res_shared_textures\" (\"ownerId\" TEXT NOT NULL, \"ownerType\" INTEGER NOT NULL, "
    "\"textureId\" TEXT NOT NULL, \"width\" INTEGER NOT NULL, \"height\" INTEGER NOT NULL, \"x\" INTEGER NOT NULL, "
    "\"y\" INTEGER NOT NULL, \"w\" INTEGER NOT NULL, \"h\" INTEGER NOT NULL, PRIMARY KEY (\"ownerId\", \"ownerType\"));\n"
    "CREATE TABLE \"res_shared_owners\" (\"ownerId\" TEXT NOT NULL, \"ownerType\" INTEGER NOT NULL, "
    "\"textureId\" TEXT NOT NULL, \"index\" INTEGER NOT NULL, PRIMARY KEY (\"ownerId\", \"ownerType\"));\n"
    "CREATE TABLE \"folders\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"lMD\" DATETIME NOT NULL, "
    "\"children\" BLOB NOT NULL, \"otherData\" BLOB);\n";

// Stored under the key oR in the databases that the shell builds. The row is required even when
// its lists are empty: a database without it does not load.
const char* const PROJECT_DB_OTHER_RESOURCES = R"({"v":1,"dRI":[],"txD":[],"tSD":[],"anD":[],"viD":[],"auD":[]})";

// The test framework constructs a fresh fixture for each test, so the directory, the remembered
// registry and the clip manager are not carried over from one test to the next.
class ProjectDatabaseTest : public ::testing::Test {
protected:
    // Building the project also makes its registry the remembered one, so a test can set a fault
    // or read a counter on it straight away. The scenes get default names and the traditional
    // workflow, and the project has no thumbnail clip set.
    std::shared_ptr<Project> makeProject(int scenes, TexturePixelFormat format = TexturePixelFormat::bgra8) {
        auto project = std::make_shared<Project>(g("P1"), "Walk cycle", 24, Resolution{1920, 1080}, format,
                                                 registries.factory().makeEmpty());
        for (int i = 0; i < scenes; ++i) project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips);
        return project;
    }
    // Gives null on failure, without the reason; a test that needs the reason calls Project::load
    // itself. On success the remembered registry is the one of the loaded project.
    std::shared_ptr<Project> load() { return Project::load(data, nullptr, registries.factory()); }
    void expectSchemaAndIntegrity() {
        EXPECT_EQ(projectDbSqlite(data, "PRAGMA integrity_check;"), "ok\n");
        // The shell prints stored tables with "IF NOT EXISTS"; the stored statements have none.
        std::string schema = projectDbSqlite(data, ".schema");
        // The erased text is 14 characters long including its leading space, so "CREATE TABLE IF
        // NOT EXISTS x" becomes "CREATE TABLE x" with a single space left. The loop repeats until
        // no table statement has it.
        for (size_t at; (at = schema.find(" IF NOT EXISTS")) != std::string::npos;) schema.erase(at, 14);
        EXPECT_EQ(schema, PROJECT_DB_SCHEMA);
        // The stripping above would also hide the words if they had really been stored, so the
        // stored statements are searched for them directly.
        EXPECT_EQ(projectDbSqlite(data, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%IF NOT EXISTS%';"), "0\n");
    }

    // Must stay declared before the path below, whose initializer uses it; members are initialized
    // in declaration order.
    testing::TempDirectory dir;
    // The P1 directory does not exist at first. Saving creates it, but a test that writes the file
    // through the shell has to create it beforehand.
    std::filesystem::path data = dir.path() / "P1" / "data";
    ProjectDbRegistries registries;
    AnimationClipManager clips;
};

// With the project's own registry: every table after first and later saves, and a database the
// shell built with owner rows out of order and a folder without its other data.
TEST_F(ProjectDatabaseTest, TheRegistrySavesAndLoadsItsRowsInsideTheProjectWrite) {
    // Used without the wrapper, so the remembered registry stays null in this test and its
    // counters cannot be read.
    const ProjectRegistryFactory real = ProjectResources::registryFactory();
    auto project = std::make_shared<Project>(g("P1"), "Real", 24, Resolution{64, 64}, TexturePixelFormat::rgba16,
                                             real.makeEmpty());
    project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips);
    const std::string schema = PROJECT_DB_SCHEMA;
    // The first pass creates the database and the second updates it. One scene exists before the
    // loop and each pass adds another, so the clip table must hold save + 2 rows: 2 after the
    // first pass and 3 after the second.
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        project->addScene(std::nullopt, SmartSetupWorkflow::keyframing, false, clips);
        ASSERT_TRUE(project->save(data).ok());
        std::string stored = projectDbSqlite(data, ".schema");
        for (size_t at; (at = stored.find(" IF NOT EXISTS")) != std::string::npos;) stored.erase(at, 14);
        EXPECT_EQ(stored, schema);
        EXPECT_EQ(projectDbSqlite(data, "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(projectDbSqlite(data, "SELECT count(*) FROM res_anim_clips;"), std::to_string(save + 2) + "\n");
    }
    auto back = Project::load(data, nullptr, real);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelFormat(), TexturePixelFormat::rgba16);
    auto ids = back->resources()->animationClipIds();
    EXPECT_EQ(std::set<GUID>(ids.begin(), ids.end()),
              std::set<GUID>({project->scenes()[0].id, project->scenes()[1].id, project->scenes()[2].id}));

    // The whole directory goes, so that nothing SQLite may have left beside the file can affect
    // the next database. It is recreated at once because the shell creates files but not
    // directories.
    std::filesystem::remove_all(data.parent_path());
    std::filesystem::create_directories(data.parent_path());
    std::string sql = "BEGIN;\n" + schema;
    // With sub-version 2 stored, loading takes the owner lists from their own table and does not
    // rebuild them.
    sql += "INSERT INTO meta_i VALUES ('v', 1), ('sv', 2);\n";
    // The metadata comes from the 16-bit project above, and that is where the loaded textures get
    // their expected rgba16. The cast stores the text as bytes, as the column declares. The JSON
    // sits inside single quotes, so it must not contain an apostrophe.
    sql += "INSERT INTO meta_d VALUES ('me', CAST('" + Project::Metadata(*project).toJson().dump() + "' AS BLOB));\n";
    sql += "INSERT INTO meta_d VALUES ('eS', CAST('" + ProjectEditState{}.toJson().dump() + "' AS BLOB));\n";
    sql += std::string("INSERT INTO meta_d VALUES ('oR', CAST('") + PROJECT_DB_OTHER_RESOURCES + "' AS BLOB));\n";
    sql += "INSERT INTO res_shared_textures VALUES ('a', 1, 'T', 64, 64, 0, 0, 8, 8), ('b', 1, 'T', 64, 64, 0, 0, 8, 8), "
           "('c', 1, 'T', 64, 64, 0, 0, 8, 8);\n";
    // The last column gives the position in the owner list. The rows go in as c, a, b with
    // positions 2, 0, 1, so a load that ignored the column could return them in the wrong order;
    // the expected list is a, b, c.
    sql += "INSERT INTO res_shared_owners VALUES ('c', 1, 'T', 2), ('a', 1, 'T', 0), ('b', 1, 'T', 1);\n";
    sql += "INSERT INTO folders VALUES ('F', 'Folder', '2024-03-05 14:07:09', CAST('[]' AS BLOB), NULL);\nCOMMIT;\n";
    projectDbSqlite(data, sql);
    auto shell = Project::load(data, nullptr, real);
    ASSERT_NE(shell, nullptr);
    const ProjectResources& registry = *shell->resources();
    using Owner = SharedTexture::Owner;
    EXPECT_EQ(registry.sharedTextureOwners.at(g("T")),
              (std::vector<Owner>{{Owner::OwnerType::layer, g("a")}, {Owner::OwnerType::layer, g("b")},
                                  {Owner::OwnerType::layer, g("c")}}));
    const auto shared = registry.sharedTextures.value();
    ASSERT_TRUE(shared.contains(Owner{Owner::OwnerType::layer, g("a")}));
    EXPECT_EQ(shared.at(Owner{Owner::OwnerType::layer, g("a")}).texture.pixelFormat(), TexturePixelFormat::rgba16)
        << "texture handles take the project's pixel format";
    const Folder* folder = registry.folders.getFolder(g("F"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->createdDate, folder->lastModifiedDate) << "no other data: created when last modified";
    ASSERT_TRUE(shell->save(data).ok());
    EXPECT_EQ(projectDbSqlite(data, "SELECT otherData IS NOT NULL FROM folders;"), "1\n") << "written at the next save";
}

// Saving creates the project directory by itself, so a load has to recognize the missing file
// without taking that path. Otherwise asking for a project that does not exist would leave an
// empty one behind.
TEST_F(ProjectDatabaseTest, LoadingNothingGivesNoneAndMakesNothing) {
    EXPECT_EQ(load(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "P1"));
}

TEST_F(ProjectDatabaseTest, SavedProjectLoadsBackWithItsTablesAndDocuments) {
    auto project = makeProject(3);
    // These settings are changed so that a field dropped by the save or the load shows up as a
    // difference below.
    project->setThumbClip(project->scenes()[1]);
    project->setMinutesOpenSinceLastBackupNotification(17);
    project->mutableEditState().currentFrame = 9;
    GuidesAndRulerState guides(Float2{1920, 1080});
    guides.rulerEnabled = true;
    project->setDrawingGuidesState(guides);
    ASSERT_TRUE(project->save(data).ok());
    expectSchemaAndIntegrity();
    // Ordering by key puts sv before v, which keeps the expected text independent of the order in
    // which the rows were written.
    EXPECT_EQ(projectDbSqlite(data, "SELECT key, value FROM meta_i ORDER BY key;"), "sv|2\nv|1\n");
    // This and the next check must come before the load further down, which makes the loaded
    // project's registry the remembered one.
    EXPECT_EQ(registries.last->commits, 1);
    EXPECT_EQ(registries.last->pendingClips(), 0u);

    std::string keys;
    // A separate JSON reader checks that the stored bytes are valid JSON with exactly these keys.
    // Sorting them removes any dependence on the order in which they were written; capitals sort
    // before small letters, so cD precedes fr and sC precedes sCL.
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "for key in ('me', 'eS'):\n"
        "    doc = json.loads(db.execute('SELECT value FROM meta_d WHERE key = ?', (key,)).fetchone()[0])\n"
        "    print(key, ','.join(sorted(doc)))\n";
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(data.string()), &keys), 0)
        << keys;
    EXPECT_EQ(keys, "me cD,fr,id,mO,na,oD,pF,re,tC,v\neS cF,exS,oS,pCS,sAL,sC,sCL,v\n");

    auto back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id(), g("P1"));
    EXPECT_EQ(back->name(), "Walk cycle");
    EXPECT_EQ(back->resolution(), (Resolution{1920, 1080}));
    EXPECT_EQ(back->fps(), 24.0f);
    EXPECT_EQ(back->scenes(), project->scenes());
    EXPECT_EQ(back->thumbClip(), project->scenes()[1]);
    EXPECT_EQ(back->minutesOpenSinceLastBackupNotification(), 17);
    EXPECT_EQ(back->editState(), project->editState());
    EXPECT_EQ(back->drawingGuidesState(), guides);
    // Dates are stored in whole seconds, as in 2020-01-02T03:04:05Z, so the fraction is lost: a
    // time of 1000.7 comes back as 1000. The expected value is cut down in the same way.
    EXPECT_EQ(back->createdDate().timeIntervalSince1970, std::floor(project->createdDate().timeIntervalSince1970));
    // The remembered registry now belongs to the project just loaded, so these two checks concern
    // the load and not the save.
    EXPECT_EQ(registries.last->ownerRebuilds, 0) << "sub-version 2 needs no rebuild";
    EXPECT_EQ(registries.last->clips().size(), 3u);
}

TEST_F(ProjectDatabaseTest, TheGuideStateRowHoldsExactlyTheFieldsAwayFromTheirStoredDefaults) {
    auto project = makeProject(1);
    GuidesAndRulerState guides(Float2{1920, 1080});
    // Four fields are set here, and they account for four of the ten top-level keys expected
    // below: aD, gE, gT and rC. The other six are the settings objects, which are written even
    // when nothing in them was changed.
    guides.guidesEnabled = true;
    guides.guideType = DrawingGuideType::ellipse;
    guides.assistedDrawing = false;
    guides.rulerColor = RGBAColor{RGBColor(1, 0, 0), 0.4f};
    project->setDrawingGuidesState(guides);
    ASSERT_TRUE(project->save(data).ok());

    // python3's own JSON reader over the stored row: the keys of the state and of its settings.
    std::string keys;
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "doc = json.loads(db.execute(\"SELECT value FROM meta_d WHERE key = 'gS'\").fetchone()[0])\n"
        "print(','.join(sorted(doc)))\n"
        "for key in ('grS', 'peS', 'elS', 'syS'):\n"
        "    print(key, ','.join(sorted(doc[key])))\n"
        "print(doc['gT'], ','.join(sorted(doc['rC'])))\n";
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(data.string()), &keys), 0)
        << keys;
    // The last line begins with the value of gT, stored as the number 3 for an ellipse. The lines
    // before it show that the settings objects hold selected keys too: grS holds just s.
    EXPECT_EQ(keys,
              "aD,elS,gE,gT,grS,isS,peS,rC,reS,syS\n"
              "grS s\n"
              "peS c,c2,c3,o,o2,o3,op,pM\n"
              "elS o,sS\n"
              "syS o,r\n"
              "3 a,b,g,r\n");
    auto back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->drawingGuidesState(), guides);

    // A stored state without one of its six settings objects opens as no state at all.
    (void)projectDbSqlite(data, "UPDATE meta_d SET value = CAST(json_remove(CAST(value AS TEXT), '$.syS') AS BLOB) "
                                "WHERE key = 'gS';");
    // The guide state is optional, so damage to it costs the user the guides but not the project.
    auto damaged = load();
    ASSERT_NE(damaged, nullptr);
    EXPECT_FALSE(damaged->drawingGuidesState());
}

TEST_F(ProjectDatabaseTest, LaterSavesRewriteScenesAndDocumentsInPlace) {
    auto project = makeProject(5);
    GuidesAndRulerState guides(Float2{10, 10});
    project->setDrawingGuidesState(guides);
    ASSERT_TRUE(project->save(data).ok());
    auto scenes = project->scenes();
    // Two of the five scenes are dropped and the rest reordered, so the save must delete rows as
    // well as renumber them. Scenes 4, 0 and 2 get the positions 0, 1 and 2.
    project->setScenes({scenes[4], scenes[0], scenes[2]});
    project->setName("Renamed");
    // Clearing the guides in memory does not delete the stored row. That is why four documents are
    // still counted below and the first guides come back on loading.
    project->setDrawingGuidesState(std::nullopt);
    ASSERT_TRUE(project->save(data).ok());
    expectSchemaAndIntegrity();
    // The column name needs double quotes because INDEX is a keyword in SQL.
    EXPECT_EQ(projectDbSqlite(data, "SELECT id || ':' || \"index\" FROM scenes ORDER BY \"index\";"),
              scenes[4].id.text() + ":0\n" + scenes[0].id.text() + ":1\n" + scenes[2].id.text() + ":2\n");
    EXPECT_EQ(projectDbSqlite(data, "SELECT count(*) FROM meta_i WHERE key = 'v';"), "1\n");
    EXPECT_EQ(projectDbSqlite(data, "SELECT count(*) FROM meta_d;"), "4\n") << "me, eS, gS and oR, once each";
    auto back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name(), "Renamed");
    EXPECT_EQ(back->scenes(), project->scenes());
    EXPECT_EQ(back->drawingGuidesState(), guides) << "a save without guides keeps the stored ones";
}

TEST_F(ProjectDatabaseTest, SixteenBitProjectsStaySixteenBit) {
    auto project = makeProject(1, TexturePixelFormat::rgba16);
    ASSERT_TRUE(project->save(data).ok());
    auto back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelFormat(), TexturePixelFormat::rgba16);

    // Each edit is an SQL expression that yields the new metadata from the stored one.
    struct Case {
        const char* label;
        const char* edit;
        TexturePixelFormat expected;
    };
    // The edits build on one another in the same database. The first removes the key, and json_set
    // then works whether the key is there or not. The last case stores 1 and expects rgba16, which
    // shows that the edits do reach the loader and that bgra8 is not simply the answer to any
    // edited document.
    const Case cases[] = {
        {"absent", "json_remove(CAST(value AS TEXT), '$.pF')", TexturePixelFormat::bgra8},
        {"a float format", "json_set(CAST(value AS TEXT), '$.pF', 2)", TexturePixelFormat::bgra8},
        {"not a number", "json_set(CAST(value AS TEXT), '$.pF', 'deep')", TexturePixelFormat::bgra8},
        {"rgba16", "json_set(CAST(value AS TEXT), '$.pF', 1)", TexturePixelFormat::rgba16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The stored bytes are read as text for the JSON functions and cast back to bytes, so the
        // row keeps its type between cases.
        projectDbSqlite(data, std::string("UPDATE meta_d SET value = CAST(") + c.edit + " AS BLOB) WHERE key = 'me';");
        auto read = load();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->pixelFormat(), c.expected);
    }
}

TEST_F(ProjectDatabaseTest, DatabaseBuiltByTheShellLoadsAsStored) {
    std::filesystem::create_directories(data.parent_path());
    // The handles are built from the same short ids that the SQL below inserts as text.
    AnimationClipHandle a{g("A")}, b{g("B")}, c{g("C")};
    ProjectEditState edit;
    edit.currentFrame = 4;
    // The document has no pF, so the project must load as bgra8, and its mO is text where a number
    // belongs, so the count must read as 0. Neither prevents the load.
    const std::string me =
        R"({"v":1,"id":"SHELL","na":"From the shell","re":{"w":64,"h":32},"fr":12.0,"cD":"2020-01-02T03:04:05Z","oD":"2021-01-02T03:04:05Z","tC":"B","mO":"many"})";
    std::string sql = "BEGIN;\n";
    sql += std::string(PROJECT_DB_SCHEMA);
    // The sv row is left out on purpose, which makes the load rebuild the owner lists once. The
    // save at the end adds the row, after which later loads need no rebuild.
    sql += "INSERT INTO meta_i VALUES ('v', 1);\n";
    sql += "INSERT INTO meta_d VALUES ('me', CAST('" + me + "' AS BLOB));\n";
    sql += "INSERT INTO meta_d VALUES ('eS', CAST('" + edit.toJson().dump() + "' AS BLOB));\n";
    // The bytes are not even JSON, a coarser damage than a missing settings object, and the
    // outcome is the same: no guide state.
    sql += "INSERT INTO meta_d VALUES ('gS', CAST('not a guide state' AS BLOB));\n";
    sql += std::string("INSERT INTO meta_d VALUES ('oR', CAST('") + PROJECT_DB_OTHER_RESOURCES + "' AS BLOB));\n";
    // The rows go in with positions 2, 0 and 1, so the expected order A, B, C comes from the index
    // column and not from the insertion order.
    sql += "INSERT INTO scenes VALUES ('C', 2), ('A', 0), ('B', 1);\n";
    sql += "INSERT INTO res_anim_clips VALUES ('A'), ('B'), ('C');\nCOMMIT;\n";
    projectDbSqlite(data, sql);

    auto project = load();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->id(), g("SHELL"));
    EXPECT_EQ(project->scenes(), (std::vector<AnimationClipHandle>{a, b, c}));
    EXPECT_EQ(project->thumbClip(), b);
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0) << "an unreadable count reads as 0";
    EXPECT_EQ(project->pixelFormat(), TexturePixelFormat::bgra8);
    EXPECT_EQ(project->editState(), edit);
    EXPECT_FALSE(project->drawingGuidesState()) << "an unreadable guide state counts as absent";
    EXPECT_EQ(registries.last->ownerRebuilds, 1) << "no sub-version: owner lists are rebuilt";

    ASSERT_TRUE(project->save(data).ok());
    EXPECT_EQ(projectDbSqlite(data, "SELECT key, value FROM meta_i ORDER BY key;"), "sv|2\nv|1\n");
    EXPECT_EQ(projectDbSqlite(data, "PRAGMA integrity_check;"), "ok\n");
}

// An editor state that does not read, damaged or of a later version, opens the project with the
// default one, and the project says so; nothing is kept aside for it.
TEST_F(ProjectDatabaseTest, DamagedEditStateOpensWithTheDefault) {
    // Holds the damaged document and a part of the message that the project must report for it.
    struct Case {
        const char* label;
        const char* document;
        const char* told;
    };
    // The large version number fits in 64 bits but not in 32. Its low 32 bits read as a negative
    // number, so a version cut down to 32 bits would slip past the test for being greater than 6.
    const Case cases[] = {
        {"a wrong type", R"({"v":6,"cF":"x"})", "expected an integer"},
        {"a later version", R"({"v":1000000000000000000,"cF":1})", "Unsupported version: 1000000000000000000 > 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starting from an empty directory keeps a recovery copy made in one case from deciding
        // the last check of the next.
        std::filesystem::remove_all(data.parent_path());
        auto project = makeProject(1);
        project->mutableEditState().currentFrame = 30;
        ASSERT_TRUE(project->save(data).ok());
        projectDbSqlite(data, "UPDATE meta_d SET value = CAST('" + std::string(c.document) + "' AS BLOB) WHERE key = 'eS';");
        auto back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->editState(), ProjectEditState{});
        ASSERT_EQ(back->damageFoundOnLoad().size(), 1u) << "and says so";
        EXPECT_NE(back->damageFoundOnLoad()[0].find(c.told), std::string::npos) << back->damageFoundOnLoad()[0];
        // The rest of the project was read, so this counts as a successful load. Recovery copies
        // belong to loads that give no project.
        EXPECT_FALSE(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(data)));
    }
}

// A project file that does not read gives none and why; it stays as it was, kept aside for a
// recovery unless it says it is of a later version (its database format, its metadata or its older
// single document), which is left alone. A database of a later version tells its version and the
// name its metadata keeps, where it keeps one as this version does.
TEST_F(ProjectDatabaseTest, UnreadableDatabasesGiveNoneAndAreKeptForRecovery) {
    using Later = Project::LaterVersion;
    // A case sets either sql or text, and the other is null. A null later means that a recovery
    // copy is expected. The database field is filled just where the version row of the database
    // itself is later, so later metadata or a later single document sets later and leaves database
    // empty.
    struct Case {
        const char* label;
        const char* sql;  // run on a saved project
        const char* text;  // or the whole file
        const char* later = nullptr;  // what the reason says of a later version
        std::optional<Later> database = std::nullopt;  // what a database of a later version tells
    };
    // The expected details are the version found, the highest version that can be read, and the
    // name. Version 2 with readable metadata gives 2, 1 and "Walk cycle"; with the metadata row
    // deleted, or with the number 7 as its name, the name is absent but the version is still told.
    const Case cases[] = {
        {"version 2", "UPDATE meta_i SET value = 2 WHERE key = 'v';", nullptr, "Unsupported version: 2 > 1",
         Later{2, 1, "Walk cycle"}},
        {"version 10^18", "UPDATE meta_i SET value = 1000000000000000000 WHERE key = 'v';", nullptr,
         "Unsupported version: 1000000000000000000 > 1", Later{1000000000000000000, 1, "Walk cycle"}},
        {"version 2 without a name", "UPDATE meta_i SET value = 2 WHERE key = 'v'; DELETE FROM meta_d WHERE key = 'me';",
         nullptr, "Unsupported version: 2 > 1", Later{2, 1, std::nullopt}},
        {"version 2 naming its project otherwise",
         "UPDATE meta_i SET value = 2 WHERE key = 'v'; UPDATE meta_d SET value = CAST('{\"na\":7}' AS BLOB) WHERE key = 'me';",
         nullptr, "Unsupported version: 2 > 1", Later{2, 1, std::nullopt}},
        {"no version", "DELETE FROM meta_i WHERE key = 'v';", nullptr},
        {"no metadata", "DELETE FROM meta_d WHERE key = 'me';", nullptr},
        {"no edit state", "DELETE FROM meta_d WHERE key = 'eS';", nullptr},
        {"metadata of another version", "UPDATE meta_d SET value = CAST('{\"v\":2}' AS BLOB) WHERE key = 'me';", nullptr,
         "Unsupported version: 2 > 1"},
        {"metadata of version 10^18", "UPDATE meta_d SET value = CAST('{\"v\":1000000000000000000}' AS BLOB) WHERE key = 'me';",
         nullptr, "Unsupported version: 1000000000000000000 > 1"},
        {"no scenes table", "DROP TABLE scenes;", nullptr},
        {"no registry document", "DELETE FROM meta_d WHERE key = 'oR';", nullptr},
        {"an older document of version 9", nullptr, "{\"v\": 9}", "Unsupported version: 9 > 3"},
        {"not JSON", nullptr, "\x01\x02garbage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the copy kept for the previous case too, so a copy found below was made by this
        // one.
        std::filesystem::remove_all(data.parent_path());
        if (c.sql) {
            ASSERT_TRUE(makeProject(1)->save(data).ok());
            projectDbSqlite(data, c.sql);
        } else {
            dir.write("P1/data", c.text);
        }
        // Taken after the damage has been done, because the damaged file is what the load must
        // leave unchanged and what the recovery copy must hold.
        const std::string before = projectDbFileText(data);
        Project::NotLoaded why;
        EXPECT_EQ(Project::load(data, nullptr, registries.factory(), &why), nullptr);
        // Compares bytes and not content, so even a rewrite that kept the same rows would fail
        // here.
        EXPECT_EQ(projectDbFileText(data), before) << "the file stays as it was";
        EXPECT_FALSE(why.why.empty());
        EXPECT_EQ(why.ofALaterVersion, c.later != nullptr) << why.why;
        // Both sides are optional: for a file that is merely damaged, two empty values must match.
        EXPECT_EQ(why.laterVersion, c.database);
        if (c.later) {
            EXPECT_NE(why.why.find(c.later), std::string::npos) << why.why;
            EXPECT_FALSE(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(data))) << "left alone, with no copy";
        } else {
            // A missing copy reads as an empty string and so fails here as well, because the
            // damaged file is not empty.
            EXPECT_EQ(projectDbFileText(SQLiteUtils::recoveryCopyPath(data)), before);
        }
    }
}

TEST_F(ProjectDatabaseTest, ReadErrorsAreSortedIntoOutcomes) {
    using Kind = DBDecodeResult<std::shared_ptr<Project>>::Kind;
    struct Case {
        const char* label;
        Error error;
        Kind kind;
    };
    // For database errors the third argument is SQLite's result code: 26 for a file that is no
    // database, 11 for a corrupt one, 1 for a general SQL error and 5 for a busy one. The kind
    // depends on the code and not just on the error class: busy says nothing about the contents
    // and is kept apart from corrupt, while an SQL error such as a missing table counts as
    // unreadable contents.
    const Case cases[] = {
        {"not a database", Error(ErrorCode::database, "file is not a database", 26, ""), Kind::noDB},
        {"unsupported version", Error::unsupportedVersion("2 > 1"), Kind::decodeError},
        {"missing key", Error::notFound("json: missing key \"id\""), Kind::decodeError},
        {"type mismatch", Error::invalid("json: expected a string"), Kind::decodeError},
        {"record", Error(ErrorCode::record, "no column", 0, ""), Kind::decodeError},
        {"corrupt", Error(ErrorCode::database, "malformed", 11, ""), Kind::decodeError},
        {"sql error", Error(ErrorCode::database, "no such table", 1, "SELECT"), Kind::decodeError},
        {"busy", Error(ErrorCode::database, "locked", 5, ""), Kind::randomDBError},
        {"invalid project file", SerializationError::general("Invalid Project file"), Kind::randomDBError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Project::classifyReadError(c.error).kind, c.kind);
    }
}

TEST_F(ProjectDatabaseTest, AFailedSaveReturnsAFailureAndKeepsTheOldDatabase) {
    auto project = makeProject(2);
    ASSERT_TRUE(project->save(data).ok());
    // The dump lists the schema and the rows as SQL, so the comparison is about content and
    // ignores how SQLite arranges its pages.
    const std::string before = projectDbSqlite(data, ".dump");
    // Held separately because the load at the end of the test changes the remembered registry.
    auto registry = registries.last;

    project->addScene(std::string("Third"), SmartSetupWorkflow::keyframing, false, clips);
    project->setName("Changed");
    // The fault strikes after the third clip's row has been written, so the unchanged dump below
    // shows a real rollback and not a save that stopped before writing.
    registry->fault = ProjectDbTestRegistry::Fault::failWrite;
    const Status failed = project->save(data);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "the disk is full");
    EXPECT_EQ(projectDbSqlite(data, ".dump"), before) << "the transaction rolled back";
    // If the failed save had cleared the pending list, the retry would leave out the third clip
    // and the count below would be 2 instead of 3.
    EXPECT_EQ(registry->pendingClips(), 1u) << "pending rows stay pending after a failed save";
    EXPECT_EQ(registry->commits, 1);

    registry->fault = ProjectDbTestRegistry::Fault::none;
    // The same project object is saved again without being rebuilt, so a failed save must leave it
    // fit for another attempt.
    ASSERT_TRUE(project->save(data).ok());
    EXPECT_EQ(registry->pendingClips(), 0u);
    EXPECT_EQ(projectDbSqlite(data, "SELECT count(*) FROM res_anim_clips;"), "3\n");
    EXPECT_EQ(load()->name(), "Changed");
}

TEST_F(ProjectDatabaseTest, ASaveKilledMidTransactionLeavesTheOldDatabaseLoading) {
    auto project = makeProject(2);
    ASSERT_TRUE(project->save(data).ok());
    project->setName("Never written");
    project->addScene(std::nullopt, SmartSetupWorkflow::traditional, false, clips);
    // Set before the fork, so the child inherits the fault in its copy of memory.
    registries.last->fault = ProjectDbTestRegistry::Fault::exitMidWrite;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return from this block, or two processes would go on running the
    // remaining tests. Both ways out end in _exit, which also keeps the child from running the
    // test framework's exit handlers.
    if (child == 0) {
        (void)project->save(data);
        ::_exit(3);  // not reached: the registry ends the process inside the transaction
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 shows that the child died inside the transaction; 3 would mean that the save came
    // back and the test had proved nothing.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Has to be checked before the load, because the next program to open the database uses the
    // journal to roll the unfinished transaction back, and the file may then be gone.
    EXPECT_TRUE(std::filesystem::exists(SQLiteUtils::journalPath(data))) << "a hot journal is left behind";

    auto back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name(), "Walk cycle");
    EXPECT_EQ(back->scenes().size(), 2u);
    EXPECT_EQ(projectDbSqlite(data, "PRAGMA integrity_check;"), "ok\n");
    // The scene added before the fork had its clip row written by the child, so a count of 2 shows
    // that this row was undone as well.
    EXPECT_EQ(projectDbSqlite(data, "SELECT count(*) FROM res_anim_clips;"), "2\n");
}

TEST_F(ProjectDatabaseTest, SavingOverAFileSQLiteCannotOpenWritesANewDatabase) {
    // The content lacks the header of an SQLite file, so it cannot be opened as a database, and
    // the save has to replace it instead of updating it.
    dir.write("P1/data", std::string(4096, 'x'));
    ASSERT_TRUE(makeProject(1)->save(data).ok());
    expectSchemaAndIntegrity();
    // SQLite accepts a file of length zero as a valid, empty database. Opening it therefore
    // succeeds, and the save must not conclude from the existing file that the tables are there
    // too.
    dir.write("P1/data", "");
    ASSERT_TRUE(makeProject(1)->save(data).ok()) << "an empty file is written as a new database";
    expectSchemaAndIntegrity();
    EXPECT_NE(load(), nullptr);
}

TEST_F(ProjectDatabaseTest, OlderPackagesAreConvertedOnlyByACompleteDatabase) {
    auto original = makeProject(2);
    original->mutableEditState().currentFrame = 5;
    // The older format is one JSON document in the same place where the database now lives, so
    // loading has to tell the two apart by content.
    const std::string document = original->toJson().dump();

    // A conversion that fails leaves the document in place; the project still opens.
    dir.write("P1/data", document);
    ProjectRegistryFactory failing = registries.factory();
    failing.fromJson = [this](const json::Value& value) -> Result<std::shared_ptr<ProjectRegistry>> {
        auto made = registries.factory().fromJson(value);
        // The fault is set just on success, since after an error the remembered registry would be
        // an earlier one. Reading the document works, and the failure comes when the converted
        // project is saved.
        if (made) registries.last->fault = ProjectDbTestRegistry::Fault::failWrite;
        return made;
    };
    auto opened = Project::load(data, nullptr, failing);
    ASSERT_NE(opened, nullptr);
    // The document must survive byte for byte, because it is still the sole stored form of the
    // project when the conversion fails.
    EXPECT_EQ(projectDbFileText(data), document);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "P1/data.tmp"));

    Progress progress;
    // The document is still in place after the failed attempt, so this load starts the conversion
    // afresh, now with a registry that can write.
    auto converted = Project::load(data, &progress, registries.factory());
    ASSERT_NE(converted, nullptr);
    // Must come before the load below: reading the converted database, which stores sub-version 2,
    // uses a new registry.
    EXPECT_EQ(registries.last->ownerRebuilds, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "P1/data.tmp"));
    expectSchemaAndIntegrity();
    EXPECT_EQ(projectDbSqlite(data, "SELECT key, value FROM meta_i ORDER BY key;"), "sv|2\nv|1\n");
    // Reads the new database and not the document, so the comparisons below cover what the
    // conversion stored.
    auto back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id(), original->id());
    EXPECT_EQ(back->name(), original->name());
    EXPECT_EQ(back->scenes(), original->scenes());
    EXPECT_EQ(back->editState(), original->editState());
    EXPECT_EQ(back->lastOpenedDate().timeIntervalSince1970,
              std::floor(original->lastOpenedDate().timeIntervalSince1970));
}

TEST_F(ProjectDatabaseTest, MetadataDocuments) {
    // A fragment without braces, version, tC, mO or pF. The cases put the opening and the version
    // before it and the remaining keys after it.
    const std::string base = R"("id":"P","na":"N","re":{"w":2,"h":3},"fr":24.0,"cD":"2020-01-02T03:04:05Z","oD":"2020-01-02T03:04:05Z")";
    struct Case {
        const char* label;
        std::string text;
        bool ok;
        int64_t minutes;
        bool thumbnail;
    };
    // A missing or unreadable mO counts as 0, but the tC key must be present even if its value is
    // null: null means no thumbnail, while leaving the key out makes the whole document
    // unreadable.
    const Case cases[] = {
        {"no mO", R"({"v":1,)" + base + R"(,"tC":"T"})", true, 0, true},
        {"mO as text", R"({"v":1,)" + base + R"(,"tC":null,"mO":"7"})", true, 0, false},
        {"mO", R"({"v":1,)" + base + R"(,"tC":null,"mO":7})", true, 7, false},
        {"no tC", R"({"v":1,)" + base + R"(,"mO":7})", false, 0, false},
        {"version 2", R"({"v":2,)" + base + R"(,"tC":null})", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto metadata = Project::Metadata::fromJson(test::parsed(c.text));
        ASSERT_EQ(metadata.ok(), c.ok);
        if (!metadata.ok()) continue;
        EXPECT_EQ(metadata->minutesOpenSinceLastBackupNotification, c.minutes);
        EXPECT_EQ(metadata->thumbnailId.has_value(), c.thumbnail);
        // None of the documents has a pF, so each one that reads falls back to bgra8.
        EXPECT_EQ(metadata->pixelFormat, TexturePixelFormat::bgra8);
    }
}

TEST_F(ProjectDatabaseTest, ProjectDocumentVersions) {
    auto project = makeProject(1);
    json::Value document = project->toJson();
    struct Case {
        const char* label;
        int64_t version;
        bool dropThumb;
        bool ok;
    };
    // A version 1 document may carry a tC, but it is not used; from version 2 the key is required;
    // 4 lies beyond the highest version that is read, which is 3.
    const Case cases[] = {
        {"version 1 ignores tC", 1, false, true},
        {"version 2 needs tC", 2, true, false},
        {"version 4", 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Copied without tC so that each case decides whether the key is there. The project has no
        // thumbnail set, so a real handle is put in by hand; otherwise the version 1 case could
        // not tell ignoring the value from reading an empty one.
        json::Value edited = json::Value::object();
        for (const auto& [k, v] : document.members())
            if (k != "tC") edited.set(k, v);
        edited.set("v", json::Value(c.version));
        if (!c.dropThumb) edited.set("tC", AnimationClipCoding::encodeHandle(project->scenes()[0]));
        auto read = Project::fromJson(edited, registries.factory());
        ASSERT_EQ(read.ok(), c.ok);
        if (read.ok()) {
            EXPECT_FALSE((*read)->thumbClip());
        }
    }
}

TEST_F(ProjectDatabaseTest, OlderDocumentsSpreadASinglePerClipState) {
    auto project = makeProject(3);
    PerClipEditState only = perClipEditState(SmartSetupWorkflow::keyframing, 12);
    ProjectEditState edit;
    edit.perClipState[project->scenes()[0].id] = only;
    // Replaces the states that adding the three scenes had created, leaving a single entry for the
    // first scene. With more than one entry there would be no single state to spread.
    project->setEditState(edit);
    for (int64_t version : {2, 3}) {
        SCOPED_TRACE(version);
        json::Value document = project->toJson();
        document.set("v", json::Value(version));
        auto read = Project::fromJson(document, registries.factory());
        ASSERT_TRUE(read.ok()) << read.error().message;
        // Version 2 gives the one state to each of the three scenes, and version 3 takes the map
        // as stored, with one entry. The loop after it checks that the copies equal the original.
        EXPECT_EQ((*read)->editState().perClipState.size(), version == 2 ? 3u : 1u);
        for (const auto& [id, state] : (*read)->editState().perClipState) EXPECT_EQ(state, only);
    }
}

TEST_F(ProjectDatabaseTest, AddedScenesAndTheThumbnailClip) {
    auto project = makeProject(2);
    // No thumbnail has been chosen, and getThumbClip then falls back to the first scene. In
    // contrast, thumbClip reports just the stored choice, which may be empty.
    EXPECT_EQ(project->getThumbClip(), project->scenes()[0]);
    auto third = project->addScene(std::nullopt, SmartSetupWorkflow::keyframing, true, clips);
    EXPECT_EQ(third->name(), localized("scene") + " 3");
    EXPECT_EQ(third->data.fps, 24.0f);
    EXPECT_EQ(third->resolution, (Resolution{1920, 1080}));
    // The order list gives layer ids from the bottom up, with the background first and one empty
    // drawing layer after it.
    ASSERT_EQ(third->data.animationLayerOrder.size(), 2u);
    EXPECT_EQ(third->layers[third->data.animationLayerOrder[0]]->type(), LayerType::background);
    auto layer = third->layers[third->data.animationLayerOrder[1]];
    EXPECT_EQ(layer->type(), LayerType::standard);
    EXPECT_EQ(layer->name, localized("layer") + " 1");
    EXPECT_EQ(project->scenes().back(), third->getHandle());
    EXPECT_TRUE(registries.last->clips().contains(third->id()));
    EXPECT_EQ(project->editState().perClipState.at(third->id()).defaultWorkflow, SmartSetupWorkflow::keyframing);
    // The manager must hand back the very clip that was added, because at this point nothing has
    // been saved from which it could be loaded.
    EXPECT_EQ(clips.get(third->getHandle(), project->id()), third);

    project->setThumbClip(project->scenes()[2]);
    EXPECT_EQ(project->getThumbClip(), project->scenes()[2]);
    // A choice that is not among the scenes is accepted but not used: the lookup falls back to the
    // first scene, so removing a scene cannot leave a dangling thumbnail. With no scenes left, the
    // result is empty.
    project->setThumbClip(AnimationClipHandle{g("GONE")});
    EXPECT_EQ(project->getThumbClip(), project->scenes()[0]);
    project->setScenes({});
    EXPECT_FALSE(project->getThumbClip());
}

TEST_F(ProjectDatabaseTest, VacuumLeavesTheProjectReadable) {
    ASSERT_TRUE(makeProject(2)->save(data).ok());
    // Takes the project's directory and not the database file in it.
    Project::cleanupDatabase(data.parent_path());
    EXPECT_NE(load(), nullptr);
    // A missing directory is passed over without an error, and the attempt must not create it.
    Project::cleanupDatabase(dir.path() / "missing");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace pemlark
