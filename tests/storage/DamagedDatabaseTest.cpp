// Damaged databases at open: a project or clip database that reads but will not take a write is
// replaced by a fresh file of what it held before any edit (the damaged one kept aside), or not
// opened at all; a clip whose stored id is another's takes its file's id; a record holding a string
// past the length limit is not read, and a record that does not decode loads as a placeholder layer
// while the rest of its clip opens.
#include "engine/core/FileIO.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "tests/storage/SaveTestSupport.hpp"
#include "tests/storage/SavedFilmFixture.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark::damageddbtest {
namespace {

using savetest::FilmState;

// Whether the file takes a write now, as a save would find it.
bool takesWrites(const std::filesystem::path& database) {
    auto queue = db::DatabaseQueue::open(database);
    if (!queue) return false;
    const Status status = (*queue)->check(true);
    (void)(*queue)->close();
    return status.ok();
}

// The largest resident size of the process so far, in kilobytes.
long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class DamagedDatabaseTest : public savetest::SavedFilmFixture {
protected:
    void SetUp() override {
        SavedFilmFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(scenes.size(), 2u);
    }

    [[nodiscard]] std::filesystem::path projectDatabase() const { return package() / "data"; }
    [[nodiscard]] std::filesystem::path clipDatabase(size_t scene) const {
        return ProjectPaths::pathForAnimation(scenes[scene], id);
    }
};

// Bytes 18 (the write version) and 20 (the bytes each page keeps unused) of the header, flipped
// by several masks, in the project database and in a clip database.
TEST_F(DamagedDatabaseTest, ADatabaseThatReadsButTakesNoWritesIsRecoveredBeforeAnyEditAndEverySaveKeeps) {
    int cases = 0, recovered = 0, notOpened = 0, editsLost = 0, openedUnsaveable = 0;
    for (const bool projectFile : {true, false}) {
        for (const std::streamoff offset : {18, 20}) {
            for (const unsigned char mask : {0x01, 0x02, 0x80, 0xff}) {
                const std::string label = std::string(projectFile ? "project" : "clip") + " database, byte " +
                                          std::to_string(offset) + " ^ " + std::to_string(mask);
                SCOPED_TRACE(label);
                ++cases;
                restoreTheSave();
                const std::filesystem::path file = projectFile ? projectDatabase() : clipDatabase(0);
                testkit::flipByte(file, offset, mask);
                const std::string damaged = testkit::fileBytes(file);
                const bool wasWritable = takesWrites(file);

                Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
                Result<FilmState> opened = project ? savetest::stateOf(**project, *engine) : Result<FilmState>(project.error());
                const std::filesystem::path aside = SQLiteUtils::recoveryCopyPath(file);
                if (!opened) {
                    // Not opened: the damaged file stays where it was, a copy kept for a recovery.
                    ++notOpened;
                    EXPECT_EQ(testkit::fileBytes(file), damaged);
                    EXPECT_EQ(testkit::fileBytes(aside), damaged);
                    continue;
                }
                EXPECT_EQ(*opened, last) << savetest::differences(*opened, last);
                if (!wasWritable) {
                    ++recovered;
                    EXPECT_TRUE(std::filesystem::exists(aside)) << "the damaged file is kept aside";
                    EXPECT_EQ(testkit::fileBytes(aside), damaged);
                }
                if (!takesWrites(file)) ++openedUnsaveable;
                EXPECT_TRUE(librarytest::passesIntegrityCheck(file));

                savetest::editFilm(**project, *engine, 1);
                Result<FilmState> edited = savetest::stateOf(**project, *engine);
                ASSERT_TRUE(edited) << edited.error().message;
                const bool saved = ProjectSaves::save(**project, services()).ok();
                library().closeProject(**project, services());
                Result<FilmState> back = savetest::reopened(engine, id);
                if (!saved || !back || *back != *edited) ++editsLost;
                EXPECT_TRUE(saved);
                ASSERT_TRUE(back) << back.error().message;
                EXPECT_EQ(*back, *edited) << savetest::differences(*back, *edited);
            }
        }
    }
    std::printf("[ damaged ] %d databases: %d recovered into a fresh file, %d not opened, %d opened taking no "
                "writes, %d edits lost\n",
                cases, recovered, notOpened, openedUnsaveable, editsLost);
    EXPECT_EQ(editsLost, 0);
    EXPECT_EQ(openedUnsaveable, 0);
    EXPECT_GT(recovered, 0);
}

// Where no fresh file can be written the damaged database is not opened, and stays as it was: a
// clip's is stood in for by a placeholder that is never written.
TEST_F(DamagedDatabaseTest, ADatabaseThatCannotBeRecoveredIsNotOpenedAndStaysAsItWas) {
    for (const bool projectFile : {true, false}) {
        SCOPED_TRACE(projectFile ? "project database" : "clip database");
        restoreTheSave();
        const std::filesystem::path file = projectFile ? projectDatabase() : clipDatabase(0);
        testkit::flipByte(file, 18, 0xff);
        const std::string damaged = testkit::fileBytes(file);
        {
            testkit::FaultyFileSystem faulty(testkit::FaultyFileSystem::fullUnder(file.parent_path()));
            Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
            if (projectFile) {
                EXPECT_FALSE(project) << "a project whose database takes no writes is not opened";
            } else {
                ASSERT_TRUE(project) << project.error().message;
                // A clip whose database takes no writes is not opened: a placeholder that tells why
                // stands in for it, and is not written even when edited.
                const std::shared_ptr<AnimationClip> placeholder =
                    engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
                ASSERT_TRUE(placeholder);
                EXPECT_EQ(placeholder->name(), "Clip failed to load");
                ASSERT_EQ(placeholder->damageFoundOnLoad.size(), 1u);
                EXPECT_NE(placeholder->damageFoundOnLoad[0].find("could not be recovered"), std::string::npos)
                    << placeholder->damageFoundOnLoad[0];
                EXPECT_TRUE(engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id));
                placeholder->setName("Edited");
                EXPECT_TRUE(engine->animationClips()->saveClipBody(*placeholder, id));
                EXPECT_FALSE(std::filesystem::exists(ProjectSaves::stagedPath(file, id))) << "nothing staged for it";
            }
            EXPECT_GT(faulty.faultsMade(), 0);
        }
        EXPECT_EQ(testkit::fileBytes(file), damaged);
        // With the disk writable again, the next open recovers it.
        Result<FilmState> back = savetest::reopened(engine, id);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, last) << savetest::differences(*back, last);
        EXPECT_TRUE(takesWrites(file));
    }
}

