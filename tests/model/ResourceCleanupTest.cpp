/*
 * Checks how project resources that left the registry turn into file removals, and how the
 * registry is compared with the clips and texture files on disk. The fixture joins one registry,
 * an in-memory clip source and a real temporary folder; tests fill the registry's sets by hand or
 * through its add calls, run one operation, then compare sets, flags and folder contents. Cleanup
 * moves entries from the to-delete sets into a queue of paths and leaves the disk alone, whereas
 * the consistency scan deletes an unknown texture file itself when repair is on. Textures take an
 * extra step: they must become safe through a completed save before cleanup queues them.
 */
#include "engine/model/project/ProjectResources.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace pemlark::resource_cleanup_test {
namespace {

using test::g;
using test::layerOwner;
using test::sharedNamed;
using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;
namespace fs = std::filesystem;

// Clips read from a map (a clip missing from it cannot be read); writes are refused.
class CleanupClipStore final : public AnimationClipManager::Store {
public:
    explicit CleanupClipStore(const std::map<std::string, std::shared_ptr<AnimationClip>>& stored) : mStored(stored) {}
    Result<std::shared_ptr<AnimationClip>> load(const AnimationClipHandle& handle, const GUID&, Progress*) override {
        const auto found = mStored.find(handle.id.text());
        // A missing clip comes back as a null pointer inside a successful Result, not as an Error,
        // so the tests' unreadable clips exercise the null path.
        return found == mStored.end() ? nullptr : found->second;
    }
    Status write(AnimationClip&, const GUID&) override { return Error::io("not stored"); }

private:
    // Held by reference, so clips a test stores after the fixture is built are still found. The
    // map has to outlive this store.
    const std::map<std::string, std::shared_ptr<AnimationClip>>& mStored;
};

// A project folder in a temporary folder, a clip cache reading clips from a map, and a resource
// manager.
class CleanupFixture : public ::testing::Test {
protected:
    CleanupFixture()
        : mManager(ResourceManager::make()), mClips(std::make_shared<CleanupClipStore>(mStoredClips)) {
        // The project folder exists even in tests that write no files into it.
        fs::create_directories(folder());
    }
    [[nodiscard]] fs::path folder() const { return mDir.path() / "PROJECT"; }
    fs::path file(const std::string& relative) { return mDir.write(fs::path("PROJECT") / relative, "bytes"); }
    [[nodiscard]] bool exists(const std::string& relative) const { return fs::exists(folder() / relative); }
    // Every file below the temporary folder.
    [[nodiscard]] std::vector<std::string> allFiles() const {
        // Paths are relative to the temporary folder, not the project folder, so a file lying
        // beside PROJECT is part of the comparison too. Directory iteration has no fixed order,
        // hence the sort before two listings are compared.
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(mDir.path()))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), mDir.path()).string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // A stored clip with pixel layers of these ids.
    void storeClip(const char* id, std::initializer_list<const char*> pixelLayers) {
        // Makes the clip loadable and nothing more: it is neither registered in mResources nor
        // cached until a test adds its handle or calls mClips.get.
        auto clip = std::make_shared<AnimationClip>(g(id));
        for (const char* layer : pixelLayers)
            clip->layers.add(std::make_shared<PixelLayer>(g(layer)));
        // The key has to equal the text of the clip's id, because load looks clips up by
        // handle.id.text(). Storing the same id again replaces the clip.
        mStoredClips[id] = clip;
    }
    void runCleanup() { mResources.cleanup(*mManager, mClips, mEditState, folder()); }
    // The files cleanup queued for removal, relative to the project folder, sorted.
    [[nodiscard]] std::vector<std::string> queued() const {
        std::vector<std::string> files;
        // lexically_relative works on the path text alone, so the result does not depend on
        // whether the file exists, and generic_string gives forward slashes on every platform.
        for (const fs::path& file : mResources.filesToRemoveAfterSave)
            files.push_back(file.lexically_relative(folder()).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The warnings the scan logs, one a line.
    std::string scan(ProjectResources& resources, bool repair, const std::unordered_set<GUID>* history = nullptr) {
        // The capture is created before the scan runs, so the scan's warnings land in it. A null
        // history means that no undo history is passed.
        const test::LoggedLines log;
        resources.checkSharedTextureConsistency(mClips, g("PROJECT"), folder(), history, repair);
        std::string warnings;
        for (const std::string& warning : log.messages("WARNING")) warnings += warning + "\n";
        return warnings;
    }

    testing::TempDirectory mDir;
    std::shared_ptr<ResourceManager> mManager;
    // Declared before mClips because members are built in declaration order and destroyed in
    // reverse: the store inside mClips refers to this map for its whole life.
    std::map<std::string, std::shared_ptr<AnimationClip>> mStoredClips;
    AnimationClipManager mClips;
    ProjectEditState mEditState;
    ProjectResources mResources;
};

// The files go with the save that commits their absence (the last save may name them until
// then): cleanup queues them and deletes nothing.
TEST_F(CleanupFixture, QueuesTheFilesOfWhatLeftTheRegistryForTheSaveThatRemovesThem) {
    for (const char* name : {"Textures/safe", "Textures/pending", "Animations/clip.fmanim", "Thumbnails/clip.png",
                             "Videos/video", "Videos/video.mov", "Audio/audio", "Audio/audio.flac", "Audio/audio.wav",
                             "Animations/other.fmanim"})
        file(name);
    const std::vector<std::string> before = allFiles();
    runCleanup();
    EXPECT_EQ(allFiles(), before);  // nothing queued: nothing touched

    // Both textures wait for deletion but just one is marked safe, so the first cleanup should
    // take "safe" and leave "pending" behind.
    mResources.texturesToDelete = {test::textureNamed("safe"), test::textureNamed("pending")};
    mResources.texturesSafeToDelete = {test::textureNamed("safe")};
    mResources.animationsToDelete = {AnimationClipHandle{g("clip")}};
    mResources.videosToDelete = {VideoClipHandle(g("video"))};
    // The handle's type selects the extension: with flac, Audio/audio and Audio/audio.flac are
    // queued, while Audio/audio.wav stays out of the queue.
    mResources.audioClipsToDelete = {AudioClipHandle(g("audio"), AudioFileType::flac)};
    mEditState.perClipState[g("clip")] = {};
    mEditState.perClipState[g("other")] = {};
    storeClip("clip", {});
    // Loads the clip into the cache first; otherwise the later isCached check would pass without
    // cleanup having evicted anything.
    ASSERT_TRUE(mClips.get(AnimationClipHandle{g("clip")}, g("PROJECT")));
    runCleanup();
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(queued(), (std::vector<std::string>{"Animations/clip.fmanim", "Audio/audio", "Audio/audio.flac",
                                                  "Textures/safe", "Thumbnails/clip.png", "Videos/video",
                                                  "Videos/video.mov"}));
    // A queued texture leaves both sets, while one that is not yet safe keeps its place in
    // texturesToDelete for a later run.
    EXPECT_EQ(mResources.texturesToDelete, (std::unordered_set<TextureHandle>{test::textureNamed("pending")}));
    EXPECT_TRUE(mResources.texturesSafeToDelete.empty());
    EXPECT_TRUE(mResources.animationsToDelete.empty());
    EXPECT_TRUE(mResources.videosToDelete.empty());
    EXPECT_TRUE(mResources.audioClipsToDelete.empty());
    EXPECT_FALSE(mClips.isCached(AnimationClipHandle{g("clip")}));
    EXPECT_FALSE(mEditState.perClipState.contains(g("clip")));
    EXPECT_TRUE(mEditState.perClipState.contains(g("other")));

    // The pending texture is queued once a successful save made it safe, and once only.
    runCleanup();
    // Still seven, since the sets that fed the queue are empty and "pending" is not safe yet.
    EXPECT_EQ(queued().size(), 7u);
    // Marks the pending texture as safe but leaves the seven queued paths in place, so the next
    // cleanup brings the total to 7 + 1 = 8. The second cleanup after it must not add the path
    // again.
    mResources.onProjectWasSaved();
    runCleanup();
    runCleanup();
    EXPECT_EQ(queued().size(), 8u);
    // Index 3 in sorted order: one Animations path and two Audio paths come first, and "pending"
    // sorts before "safe".
    EXPECT_EQ(queued()[3], "Textures/pending");
    EXPECT_EQ(allFiles(), before);
    EXPECT_TRUE(mResources.texturesToDelete.empty());
}

TEST_F(CleanupFixture, IdsThatAreNotPlainNamesNeverBecomePaths) {
    // What each hostile id would reach if it were joined into a path.
    for (const char* name : {"Textures/keep.fmanim", "Videos/.mov", "Audio/.wav", "Thumbnails/x.png", "project.db"})
        file(name);
    // Lies one level above the project, where Textures/../../outside would lead.
    mDir.write("outside", "outside the project");
    const std::vector<std::string> before = allFiles();
    for (const char* id : {"..", ".", "", "../Textures/keep", "../../outside", "a/b", "/etc/hostname"})
        mResources.texturesSafeToDelete.insert(test::textureNamed(id));
    // Joined naively, the first id would give Animations/../Textures/keep.fmanim, which is the
    // existing file Textures/keep.fmanim.
    mResources.animationsToDelete = {AnimationClipHandle{g("../Textures/keep")}, AnimationClipHandle{g("..")}};
    mResources.videosToDelete = {VideoClipHandle(g("")), VideoClipHandle(g(".."))};
    // The explicit length 3 keeps the zero byte inside the id. Built from the bare literal, the
    // string would end at "x", which is a plain name.
    mResources.audioClipsToDelete = {AudioClipHandle(g(".."), AudioFileType::wav),
                                     AudioClipHandle(GUID(std::string("x\0y", 3)), AudioFileType::wav)};
    runCleanup();
    EXPECT_TRUE(mResources.filesToRemoveAfterSave.empty());
    EXPECT_EQ(allFiles(), before);
    // Refused ids are dropped from their sets as well, so they are not tried again at each
    // cleanup.
    EXPECT_TRUE(mResources.texturesSafeToDelete.empty());
    EXPECT_TRUE(mResources.animationsToDelete.empty());
    EXPECT_TRUE(mResources.audioClipsToDelete.empty());
}

TEST_F(CleanupFixture, MarksLeftWhenTheAppQuitAreCarriedOut) {
    storeClip("marked", {"p1", "p2"});
    mResources.add(AnimationClipHandle{g("marked")});
    // Registered but never stored, so loading it yields null.
    mResources.add(AnimationClipHandle{g("unreadable")});
    mResources.add(VideoClipHandle(g("video")));
    mResources.add(AudioClipHandle(g("audio"), AudioFileType::mp3));
    mResources.addSharedOwner(sharedNamed("t1"), std::nullopt, layerOwner("p1"));
    mResources.addSharedOwner(sharedNamed("t2"), std::nullopt, layerOwner("p2"));
    // Layer "q" is in no stored clip, so nothing read from "marked" can release t3.
    mResources.addSharedOwner(sharedNamed("t3"), std::nullopt, layerOwner("q"));
    // "nothing" matches no registered resource; its mark is expected to survive, while the four
    // others are used up.
    for (const char* id : {"marked", "unreadable", "video", "audio", "nothing"})
        mResources.deletedResourceIds.update([&](auto& ids) { ids.insert(g(id)); });
    mResources.removeResourcesMarkedAsDeletedWhenAppWasQuit(mClips, g("PROJECT"));
    EXPECT_TRUE(mResources.animations.value().empty());
    EXPECT_TRUE(mResources.videos.value().empty());
    EXPECT_TRUE(mResources.audioClips.value().empty());
    // The unreadable clip is moved to the delete set too; failing to load it affects its textures,
    // not its own removal.
    EXPECT_EQ(mResources.animationsToDelete.size(), 2u);
    EXPECT_EQ(mResources.videosToDelete.size(), 1u);
    EXPECT_EQ(mResources.audioClipsToDelete.size(), 1u);
    EXPECT_EQ(mResources.deletedResourceIds.value(), (std::unordered_set<GUID>{g("nothing")}));
    // The read clip's pixel layers let go of their textures; the unreadable clip's stay owned.
    EXPECT_EQ(mResources.sharedTextures.value().size(), 1u);
    // t1 and t2 lost their sole owners p1 and p2 and now await deletion, which leaves t3 as the
    // one shared texture.
    EXPECT_EQ(mResources.texturesToDelete.size(), 2u);
    test::expectRegistryInvariants(mResources);
}

TEST_F(CleanupFixture, AConsistentProjectScansSilently) {
    storeClip("clip", {"a", "b"});
    mResources.add(AnimationClipHandle{g("clip")});
    mResources.addSharedOwner(sharedNamed("shared"), std::nullopt, layerOwner("a"));
    // The middle argument names an owner that already holds the texture; nullopt on the line above
    // registers the first owner. After both calls the texture has two owners, a and b.
    mResources.addSharedOwner(sharedNamed("shared"), layerOwner("a"), layerOwner("b"));
    // No video "v" is registered, yet the scan is expected to stay silent about this owner.
    mResources.addSharedOwner(sharedNamed("video"), std::nullopt, Owner{OwnerType::video, g("v")});
    mResources.texturesToDelete.insert(test::textureNamed("pending"));
    for (const char* name : {"Textures/shared", "Textures/video", "Textures/pending"})
        file(name);
    // Adding resources may have set flags. Starting from none means that any flag seen later was
    // raised by the scan.
    mResources.changeFlags.update([](ProjectResourcesChangeFlags& flags) { flags.clear(); });
    const auto shared = mResources.sharedTextures.value();
    // Both runs share one registry, so the repair run also relies on the plain check having
    // changed nothing.
    for (bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair" : "check");
        EXPECT_EQ(scan(mResources, repair), "");
        EXPECT_EQ(mResources.changeFlags.value(), ProjectResourcesChangeFlags{});
        EXPECT_EQ(mResources.sharedTextures.value(), shared);
        EXPECT_TRUE(exists("Textures/pending"));
    }
}

TEST_F(CleanupFixture, TheConsistencyScanReportsAndRepairs) {
    storeClip("clip", {"a"});
    struct Case {
        const char* label;
        // Runs on a new registry that already holds "clip", whose single pixel layer is "a".
        std::function<void(ProjectResources&)> setUp;
        bool unreadableClip = false;
        bool history = false;  // the undo history deleted layer "gone"
        const char* printed;   // a part of the report, or "" for none
        // Expected with repair on; a run that merely checks must keep the owner.
        bool ownerOfGoneRemoved = false;
    };
    // Here "gone" shares the texture with the living layer "a". The scan reports it, but repair is
    // expected to leave the owner in place.
    const auto goneShares = [](ProjectResources& r) {
        r.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
        r.addSharedOwner(sharedNamed("t"), layerOwner("a"), layerOwner("gone"));
    };
    // With "gone" as the sole owner, the outcome depends on certainty. Repair removes the owner if
    // all clips were read and no history names the layer; an unreadable clip might still contain
    // it, so then it is reported and kept; an undo could bring it back, so then it is not even
    // reported.
    const auto goneAlone = [](ProjectResources& r) { r.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("gone")); };
    const Case cases[] = {
        {"owners entry of one owner",
         [](ProjectResources& r) {
             r.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
             // Written straight into the list, because a texture with a single owner should have
             // no entry here at all.
             r.sharedTextureOwners[g("t")] = {layerOwner("a")};
         },
         false, false, "sharedTextureOwners entry for texture t has 1 owners! (min 2 required)"},
        {"gone layer beside an existing one", goneShares, false, false,
         "texture t owner PixelLayer gone doesn't exist in the project any more!"},
        {"gone layer alone", goneAlone, false, false, "owner PixelLayer gone doesn't exist", true},
        {"layer deleted by an edit that can be undone", goneAlone, false, true, ""},
        {"some clip cannot be read", goneAlone, true, false, "owner PixelLayer gone doesn't exist"},
        {"sharing the lists do not record",
         [](ProjectResources& r) {
             r.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
             // Gives t a second owner behind the registry's back: sharedTextures now has two rows
             // for it, while sharedTextureOwners knows of no sharing.
             r.sharedTextures.update([](auto& map) { map.insert_or_assign(Owner{OwnerType::clipboard, g("c")}, sharedNamed("t")); });
         },
         false, false, "has multiple owners but they are not properly tracked"},
    };
    for (const Case& c : cases) {
        for (bool repair : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (repair ? ", repair" : ", check"));
            // A new registry for each run, so a repair cannot influence the next case. The
            // fixture's own mResources is not used here.
            ProjectResources resources;
            resources.add(AnimationClipHandle{g("clip")});
            if (c.unreadableClip)
                resources.add(AnimationClipHandle{g("unreadable")});
            c.setUp(resources);
            resources.changeFlags.update([](ProjectResourcesChangeFlags& flags) { flags.clear(); });
            // Copies taken before the scan, to compare with afterwards.
            const auto owners = resources.sharedTextureOwners;
            const auto shared = resources.sharedTextures.value();
            const std::unordered_set<GUID> history{g("gone")};
            const std::string printed = scan(resources, repair, c.history ? &history : nullptr);
            // An empty expectation demands complete silence, while any other is matched as a
            // substring, so additional warnings do not fail the case.
            if (std::string_view(c.printed).empty())
                EXPECT_EQ(printed, "");
            else
                EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
            // The owner must have been there before the scan; without that condition, cases that
            // never add "gone" would count as removals.
            const bool removed = !resources.sharedTextures.value().contains(layerOwner("gone")) &&
                                 shared.contains(layerOwner("gone"));
            EXPECT_EQ(removed, repair && c.ownerOfGoneRemoved);
            // Without repair the scan is read-only: owner lists, rows and change flags all have to
            // match their state before it.
            if (!repair) {
                EXPECT_EQ(resources.sharedTextureOwners, owners);
                EXPECT_EQ(resources.sharedTextures.value(), shared);
                EXPECT_EQ(resources.changeFlags.value(), ProjectResourcesChangeFlags{});
            }
        }
    }

    // With repair, the entry of one owner goes, and so does that owner's row at the next save.
    ProjectResources shortList;
    shortList.addSharedOwner(sharedNamed("t"), std::nullopt, layerOwner("a"));
    shortList.sharedTextureOwners[g("t")] = {layerOwner("a")};
    shortList.changeFlags.update([](ProjectResourcesChangeFlags& flags) { flags.clear(); });
    (void)scan(shortList, true);
    // The whole entry is erased, not kept as a list of one.
    EXPECT_TRUE(shortList.sharedTextureOwners.empty());
    EXPECT_EQ(shortList.changeFlags.value().sharedOwnersLeft, (std::unordered_set<Owner>{layerOwner("a")}));
}

