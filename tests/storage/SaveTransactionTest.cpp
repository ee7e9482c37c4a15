// The save's promise, tried through the file-system seam and, as root, on real read-only mounts
// and a full disk: after any failure the project reopens as exactly its last save or exactly the
// new one, pixels byte-exact; "saved" is said only with every file written, a failure by its
// system's reason; the edits stay in memory and the next save writes them all.
#include "engine/core/FileIO.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/foundation/Date.hpp"
#include "tests/storage/SaveTestSupport.hpp"
#include "tests/storage/SavedFilmFixture.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/PrivateMounts.hpp"
#include "tests/testkit/TreeSnapshot.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using savetest::FilmState;
using testkit::FaultyFileSystem;

// What one failed save left, counted over the cases of a test.
struct Outcomes {
    int trials = 0;
    int failedSaves = 0;
    int savedWithDataMissing = 0;  // "saved", and the reopened project is not the new one
    int lost = 0;                  // reopened as neither the last save nor the new one
    int retriesFailed = 0;         // the next save, with the fault gone, did not write everything
    std::vector<std::string> saved;  // the cases whose save said saved
    [[nodiscard]] std::string text() const {
        return std::to_string(trials) + " trials, " + std::to_string(failedSaves) + " saves failed, " +
               std::to_string(savedWithDataMissing) + " said saved with data missing, " + std::to_string(lost) +
               " reopened as neither, " + std::to_string(retriesFailed) + " next saves failed";
    }
};

class SaveTransactionTest : public savetest::SavedFilmFixture {
protected:
    void SetUp() override {
        SavedFilmFixture::SetUp();
        if (HasFatalFailure()) return;
        Result<FilmState> back = savetest::reopened(engine, id);
        ASSERT_TRUE(back) << back.error().message;
        ASSERT_EQ(*back, last);
    }

    // The last save on disk again, opened in a fresh engine and edited once.
    std::shared_ptr<Project> editedFilm() {
        restoreTheSave();
        Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
        if (!project) {
            ADD_FAILURE() << project.error().message;
            return nullptr;
        }
        savetest::editFilm(**project, *engine, 1);
        return *project;
    }

    // The edited state, and how many file-system calls a save of it makes.
    void measure() {
        const std::shared_ptr<Project> project = editedFilm();
        ASSERT_TRUE(project);
        Result<FilmState> state = savetest::stateOf(*project, *engine);
        ASSERT_TRUE(state);
        edited = *state;
        ASSERT_NE(edited, last);
        generationOfTheEdit = project->saveCommit().generation + 1;
        {
            FaultyFileSystem counting(FaultyFileSystem::counting());
            ASSERT_TRUE(ProjectSaves::save(*project, services()));
            callsOfASave = counting.callsMade();
        }
        Result<FilmState> back = savetest::reopened(engine, id);
        ASSERT_TRUE(back) << back.error().message;
        ASSERT_EQ(*back, edited);
    }

