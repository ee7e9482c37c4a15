// Saving projects through the engine: random edits reload equal in a fresh engine, and a save that
// is killed, runs out of disk or meets a read-only package leaves every file old or new.
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace pemlark {
namespace {

using librarytest::passesIntegrityCheck;
using librarytest::StoredClip;
using librarytest::storedFormOf;

// Random edits of a clip's layers and drawings, each marked as the editor marks it.
class ClipEditor {
public:
    // A seed replays the same edits on the same clip, so a failure can be repeated from its seed
    // number alone.
    explicit ClipEditor(uint32_t seed) : mRandom(seed) {}

    // Makes one edit. pick(7) gives 0 to 6: 0 to 5 go to the cases below and 6 falls to the
    // rename. The change and add edits fall back to another edit when the clip has nothing to work
    // on, while the two removals then leave the contents as they are.
    void edit(AnimationClip& clip) {
        switch (pick(7)) {
            case 0: addLayer(clip); break;
            case 1: changeLayer(clip); break;
            case 2: removeLayer(clip); break;
            case 3: addDrawing(clip); break;
            case 4: changeDrawing(clip); break;
            case 5: removeDrawing(clip); break;
            default: clip.setName("Clip " + std::to_string(pick(1000))); break;
        }
        // Set after whichever edit ran, so the date moves even when a removal found nothing to
        // remove.
        clip.setLastModifiedDate(Date{static_cast<double>(pick(1'000'000))});
    }

private:
    std::mt19937 mRandom;
    // One counter for all prefixes: a first layer L1 may be followed by drawing D2 with ink I3.
    // Ids are unique only within one editor, so two editors working on the same clip would hand
    // out the same ids.
    int mNext = 0;

    // Gives 0 to below - 1. The argument must be at least 1, because 0 - 1 wraps round to the
    // largest uint32_t; callers that pass a list's size return first when the list is empty.
    uint32_t pick(uint32_t below) { return std::uniform_int_distribution<uint32_t>(0, below - 1)(mRandom); }
    GUID fresh(const char* prefix) { return GUID(prefix + std::to_string(++mNext)); }

    // Top-level vector layers, the first animation layer and the drawings, by kind.
    static std::vector<GUID> topVectorLayers(const AnimationClip& clip) {
        // Walks the top-level order rather than clip.layers, so the ink layers that addDrawing
        // puts in the clip are not found here. Otherwise removeLayer could take an ink away while
        // its drawing still lists it.
        std::vector<GUID> ids;
        for (const GUID& id : clip.data.animationLayerOrder)
            if (clip.layers[id] && clip.layers[id]->type() == LayerType::vector) ids.push_back(id);
        return ids;
    }
    // The first standard layer in the top-level order, or nullopt when the clip has none, in which
    // case addDrawing adds a plain layer instead.
    static std::optional<GUID> animationLayer(const AnimationClip& clip) {
        for (const GUID& id : clip.data.animationLayerOrder)
            if (clip.layers[id] && clip.layers[id]->type() == LayerType::standard) return id;
        return std::nullopt;
    }
    std::vector<GUID> drawingIds(const AnimationClip& clip) const {
        std::vector<GUID> ids;
        for (const auto& [id, drawing] : clip.drawings) ids.push_back(id);
        // Sorted so that a picked index means the same drawing whatever order the container
        // iterates in; without it a seed would not fix the edits. The order is by text, so D10
        // comes before D2.
        std::sort(ids.begin(), ids.end(), [](const GUID& a, const GUID& b) { return a.text() < b.text(); });
        return ids;
    }

    // A top-level layer lives in two places, the order list and clip.layers, and the mark records
    // it as added. removeLayer undoes both places and leaves a mark of its own.
    void addLayer(AnimationClip& clip) {
        auto layer = std::make_shared<VectorLayer>(fresh("L"));
        layer->name = "Layer " + std::to_string(pick(100));
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
    }
    void changeLayer(AnimationClip& clip) {
        const std::vector<GUID> ids = topVectorLayers(clip);
        if (ids.empty()) return addLayer(clip);
        const GUID& id = ids[pick(static_cast<uint32_t>(ids.size()))];
        BaseLayer& layer = *clip.layers[id];
        layer.name = "Renamed " + std::to_string(pick(100));
        layer.visible = pick(2) == 0;
        layer.locked = pick(2) == 0;
        clip.markLayerAsUpdated(id);
    }
    void removeLayer(AnimationClip& clip) {
        const std::vector<GUID> ids = topVectorLayers(clip);
        if (ids.empty()) return;
        const GUID id = ids[pick(static_cast<uint32_t>(ids.size()))];
        std::erase(clip.data.animationLayerOrder, id);
        clip.layers.remove(id);
        // The type is passed along because the layer is already gone from the clip. It is vector
        // for certain, since topVectorLayers lists no other kind.
        clip.markLayerAsRemoved(id, LayerType::vector);
    }
    void addDrawing(AnimationClip& clip) {
        const std::optional<GUID> owner = animationLayer(clip);
        if (!owner) return addLayer(clip);
        // Start is 1 to 50 and the end lies 0 to 4 after it: picks of 9 and 3 give a drawing from
        // 10 to 13. Nothing keeps drawings from overlapping.
        const int64_t start = 1 + static_cast<int64_t>(pick(50));
        auto drawing = std::make_shared<AnimationDrawing>(fresh("D"), *owner, start, start + pick(5));
        auto ink = std::make_shared<VectorLayer>(fresh("I"));
        // The drawing holds the ink's id and clip.layers holds the layer itself. The ink stays out
        // of animationLayerOrder, which is what keeps it apart from the top-level layers. Both the
        // layer and the drawing are marked as added.
        drawing->add(*ink);
        clip.layers.add(ink);
        clip.drawings.add(drawing);
        clip.markLayerAsAdded(ink->id());
        clip.markDrawingAsAdded(drawing->id());
    }
    void changeDrawing(AnimationClip& clip) {
        const std::vector<GUID> ids = drawingIds(clip);
        if (ids.empty()) return addDrawing(clip);
        AnimationDrawing& drawing = *clip.drawings[ids[pick(static_cast<uint32_t>(ids.size()))]];
        // The new end is 0 to 7 past the start, so it never falls before it.
        drawing.end = drawing.start + pick(8);
        clip.markDrawingAsUpdated(drawing.id());
        if (!drawing.layers.empty()) {
            // The ink is a record of its own, so renaming it needs its own mark besides the
            // drawing's.
            const GUID ink = drawing.layers.front();
            clip.layers[ink]->name = "Ink " + std::to_string(pick(100));
            clip.markLayerAsUpdated(ink);
        }
    }
    void removeDrawing(AnimationClip& clip) {
        const std::vector<GUID> ids = drawingIds(clip);
        if (ids.empty()) return;
        const GUID id = ids[pick(static_cast<uint32_t>(ids.size()))];
        // The inks go first and the drawing after the loop: the loop walks the drawing's own list,
        // which must stay alive until it ends.
        for (const GUID& layer : clip.drawings[id]->layers) {
            clip.layers.remove(layer);
            clip.markLayerAsRemoved(layer, LayerType::vector);
        }
        clip.drawings.remove(id);
        clip.markDrawingAsRemoved(id);
    }
};

// Offers two views of a project's scenes: storedScenes asks the engine's clip manager,
// scenesOnDisk loads the files directly. Comparing them, or comparing either with a form taken
// earlier, shows what a save really wrote.
class ClipPersistenceTest : public librarytest::LibraryFixture {
protected:
    // The new project comes with a scene and a second is added, so tests may use scenes 0 and 1.
    // The save at the end gives the tests a complete package on disk to start from.
    std::shared_ptr<Project> makeProject() {
        const ProjectConfig config{"Film", {320, 240}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8};
        auto project = library().createProject(config, std::nullopt, true, services());
        EXPECT_TRUE(project);
        project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips());
        EXPECT_TRUE(ProjectSaves::save(*project, services()));
        return project;
    }
    std::shared_ptr<AnimationClip> scene(const Project& project, size_t index) {
        return clips().get(project.scenes().at(index), project.id());
    }
    std::vector<StoredClip> storedScenes(const Project& project) {
        std::vector<StoredClip> stored;
        for (size_t i = 0; i < project.scenes().size(); ++i) {
            const auto clip = scene(project, i);
            // A clip that cannot be had counts as an empty StoredClip. The list keeps one entry
            // per scene, so indexes still match and the comparison fails instead of the test
            // crashing.
            stored.push_back(clip ? storedFormOf(*clip) : StoredClip{});
        }
        return stored;
    }
    // The scenes as their files hold them, read without the engine.
    static std::vector<StoredClip> scenesOnDisk(const Project& project) {
        std::vector<StoredClip> stored;
        for (const AnimationClipHandle& handle : project.scenes()) {
            // Loads a new clip from the file, so unsaved edits held by the engine do not show up
            // in the result.
            const auto clip = AnimationClipLoader::load(ProjectPaths::pathForAnimation(handle.id, project.id()), nullptr);
            stored.push_back(clip ? storedFormOf(*clip) : StoredClip{});
        }
        return stored;
    }
    static std::vector<std::filesystem::path> databasesOf(const Project& project) {
        // The project's own database comes first and the scenes follow in order, so index 1 is the
        // first scene's file; the schema check relies on this.
        std::vector<std::filesystem::path> files{ProjectPaths::projectFolderPath(project.id()) / "data"};
        for (const AnimationClipHandle& handle : project.scenes())
            files.push_back(ProjectPaths::pathForAnimation(handle.id, project.id()));
        return files;
    }
    // Builds a second Project from the package, separate from the one the engine holds. Tests
    // check the result for null before using it.
    static std::shared_ptr<Project> projectOnDisk(const Project& project) {
        return Project::load(ProjectPaths::projectFolderPath(project.id()) / "data", nullptr,
                             ProjectResources::registryFactory());
    }
    // A few edits of each scene, so that every file of the package has something to write.
    static void editEveryScene(const std::vector<std::shared_ptr<AnimationClip>>& scenes, uint32_t seed) {
        // One editor serves all the clips, so its counter gives the scenes different ids as well
        // as different edits.
        ClipEditor editor(seed);
        for (const auto& clip : scenes)
            for (int i = 0; i < 12; ++i) editor.edit(*clip);
    }
};

// Edits alternate between the two scenes with saves at random moments, so later saves have to
// build on files that earlier ones wrote.
TEST_F(ClipPersistenceTest, RandomEditsSavedInBetweenReloadEqualInAFreshEngine) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const auto project = makeProject();
        ClipEditor editor(seed);
        // Saves draw from a generator of their own, so changing how often they happen leaves the
        // sequence of edits for a seed untouched. About one step in six saves.
        std::mt19937 saves(seed * 7919u);
        for (int step = 0; step < 80; ++step) {
            editor.edit(*scene(*project, step % 2));
            if (saves() % 6 == 0) {
                ASSERT_TRUE(ProjectSaves::save(*project, services()));
            }
        }
        ASSERT_TRUE(ProjectSaves::save(*project, services()));
        // Taken from memory before the engine goes, as this is what the reopened project is
        // measured against.
        const std::vector<StoredClip> expected = storedScenes(*project);
        for (const std::filesystem::path& file : databasesOf(*project)) EXPECT_TRUE(passesIntegrityCheck(file)) << file;
        EXPECT_EQ(librarytest::schemaOf(databasesOf(*project)[1]), librarytest::CLIP_DATABASE_SCHEMA);

        const GUID id = project->id();
        // The old engine is destroyed before the new one is made. Assigning alone would build the
        // new engine while the old one still existed.
        engine.reset();
        engine = Engine::make();
        library().loadProjects();
        const auto reopened = library().getProject(id);
        ASSERT_TRUE(reopened);
        library().openProject(reopened, services());
        EXPECT_EQ(storedScenes(*reopened), expected);
        library().closeProject(*reopened, services());
    }
}