// Scene 1's file holds scene 0's clip: it opens as scene 1, saves into its own file, and scene 0's
// file is never written.
TEST_F(DamagedDatabaseTest, AClipWhoseStoredIdIsAnotherScenesTakesItsFilesIdAndSavesIntoItsOwnFile) {
    std::filesystem::copy_file(clipDatabase(0), clipDatabase(1), std::filesystem::copy_options::overwrite_existing);
    const std::string other = testkit::fileBytes(clipDatabase(0));
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const std::shared_ptr<AnimationClip> scene = engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->id(), scenes[1]);
    const GUID layer = scene->data.animationLayerOrder.front();
    scene->layers[layer]->name = "Renamed in scene 1";
    scene->markLayerAsUpdated(layer);
    scene->setLastModifiedDate(Date{5000});
    ASSERT_TRUE(ProjectSaves::save(**project, services()));
    library().closeProject(**project, services());

    EXPECT_EQ(testkit::fileBytes(clipDatabase(0)), other) << "the other scene's file is not written";
    EXPECT_EQ(librarytest::sqlite(clipDatabase(1), "SELECT id FROM animationClip;"), scenes[1].text() + "\n");
    Result<std::shared_ptr<Project>> again = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(again) << again.error().message;
    const std::shared_ptr<AnimationClip> first = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
    const std::shared_ptr<AnimationClip> second = engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(librarytest::storedFormOf(*first), last.scenes[0]);
    EXPECT_EQ(second->id(), scenes[1]);
    EXPECT_EQ(second->layers[layer]->name, "Renamed in scene 1");
}