    // One save of the edit under the fault; then the checks of the promise, counted in outcomes.
    // A save that fails names the cause given (an errno, 0 for any) as its cause, whichever file
    // or database met it: what the user is told of it starts with that cause.
    void trial(const FaultyFileSystem::Plan& plan, const std::string& label, Outcomes& outcomes,
               const std::function<void()>& beforeSave = {}, const std::function<void()>& afterSave = {},
               int cause = 0) {
        SCOPED_TRACE(label);
        ++outcomes.trials;
        const std::shared_ptr<Project> project = editedFilm();
        ASSERT_TRUE(project);
        if (beforeSave) beforeSave();
        Status saving;
        {
            FaultyFileSystem faulty(plan);
            saving = ProjectSaves::save(*project, services());
        }
        if (afterSave) afterSave();
        const bool saved = saving.ok();
        if (!saved) ++outcomes.failedSaves;
        else outcomes.saved.push_back(label);
        if (!saved && cause != 0)
            EXPECT_EQ(systemCause(saving.error()), cause) << "told as " << std::strerror(cause) << ": " << saving.error().message;
        // The edits stay in memory.
        Result<FilmState> inMemory = savetest::stateOf(*project, *engine);
        ASSERT_TRUE(inMemory) << inMemory.error().message;
        EXPECT_EQ(*inMemory, edited) << "the edits are kept in memory\n" << savetest::differences(*inMemory, edited);

        // What a relaunch right after the failure would find, kept aside.
        const std::filesystem::path afterFault = librarytest::testRoot() / "after-fault";
        savetest::replaceFolder(afterFault, ProjectPaths::rootProjectsDir());

        // The next save, the fault gone, writes everything.
        const bool retried = ProjectSaves::save(*project, services()).ok();
        Result<FilmState> next = savetest::reopened(engine, id);
        if (!retried || !next || *next != edited) ++outcomes.retriesFailed;
        EXPECT_TRUE(retried);
        ASSERT_TRUE(next) << next.error().message;
        EXPECT_EQ(*next, edited) << savetest::differences(*next, edited);

        savetest::replaceFolder(ProjectPaths::rootProjectsDir(), afterFault);
        Result<FilmState> reopened = savetest::reopened(engine, id);
        ASSERT_TRUE(reopened) << "the last save stays openable: " << reopened.error().message;
        if (saved && *reopened != edited) ++outcomes.savedWithDataMissing;
        if (*reopened != last && *reopened != edited) ++outcomes.lost;
        if (saved) EXPECT_EQ(*reopened, edited) << "said saved";
        else EXPECT_TRUE(*reopened == last || *reopened == edited) << ::testing::PrintToString(*reopened);
        for (const std::filesystem::path& database : testkit::databasesBelow(ProjectPaths::rootProjectsDir()))
            EXPECT_TRUE(librarytest::passesIntegrityCheck(database)) << database;
    }

    // Every folder of the test's user folders (the package's among them) and the staging folders
    // the save makes.
    [[nodiscard]] std::vector<std::filesystem::path> foldersOfASave() const {
        std::vector<std::filesystem::path> folders;
        for (auto it = std::filesystem::recursive_directory_iterator(librarytest::testRoot());
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const std::string first = it->path().lexically_relative(librarytest::testRoot()).begin()->string();
            if (first == savedFolder.filename() || first == "after-fault") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory()) folders.push_back(it->path());
        }
        const std::filesystem::path staging =
            ProjectSaves::stagingFolderPath(id, generationOfTheEdit).parent_path();
        for (const std::filesystem::path& folder :
             {staging.parent_path(), staging, staging / "Textures", staging / "Animations"})
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        return folders;
    }

    FilmState edited;
    int64_t callsOfASave = 0;
    int64_t generationOfTheEdit = 0;  // the generation a save of the edit commits
};

TEST_F(SaveTransactionTest, ASavedEditReopensExactlyInAFreshEngine) {
    measure();
    EXPECT_GT(callsOfASave, 10);
}

// Every call of a save fails in turn, by turns with ENOSPC from there on (a disk that stays full),
// EROFS and EIO alone; with all three at every call when PEMLARK_SAVE_FAULTS_ALL is set. A save
// that fails names the system's reason as its cause, a database's refusal too.
TEST_F(SaveTransactionTest, AFailureAtAnyCallKeepsTheLastSaveOrTheNewOneAndTheNextSaveWritesItAll) {
    measure();
    const bool all = std::getenv("PEMLARK_SAVE_FAULTS_ALL") != nullptr;
    Outcomes outcomes;
    for (int64_t n = 0; n < callsOfASave; ++n) {
        const std::string at = " at call " + std::to_string(n);
        if (all || n % 3 == 0)
            trial(FaultyFileSystem::failingCall(n, ENOSPC, true), "ENOSPC from then on" + at, outcomes, {}, {}, ENOSPC);
        if (all || n % 3 == 1) trial(FaultyFileSystem::failingCall(n, EROFS), "EROFS" + at, outcomes, {}, {}, EROFS);
        if (all || n % 3 == 2) trial(FaultyFileSystem::failingCall(n, EIO), "EIO" + at, outcomes, {}, {}, EIO);
    }
    std::printf("a failure at any of %lld calls: %s\n", static_cast<long long>(callsOfASave), outcomes.text().c_str());
    EXPECT_EQ(outcomes.savedWithDataMissing, 0);
    EXPECT_EQ(outcomes.lost, 0);
    EXPECT_EQ(outcomes.retriesFailed, 0);
    EXPECT_GT(outcomes.failedSaves, 0);
}

