/*
 * Builds a project on disk, spoils its storage in known ways, runs the storage clean-up and checks
 * what is left. The damage is free pages in the SQLite databases, stray texture files, files of
 * deleted clips and a clip file that is no database. The fixture's run helper starts the clean-up,
 * then drains the main queue until the progress screen is dismissed, and reports whether the
 * completion ran. The headless editor and presenter record saves and screens, and a hook on the
 * save lets a test look at the disk halfway through.
 */
#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/repair/ProjectRepair+StorageCleanup.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

using testkit::drainUntil;
using librarytest::HeadlessProjectEditor;
using librarytest::HeadlessScreenPresenter;
using librarytest::passesIntegrityCheck;
using librarytest::sqlite;

// Free pages still belong to the file but hold no data, so 0 means there is nothing left to
// compact. std::stoll throws on text that is no number, so a query without a count fails the test
// instead of reading as 0.
int64_t cleanupFreePages(const std::filesystem::path& database) {
    return std::stoll(sqlite(database, "PRAGMA freelist_count;"));
}

// Pages a dropped table leaves free: what a compaction gives back.
void cleanupBloat(const std::filesystem::path& database) {
    // The recursion yields rows 1 to 40, each with a blob of 8192 bytes, so 327,680 bytes pass
    // through the table before it is dropped.
    sqlite(database,
           "CREATE TABLE bloat(b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
           "INSERT INTO bloat SELECT randomblob(8192) FROM n; DROP TABLE bloat;");
    // Guards the later checks for 0 free pages: without any free pages here they would pass even
    // if nothing had been compacted.
    ASSERT_GT(cleanupFreePages(database), 0);
}

// The folders come first because an output stream does not create them. The stream is a temporary
// that closes at the end of its statement, so the text can be read back once this returns. An
// existing file is replaced.
void cleanupWriteFile(const std::filesystem::path& url, const std::string& text) {
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url, std::ios::binary) << text;
}

class ProjectCleanupTest : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        presenter = std::make_shared<HeadlessScreenPresenter>();
        editor = std::make_shared<HeadlessProjectEditor>(presenter);
        project = library().createProject(ProjectConfig{"Tidy", {64, 48}, 12, SmartSetupWorkflow::traditional,
                                                        TexturePixelFormat::bgra8},
                                          std::nullopt, false, services());
        resources = project->resources();
        package = ProjectPaths::projectFolderPath(project->id());
        // Takes the first clip the new project comes with, so the project must have at least one
        // from the start.
        scene = resources->animations.value().begin()->id;
    }

    // A symbol clip beside the scene, both written.
    GUID addSymbolClip() {
        const auto symbol = clips().createAnimationClip(GUID(), "Symbol", 24, {64, 48}, false, true);
        // The handle joins the project's resources before the save, so the save already sees both
        // clips.
        resources->add(symbol->getHandle());
        EXPECT_TRUE(ProjectSaves::save(*project, services()));
        return symbol->id();
    }
    [[nodiscard]] std::filesystem::path data() const { return package / "data"; }
    // Only works out a path: the clip need not belong to the project, which lets tests plant files
    // for clips it does not list.
    [[nodiscard]] std::filesystem::path clipFile(const GUID& clip) const {
        return ProjectPaths::pathForAnimation(clip, package);
    }
    // Runs the clean-up and waits until its screen is gone; whether the completion ran.
    bool cleanUp(ProjectManager& manager) {
        // The completion writes to this local by reference, so the queue has to be drained before
        // the method returns.
        bool completed = false;
        cleanupProjectStorage(manager, project, editor, presenter, [&] { completed = true; });
        EXPECT_EQ(presenter->screensOnScreen(), 1u);  // up before any work runs
        // The work runs in one turn of the main queue; a completion would be queued behind it.
        EXPECT_TRUE(drainUntil([&] { return !presenter->screens.empty() && presenter->screens.back()->dismissed; }));
        // Gives a queued completion its turn, so that false means it was dropped and not merely
        // late.
        testkit::drainAll();
        return completed;
    }
    void expectEveryDatabaseIntact(const std::vector<GUID>& clipIds) {
        EXPECT_TRUE(passesIntegrityCheck(data()));
        for (const GUID& clip : clipIds) EXPECT_TRUE(passesIntegrityCheck(clipFile(clip))) << clip.text();
    }

    std::shared_ptr<HeadlessScreenPresenter> presenter;
    std::shared_ptr<HeadlessProjectEditor> editor;
    std::shared_ptr<Project> project;
    std::shared_ptr<ProjectResources> resources;
    std::filesystem::path package;
    GUID scene;
};

