// The library of an open project (clip mode) over a real animation editor: folders created,
// renamed and filled as undoable steps of the project, a clip tapped into the open clip as a
// symbol layer, and an audio clip of the project listed, shown and renamed.
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/ui/Label.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Compositor.hpp"
#include "engine/foundation/Localization.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/MainQueue.hpp"

namespace pemlark {
namespace {

class LibraryClipModeTest : public test::AnimationEditorFixture {
protected:
    void TearDown() override {
        if (libraryWindow) libraryWindow->setRootViewController(nullptr);
        shown.reset();
        client.reset();
        libraryWindow.reset();
        dispatch::drainMainQueue();
        AnimationEditorFixture::TearDown();
    }
    LibraryViewController& show() {
        // The editor screen's answers: no fixed type, its editor.
        client = std::make_shared<test::LibraryClient>();
        client->title.reset();
        client->type.reset();
        client->editor = editor().shared_from_this();
        libraryWindow = std::make_shared<ui::Window>(graphics::Size{1000, 700}, 1);
        shown = std::make_shared<LibraryViewController>();
        shown->inject(project, engine, std::nullopt, std::nullopt, std::nullopt, false,
                      graphics::Rect{{0, 0}, {1000, 700}}, client);
        libraryWindow->setRootViewController(shown);
        for (int i = 0; i < 3; ++i) {
            libraryWindow->update();
            dispatch::drainMainQueue();
        }
        return *shown;
    }
    [[nodiscard]] const Folders& folders() const { return project->resources()->folders; }
    // A clip of the project that is not a scene (one with a configuration of its own).
    GUID addClipThatIsNoScene() {
        const auto added = addClip(editor(), std::make_shared<AddAnimationClipAction>(
                                                 ProjectConfig{"Walk", {64, 48}, 12, SmartSetupWorkflow::traditional,
                                                               TexturePixelFormat::bgra8},
                                                 std::nullopt));
        EXPECT_TRUE(added->newClipHandle);
        return added->newClipHandle ? added->newClipHandle->id : GUID();
    }

    std::shared_ptr<test::LibraryClient> client;
    std::shared_ptr<ui::Window> libraryWindow;
    std::shared_ptr<LibraryViewController> shown;
};

TEST_F(LibraryClipModeTest, FolderEditsAreUndoableStepsOfTheProject) {
    open();
    const GUID clipId = addClipThatIsNoScene();
    show();
    ASSERT_EQ(shown->libraryMode(), LibraryMode::clip);
    ASSERT_EQ(shown->library().assets.size(), 1u) << "the clip that is not a scene";

    const size_t stepsBefore = history().undoStack().size();
    const std::optional<GUID> folder = shown->createFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folders().getFolder(*folder));
    EXPECT_EQ(history().undoStack().size(), stepsBefore + 1) << "one step";
    shown->didRename(*folder, std::nullopt, "Walks");
    EXPECT_EQ(folders().getFolder(*folder)->name, "Walks");
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::animation(clipId))}, folder);
    EXPECT_EQ(folders().parentFolders.at(clipId), *folder);
    EXPECT_EQ(history().undoStack().size(), stepsBefore + 3);
    EXPECT_EQ(shown->library().assets.size(), 1u) << "the folder alone at the top";

    history().undo();
    EXPECT_FALSE(folders().parentFolders.contains(clipId));
    history().undo();
    EXPECT_EQ(folders().getFolder(*folder)->name, localized("default_name.unnamed"));
    history().undo();
    EXPECT_FALSE(folders().getFolder(*folder)) << "the folder's creation undone";
}

TEST_F(LibraryClipModeTest, ATappedClipGoesIntoTheOpenClipAsASymbol) {
    open();
    const GUID clipId = addClipThatIsNoScene();
    show();
    const auto grid = shown->collectionView();
    const auto cell = grid->cell(clipId);
    ASSERT_TRUE(cell);
    const auto symbols = [&] {
        int64_t n = 0;
        for (const auto& [id, layer] : clip().layers) n += layer->type() == LayerType::symbol;
        return n;
    };
    const int64_t before = symbols();
    const size_t steps = history().undoStack().size();
    shown->collectionViewProDidTap(*grid, *cell);
    EXPECT_EQ(symbols(), before + 1);
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step";
}