// Each folder a save writes into, read-only in turn: through the seam, every call on a path below
// it fails with EROFS.
TEST_F(SaveTransactionTest, EveryFolderReadOnlyInTurnLosesNothing) {
    measure();
    Outcomes outcomes;
    for (const std::filesystem::path& folder : foldersOfASave())
        trial(FaultyFileSystem::failingUnder(folder, EROFS), "read-only " + folder.string(), outcomes);
    std::printf("each folder read-only in turn: %s\n", outcomes.text().c_str());
    for (const std::string& label : outcomes.saved) std::printf("  saved, %s\n", label.c_str());
    EXPECT_EQ(outcomes.savedWithDataMissing, 0);
    EXPECT_EQ(outcomes.lost, 0);
    EXPECT_EQ(outcomes.retriesFailed, 0);
    EXPECT_GT(outcomes.failedSaves, 0);
}

// The same on real mounts, as root: each folder bound read-only in turn, then the documents folder
// a tmpfs with 0 to 512 KB left free; a failed save names the read-only disk or the full one.
TEST_F(SaveTransactionTest, OnRealMountsAReadOnlyFolderOrAFullDiskLosesNothing) {
    if (!testkit::runsHereInPrivateMounts()) return;
    measure();
    Outcomes readOnly;
    for (const std::filesystem::path& folder : foldersOfASave()) {
        // A folder the save makes is made first, to be bound.
        trial(FaultyFileSystem::counting(), "bound read-only " + folder.string(), readOnly,
              [&] {
                  std::filesystem::create_directories(folder);
                  testkit::bindReadOnly(folder);
              },
              [&] { testkit::unmount(folder); }, EROFS);
    }
    std::printf("each folder bound read-only in turn: %s\n", readOnly.text().c_str());
    for (const std::string& label : readOnly.saved) std::printf("  saved, %s\n", label.c_str());
    EXPECT_EQ(readOnly.savedWithDataMissing, 0);
    EXPECT_EQ(readOnly.lost, 0);
    EXPECT_EQ(readOnly.retriesFailed, 0);

    // The documents folder on a small disk of its own, the saved projects copied onto it.
    const std::filesystem::path documents = ProjectPaths::rootProjectsDir().parent_path().parent_path();
    const std::filesystem::path brushes = librarytest::testRoot() / "brushes-aside";
    std::filesystem::copy(documents, brushes, std::filesystem::copy_options::recursive);
    testkit::mountTmpfs(documents, 24 * 1024 * 1024);
    std::filesystem::copy(brushes, documents, std::filesystem::copy_options::recursive);
    Outcomes full;
    for (const uint64_t free : {0, 4, 16, 64, 128, 256, 384, 512}) {
        std::filesystem::path filler;
        trial(FaultyFileSystem::counting(), std::to_string(free) + " KB free", full,
              [&] { filler = testkit::fillLeaving(documents, free * 1024); },
              [&] { std::filesystem::remove(filler); }, ENOSPC);
    }
    testkit::unmount(documents);
    std::printf("the disk full with 0 to 512 KB free: %s\n", full.text().c_str());
    EXPECT_EQ(full.savedWithDataMissing, 0);
    EXPECT_EQ(full.lost, 0);
    EXPECT_EQ(full.retriesFailed, 0);
    EXPECT_GT(full.failedSaves, 0);
}

// Opening a project, once its last save is whole, removes what no save names: the files of an
// unfinished save, temporary files of writers that are gone and texture files no texture names.
// Every file a save names stays byte for byte, and so does what is not ours.
TEST_F(SaveTransactionTest, OpeningRemovesWhatNoSaveNamesAndKeepsEverythingElse) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    // Kept: ours that a save names, a writer's file while it may be at work, and what is not ours.
    write(package() / "notes.txt", "the user's");
    write(package() / "Textures" / (".film.texture.0.tmp-" + alive + "-1"), "a writer at work");
    const testkit::TreeSnapshot kept = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
    const std::vector<std::string> planted{
        ".pending/7/Textures/film.texture.9",
        ".pending/7/Animations/X.fmanim",
        "Textures/STRAY",
        "Textures/.film.texture.0.tmp-" + dead + "-1",
        "Animations/.X.fmanim.tmp-" + dead + "-2",
        ".data.tmp-" + dead + "-3",
    };
    for (const std::string& file : planted) write(package() / file, "left over");

    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const testkit::TreeSnapshot after = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
    EXPECT_EQ(after, kept) << testkit::differences(kept, after);
    EXPECT_EQ(savetest::leftoversOf(**project),
              std::vector<std::string>{"Textures/.film.texture.0.tmp-" + alive + "-1"})
        << "only the file of a writer that may be at work";
    Result<FilmState> state = savetest::stateOf(**project, *engine);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, last);
}

