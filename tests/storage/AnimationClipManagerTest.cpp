/*
 * Runs the clip manager against SQLite files on disk and compares three views of a clip: the
 * cached object, its change state and the rows in its file. Tests create or load clips through the
 * manager, edit them in memory, then trigger a write with a project save or a removal, and read
 * the file back with plain SQL. Several tests tamper with the disk between those steps, by moving
 * a file, overwriting rows or blocking a folder, so that an unwanted read or write, or a failed
 * one, becomes visible.
 */
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

using librarytest::sqlite;

const GUID CLIP_CACHE_PROJECT("PROJECT");

class AnimationClipManagerTest : public librarytest::LibraryFixture {
protected:
    // The file that holds the clip's stored bytes now (a write goes beside the package until a
    // project save commits it).
    std::filesystem::path fileOf(const GUID& clip) const {
        return ProjectSaves::currentPath(ProjectPaths::pathForAnimation(clip, CLIP_CACHE_PROJECT), CLIP_CACHE_PROJECT);
    }
    // With these arguments the new clip has two layers, which is why row counts below are 2.
    // Nothing is on disk until a save.
    std::shared_ptr<AnimationClip> created(const char* id) {
        return clips().createAnimationClip(GUID(id), std::string(id), 24, {64, 64}, false, true);
    }
    // Marks the clip's rows stale behind its back, so that a save that writes them shows.
    void staleRows(const GUID& clip) const { sqlite(fileOf(clip), "UPDATE layers SET data = CAST('stale' AS BLOB);"); }
    // Gives one line per layer row, so a two-layer clip with stale rows reads "stale\nstale\n".
    // The path is looked up on each call because a save can change which file is current.
    std::string layerData(const GUID& clip) const { return sqlite(fileOf(clip), "SELECT data FROM layers;"); }
};

TEST_F(AnimationClipManagerTest, ACreatedClipIsCachedAndWrittenWholeAtTheNextSave) {
    const auto clip = created("A");
    EXPECT_EQ(clips().getIfLoaded(clip->getHandle()), clip);
    EXPECT_FALSE(clip->lastPersistedDate());
    ASSERT_EQ(clip->data.animationLayerOrder.size(), 2u);
    const auto layer = clip->layers[clip->data.animationLayerOrder[1]];
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->type(), LayerType::standard);
    // The cast is sound only because the type assertion above ends the test for any other kind of
    // layer.
    const auto& standard = static_cast<const StandardAnimationLayer&>(*layer);
    EXPECT_EQ(standard.blendMode, BlendMode::passthrough);
    EXPECT_EQ(standard.name, localized("layer") + " 1");
    // Pins the displayed text itself, so this line depends on the language in use, while the line
    // above follows the lookup.
    EXPECT_EQ(standard.name, "Layer 1");
    EXPECT_FALSE(standard.isAudioLayer);
    EXPECT_EQ(standard.opacity, 1.0f);

    EXPECT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    EXPECT_EQ(librarytest::schemaOf(fileOf(clip->id())), librarytest::CLIP_DATABASE_SCHEMA);
    EXPECT_TRUE(librarytest::passesIntegrityCheck(fileOf(clip->id())));
    EXPECT_EQ(sqlite(fileOf(clip->id()), "SELECT count(*) FROM layers;"), "2\n");
    EXPECT_TRUE(clip->lastPersistedDate());
    EXPECT_FALSE(clip->hasChangesSincePersisted());
}

TEST_F(AnimationClipManagerTest, AClipIsLoadedOnceAndWrittenOnlyWhenEdited) {
    // Keeps just the id, so the test holds no pointer to the clip and the later get has to go
    // through the file.
    const GUID id = created("A")->id();
    ASSERT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    clips().removeAll();
    EXPECT_FALSE(clips().getIfLoaded(AnimationClipHandle{id}));

    const auto first = clips().get(AnimationClipHandle{id}, CLIP_CACHE_PROJECT);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->lastPersistedDate());
    const std::filesystem::path file = fileOf(id);
    // With the file moved away, a second read could not find it, so getting the same object back
    // proves that the cache answered. It must be moved back before the rows are changed.
    std::filesystem::rename(file, file.string() + ".aside");
    EXPECT_EQ(clips().get(AnimationClipHandle{id}, CLIP_CACHE_PROJECT), first) << "the second get reads no file";
    std::filesystem::rename(file.string() + ".aside", file);

    staleRows(id);
    EXPECT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    EXPECT_EQ(layerData(id), "stale\nstale\n") << "a loaded clip that was never edited is not written";

    const GUID layer = first->data.animationLayerOrder[0];
    // An edit takes three steps here: change the layer, mark that layer as updated, then set the
    // clip's modified date.
    first->layers[layer]->name = "Edited";
    first->markLayerAsUpdated(layer);
    first->setLastModifiedDate(Date::now());
    EXPECT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    EXPECT_NE(layerData(id).find("Edited"), std::string::npos);
}