// A clip of thousands of frames as a long GIF comes in (a drawing of one pixel layer each, runs of
// frames sharing a texture) reopens whole after the save that writes it all: its records as they
// were, its layers' rows in their writing order (the top-level layers, then the others by id), the
// registry's texture rows and owner lists. Changes of a few owners then reopen whole as well.
TEST_F(ClipPersistenceTest, AClipOfThousandsOfFramesSharingTexturesReopensWhole) {
    constexpr int FRAMES = 2'500;  // more rows than the write takes in one batch
    constexpr int RUN = 4;         // frames that share one texture
    const auto project = makeProject();
    ProjectResources& registry = *project->resources();
    // This clip is listed in the registry but is not one of the scenes, so the test works out its
    // file's path itself below instead of using databasesOf.
    const auto clip = clips().createAnimationClip(GUID(), std::string("Frames"), 100, {100, 100}, true, true);
    registry.add(clip->getHandle());
    std::shared_ptr<StandardAnimationLayer> animation;
    // Should there be several standard layers, the last in the order is taken.
    for (const GUID& id : clip->data.animationLayerOrder)
        if (auto standard = layerAs<StandardAnimationLayer>(clip->layers[id])) animation = standard;
    ASSERT_TRUE(animation);
    std::vector<SharedTexture::Owner> owners;
    std::optional<SharedTexture> texture;
    for (int i = 0; i < FRAMES; ++i) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), animation->id(), i, i);
        auto pixels = std::make_shared<PixelLayer>(GUID());
        pixels->drawingId = drawing->id();
        // The x position runs through 0 to 99 and starts over, so neighbouring frames differ:
        // frame 250 sits at x 50. A record reopened under the wrong frame would then show in the
        // comparison.
        pixels->transform.position = Float2{float(i % 100), 50};
        drawing->layers = {pixels->id()};
        animation->drawings.push_back(drawing->id());
        clip->drawings.add(drawing);
        clip->layers.add(pixels);
        // Frames 0, 4, 8 and so on start a new texture with no earlier owner. The others name the
        // frame before them, owners.back(), as the owner whose texture they share, so frames 4 to
        // 7 end up on one texture and 2,500 frames use 625.
        if (i % RUN == 0) {
            texture = SharedTexture{TextureHandle(GUID(), {100, 100}, TexturePixelFormat::bgra8), {0, 0, 100, 100}};
            registry.addSharedOwner(*texture, std::nullopt, pixels->owner());
        } else {
            registry.addSharedOwner(*texture, owners.back(), pixels->owner());
        }
        owners.push_back(pixels->owner());
    }
    const std::filesystem::path file = ProjectPaths::pathForAnimation(clip->id(), project->id());
    // Saves, then loads the clip and the project anew and compares both with what is in memory.
    // Used for the first full write and again for the small change of owners.
    const auto reopensWhole = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(ProjectSaves::save(*project, services()));
        const auto stored = AnimationClipLoader::load(file, nullptr);
        ASSERT_TRUE(stored);
        EXPECT_EQ(storedFormOf(*stored), storedFormOf(*clip));
        const auto onDisk = projectOnDisk(*project);
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->resources()->sharedTextures.value(), registry.sharedTextures.value());
        EXPECT_EQ(onDisk->resources()->sharedTextureOwners, registry.sharedTextureOwners);
    };
    reopensWhole("the first save");

    std::vector<std::string> written;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    // SQLite gives rows inserted into a fresh table rising rowids, so ordering by rowid brings
    // back the order in which the layers were written.
    sqlite3_prepare_v2(db, "SELECT id FROM layers ORDER BY rowid", -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW) written.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    // The statement has to be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(rows);
    sqlite3_close(db);
    std::vector<std::string> expected;
    for (const GUID& id : clip->data.animationLayerOrder) expected.push_back(id.text());
    std::vector<std::string> rest;
    // What is left are the pixel layers, which are in no top-level order. They are sorted by id
    // text because the container's own iteration order promises nothing.
    for (const auto& [id, layer] : clip->layers)
        if (std::find(expected.begin(), expected.end(), id.text()) == expected.end()) rest.push_back(id.text());
    std::sort(rest.begin(), rest.end());
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(written, expected);

    // A copy joins one list, an owner leaves another from its middle, a pair comes apart.
    registry.addSharedOwner(registry.sharedTextures.value().at(owners[8]), owners[8],
                            SharedTexture::Owner{SharedTexture::Owner::OwnerType::history, GUID()});
    // Owner 41 is the second of the four frames 40 to 43, so it leaves from inside the list and
    // the other three go on sharing.
    registry.removeSharedOwner(owners[RUN * 10 + 1]);
    // Frames 80 to 83 share one texture. Taking out 81, 82 and 83 one at a time shrinks the list
    // to the pair 80 and 83 and then to 80 alone.
    registry.removeSharedOwner(owners[RUN * 20 + 1]);
    registry.removeSharedOwner(owners[RUN * 20 + 2]);
    registry.removeSharedOwner(owners[RUN * 20 + 3]);
    reopensWhole("owners changed");
}