// The partial files another process's writers left in the package (a movie's copy killed while
// it was written) go when it opens, also those whose process id now names a running process; a
// save removes those of the folders an import writes in. This process's own (an import writing
// while the project saves) and the user's files of like names stay byte for byte.
TEST_F(SaveTransactionTest, OpeningOrSavingRemovesThePartialFilesOfKilledWritersAlone) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), running = std::to_string(::getppid()),
                      self = std::to_string(::getpid());
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    write(package() / "Videos" / (".A.mov." + self + "-0.partial"), "this process's writer at work");
    for (const char* users : {"Videos/.notes.partial", "Videos/clip.partial", "Audio/.take.partial",
                              "Videos/.A.mov.12x-0.partial", ".data.partial"})
        write(package() / users, "the user's");
    const testkit::TreeSnapshot kept = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
    const auto plantLeftovers = [&] {
        for (const std::string& file :
             {"Videos/.B.mov." + dead + "-0.partial", "Videos/.C.mov." + running + "-3.partial",
              "Audio/.D.wav." + dead + "-1.partial", ".data." + running + "-2.partial"})
            write(package() / file, "left by a killed writer");
    };
    // The entries of partial names among the snapshot's, with their bytes.
    const auto partialsOf = [](testkit::TreeSnapshot tree) {
        std::erase_if(tree, [](const auto& entry) { return !entry.first.ends_with(".partial"); });
        return tree;
    };

    plantLeftovers();
    write(package() / "Textures" / (".film.texture.0." + dead + "-5.partial"), "left by a killed writer");
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const testkit::TreeSnapshot opened = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
    EXPECT_EQ(opened, kept) << testkit::differences(kept, opened);

    const testkit::TreeSnapshot keptPartials = partialsOf(kept);
    ASSERT_EQ(keptPartials.size(), 6u);
    plantLeftovers();
    savetest::editFilm(**project, *engine, 1);
    ASSERT_TRUE(ProjectSaves::save(**project, services()));
    const testkit::TreeSnapshot saved = partialsOf(testkit::snapshotTree(ProjectPaths::rootProjectsDir()));
    EXPECT_EQ(saved, keptPartials) << testkit::differences(keptPartials, saved);
}

// A save whose files cannot all be moved into place after its commit is saved: its files are read
// where they are, and the next listing moves them; nothing of it is taken for a leftover.
TEST_F(SaveTransactionTest, ACommittedSaveLeftBesideThePackageIsFinishedByTheNextListing) {
    measure();
    const std::shared_ptr<Project> project = editedFilm();
    ASSERT_TRUE(project);
    {
        FaultyFileSystem readOnly(FaultyFileSystem::failingUnder(package() / "Textures", EROFS));
        EXPECT_TRUE(ProjectSaves::save(*project, services())) << "committed";
    }
    const std::filesystem::path staged = ProjectSaves::stagingFolderPath(id, generationOfTheEdit);
    EXPECT_TRUE(std::filesystem::exists(staged / "Textures" / "film.texture.0"));
    Result<FilmState> inPlace = savetest::stateOf(*project, *engine);
    ASSERT_TRUE(inPlace);
    EXPECT_EQ(*inPlace, edited) << "read from beside the package";

    Result<FilmState> reopened = savetest::reopened(engine, id);
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_EQ(*reopened, edited);
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(ProjectSaves::stagingRootPath(id)));
}

