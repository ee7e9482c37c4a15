// History textures: the pixel edits' textures pass to the project when their step is pushed and
// leave memory and their history files when the record is dropped; what the record still owns it
// releases itself.
#include "engine/storage/ProjectLibrary.hpp"
#include "tests/editor/EditorTestSupport.hpp"

namespace pemlark {
namespace {

using test::HistoryTextureFixture;
using test::ToyWorld;

TEST(HistoryTextures, PushHandsOwnedContentsToTheProjectAndDisposalTakesThemBack) {
    // Declared before the world and therefore destroyed after it. The world gets the fixture's
    // manager and projects, so the checks look at the same cache and library that the history
    // works on.
    HistoryTextureFixture f;
    ToyWorld w(8, f.manager, f.projects);
    auto edit = f.pixelEdit();
    // The fixture's edit starts with old content only; adding new content lets the push hand over
    // both textures.
    edit->newContent = f.texture();
    // The handles are copied out so that the checks after the disposal do not depend on what the
    // record still holds.
    const TextureHandle oldContent = *edit->oldContent;
    const TextureHandle newContent = *edit->newContent;
    w.history->beginEdits();
    w.history->appendAction(edit);
    w.history->endEdits();

    EXPECT_FALSE(edit->oldContentIsOwnedByAction);
    EXPECT_FALSE(edit->newContentIsOwnedByAction);
    EXPECT_EQ(f.projects->library().historyTextures.value(), (std::unordered_set<GUID>{oldContent.id(), newContent.id()}));
    // Released by the history, kept by the cache.
    EXPECT_EQ(f.manager->captureCount(oldContent.id()).value_or(0), 0u);
    // No capture is left, yet the texture is still loaded, which is what makes it a candidate for
    // the eviction below.
    EXPECT_TRUE(f.manager->cachedDate(oldContent.id()));
    EXPECT_TRUE(f.manager->isResourceLoaded(newContent));

    // Eviction has to come before the reset: it moves the textures from memory to files, so the
    // reset has files to delete.
    f.evictCachedTextures();
    EXPECT_FALSE(f.manager->isResourceLoaded(oldContent));
    EXPECT_TRUE(f.hasFile(oldContent)) << "an evicted history texture is stored in the history folder";
    EXPECT_TRUE(f.hasFile(newContent));

    w.history->reset();
    EXPECT_TRUE(edit->isDisposed);
    EXPECT_TRUE(f.projects->library().historyTextures.value().empty());
    EXPECT_FALSE(f.hasFile(oldContent));
    EXPECT_FALSE(f.hasFile(newContent));
}

TEST(HistoryTextures, ACachedHistoryTextureLeavesMemoryWhenDropped) {
    HistoryTextureFixture f;
    ToyWorld w(8, f.manager, f.projects);
    auto edit = f.pixelEdit();
    const TextureHandle oldContent = *edit->oldContent;
    // The step goes in through push itself, without an open group, and without an eviction its
    // texture exists in memory only.
    w.history->push(UndoActionGroup{HistoryActionTag::standard, std::nullopt, {}, {edit}});
    ASSERT_TRUE(f.manager->isResourceLoaded(oldContent));
    w.history->trimHistory(0);
    // Waiting for pending saves first makes the checks below reliable; otherwise a late write
    // could create a file after they had passed.
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_FALSE(f.manager->isResourceLoaded(oldContent));
    EXPECT_FALSE(f.hasFile(oldContent)) << "dropped before it was ever written";
    EXPECT_TRUE(f.files().empty());
}

TEST(HistoryTextures, ARolledBackEditReleasesWhatItStillOwns) {
    HistoryTextureFixture f;
    ToyWorld w(8, f.manager, f.projects);
    w.registerToyCallbacks({int64_t(EditorActionType::pixelLayerTextureEdit)});
    // This replaces the undo callback for the type with one wrapped for the real record class,
    // since a callback wrapped for another class ends the program. It returns the edit unchanged,
    // as only the ownership matters here.
    w.history->register_(int64_t(EditorActionType::pixelLayerTextureEdit),
                         HistoryManager::wrapU<PixelLayerTextureEditAction>(
                             [](const std::shared_ptr<PixelLayerTextureEditAction>& e) { return e; }));
    auto edit = f.pixelEdit();
    const TextureHandle oldContent = *edit->oldContent;
    w.history->beginEdits();
    w.history->appendAction(edit);
    // The group has not been pushed, so the project has taken nothing over and the record still
    // holds its single capture.
    EXPECT_EQ(f.manager->captureCount(oldContent.id()), 1u);
    // Rolling back to zero records disposes the edit before any step exists. Its own disposal must
    // therefore give up the texture, and the project's set stays empty throughout.
    EXPECT_TRUE(w.history->rollbackCurrentEdits(0, true));
    w.history->endEdits();
    EXPECT_TRUE(edit->isDisposed);
    EXPECT_FALSE(f.manager->isResourceLoaded(oldContent));
    EXPECT_TRUE(f.projects->library().historyTextures.value().empty());
    edit->dispose(w.delegate->createDisposeContext());  // a second disposal releases nothing
}

TEST(HistoryTextures, RegisteringAnEditsTexturesClearsItsFlagsOnce) {
    HistoryTextureFixture f;
    ToyWorld w(8, f.manager, f.projects);
    auto edit = f.pixelEdit();
    // Only content that exists is handed over: the flag of the old content is cleared, while that
    // of the absent new content stays set for a texture that may come later.
    w.history->registerHistoryTextures(*edit);
    w.history->registerHistoryTextures(*edit);  // nothing owned any more: nothing happens
    EXPECT_FALSE(edit->oldContentIsOwnedByAction);
    EXPECT_TRUE(edit->newContentIsOwnedByAction) << "no new content yet";
    EXPECT_EQ(f.projects->library().historyTextures.value().size(), 1u);
    // Releasing takes just the handle, not the record, and removes its id from the project's set.
    w.history->releaseHistoryTexture(*edit->oldContent);
    EXPECT_TRUE(f.projects->library().historyTextures.value().empty());
}

TEST(HistoryTextures, HistoryFilesAreNamedOnlyByPlainIds) {
    HistoryTextureFixture f;
    const std::filesystem::path folder = f.dir.path() / "HistoryData";
    struct Case {
        const char* id;
        bool resolves;
    };
    const Case cases[] = {{"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", true}, {"../escape", false}, {"a/b", false},
                          {"..", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The handle is only an id, a size and a format; no texture is loaded. GUID accepts the
        // odd texts as they are, so it is the path lookup that has to refuse them.
        const TextureHandle handle(GUID(c.id), {4, 4}, TexturePixelFormat::bgra8);
        // Adding comes first because ids outside the set do not resolve at all, which would hide
        // the difference between plain and refused ids.
        f.projects->library().add(handle);
        const auto path = f.projects->library().pathFor(handle);
        EXPECT_EQ(path.has_value(), c.resolves);
        EXPECT_EQ(f.projects->library().persistentWritePathForResource(handle).has_value(), c.resolves);
        if (path) {
            // The file name is the id itself, directly in the history folder and without an
            // extension.
            EXPECT_EQ(*path, folder / c.id);
        }
        // Once removed, even the plain id that resolved a moment ago has no read path.
        f.projects->library().remove(handle);
        EXPECT_FALSE(f.projects->library().persistentReadPathForResource(handle)) << "only history textures resolve";
    }
}

TEST(HistoryTexturesDeathTest, AHistoryTextureMustBeCaptured) {
    // In this style GoogleTest runs the test binary anew for the dying statement instead of
    // continuing in a forked copy, which matters once a process has several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Fixture and world are built inside the statement, so they exist only in the child process.
    // The handle is made on the spot and was never captured.
    EXPECT_DEATH(
        {
            HistoryTextureFixture f;
            ToyWorld w(8, f.manager, f.projects);
            w.history->registerHistoryTexture(TextureHandle(GUID(), {4, 4}, TexturePixelFormat::bgra8));
        },
        "not captured");
}

}  // namespace
}  // namespace pemlark