TEST_F(LibraryClipModeTest, AnAudioClipOfTheProjectIsListedShownAndRenamed) {
    open();
    const AudioClipHandle handle(GUID("tone"), AudioFileType::wav);
    auto tone = std::make_shared<AudioClip>(handle.id(), "Tone", AudioFileType::wav, 2, 44'100, 1.0);
    {
        ResourceManager::MapLock lock(*engine->resourceManager());
        engine->resourceManager()->insertAndCapture(tone);
    }
    project->resources()->audioClips.update([&](auto& clips) { clips.insert(handle); });
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::audioClips);
    show();
    ASSERT_EQ(shown->library().assets.size(), 1u);
    EXPECT_EQ(shown->library().names.at(handle.id()), "Tone") << "named for the search and the sort";
    const auto cell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(handle.id()));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameInput()->text(), "Tone");
    EXPECT_EQ(cell->infoLabel()->text(), "44.1 kHz - Stereo");
    shown->didRename(handle.id(), cell->resourceHandle, "Hum");
    EXPECT_EQ(tone->name(), "Hum");
    engine->resourceManager()->release(*tone);
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::animationClips);
}

TEST_F(LibraryClipModeTest, AClipFolderIsDeletedUnaskedAsOneUndoStepAndUndoneWhole) {
    open();
    const GUID walk = addClipThatIsNoScene(), run = addClipThatIsNoScene();
    show();
    const std::optional<GUID> outer = shown->createFolder();
    ASSERT_TRUE(outer);
    const std::optional<GUID> inner = shown->createFolder();
    ASSERT_TRUE(inner);
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::animation(walk))}, inner);
    shown->moveItems({AssetEntry::folderEntry(*inner), AssetEntry::item(LibraryResourceHandle::animation(run))}, outer);
    const Folders before = folders();
    const size_t steps = history().undoStack().size();

    shown->deleteEntries({AssetEntry::folderEntry(*outer)});
    EXPECT_FALSE(shown->presentedViewController()) << "clip-mode deletions ask nothing";
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step for the folders and both clips";
    EXPECT_FALSE(folders().getFolder(*outer));
    EXPECT_FALSE(folders().getFolder(*inner)) << "the nested folder goes with it";
    EXPECT_TRUE(shown->library().assets.empty()) << "both clips are gone";

    history().undo();
    shown->reload();
    EXPECT_EQ(folders().folders.size(), before.folders.size());
    EXPECT_EQ(folders().parentFolders, before.parentFolders) << "every entry back in its place";
    EXPECT_EQ(shown->library().assets.size(), 1u) << "the outer folder";
}

TEST_F(LibraryClipModeTest, AFolderDuplicateThatLeavesSomethingOutSaysSoForTwoSeconds) {
    open();
    const GUID walk = addClipThatIsNoScene();
    show();
    const std::optional<GUID> folder = shown->createFolder();
    ASSERT_TRUE(folder);
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::animation(walk))}, folder);
    const size_t count = folders().folders.size();
    shown->duplicate(AssetEntry::folderEntry(*folder));
    EXPECT_EQ(folders().folders.size(), count + 1);
    EXPECT_FALSE(shown->presentedViewController()) << "only clips: nothing to say";

    // An audio clip in the folder is left out of the copy.
    project->resources()->folders.add(GUID("tone"), *folder);
    Alert::alertsEnabled = true;
    shown->duplicate(AssetEntry::folderEntry(*folder));
    testkit::advanceAndDrainSeconds(clock, 0.5);
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(shown->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("alert.folder_duplicate.title"));
    testkit::advanceAndDrainSeconds(clock, 1.4);
    EXPECT_TRUE(shown->presentedViewController()) << "still shown at 1.9 s";
    testkit::advanceAndDrainSeconds(clock, 0.6);
    for (int i = 0; i < 5; ++i) testkit::advanceAndDrainSeconds(clock, 0.1);
    EXPECT_FALSE(shown->presentedViewController()) << "gone after 2 s";
    Alert::alertsEnabled = false;
}

}  // namespace
}  // namespace pemlark