// A layer record whose name is 64 MB is not read whole: the layer loads as damaged, the rest of
// its clip and the other scene open, the file is kept aside and left as it was.
TEST_F(DamagedDatabaseTest, ARecordPastTheLengthLimitIsNotReadAndItsLayerLoadsAsDamaged) {
    const std::filesystem::path file = clipDatabase(0);
    {
        auto queue = db::DatabaseQueue::open(file);
        ASSERT_TRUE(queue) << queue.error().message;
        const Status updated = (*queue)->write([&](db::Database& database) -> Status {
            auto rows = database.fetchRows("SELECT id, data FROM layers");
            if (!rows) return rows.error();
            for (const db::Row& row : *rows) {
                auto data = row.text("data");
                if (!data) return data.error();
                const size_t at = data->find("\"Ink\"");
                if (at == std::string::npos) continue;
                std::string changed = data->substr(0, at + 1) + std::string(size_t(64) << 20, 'x') + data->substr(at + 4);
                const db::Value arguments[] = {db::Value(db::Blob(reinterpret_cast<const std::byte*>(changed.data()),
                                                                  reinterpret_cast<const std::byte*>(changed.data()) +
                                                                      changed.size())),
                                               *row.find("id")};
                return database.execute("UPDATE layers SET data = ? WHERE id = ?", arguments);
            }
            return Error::notFound("no layer named Ink");
        });
        ASSERT_TRUE(updated) << updated.error().message;
        ASSERT_TRUE((*queue)->close());
    }
    const std::string damaged = testkit::fileBytes(file);
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const long peakBefore = peakKilobytes();
    const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
    const long grownKilobytes = peakKilobytes() - peakBefore;
    ASSERT_TRUE(clip);
    EXPECT_LT(grownKilobytes, 128 * 1024);
    EXPECT_EQ(clip->damagedLayers, (std::unordered_set<GUID>{GUID("ink")}));
    ASSERT_TRUE(clip->layers[GUID("ink")]);
    EXPECT_EQ(clip->layers[GUID("ink")]->type(), LayerType::placeholder);
    EXPECT_TRUE(engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id));
    EXPECT_EQ(testkit::fileBytes(SQLiteUtils::recoveryCopyPath(file)), damaged);
    Result<FilmState> opened = savetest::stateOf(**project, *engine);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(opened->pixels, last.pixels) << "the pixel layer beside the damaged one";
    ASSERT_TRUE(ProjectSaves::save(**project, services()));
    library().closeProject(**project, services());
    EXPECT_EQ(testkit::fileBytes(file), damaged) << "a damaged record is not written over";
}

// A clip file of the older form, one JSON document, that holds a 64 MB layer name: past the cap of
// a record, it is refused before a byte of it is read into memory; the scene is shown as a
// placeholder that says why, the file stays and is kept aside, and the other scene opens.
TEST_F(DamagedDatabaseTest, AnOlderClipDocumentPastTheRecordCapIsNotRead) {
    const std::filesystem::path file = clipDatabase(0);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << R"({"v":5,"id":")" << scenes[0].text() << R"(","na":"Scene","ly":[{"v":1,"t":2,"l":{"Na":")";
        const std::string block(size_t(1) << 20, 'x');
        for (int i = 0; i < 64; ++i) out << block;
        out << R"("}}]})";
    }
    const std::string older = testkit::fileBytes(file);
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    // In a child whose address space may grow by 32 MB only: reading the file would fail there.
    const int loaded = librarytest::inChild([&] {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(pages * size_t(::sysconf(_SC_PAGESIZE)) + (size_t(32) << 20));
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
        return clip && clip->name() == "Clip failed to load" ? 0 : 1;
    });
    EXPECT_EQ(loaded, 0) << "refused without reading it";
    const std::shared_ptr<AnimationClip> placeholder = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
    ASSERT_TRUE(placeholder) << "the scene is shown, as a placeholder";
    EXPECT_EQ(placeholder->name(), "Clip failed to load");
    ASSERT_EQ(placeholder->damageFoundOnLoad.size(), 1u);
    EXPECT_NE(placeholder->damageFoundOnLoad[0].find("longer than a clip record may be"), std::string::npos)
        << placeholder->damageFoundOnLoad[0];
    EXPECT_TRUE(engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id));
    EXPECT_TRUE(testkit::fileBytes(file) == older);
    EXPECT_TRUE(testkit::fileBytes(SQLiteUtils::recoveryCopyPath(file)) == older);
    library().closeProject(**project, services());
}