// Texture files that no readable record names are never deleted when a record is damaged, gone or
// names another file: opening the project moves them into its damaged folder, byte for byte, and
// says so; the pixels of the layers whose records read stay on screen. A later open leaves the
// damaged folder alone.
TEST_F(SaveTransactionTest, DamagedOrMissingTextureRecordsLoseNoPixelsAtOpen) {
    struct Case {
        const char* label;
        const char* sql;
        const char* keptAside;  // the texture file kept in the damaged folder
        bool pixelsOnScreen;    // every pixel layer still shows its pixels
        const char* clipSql = nullptr;  // on the first scene's clip file
    };
    const auto idOfPaint = [](const std::string& value) {
        return "UPDATE res_shared_textures SET textureId = " + value + " WHERE ownerId = 'paint'";
    };
    const std::string changedIds[] = {
        idOfPaint("'0' || substr(textureId, 2)"),
        idOfPaint("'E621E1F8-C36C-495A-93FC-0C247A3E6E5F'"),
        idOfPaint("upper(textureId)"),
        idOfPaint("''"),
        idOfPaint("textureId || char(0)"),
        idOfPaint("substr(textureId, 1, 4) || char(0) || substr(textureId, 5)"),
    };
    const Case cases[] = {
        {"an id changed in its first character", changedIds[0].c_str(), "film.texture.0", false},
        {"the id of another texture", changedIds[1].c_str(), "film.texture.0", false},
        {"the id in another case", changedIds[2].c_str(), "film.texture.0", false},
        {"an empty id", changedIds[3].c_str(), "film.texture.0", false},
        {"a NUL byte after the id", changedIds[4].c_str(), "film.texture.0", false},
        {"a NUL byte inside the id", changedIds[5].c_str(), "film.texture.0", false},
        {"the record gone with its layer's record", "DELETE FROM res_shared_textures WHERE ownerId = 'paint'",
         "film.texture.0", false, "DELETE FROM layers WHERE id = 'paint'"},
        {"a record that does not decode",
         "INSERT INTO res_shared_textures VALUES ('lost', 4, 'film.texture.lost', 512, 512, 0, 0, 512, 512)",
         "film.texture.lost", true},
        {"a record of a size no texture has",
         "INSERT INTO res_shared_textures VALUES ('lost', 1, 'film.texture.lost', 0, 512, 0, 0, 512, 512)",
         "film.texture.lost", true},
        {"the record of a layer that is gone", "DELETE FROM res_shared_textures WHERE ownerId = 'paint'",
         "film.texture.0", false},
        // The database's write version spoilt: it reads but takes no write, so it is recovered
        // into a fresh file of the rows that read.
        {"a database recovered into a fresh file", nullptr, "film.texture.lost", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restoreTheSave();
        const std::filesystem::path texture = package() / "Textures" / c.keptAside;
        if (!std::filesystem::exists(texture))
            std::filesystem::copy_file(package() / "Textures" / "film.texture.0", texture);
        const std::string pixels = testkit::fileBytes(texture);
        if (c.sql)
            (void)librarytest::sqlite(package() / "data", std::string(c.sql) + ";");
        else
            testkit::flipByte(package() / "data", 18, 0xff);
        if (c.clipSql)
            (void)librarytest::sqlite(ProjectPaths::pathForAnimation(scenes[0], id), std::string(c.clipSql) + ";");

        for (int open = 0; open < 2; ++open) {
            Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
            ASSERT_TRUE(project) << project.error().message;
            EXPECT_FALSE(std::filesystem::exists(texture));
            const std::filesystem::path aside = ProjectSaves::damagedFolderPath(id) / "Textures" / c.keptAside;
            EXPECT_TRUE(testkit::fileBytes(aside) == pixels) << "kept byte for byte, open " << open;
            if (open == 0) {
                ASSERT_FALSE((*project)->damageFoundOnLoad().empty());
                EXPECT_NE((*project)->damageFoundOnLoad().back().find("Damaged"), std::string::npos);
                EXPECT_EQ((*project)->damageFoundOnLoad().back().find('\0'), std::string::npos)
                    << "no NUL byte of a stored id reaches the alert";
            }
            if (c.pixelsOnScreen) {
                Result<FilmState> state = savetest::stateOf(**project, *engine);
                ASSERT_TRUE(state) << state.error().message;
                EXPECT_EQ(*state, last) << savetest::differences(*state, last);
            }
            library().closeProject(**project, services());
        }
    }
}

// A texture whose last owner went, once a save made it safe and a cleanup between saves (an
// editor's refresh) queued its file for the next commit, may be owned again before that commit,
// as an undo owns the texture it puts back: the commit keeps its file, which its record names.
TEST_F(SaveTransactionTest, ATextureOwnedAgainAfterACleanupQueuedItsFileKeepsItsFile) {
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const std::shared_ptr<ProjectResources> resources = (*project)->resources();
    const SharedTexture::Owner paint{SharedTexture::Owner::OwnerType::layer, GUID("paint")};
    const std::optional<SharedTexture> held = resources->sharedTextures.read(
        [&](const auto& map) { return map.contains(paint) ? std::optional(map.at(paint)) : std::nullopt; });
    ASSERT_TRUE(held);
    const std::filesystem::path file = package() / "Textures" / held->id().text();
    ASSERT_TRUE(std::filesystem::exists(file));

    resources->removeSharedOwner(paint);
    ASSERT_TRUE(ProjectSaves::save(**project, services()));
    resources->cleanup(*engine->resourceManager(), *engine->animationClips(), (*project)->mutableEditState(),
                       ProjectPaths::projectFolderPath(id));
    ASSERT_EQ(resources->filesToRemoveAfterSave.size(), 1u) << "the file waits for the next commit";
    resources->addSharedOwner(*held, std::nullopt, paint);
    EXPECT_TRUE(resources->filesToRemoveAfterSave.empty());
    ASSERT_TRUE(ProjectSaves::save(**project, services()));
    EXPECT_TRUE(std::filesystem::exists(file)) << "the record names it";
    library().closeProject(**project, services());
    Result<FilmState> back = savetest::reopened(engine, id);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, last) << savetest::differences(*back, last);
}