// The write calls of SQLite's file layer, counted; at the chosen one the process ends before it
// is made. Set in a child only.
int gWritesLeft = -1;
// Counts the hooked calls of all five kinds, deletes and truncations included, so it matches the
// numbering that gWritesLeft counts down.
int gWritesMade = 0;
// SQLite's own functions, kept by hookSQLiteWrites so that the replacements can pass the call on.
// One stays null if this SQLite has no such call, and its replacement is then not installed.
sqlite3_syscall_ptr gRealWrite = nullptr, gRealPwrite = nullptr, gRealPwrite64 = nullptr, gRealUnlink = nullptr,
                    gRealFtruncate = nullptr;

// With gWritesLeft at 2, two calls pass and the third finds 0 and ends the process. At -1 the
// first test fails, so nothing is counted down and no call is stopped. _exit runs no destructors
// or exit handlers, so no code gets to roll back or tidy up, much as with a real kill.
void countWriteOrExit() {
    ++gWritesMade;
    if (gWritesLeft >= 0 && gWritesLeft-- == 0) ::_exit(0);
}
ssize_t killableWrite(int fd, const void* bytes, size_t count) {
    countWriteOrExit();
    // SQLite stores system calls under one generic function pointer type; each must be cast back
    // to its true signature before it is called.
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(gRealWrite)(fd, bytes, count);
}
ssize_t killablePwrite(int fd, const void* bytes, size_t count, off_t at) {
    countWriteOrExit();
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(gRealPwrite)(fd, bytes, count, at);
}
ssize_t killablePwrite64(int fd, const void* bytes, size_t count, off64_t at) {
    countWriteOrExit();
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(gRealPwrite64)(fd, bytes, count, at);
}
// Deletions count too, because in SQLite's rollback journal mode removing the journal can be the
// very step that commits.
int killableUnlink(const char* path) {
    countWriteOrExit();
    return reinterpret_cast<int (*)(const char*)>(gRealUnlink)(path);
}
int killableFtruncate(int fd, off_t size) {
    countWriteOrExit();
    return reinterpret_cast<int (*)(int, off_t)>(gRealFtruncate)(fd, size);
}