TEST_F(ProjectCleanupTest, CompactsEveryDatabaseChecksSavesThenDeletesInThisOrder) {
    const GUID symbol = addSymbolClip();
    for (const auto& database : {data(), clipFile(scene), clipFile(symbol)}) cleanupBloat(database);
    const std::filesystem::path strayTexture = ProjectPaths::pathForTexture(GUID(), package);
    cleanupWriteFile(strayTexture, "no texture names this file");
    // A clip deleted from the project: its file goes with the deletions, after the save.
    const GUID deletedClip;
    cleanupWriteFile(clipFile(deletedClip), "deleted clip");
    resources->animationsToDelete.insert(AnimationClipHandle{deletedClip});

    // Each starting value is the opposite of what the test expects, so all three checks fail if
    // the save hook never runs.
    struct AtSave {
        int64_t freePages = -1;
        bool strayTextureExists = true;
        bool deletedClipExists = false;
    } atSave;
    editor->onSave = [&] {
        // No count can be negative, so a sum of 0 means that each of the three databases was
        // already compacted when the save began.
        atSave.freePages = cleanupFreePages(data()) + cleanupFreePages(clipFile(scene)) + cleanupFreePages(clipFile(symbol));
        atSave.strayTextureExists = FileIO::fileExists(strayTexture);
        atSave.deletedClipExists = FileIO::fileExists(clipFile(deletedClip));
    };
    EXPECT_TRUE(cleanUp(manager()));

    EXPECT_EQ(atSave.freePages, 0);
    EXPECT_FALSE(atSave.strayTextureExists);
    // Still there during the save and gone afterwards: together with the next check this pins the
    // deletion behind the save.
    EXPECT_TRUE(atSave.deletedClipExists);
    EXPECT_FALSE(FileIO::fileExists(clipFile(deletedClip)));
    EXPECT_EQ(editor->calls, std::vector<std::string>{"save"});
    expectEveryDatabaseIntact({scene, symbol});

    ASSERT_EQ(presenter->screens.size(), 1u);
    const librarytest::PresentedProgress& screen = *presenter->screens[0];
    EXPECT_EQ(screen.options.taskName, "Cleaning up project storage");
    EXPECT_EQ(screen.options.message, std::optional<std::string>("Compacting databases and removing unused files"));
    EXPECT_FALSE(screen.options.autoDismiss);
    EXPECT_FALSE(screen.options.showProgressIndicator);
    EXPECT_FALSE(screen.options.onCancel);
    EXPECT_TRUE(screen.animated);
    EXPECT_EQ(screen.dismissedAnimated, std::optional<bool>(true));
}