// One layer record damaged in each way: the clip opens with one placeholder layer in its place,
// the other layers as saved; each different damage is kept aside under a number of its own.
TEST_F(DamagedDatabaseTest, AClipWithOneDamagedLayerRecordOpensWithOnePlaceholderLayer) {
    struct Case {
        const char* label;
        const char* sql;
    };
    const Case cases[] = {
        {"data that is no JSON", "UPDATE layers SET data = x'00ff7b' WHERE id = 'ink'"},
        {"an unknown layer type", "UPDATE layers SET type = 99 WHERE id = 'ink'"},
        {"a record of the wrong shape", "UPDATE layers SET data = '[1, 2, 3]' WHERE id = 'ink'"},
        {"text where the type goes", "UPDATE layers SET type = 'vector' WHERE id = 'ink'"},
    };
    const std::filesystem::path file = clipDatabase(0);
    std::vector<std::string> keptAside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The clip file as saved again; the earlier cases' copies stay beside it.
        std::filesystem::copy_file(savedFolder / file.lexically_relative(ProjectPaths::rootProjectsDir().parent_path()),
                                   file, std::filesystem::copy_options::overwrite_existing);
        (void)librarytest::sqlite(file, std::string(c.sql) + ";");
        keptAside.push_back(testkit::fileBytes(file));

        Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
        ASSERT_TRUE(project) << project.error().message;
        const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
        ASSERT_TRUE(clip) << "one damaged record does not hide the scene";
        EXPECT_EQ(clip->damagedLayers, (std::unordered_set<GUID>{GUID("ink")}));
        EXPECT_EQ(clip->damageFoundOnLoad.size(), 1u);
        ASSERT_TRUE(clip->layers[GUID("ink")]);
        EXPECT_EQ(clip->layers[GUID("ink")]->type(), LayerType::placeholder);
        Result<FilmState> opened = savetest::stateOf(**project, *engine);
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_EQ(opened->pixels, last.pixels);
        library().closeProject(**project, services());

        for (size_t n = 0; n < keptAside.size(); ++n) {
            std::filesystem::path copy = SQLiteUtils::recoveryCopyPath(file);
            if (n > 0) copy += "-" + std::to_string(n + 1);
            EXPECT_EQ(testkit::fileBytes(copy), keptAside[n]) << copy;
        }
    }
}