TEST_F(CleanupFixture, TheScanFindsTextureFilesTheProjectDoesNotKnow) {
    mResources.addSharedOwner(sharedNamed("known"), std::nullopt, Owner{OwnerType::video, g("v")});
    // A texture awaiting deletion still counts as known, so its file is neither reported nor
    // removed by the scan.
    mResources.texturesToDelete.insert(test::textureNamed("pending"));
    for (const char* name : {"Textures/known", "Textures/pending", "Textures/stray", "Animations/other.fmanim"})
        file(name);
    const std::string checked = scan(mResources, false);
    // Compared as a whole, so this is the one warning allowed. The unregistered
    // Animations/other.fmanim draws none.
    EXPECT_EQ(checked, "texture stray in project folder is not known by project.\n");
    EXPECT_TRUE(exists("Textures/stray"));
    // Repair logs the same text as the check and then deletes the stray file at once, without
    // going through filesToRemoveAfterSave.
    EXPECT_EQ(scan(mResources, true), checked);
    EXPECT_FALSE(exists("Textures/stray"));
    for (const char* kept : {"Textures/known", "Textures/pending", "Animations/other.fmanim"})
        EXPECT_TRUE(exists(kept)) << kept;
}

}  // namespace
}  // namespace pemlark::resource_cleanup_test