TEST_F(ProjectCleanupTest, FailedStepsLeaveTheOthersRunning) {
    const GUID symbol = addSymbolClip();
    cleanupBloat(data());
    cleanupBloat(clipFile(scene));
    // Overwrites the symbol's database with plain text, so that compacting this one file cannot
    // succeed while the data file and the scene still can.
    cleanupWriteFile(clipFile(symbol), "this is no database");
    // A clip id from a damaged project database never reaches a path.
    resources->animations.update([](auto& set) { set.insert(AnimationClipHandle{GUID("../../data")}); });

    EXPECT_TRUE(cleanUp(manager()));
    EXPECT_EQ(cleanupFreePages(data()), 0);
    EXPECT_EQ(cleanupFreePages(clipFile(scene)), 0);
    EXPECT_EQ(editor->calls, std::vector<std::string>{"save"});
    std::ifstream damaged(clipFile(symbol));
    // The damaged file must keep its exact bytes: it is neither removed nor replaced by an empty
    // database. That is also why the integrity check below lists only the scene.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(damaged), {}), "this is no database");
    expectEveryDatabaseIntact({scene});
}

TEST_F(ProjectCleanupTest, PixelLayersTheHistoryDeletedKeepTheirTextureOwnership) {
    struct Case {
        const char* label;
        bool hasHistory;
        bool ownerKept;
    };
    // Both cases run on the same project, the second on top of what the first left behind; each
    // uses its own texture and layer.
    for (const Case& c : {Case{"with an undo history", true, true}, Case{"without an undo history", false, false}}) {
        SCOPED_TRACE(c.label);
        const GUID layer;
        const TextureHandle texture(GUID(), {4, 4}, TexturePixelFormat::bgra8);
        resources->textures.update([&](auto& set) { set.insert(texture); });
        const SharedTexture::Owner owner{SharedTexture::Owner::OwnerType::layer, layer};
        resources->addSharedOwner({texture, IntRect(0, 0, 4, 4)}, std::nullopt, owner);
        editor->hasHistory = c.hasHistory;
        // The layer is put in no clip, only in this list. The list is filled in both cases, so the
        // history flag alone decides whether the ownership stays.
        editor->deletedPixelLayers = {layer};

        EXPECT_TRUE(cleanUp(manager()));
        EXPECT_EQ(resources->sharedTextures.value().contains(owner), c.ownerKept);
        expectEveryDatabaseIntact({scene});
    }
}

// With no engine the free pages and the stray file stay and no save is made, yet the screen must
// still go away and the caller must still hear back.
TEST_F(ProjectCleanupTest, WithoutTheEngineNothingIsTouchedAndTheCompletionStillRuns) {
    cleanupBloat(data());
    const std::filesystem::path strayTexture = ProjectPaths::pathForTexture(GUID(), package);
    cleanupWriteFile(strayTexture, "stray");
    const auto orphan = std::make_shared<ProjectManager>();  // never given an engine

    EXPECT_TRUE(cleanUp(*orphan));
    EXPECT_GT(cleanupFreePages(data()), 0);
    EXPECT_TRUE(FileIO::fileExists(strayTexture));
    EXPECT_TRUE(editor->calls.empty());
    EXPECT_TRUE(presenter->screens.at(0)->dismissed);
}

TEST_F(ProjectCleanupTest, AScreenDismissedMeanwhileTakesTheCompletionWithIt) {
    cleanupBloat(clipFile(scene));
    const GUID deletedClip;
    cleanupWriteFile(clipFile(deletedClip), "deleted clip");
    resources->animationsToDelete.insert(AnimationClipHandle{deletedClip});
    // Dismisses the screen from inside the save, that is, while the clean-up is still at work. It
    // does so without animation, which tells this dismissal from the clean-up's own animated one.
    editor->onSave = [&] { presenter->topScreen()->dismiss(false, {}); };

    EXPECT_FALSE(cleanUp(manager()));
    EXPECT_EQ(presenter->screens.at(0)->dismissedAnimated, std::optional<bool>(false));  // only the user's dismissal
    EXPECT_EQ(cleanupFreePages(clipFile(scene)), 0);
    // Deletions follow the save, so the missing file shows that work went on after the screen had
    // gone.
    EXPECT_FALSE(FileIO::fileExists(clipFile(deletedClip)));  // the clean-up still ran to its end
    expectEveryDatabaseIntact({scene});
}

}  // namespace
}  // namespace pemlark