// The first scene's clip file damaged in each way: its clip record, a page of it, the file cut
// short, or its first page or header overwritten so that it is no database. The scene opens all
// the same with what reads of it (a placeholder clip holding the layers and drawings whose records
// read when its clip record does not load), says what was damaged, and keeps the damaged file
// aside as it was; what it shows of a layer is as saved.
TEST_F(DamagedDatabaseTest, ADamagedClipRecordPageOrFileOpensTheSceneWithWhatReads) {
    const std::filesystem::path file = clipDatabase(0);
    const std::filesystem::path saved = savedFolder / file.lexically_relative(ProjectPaths::rootProjectsDir().parent_path());
    const auto answer = [&](const std::string& query) {
        std::string text = librarytest::sqlite(saved, query);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        return std::stoll(text);
    };
    const int64_t pageSize = answer("PRAGMA page_size;");
    const int64_t pages = answer("PRAGMA page_count;");
    const auto overwritePage = [&](const char* table) {
        const int64_t root = answer(std::string("SELECT rootpage FROM sqlite_master WHERE name = '") + table + "';");
        return [=](const std::filesystem::path& damaged) {
            std::fstream out(damaged, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp((root - 1) * pageSize);
            const std::string garbage(size_t(pageSize), '\xA5');
            out.write(garbage.data(), std::streamsize(garbage.size()));
        };
    };
    const auto cutTo = [](int64_t bytes) {
        return [=](const std::filesystem::path& damaged) { std::filesystem::resize_file(damaged, uint64_t(bytes)); };
    };
    const auto sql = [](std::string statement) {
        return [=](const std::filesystem::path& damaged) { (void)librarytest::sqlite(damaged, statement + ";"); };
    };
    const auto overwriteFront = [](std::string bytes) {
        return [=](const std::filesystem::path& damaged) {
            std::fstream out(damaged, std::ios::binary | std::ios::in | std::ios::out);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        };
    };
    const auto headerByte = [](std::streamoff offset) {
        return [=](const std::filesystem::path& damaged) { testkit::flipByte(damaged, offset, 0x5a); };
    };
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    // Every number of the clip record 10^18, but for its own version.
    const auto hugeNumbers = [](const std::filesystem::path& damaged) {
        auto queue = db::DatabaseQueue::open(damaged);
        ASSERT_TRUE(queue) << queue.error().message;
        const Status updated = (*queue)->write([](db::Database& database) -> Status {
            auto row = database.fetchRow("SELECT data FROM animationClip");
            if (!row) return row.error();
            auto data = (*row)->text("data");
            if (!data) return data.error();
            std::string document = std::regex_replace(*data, std::regex(R"(([:\[,])-?[0-9]+(\.[0-9]+)?(?=[,\]}]))"),
                                                      "$011000000000000000000");
            document = std::regex_replace(document, std::regex(R"(^\{"v":1000000000000000000,)"), R"({"v":5,)");
            const db::Value arguments[] = {db::Value(document)};
            return database.execute("UPDATE animationClip SET data = ?", arguments);
        });
        ASSERT_TRUE(updated) << updated.error().message;
        ASSERT_TRUE((*queue)->close());
    };
    struct Case {
        std::string label;
        std::function<void(const std::filesystem::path&)> damage;
        bool placeholder;  // the clip record does not load
        bool layersRead;   // every layer and drawing record reads
        bool told = true;  // damage is told (a file recovered whole, fresh, is not)
    };
    std::vector<Case> cases = {
        {"clip data that is no JSON", sql("UPDATE animationClip SET data = x'00ff7b'"), true, true},
        {"empty clip data", sql("UPDATE animationClip SET data = x''"), true, true},
        {"a JSON null", sql("UPDATE animationClip SET data = 'null'"), true, true},
        {"an array", sql("UPDATE animationClip SET data = '[1, 2, 3]'"), true, true},
        {"a number", sql("UPDATE animationClip SET data = '7'"), true, true},
        {"a string", sql("UPDATE animationClip SET data = '\"clip\"'"), true, true},
        {"an empty object", sql("UPDATE animationClip SET data = '{}'"), true, true},
        {"the document cut in half", sql("UPDATE animationClip SET data = substr(data, 1, length(data) / 2)"), true, true},
        {"its first brace gone", sql("UPDATE animationClip SET data = substr(data, 2)"), true, true},
        {"a NUL byte in the document", sql("UPDATE animationClip SET data = substr(data, 1, 9) || char(0) || substr(data, 10)"), true, true},
        {"the layer order's key renamed", sql("UPDATE animationClip SET data = replace(data, '\"lO\"', '\"lQ\"')"), true, true},
        {"text where the frame rate goes", sql("UPDATE animationClip SET data = replace(data, '\"fr\":', '\"fr\":\"fast\",\"x\":')"), true, true},
        {"a date that is no date", sql("UPDATE animationClip SET data = replace(data, '\"lMD\":', '\"lMD\":\"soon\",\"x\":')"), true, true},
        {"a clip record past the length limit", sql("UPDATE animationClip SET data = zeroblob(40000000)"), true, true},
        {"no clip record", sql("DELETE FROM animationClip"), true, true},
        {"no clip table", sql("DROP TABLE animationClip"), true, true},
        {"the clip record's page overwritten", overwritePage("animationClip"), true, true},
        {"the layers' page overwritten", overwritePage("layers"), false, false},
        {"the drawings' page overwritten", overwritePage("drawings"), false, false},
        {"every number of the clip record 10^18", hugeNumbers, true, true},
        // Files that open as no database at all, and are no older clip document either.
        {"the first page zeroed", overwriteFront(std::string(4096, '\0')), true, false},
        {"the first page of noise", overwriteFront(noise), true, false},
        {"a file of noise", [&](const std::filesystem::path& damaged) { std::ofstream(damaged, std::ios::binary) << noise; },
         true, false},
    };
    for (const std::streamoff offset : {16, 17, 19, 21, 22, 23})
        cases.push_back({"header byte " + std::to_string(offset) + " changed", headerByte(offset), true, false});
    for (int64_t kept = 1; kept < pages; ++kept)
        cases.push_back({"the file cut to " + std::to_string(kept) + " of " + std::to_string(pages) + " pages",
                         cutTo(kept * pageSize), false, false});
    cases.push_back({"the file cut inside its free last page", cutTo(pages * pageSize - pageSize / 2), false, true, false});

    const savetest::FilmState& saved0 = last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restoreTheSave();
        c.damage(file);
        const std::string damaged = testkit::fileBytes(file);
        Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
        ASSERT_TRUE(project) << project.error().message;
        const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
        ASSERT_TRUE(clip) << "the scene is shown";
        EXPECT_EQ(clip->id(), scenes[0]);
        EXPECT_EQ(!clip->damageFoundOnLoad.empty(), c.told) << "its damage told";
        EXPECT_EQ(testkit::fileBytes(SQLiteUtils::recoveryCopyPath(file)), damaged) << "the damaged file is kept";
        EXPECT_TRUE(engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id));
        if (c.placeholder) {
            EXPECT_EQ(clip->name(), "Clip failed to load");
            EXPECT_EQ(clip->resolution, (Resolution{256, 256}));
            ASSERT_FALSE(clip->data.animationLayerOrder.empty());
            EXPECT_EQ(clip->layers[clip->data.animationLayerOrder.front()]->type(), LayerType::background);
        }
        // Each content layer shown is as saved; with the records read, all of them, pixels too.
        const librarytest::StoredClip shown = librarytest::storedFormOf(*clip);
        for (const char* layer : {"paint", "ink"}) {
            const auto it = shown.layers.find(layer);
            if (it == shown.layers.end()) {
                EXPECT_FALSE(c.layersRead) << layer << " is missing";
                continue;
            }
            EXPECT_EQ(it->second, saved0.scenes[0].layers.at(layer)) << layer;
        }
        if (c.layersRead) {
            EXPECT_EQ(shown.layers.size(), saved0.scenes[0].layers.size());
            EXPECT_EQ(shown.drawings, saved0.scenes[0].drawings);
            Result<FilmState> opened = savetest::stateOf(**project, *engine);
            ASSERT_TRUE(opened) << opened.error().message;
            EXPECT_EQ(opened->pixels, last.pixels);
        }
        library().closeProject(**project, services());
    }
}