TEST_F(AnimationClipManagerTest, AnEditCountsWhateverTheClockSays) {
    const auto clip = created("A");
    ASSERT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    // Read once, after the save that fills it in; before a first save this optional is empty.
    const Date persisted = *clip->lastPersistedDate();
    struct Case {
        const char* label;
        Date modified;
    };
    // No date here is later than the persisted one: equal, 3600 seconds earlier, and zero. A test
    // of "modified after persisted" would miss all three edits.
    const Case cases[] = {
        {"in the tick of the save", persisted},
        {"after the clock stepped back", Date{persisted.timeIntervalSince1970 - 3600}},
        {"at 1970", Date{0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const GUID layer = clip->data.animationLayerOrder[1];
        // The label doubles as the layer name, so each pass looks for its own text and cannot be
        // satisfied by what an earlier pass wrote.
        clip->layers[layer]->name = c.label;
        clip->markLayerAsUpdated(layer);
        clip->setLastModifiedDate(c.modified);
        EXPECT_TRUE(clip->hasChangesSincePersisted());
        EXPECT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
        EXPECT_NE(layerData(clip->id()).find(c.label), std::string::npos);
        EXPECT_FALSE(clip->hasChangesSincePersisted());
        EXPECT_EQ(clip->lastModifiedDate(), c.modified) << "the stored date stays";
    }
}

TEST_F(AnimationClipManagerTest, AFailedWriteKeepsTheClipUnsavedForTheNextSave) {
    const auto clip = created("A");
    // A file where the folder "Animations" of the next save belongs: the clip file cannot be made.
    const std::filesystem::path animations =
        ProjectSaves::stagedPath(ProjectPaths::pathForAnimation(clip->id(), CLIP_CACHE_PROJECT), CLIP_CACHE_PROJECT)
            .parent_path();
    // Creates only the parent, leaving the last path component free for the plain file. The
    // temporary stream closes at the end of its statement, so the file is in place before the
    // save.
    std::filesystem::create_directories(animations.parent_path());
    std::ofstream(animations) << "in the way";
    // Taken before the failing save, to show that the failure clears none of the pending flags.
    const AnimationClipChangeFlags pending = clip->changeFlags.value();

    EXPECT_FALSE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    EXPECT_TRUE(clip->hasChangesSincePersisted());
    EXPECT_FALSE(clip->lastPersistedDate());
    EXPECT_EQ(clip->changeFlags.value(), pending);

    // Removing the obstacle is the only change between the two saves. No new edit is made, so the
    // second one succeeds on the changes kept from the first.
    std::filesystem::remove(animations);
    EXPECT_TRUE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    EXPECT_EQ(sqlite(fileOf(clip->id()), "SELECT count(*) FROM layers;"), "2\n");
    EXPECT_FALSE(clip->hasChangesSincePersisted());
}

TEST_F(AnimationClipManagerTest, RemovingAClipWritesItOnlyWhenAsked) {
    const auto a = created("A");
    const auto b = created("B");
    // The test still holds both pointers, so the checks below are about the manager's cache, not
    // about whether the objects are alive.
    clips().removeCached(a->getHandle(), CLIP_CACHE_PROJECT, false);
    clips().removeCached(b->getHandle(), CLIP_CACHE_PROJECT, true);
    EXPECT_FALSE(clips().isCached(a->getHandle()));
    EXPECT_FALSE(clips().isCached(b->getHandle()));
    EXPECT_FALSE(FileIO::fileExists(fileOf(a->id())));
    EXPECT_TRUE(FileIO::fileExists(fileOf(b->id())));

    // Not cached: nothing happens, whatever the switch says.
    clips().removeCached(a->getHandle(), CLIP_CACHE_PROJECT, true);
    EXPECT_FALSE(FileIO::fileExists(fileOf(a->id())));
    EXPECT_FALSE(clips().isCached(a->getHandle()));
}

TEST_F(AnimationClipManagerTest, AClipThatCannotBeReadIsNotCachedAndIsTriedAgain) {
    const AnimationClipHandle handle{GUID("ABSENT")};
    EXPECT_FALSE(clips().get(handle, CLIP_CACHE_PROJECT));
    EXPECT_FALSE(clips().isCached(handle));
    const auto clip = AnimationClipLoader::createMinimalAnimationClip(GUID("ABSENT"), std::nullopt, 24, {8, 8}, false);
    // Writes through the loader, not the manager, so the clip is still uncached and the next get
    // must read the file. Its success shows that the earlier miss was not remembered.
    ASSERT_TRUE(AnimationClipLoader::save(*clip, fileOf(clip->id())));
    EXPECT_TRUE(clips().get(handle, CLIP_CACHE_PROJECT));
}

TEST_F(AnimationClipManagerTest, IdsThatAreNoFileNamesNeverBecomePaths) {
    // Creating a clip with such an id is accepted in memory; the refusal shows up at the save,
    // which reports false.
    const auto clip = clips().createAnimationClip(GUID("../../escape"), std::nullopt, 24, {8, 8}, false, false);
    EXPECT_FALSE(clips().saveAllChanges(CLIP_CACHE_PROJECT));
    // Here the clip id is fine and the project id is the bad part, so both halves of the path are
    // covered.
    EXPECT_FALSE(clips().saveClipBody(*created("B"), GUID("..")));
    EXPECT_FALSE(clips().get(AnimationClipHandle{GUID("x/y")}, CLIP_CACHE_PROJECT));
    EXPECT_FALSE(clips().get(AnimationClipHandle{GUID("C")}, GUID("")));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::rootProjectsDir() / "escape.fmanim"));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::rootProjectsDir().parent_path() / "escape.fmanim"));
}

}  // namespace
}  // namespace pemlark