// Changes the default VFS for the whole process, which is why it runs in a child. Call it once per
// process: a second call would fetch the replacements as the real functions, and they would then
// call themselves without end.
void hookSQLiteWrites(int killBefore) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const auto hook = [vfs](const char* name, sqlite3_syscall_ptr& real, auto* replacement) {
        real = vfs->xGetSystemCall(vfs, name);
        if (real) vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
    };
    hook("write", gRealWrite, killableWrite);
    hook("pwrite", gRealPwrite, killablePwrite);
    hook("pwrite64", gRealPwrite64, killablePwrite64);
    hook("unlink", gRealUnlink, killableUnlink);
    hook("ftruncate", gRealFtruncate, killableFtruncate);
    // Set after the hooks are in place, so the count starts from zero with the save that follows.
    gWritesLeft = killBefore;
    gWritesMade = 0;
}

// The edits stay unsaved in the parent for the whole test. Each child begins with the parent's
// memory, so each one attempts the same save, and only the point where it dies differs.
TEST_F(ClipPersistenceTest, ASaveKilledAtAnyWriteLeavesEachFileOldOrNew) {
    PEMLARK_SKIP_THREADED_CHILD_UNDER_TSAN();
    const auto project = makeProject();
    const std::vector<StoredClip> before = storedScenes(*project);
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    const std::filesystem::path snapshot = librarytest::testRoot() / "snapshot";
    // A copy of the package as last saved, from which each kill point starts.
    std::filesystem::copy(package, snapshot, std::filesystem::copy_options::recursive);

    editEveryScene({scene(*project, 0), scene(*project, 1)}, 11);
    project->setName("Renamed");
    // The state a completed save should leave, taken from memory since nothing has been written
    // yet.
    const std::vector<StoredClip> after = storedScenes(*project);
    ASSERT_NE(after, before);

    // How many writes a whole save makes.
    const std::filesystem::path countFile = librarytest::testRoot() / "writes";
    // A run with the kill switched off. The count goes through a file because the child's
    // variables are not the parent's.
    ASSERT_EQ(librarytest::inChild([&] {
                  hookSQLiteWrites(-1);
                  const bool saved = ProjectSaves::save(*project, services()).ok();
                  std::ofstream(countFile) << gWritesMade;
                  return saved ? 0 : 1;
              }),
              0);
    int writes = 0;
    std::ifstream(countFile) >> writes;
    ASSERT_GT(writes, 4);

    std::mt19937 random(5);
    // Killed before one of the writes, or never (the whole save: only then is the commit written).
    std::vector<int> killPoints{0, writes - 1, writes};
    // Draws from 0 to writes - 1, and repeats are possible. If a save makes 40 writes, kill point
    // 39 ends it before the last one, while 40 lets all of them through.
    for (int i = 0; i < 24; ++i) killPoints.push_back(std::uniform_int_distribution<int>(0, writes - 1)(random));
    bool sawOld = false, sawNew = false;
    for (const int kill : killPoints) {
        SCOPED_TRACE(::testing::Message() << "killed before write " << kill << " of " << writes);
        // The whole package is replaced, so a journal or a half-written file from the last kill
        // cannot affect this one.
        std::filesystem::remove_all(package);
        std::filesystem::copy(snapshot, package, std::filesystem::copy_options::recursive);
        ASSERT_EQ(librarytest::inChild([&] {
                      // A killed child leaves through _exit(0). If the save ends although a kill
                      // was due, the child returns 3 and the assertion fails, so a kill point that
                      // was never reached cannot pass unnoticed.
                      hookSQLiteWrites(kill);
                      (void)ProjectSaves::save(*project, services());
                      return kill < writes ? 3 : 0;  // not reached when killed
                  }),
                  0);
        // The next listing finishes a save killed after its commit.
        if (const auto stored = projectOnDisk(*project)) (void)ProjectSaves::completeCommittedSave(*stored);
        // Each scene is judged by itself: one may be old and another new after the same kill, but
        // none may be a mixture or unreadable.
        const std::vector<StoredClip> onDisk = scenesOnDisk(*project);
        for (size_t i = 0; i < onDisk.size(); ++i) {
            EXPECT_TRUE(onDisk[i] == before[i] || onDisk[i] == after[i]) << "scene " << i;
            sawOld = sawOld || onDisk[i] == before[i];
            sawNew = sawNew || onDisk[i] == after[i];
        }
        const auto stored = projectOnDisk(*project);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->name() == "Film" || stored->name() == "Renamed") << stored->name();
        for (const std::filesystem::path& file : databasesOf(*project)) EXPECT_TRUE(passesIntegrityCheck(file)) << file;
    }
    // Shows that the kill points covered both outcomes. Kill point 0 stops before anything is
    // written, and the last listed fixed point lets the save finish.
    EXPECT_TRUE(sawOld && sawNew);
}