// Clip tables of other columns: the scene opens with what reads (a placeholder when its clip record
// does not), and a save keeps every edit of the session, the scene's own in a fresh file; the
// damaged file stays kept aside.
TEST_F(DamagedDatabaseTest, AClipFileWithTablesOfOtherColumnsOpensWithWhatReadsAndSaves) {
    struct Case {
        const char* label;
        const char* sql;
        bool placeholder;  // the clip record does not load
    };
    const Case cases[] = {
        {"the layers' table", "DROP TABLE layers; CREATE TABLE layers (a, b)", false},
        {"the clip record's table", "DROP TABLE animationClip; CREATE TABLE animationClip (x, y)", true},
        {"every clip table",
         "DROP TABLE layers; CREATE TABLE layers (a, b); DROP TABLE animationClip; CREATE TABLE animationClip (x, y); "
         "DROP TABLE drawings; CREATE TABLE drawings (q); DROP TABLE meta_i; CREATE TABLE meta_i (k)",
         true},
    };
    const std::filesystem::path file = clipDatabase(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restoreTheSave();
        (void)librarytest::sqlite(file, std::string(c.sql) + ";");
        const std::string damaged = testkit::fileBytes(file);

        Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
        ASSERT_TRUE(project) << project.error().message;
        const std::shared_ptr<AnimationClip> damagedScene = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
        const std::shared_ptr<AnimationClip> other = engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id);
        ASSERT_TRUE(damagedScene && other);
        EXPECT_FALSE(damagedScene->damageFoundOnLoad.empty());
        if (c.placeholder) {
            EXPECT_EQ(damagedScene->name(), "Clip failed to load");
            ASSERT_FALSE(damagedScene->data.animationLayerOrder.empty());
            EXPECT_EQ(damagedScene->layers[damagedScene->data.animationLayerOrder.front()]->type(), LayerType::background);
        }
        damagedScene->setName("The damaged scene renamed");
        other->setName("The other scene renamed");
        const Status saved = ProjectSaves::save(**project, services());
        EXPECT_TRUE(saved) << saved.error().message;
        library().closeProject(**project, services());

        Result<std::shared_ptr<Project>> again = savetest::openInFreshEngine(engine, id);
        ASSERT_TRUE(again) << again.error().message;
        const std::shared_ptr<AnimationClip> first = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
        const std::shared_ptr<AnimationClip> second = engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->name(), "The damaged scene renamed");
        EXPECT_TRUE(first->damageFoundOnLoad.empty()) << "written into a fresh file";
        EXPECT_EQ(second->name(), "The other scene renamed");
        EXPECT_EQ(testkit::fileBytes(SQLiteUtils::recoveryCopyPath(file)), damaged);
        library().closeProject(**again, services());
    }
}

