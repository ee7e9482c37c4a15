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
#include "engine/storage/ProjectManager.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "tests/storage/SaveTestSupport.hpp"
#include "tests/storage/SavedFilmFixture.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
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
        return ProjectManager::pathForAnimation(scenes[scene], id);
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
                const bool saved = library().save(**project, services()).ok();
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

// Where no fresh file can be written the damaged database is not opened, and stays as it was.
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
                EXPECT_FALSE(engine->animationClips()->get(AnimationClipHandle{scenes[0]}, id))
                    << "a clip whose database takes no writes is not opened";
                EXPECT_TRUE(engine->animationClips()->get(AnimationClipHandle{scenes[1]}, id));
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
    ASSERT_TRUE(library().save(**project, services()));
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
    ASSERT_TRUE(library().save(**project, services()));
    library().closeProject(**project, services());
    EXPECT_EQ(testkit::fileBytes(file), damaged) << "a damaged record is not written over";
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
        std::filesystem::copy_file(savedFolder / file.lexically_relative(ProjectManager::rootProjectsDir().parent_path()),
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

}  // namespace
}  // namespace pemlark::damageddbtest