// Runs body in a child whose files cannot grow past limit bytes (a write past it fails with
// EFBIG instead of ending the process).
int withFileSizeLimit(rlim_t limit, const std::function<int(const std::function<void()>& lift)>& body) {
    return librarytest::inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        // Only the soft limit is lowered. The hard limit stays as it was, so the child may raise
        // the soft one again through lift without special rights.
        rlimit small = original;
        small.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 100;
        // The body gets lift to call once it wants room again, and its return value becomes the
        // child's status. The 100 above stands apart from the small step numbers the bodies
        // return.
        return body([original] { ::setrlimit(RLIMIT_FSIZE, &original); });
    });
}

TEST_F(ClipPersistenceTest, AFullDiskEndsNothingReportsFalseAndTheNextSaveWritesAll) {
    PEMLARK_SKIP_THREADED_CHILD_UNDER_TSAN();
    const auto project = makeProject();
    const auto clip = scene(*project, 0);
    // Far more than the limit: 300 layers with long names.
    for (int i = 0; i < 300; ++i) {
        auto layer = std::make_shared<VectorLayer>(GUID("BIG" + std::to_string(i)));
        // The names alone come to 300 times 2,000, or 600,000 bytes, against a limit of 131,072,
        // so the save cannot fit.
        layer->name = std::string(2000, static_cast<char>('a' + i % 26));
        clip->data.animationLayerOrder.push_back(layer->id());
        clip->layers.add(layer);
        clip->markLayerAsAdded(layer->id());
    }
    clip->setLastModifiedDate(Date::now());
    const StoredClip edited = storedFormOf(*clip);
    // Both forms are taken before the child starts: this one to show that the failed save changed
    // nothing, the edited one to check the files after the save that succeeds.
    const StoredClip onDiskBefore = scenesOnDisk(*project)[0];

    // Each return value names the step that failed, and 0 means all held. The child does the
    // saving, so the parent's clip keeps its pending changes and only the files carry the result
    // back.
    const int status = withFileSizeLimit(128 * 1024, [&](const std::function<void()>& lift) {
        if (ProjectSaves::save(*project, services())) return 1;
        if (!clip->hasChangesSincePersisted()) return 2;
        // The failed save must leave the 300 additions marked, since the next save depends on
        // those marks to know what is still to be written.
        if (clip->changeFlags.value().layersAddedSinceLastSerialization.size() != 300) return 3;
        if (!(scenesOnDisk(*project)[0] == onDiskBefore)) return 4;
        lift();
        if (!ProjectSaves::save(*project, services())) return 6;
        if (clip->hasChangesSincePersisted()) return 7;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scenesOnDisk(*project)[0], edited);
    for (const std::filesystem::path& file : databasesOf(*project)) EXPECT_TRUE(passesIntegrityCheck(file)) << file;
}

// Makes the package read-only to this process, or writable again: root writes anything, so root
// becomes another user and group, for whom the owner's files are read-only; anyone else loses
// the owner's write permission on the package and its files. False when that failed.
bool setPackageWritable(const std::filesystem::path& package, bool writable) {
    // Remembered from the first call. Once the process has switched to the other user, geteuid no
    // longer gives 0, and asking again would send the way back down the wrong branch.
    static const bool privileged = ::geteuid() == 0;
    // The order matters in both directions. Going down, the group changes first, while the process
    // may still do so; coming back, the user returns to root first, which then allows the group to
    // change. Only the effective ids move, so the way back stays open.
    if (privileged)
        return writable ? ::seteuid(0) == 0 && ::setegid(0) == 0 : ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    // Adds or removes just the owner's write bit and leaves the other permissions as they are.
    const auto change = writable ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove;
    std::error_code ec;
    std::filesystem::permissions(package, std::filesystem::perms::owner_write, change, ec);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, change, ec);
    return !ec;
}