// A clip file of a later version than this program reads, by its clip record, its database format
// or its older single document: the scene is shown as a placeholder whose damage names the version,
// no new scene is made, and the file stays in place byte for byte, with no copy beside it, through
// edits of the placeholder and of the other scene and a save; reopened, the edits elsewhere are
// there and the scene is the placeholder again.
TEST_F(DamagedDatabaseTest, AClipFileOfALaterVersionIsShownAsAPlaceholderAndNeverWritten) {
    const std::filesystem::path file = clipDatabase(0);
    const auto sql = [](std::string statement) {
        return [=](const std::filesystem::path& later) { (void)librarytest::sqlite(later, statement + ";"); };
    };
    // Every number of the clip record 10^18, its own version too.
    const auto hugeNumbers = [](const std::filesystem::path& later) {
        const std::string document = librarytest::sqlite(later, "SELECT data FROM animationClip;");
        const std::string huge = std::regex_replace(
            document.substr(0, document.find_last_not_of('\n') + 1),
            std::regex(R"(([:\[,])-?[0-9]+(\.[0-9]+)?(?=[,\]}]))"), "$011000000000000000000");
        ASSERT_EQ(huge.rfind(R"({"v":1000000000000000000,)", 0), 0u) << huge;
        auto queue = db::DatabaseQueue::open(later);
        ASSERT_TRUE(queue) << queue.error().message;
        const db::Value arguments[] = {db::Value(huge)};
        ASSERT_TRUE((*queue)->write(
            [&](db::Database& database) { return database.execute("UPDATE animationClip SET data = ?", arguments); }));
        ASSERT_TRUE((*queue)->close());
    };
    struct Case {
        std::string label;
        std::function<void(const std::filesystem::path&)> makeLater;
        std::string version;  // what the damage says of the version
    };
    const Case cases[] = {
        {"the clip record's version 6", sql(R"(UPDATE animationClip SET data = replace(data, '"v":5', '"v":6'))"),
         "Unsupported version: 6 > 5"},
        {"every number of the clip record 10^18", hugeNumbers, "Unsupported version: 1000000000000000000 > 5"},
        {"the database format 2", sql("UPDATE meta_i SET value = 2 WHERE key = 'v'"), "Unsupported version: 2 > 1"},
        {"the database format 10^18", sql("UPDATE meta_i SET value = 1000000000000000000 WHERE key = 'v'"),
         "Unsupported version: 1000000000000000000 > 1"},
        {"an older single document of version 6",
         [&](const std::filesystem::path& later) {
             std::ofstream(later, std::ios::binary | std::ios::trunc)
                 << R"({"v":6,"id":")" << scenes[0].text() << R"(","na":"Later","ly":[],"dr":[]})";
         },
         "Unsupported version: 6 > 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restoreTheSave();
        c.makeLater(file);
        if (HasFatalFailure()) return;
        const std::string later = testkit::fileBytes(file);
        const std::string otherFile = testkit::fileBytes(clipDatabase(1));
        for (int session = 0; session < 2; ++session) {
            SCOPED_TRACE(session == 0 ? "opened" : "reopened after the save");
            Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
            ASSERT_TRUE(project) << project.error().message;
            EXPECT_EQ((*project)->scenes(), (std::vector<AnimationClipHandle>{{scenes[0]}, {scenes[1]}})) << "no new scene";
            const std::shared_ptr<AnimationClip> placeholder =
                engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
            const std::shared_ptr<AnimationClip> other = engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id);
            ASSERT_TRUE(placeholder && other);
            EXPECT_EQ(placeholder->id(), scenes[0]);
            EXPECT_EQ(placeholder->name(), "Clip failed to load");
            ASSERT_EQ(placeholder->damageFoundOnLoad.size(), 1u);
            const std::string& told = placeholder->damageFoundOnLoad[0];
            EXPECT_NE(told.find("later version"), std::string::npos) << told;
            EXPECT_NE(told.find(c.version), std::string::npos) << told;
            EXPECT_NE(told.find("kept as it is"), std::string::npos) << told;
            if (session == 1) {
                EXPECT_EQ(other->name(), "The other scene renamed");
                EXPECT_EQ((*project)->name(), "Renamed");
            }

            // The placeholder edited, the other scene and the project too, and saved.
            placeholder->setName("The placeholder renamed");
            placeholder->markLayerAsUpdated(placeholder->data.animationLayerOrder.front());
            other->setName("The other scene renamed");
            (*project)->setName("Renamed");
            const Status saved = ProjectSaves::save(**project, services());
            EXPECT_TRUE(saved) << saved.error().message;
            library().closeProject(**project, services());
            EXPECT_EQ(testkit::fileBytes(file), later) << "the file stays as the later program wrote it";
            EXPECT_FALSE(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(file))) << "no copy beside it";
            EXPECT_NE(testkit::fileBytes(clipDatabase(1)), otherFile) << "the other scene was written";
        }
    }
}