// A user's wall clock set back between two edits, or ahead and put right again across a relaunch:
// the second edit is saved all the same, its texture and its clip records.
TEST_F(SaveTransactionTest, AWallClockSetBackOrAheadLosesNoEdit) {
    struct Case {
        const char* label;
        double beforeFirst, beforeSecond;  // seconds the clock moves
        bool relaunch;                     // between the edits
    };
    const Case cases[] = {
        {"set back two hours", 0, -7200, false},
        {"two days ahead, then back after a relaunch", 172800, -172800, true},
        {"standing still", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restoreTheSave();
        ManualWallClock clock(Date::now());
        clock.advance(c.beforeFirst);
        Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
        ASSERT_TRUE(project) << project.error().message;
        savetest::editAtTheWallClock(**project, *engine, 1);
        ASSERT_TRUE(ProjectSaves::save(**project, services()));
        clock.advance(c.beforeSecond);
        if (c.relaunch) {
            library().closeProject(**project, services());
            project = savetest::openInFreshEngine(engine, id);
            ASSERT_TRUE(project) << project.error().message;
        }
        savetest::editAtTheWallClock(**project, *engine, 2);
        Result<FilmState> edited = savetest::stateOf(**project, *engine);
        ASSERT_TRUE(edited) << edited.error().message;
        ASSERT_TRUE(ProjectSaves::save(**project, services()));
        library().closeProject(**project, services());
        Result<FilmState> back = savetest::reopened(engine, id);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, *edited) << savetest::differences(*back, *edited);
    }
}

// Textures a save replaced leave the disk with the save after the next: however many saves, the
// package holds at most the textures of one generation beside those in use.
TEST_F(SaveTransactionTest, ManySavesLeaveAtMostOneGenerationOfReplacedTextures) {
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    ASSERT_TRUE(project) << project.error().message;
    const auto texturesOnDisk = [&] {
        int64_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(package() / "Textures"))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) ++n;
        return n;
    };
    int64_t most = 0;
    for (int step = 1; step <= 500; ++step) {
        savetest::replacePaintTexture(**project, *engine, step);
        ASSERT_TRUE(ProjectSaves::save(**project, services())) << "save " << step;
        const auto inUse = int64_t((*project)->resources()->textures.value().size());
        most = std::max(most, texturesOnDisk() - inUse);
        ASSERT_LE(texturesOnDisk(), inUse + 1) << "after save " << step;
    }
    EXPECT_EQ(most, 1);
    Result<FilmState> inMemory = savetest::stateOf(**project, *engine);
    ASSERT_TRUE(inMemory);
    Result<FilmState> back = savetest::reopened(engine, id);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, *inMemory) << savetest::differences(*back, *inMemory);
}

}  // namespace
}  // namespace pemlark