// The child makes the package read-only, saves, makes it writable and saves again, all in one
// process, so the second save works with the changes the first could not write.
TEST_F(ClipPersistenceTest, AReadOnlyPackageEndsNothingReportsFalseAndTheNextSaveWritesAll) {
    PEMLARK_SKIP_THREADED_CHILD_UNDER_TSAN();
    const auto project = makeProject();
    const auto clip = scene(*project, 0);
    editEveryScene({clip}, 3);
    // Gives the project's own database something to write besides the scene's file.
    project->setName("Renamed");
    const StoredClip edited = storedFormOf(*clip);
    const StoredClip onDiskBefore = scenesOnDisk(*project)[0];
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    // The package, and every folder on the way to it, can be read by other users.
    const auto readable = std::filesystem::perms::others_read | std::filesystem::perms::others_exec;
    // When root becomes another user, that user must still pass through each parent folder to read
    // the scene back in the child. The loop climbs from the package and stops short of the root
    // folder.
    for (std::filesystem::path folder = package; folder != folder.root_path(); folder = folder.parent_path())
        std::filesystem::permissions(folder, readable, std::filesystem::perm_options::add);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
        std::filesystem::permissions(entry.path(), readable, std::filesystem::perm_options::add);

    // 100 and 101 mean that switching the permissions failed; 1 to 5 name the step of the test
    // itself.
    const int status = librarytest::inChild([&] {
        if (!setPackageWritable(package, false)) return 100;
        if (ProjectSaves::save(*project, services())) return 1;
        if (!clip->hasChangesSincePersisted()) return 2;
        if (!(scenesOnDisk(*project)[0] == onDiskBefore)) return 3;
        if (!setPackageWritable(package, true)) return 101;
        if (!ProjectSaves::save(*project, services())) return 4;
        if (clip->hasChangesSincePersisted()) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
    // Read by the parent from the files the child wrote; the parent's own project was never saved
    // after the edits.
    EXPECT_EQ(scenesOnDisk(*project)[0], edited);
    const auto stored = projectOnDisk(*project);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Renamed");
    for (const std::filesystem::path& file : databasesOf(*project)) EXPECT_TRUE(passesIntegrityCheck(file)) << file;
}

}  // namespace
}  // namespace pemlark