// A layer record of a later version, in a clip of this one: the layer is a placeholder in its place,
// its damage names the version, and an edit of the rest of the clip saved leaves its record as the
// later program wrote it.
TEST_F(DamagedDatabaseTest, ALayerRecordOfALaterVersionIsAPlaceholderAndItsRecordIsKept) {
    const std::filesystem::path file = clipDatabase(0);
    const std::string query = "SELECT hex(data) FROM layers WHERE id = 'ink';";
    const std::string stored = librarytest::sqlite(file, query);
    // Both of its versions, the base layer's "V" and its kind's "v", 10^18.
    (void)librarytest::sqlite(file, R"(UPDATE layers SET data = replace(replace(data, '{"V":3,', '{"V":1000000000000000000,'),)"
                                    R"( ',"v":3,', ',"v":1000000000000000000,') WHERE id = 'ink';)");
    const std::string laterRecord = librarytest::sqlite(file, query);
    ASSERT_NE(laterRecord, stored);

    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->damagedLayers, (std::unordered_set<GUID>{GUID("ink")}));
    ASSERT_EQ(clip->damageFoundOnLoad.size(), 1u);
    EXPECT_NE(clip->damageFoundOnLoad[0].find("layer ink is of a later version than this program reads: Unsupported "
                                              "version: 1000000000000000000 >"),
              std::string::npos)
        << clip->damageFoundOnLoad[0];
    clip->setName("Renamed");
    ASSERT_TRUE(ProjectSaves::save(**project, services()));
    library().closeProject(**project, services());
    EXPECT_EQ(librarytest::sqlite(file, query), laterRecord) << "the layer's record as the later program wrote it";
    EXPECT_NE(librarytest::sqlite(file, "SELECT data FROM animationClip;").find("Renamed"), std::string::npos);
}

}  // namespace
}  // namespace pemlark::damageddbtest
