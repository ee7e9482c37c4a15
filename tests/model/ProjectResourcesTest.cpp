/*
 * Drives a ProjectResources registry through adding, sharing, shifting, removing and cleaning up,
 * and checks both what it holds and what its change flags record for the next save. The tests read
 * one picture from several members: sharedTextures maps an owner to its texture and content area,
 * sharedTextureOwners lists the owners of a texture held by two or more, and the ToDelete sets
 * queue what lost its last holder. Later steps build on the state left by earlier ones, so the
 * flags are cleared in between where an expectation should show the last step alone.
 */
#include "engine/model/project/ProjectResources.hpp"

#include "platform/db/DatabaseQueue.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark::project_resources_test {
namespace {

using test::expectRegistryInvariants;
using test::g;
using test::layerOwner;
using test::sharedNamed;
using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;
using Owners = std::vector<Owner>;
using ChangedFrom = std::unordered_map<GUID, size_t>;

// Builds owners other than layers, for which layerOwner exists. The id goes through g, so the same
// text names the same owner or handle throughout a test.
Owner ownerOf(OwnerType type, const char* id) { return Owner{type, g(id)}; }

// A registry whose change flags count as written.
void markResourcesSaved(ProjectResources& resources) {
    // Clears the flags alone. Registered handles, owner lists, deletion marks and deletion queues
    // stay as they are, so a test can go on from the same registry.
    resources.changeFlags.update([](ProjectResourcesChangeFlags& flags) { flags.clear(); });
}

// Follows one texture from a single owner to three and back to none, checking at each size which
// list rows would have to be written again.
TEST(ProjectResources, OwnersComeAndGoUntilTheTextureIsQueued) {
    ProjectResources resources;
    const SharedTexture t = sharedNamed("t");
    // The second argument names an owner that already holds the texture, and nullopt means there
    // is none yet. A lone owner gets an entry in sharedTextures but no list.
    resources.addSharedOwner(t, std::nullopt, layerOwner("a"));
    EXPECT_TRUE(resources.sharedTextureOwners.empty());
    EXPECT_FALSE(resources.changeFlags.value().sharedOwnersChanged);
    EXPECT_TRUE(resources.textures.value().contains(t.texture));
    EXPECT_TRUE(resources.isUniquelyOwned(t));

    // A new list changes from its start; one more owner changes it from its end.
    resources.addSharedOwner(t, layerOwner("a"), layerOwner("b"));
    // The second owner brings the list into being, and the earlier owner comes first in it. No row
    // of it was written before, hence the changed-from index 0.
    EXPECT_EQ(resources.sharedTextureOwners.at(g("t")), (Owners{layerOwner("a"), layerOwner("b")}));
    EXPECT_EQ(resources.changeFlags.value().sharedOwnerListsChangedFrom, (ChangedFrom{{g("t"), 0}}));
    EXPECT_FALSE(resources.isUniquelyOwned(t));
    markResourcesSaved(resources);
    resources.addSharedOwner(t, layerOwner("b"), ownerOf(OwnerType::history, "h"));
    EXPECT_EQ(resources.sharedTextureOwners.at(g("t")),
              (Owners{layerOwner("a"), layerOwner("b"), ownerOf(OwnerType::history, "h")}));
    // The rows at 0 and 1 were counted as written and still hold a and b. The history owner went
    // in at index 2, so writing can start there.
    EXPECT_EQ(resources.changeFlags.value().sharedOwnerListsChangedFrom, (ChangedFrom{{g("t"), 2}}));
    // This flag stands for all lists at once and is set by the rebuild after a project load.
    // Adding a single owner must leave it alone, as the index per texture already tells what
    // changed.
    EXPECT_FALSE(resources.changeFlags.value().sharedOwnersChanged);
    expectRegistryInvariants(resources);

    // The middle one goes: the others keep their order, the list changes from its place.
    markResourcesSaved(resources);
    resources.removeSharedOwner(layerOwner("b"));
    EXPECT_EQ(resources.sharedTextureOwners.at(g("t")), (Owners{layerOwner("a"), ownerOf(OwnerType::history, "h")}));
    // Before the removal the list was a, b, h. Row 0 still holds a, but h moved from 2 to 1, so
    // the rows from 1 on are out of date.
    EXPECT_EQ(resources.changeFlags.value().sharedOwnerListsChangedFrom, (ChangedFrom{{g("t"), 1}}));
    EXPECT_EQ(resources.changeFlags.value().sharedOwnersLeft, (std::unordered_set<Owner>{layerOwner("b")}));
    expectRegistryInvariants(resources);

    // A list of one is none: both owners leave it.
    resources.removeSharedOwner(ownerOf(OwnerType::history, "h"));
    // The flags were not cleared after the previous step, so b is still among those that left. The
    // layer a is there too: it keeps the texture but no longer stands in a list.
    EXPECT_EQ(resources.changeFlags.value().sharedOwnersLeft,
              (std::unordered_set<Owner>{layerOwner("a"), layerOwner("b"), ownerOf(OwnerType::history, "h")}));
    EXPECT_TRUE(resources.sharedTextureOwners.empty());
    EXPECT_TRUE(resources.isUniquelyOwned(t));
    // The layer a still holds the texture through its entry in sharedTextures, so losing the list
    // must not queue the file.
    EXPECT_TRUE(resources.texturesToDelete.empty());
    expectRegistryInvariants(resources);

    // The last holder goes, which takes the texture out of the registered ones and puts it in the
    // deletion queue in the same step.
    resources.removeSharedOwner(layerOwner("a"));
    EXPECT_TRUE(resources.textures.value().empty());
    EXPECT_EQ(resources.texturesToDelete, (std::unordered_set<TextureHandle>{t.texture}));
    EXPECT_TRUE(resources.isUniquelyOwned(t));  // nobody holds it
    expectRegistryInvariants(resources);

    // An owner that holds nothing: no effect.
    const ProjectResourcesChangeFlags flags = resources.changeFlags.value();
    resources.removeSharedOwner(layerOwner("nobody"));
    EXPECT_EQ(resources.changeFlags.value(), flags);
}

TEST(ProjectResources, AnOwnerMissingFromItsListOnlyLosesItsEntry) {
    ProjectResources resources;
    const SharedTexture t = sharedNamed("t");
    resources.addSharedOwner(t, std::nullopt, layerOwner("a"));
    resources.addSharedOwner(t, layerOwner("a"), layerOwner("b"));
    // Writes the entry directly, past addSharedOwner. The stray owner now points at t while the
    // list of t still holds just a and b.
    resources.sharedTextures.update([&](auto& map) { map.insert_or_assign(layerOwner("stray"), t); });
    resources.removeSharedOwner(layerOwner("stray"));
    EXPECT_FALSE(resources.sharedTextures.value().contains(layerOwner("stray")));
    // Removing the stray must take nobody else out of the list. With a and b still there, the
    // texture stays registered and is not queued.
    EXPECT_EQ(resources.sharedTextureOwners.at(g("t")).size(), 2u);
    EXPECT_TRUE(resources.textures.value().contains(t.texture));
    EXPECT_TRUE(resources.texturesToDelete.empty());
    // The entry did exist in sharedTextures, so its removal is recorded even though the owner list
    // had nothing to give up.
    EXPECT_TRUE(resources.changeFlags.value().sharedTextures.removedSinceLastSerialization.contains(
        SharedTextureEntry{layerOwner("stray"), t}));
}

// Sets the two ways of recording side by side: a handle removed and added back leaves no trace,
// while a shared texture entry stays in both the added and the removed set.
TEST(ProjectResources, ChangeFlagsCancelForHandlesAndKeepBothForEntries) {
    ProjectResources resources;
    const AnimationClipHandle clip{g("clip")};
    const VideoClipHandle video(g("video"));
    const AudioClipHandle audio(g("audio"), AudioFileType::flac);
    resources.add(clip);
    resources.add(video);
    resources.add(audio);
    resources.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    // Without this the first additions would still be in the flags, and the empty sets expected
    // below could not come about from a removal followed by an addition.
    markResourcesSaved(resources);

    resources.remove(clip);
    resources.add(clip);
    resources.remove(audio);
    resources.add(audio);
    resources.removeSharedOwner(layerOwner("a"));
    resources.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    const ProjectResourcesChangeFlags flags = resources.changeFlags.value();
    EXPECT_TRUE(flags.animations.isEmpty());
    EXPECT_TRUE(flags.audioClips.isEmpty());
    const SharedTextureEntry entry{layerOwner("a"), sharedNamed("t")};
    EXPECT_TRUE(flags.sharedTextures.addedSinceLastSerialization.contains(entry));
    EXPECT_TRUE(flags.sharedTextures.removedSinceLastSerialization.contains(entry));
    // Adding a registered handle changes nothing: its later removal still deletes the row.
    markResourcesSaved(resources);
    // Were this recorded as an addition, the removal that follows would merely cancel it. The
    // removed set would lack the clip and its row would outlive it.
    resources.add(clip);
    EXPECT_EQ(resources.animations.value().size(), 1u);
    EXPECT_TRUE(resources.changeFlags.value().animations.isEmpty());
    resources.remove(clip);
    EXPECT_TRUE(resources.changeFlags.value().animations.removedSinceLastSerialization.contains(clip));
}

TEST(ProjectResources, RemovalClearsMarksQueuesFilesAndDropsTheVideosTexture) {
    ProjectResources resources;
    const VideoClipHandle video(g("video"));
    resources.add(video);
    // The owner has the type video and the same id as the clip. That pairing is what lets removing
    // the video also release its texture.
    resources.addSharedOwner(sharedNamed("thumb"), std::nullopt, ownerOf(OwnerType::video, "video"));
    resources.markAsDeleted(video);
    EXPECT_TRUE(resources.isMarkedAsDeleted(video));
    // Counts the video as written. Otherwise its removal would cancel the unsaved addition and
    // there would be no removed row to check.
    markResourcesSaved(resources);
    resources.remove(video);
    EXPECT_TRUE(resources.videos.value().empty());
    EXPECT_FALSE(resources.isMarkedAsDeleted(video));
    EXPECT_EQ(resources.videosToDelete, (std::unordered_set<VideoClipHandle>{video}));
    EXPECT_TRUE(resources.sharedTextures.value().empty());
    EXPECT_TRUE(resources.texturesToDelete.contains(test::textureNamed("thumb")));
    EXPECT_TRUE(resources.changeFlags.value().videos.removedSinceLastSerialization.contains(video));

    // A handle that was never registered is still queued, but it has no row to delete: a
    // removal recorded for it would cancel its next addition, and the clip would be missing from
    // the saved registry.
    const AnimationClipHandle unknown{g("unknown")};
    const AudioClipHandle unknownAudio(g("unknownAudio"), AudioFileType::wav);
    markResourcesSaved(resources);
    resources.remove(unknown);
    resources.remove(unknownAudio);
    EXPECT_TRUE(resources.animationsToDelete.contains(unknown));
    EXPECT_TRUE(resources.audioClipsToDelete.contains(unknownAudio));
    // Both handles are queued for file deletion, yet the flags equal a fresh set: queue and flags
    // are kept apart, and only a registered handle leaves a removal behind.
    EXPECT_EQ(resources.changeFlags.value(), ProjectResourcesChangeFlags{});
    resources.add(unknown);
    EXPECT_TRUE(resources.changeFlags.value().animations.addedSinceLastSerialization.contains(unknown));

    // Added and removed before any save, then removed again and added back: it is written.
    const AnimationClipHandle twice{g("twice")};
    // The first removal cancels the unsaved addition, the second finds nothing registered and
    // records nothing, and so the last addition stands alone in the added set.
    resources.add(twice);
    resources.remove(twice);
    resources.remove(twice);
    resources.add(twice);
    EXPECT_TRUE(resources.changeFlags.value().animations.addedSinceLastSerialization.contains(twice));
}

// A removal undone before the next cleanup: the texture is owned again and its file stays,
// whether or not a save came between.
TEST(ProjectResources, AnOwnedAgainTextureLeavesTheDeletionQueues) {
    for (const bool savedInBetween : {false, true}) {
        SCOPED_TRACE(savedInBetween);
        ProjectResources resources;
        const SharedTexture t = sharedNamed("t");
        resources.addSharedOwner(t, std::nullopt, layerOwner("a"));
        resources.removeSharedOwner(layerOwner("a"));
        // Makes sure the texture really was queued. Without it the empty queues below would prove
        // nothing.
        ASSERT_TRUE(resources.texturesToDelete.contains(t.texture));
        if (savedInBetween) resources.onProjectWasSaved();
        resources.addSharedOwner(t, std::nullopt, layerOwner("a"));
        // Both queues are checked in both runs, so the result holds whichever of them the texture
        // was waiting in when its owner came back.
        EXPECT_TRUE(resources.texturesToDelete.empty());
        EXPECT_TRUE(resources.texturesSafeToDelete.empty());
        EXPECT_TRUE(resources.textures.value().contains(t.texture));
        expectRegistryInvariants(resources);
    }
}

TEST(ProjectResources, ShiftMovesEveryCoOwner) {
    ProjectResources resources;
    const SharedTexture t = sharedNamed("t", {0, 0, 8, 8});
    resources.addSharedOwner(t, std::nullopt, layerOwner("a"));
    resources.addSharedOwner(t, layerOwner("a"), layerOwner("b"));
    resources.addSharedOwner(t, layerOwner("b"), layerOwner("c"));
    // A texture of its own with a separate owner, to show that the shift stays within the
    // co-owners of t.
    resources.addSharedOwner(sharedNamed("other"), std::nullopt, layerOwner("d"));
    markResourcesSaved(resources);

    const IntRect moved{3, -2, 8, 8};
    // The call names b, the middle of the three, so a and c show that co-owners on either side in
    // the list are reached.
    resources.shiftSharedTexture(layerOwner("b"), moved);
    const auto shared = resources.sharedTextures.value();
    const auto flags = resources.changeFlags.value();
    for (const char* id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(shared.at(layerOwner(id)).contentArea, moved);
        // The content area is part of the entry, so a shift is recorded as the old entry removed
        // and a new one added, once for each co-owner.
        EXPECT_TRUE(flags.sharedTextures.removedSinceLastSerialization.contains(SharedTextureEntry{layerOwner(id), t}));
        EXPECT_TRUE(flags.sharedTextures.addedSinceLastSerialization.contains(
            SharedTextureEntry{layerOwner(id), SharedTexture{t.texture, moved}}));
    }
    EXPECT_EQ(flags.sharedTextures.addedSinceLastSerialization.size(), 3u);
    EXPECT_EQ(flags.sharedTextures.removedSinceLastSerialization.size(), 3u);
    // The lists hold owners and no areas, so they need no writing after a shift.
    EXPECT_FALSE(flags.sharedOwnersChanged);
    EXPECT_EQ(shared.at(layerOwner("d")).contentArea, (IntRect{0, 0, 8, 8}));
    expectRegistryInvariants(resources);

    // A lone owner moves alone; an owner without a texture changes nothing.
    resources.shiftSharedTexture(layerOwner("d"), moved);
    EXPECT_EQ(resources.sharedTextures.value().at(layerOwner("d")).contentArea, moved);
    const auto before = resources.changeFlags.value();
    resources.shiftSharedTexture(layerOwner("nobody"), moved);
    EXPECT_EQ(resources.changeFlags.value(), before);
}

TEST(ProjectResources, RebuildsOwnerListsAndDropsLeakedOwnerships) {
    ProjectResources resources;
    // Fills the entries directly, as if just loaded, so no owner lists exist for them yet and the
    // rebuild has to find the pair by itself.
    resources.sharedTextures.update([](auto& map) {
        map.insert_or_assign(layerOwner("a"), sharedNamed("lone1"));
        map.insert_or_assign(layerOwner("b"), sharedNamed("lone2"));
        map.insert_or_assign(layerOwner("c"), sharedNamed("pair"));
        map.insert_or_assign(layerOwner("d"), sharedNamed("pair"));
    });
    // A list for a texture that no entry names. The rebuild starts afresh rather than adding to
    // what is there, so this one must be gone.
    resources.sharedTextureOwners[g("stale")] = {layerOwner("x"), layerOwner("y")};
    resources.resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad();
    ASSERT_EQ(resources.sharedTextureOwners.size(), 1u);
    const Owners pair = resources.sharedTextureOwners.at(g("pair"));
    EXPECT_EQ(pair.size(), 2u);
    // The rebuilt list may hold its owners in either order, so each is counted instead of
    // comparing the whole list.
    EXPECT_TRUE(std::count(pair.begin(), pair.end(), layerOwner("c")) == 1 &&
                std::count(pair.begin(), pair.end(), layerOwner("d")) == 1);
    EXPECT_TRUE(resources.changeFlags.value().sharedOwnersChanged);
    const auto perTexture = resources.getOwnersPerSharedTexture();
    // Unlike sharedTextureOwners, which holds just the pair, this result also covers the textures
    // with a lone owner: lone1, lone2 and pair.
    EXPECT_EQ(perTexture.size(), 3u);
    EXPECT_EQ(perTexture.at(g("lone1")), (Owners{layerOwner("a")}));

    // Only layer owners: nothing changes.
    ProjectResources layersOnly;
    layersOnly.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    layersOnly.addSharedOwner(sharedNamed("t"), layerOwner("a"), layerOwner("b"));
    const auto flags = layersOnly.changeFlags.value();
    layersOnly.cleanupOwnershipsLeakedByClipboardAndHistory();
    EXPECT_EQ(layersOnly.changeFlags.value(), flags);
    EXPECT_EQ(layersOnly.sharedTextures.value().size(), 2u);

    // Listed and lone clipboard and history owners go; a texture only they kept is queued.
    ProjectResources leaky;
    leaky.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    leaky.addSharedOwner(sharedNamed("t"), layerOwner("a"), ownerOf(OwnerType::clipboard, "copy"));
    // The owner named as already holding the texture need not be the last in the list: a is first
    // and serves again.
    leaky.addSharedOwner(sharedNamed("t"), layerOwner("a"), ownerOf(OwnerType::history, "undo"));
    leaky.addSharedOwner(sharedNamed("kept"), std::nullopt, ownerOf(OwnerType::history, "alone"));
    leaky.cleanupOwnershipsLeakedByClipboardAndHistory();
    // Of four entries, copy, undo and alone go. Layer a is left as the single holder of t, so t
    // loses its list as well.
    EXPECT_EQ(leaky.sharedTextures.value().size(), 1u);
    EXPECT_TRUE(leaky.sharedTextureOwners.empty());
    EXPECT_TRUE(leaky.texturesToDelete.contains(test::textureNamed("kept")));
    expectRegistryInvariants(leaky);
}

TEST(ProjectResources, DeletionMarksFollowTheLatestCall) {
    ProjectResources resources;
    const AnimationClipHandle clip{g("clip")};
    const AudioClipHandle audio(g("audio"), AudioFileType::mp3);
    resources.markAsDeleted(clip);
    resources.markAsDeleted(audio);
    EXPECT_TRUE(resources.isMarkedAsDeleted(clip));
    resources.unmarkAsDeleted(clip);
    EXPECT_FALSE(resources.isMarkedAsDeleted(clip));
    EXPECT_TRUE(resources.isMarkedAsDeleted(audio));
    // Marks for clips and audio share one set of ids, so taking back the clip's mark must leave
    // the audio's in place.
    EXPECT_EQ(resources.deletedResourceIds.value(), (std::unordered_set<GUID>{g("audio")}));
}

TEST(ProjectResources, InitializeCreatesTheFiveTablesOnce) {
    testing::TempDirectory dir;
    auto queue = db::DatabaseQueue::open(dir.path() / "project.db");
    ASSERT_TRUE(queue.ok());
    ASSERT_TRUE((*queue)->write([](db::Database& database) { return ProjectResources::initialize(database); }));
    for (const char* table : {"res_anim_clips", "res_video_clips", "res_audio_clips", "res_shared_textures",
                              "res_shared_owners"}) {
        SCOPED_TRACE(table);
        // A failed read counts as a missing table through valueOr, so a database error fails the
        // check as well.
        EXPECT_TRUE((*queue)->read([&](db::Database& database) { return database.tableExists(table); }).valueOr(false));
    }
    // A second run on the same database is refused rather than passed over. The failure is
    // asserted first because the error is read next, and its message has to name a table.
    const Status again = (*queue)->write([](db::Database& database) { return ProjectResources::initialize(database); });
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("res_anim_clips"), std::string::npos) << again.error().message;
}

}  // namespace
}  // namespace pemlark::project_resources_test
