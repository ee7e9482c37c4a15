// The library of an open project (clip mode) over a real animation editor: folders created,
// renamed and filled as undoable steps of the project, a clip tapped into the open clip as a
// symbol layer, and an audio clip of the project listed, shown and renamed.
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <random>
#include <set>
#include "engine/foundation/Localization.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/MainQueue.hpp"

namespace pemlark {
namespace {

// Puts a library controller into a window of its own on top of the editor fixture. Each test calls
// open() first and show() after it, directly or through showAudioClip(), because show() hands the
// project, the engine and the open editor to the library.
class LibraryClipModeTest : public test::AnimationEditorFixture {
protected:
    void TearDown() override {
        // The window lets go of its root first, so the resets below drop the last references the
        // fixture holds. The check is for a test that stopped before show(), when there is no
        // window yet.
        if (libraryWindow) libraryWindow->setRootViewController(nullptr);
        shown.reset();
        client.reset();
        libraryWindow.reset();
        // Work still queued by the closed screen runs here, while the base fixture's engine and
        // project exist; the base TearDown() has to come last.
        dispatch::drainMainQueue();
        AnimationEditorFixture::TearDown();
    }
    // A second of sound named "Tone" in the project's audio clips (captured until the test releases
    // it), shown in the library's audio tab.
    std::shared_ptr<AudioClip> showAudioClip(const AudioClipHandle& handle) {
        // Two channels at 44,100 Hz for 1.0 second: the values the cell's information line is
        // later expected to give as "44.1 kHz - Stereo".
        auto tone = std::make_shared<AudioClip>(handle.id(), "Tone", AudioFileType::wav, 2, 44'100, 1.0);
        {
            // The inner block ends the lock's life before the project is changed and the screen is
            // built; the insertion needs the lock held and takes it as proof.
            ResourceManager::MapLock lock(*engine->resourceManager());
            engine->resourceManager()->insertAndCaptureAssumingLock(lock, tone);
        }
        // The project lists the clip by its handle only; the sound itself sits in the resource
        // manager. Both are in place before show(), so the first listing finds them.
        project->resources()->audioClips.update([&](auto& clips) { clips.insert(handle); });
        // The tab is a preference of the engine, not of this screen, so it must be set before
        // show() and is put back by the tests that use this helper.
        engine->preferences()->setLibraryTab(Preferences::LibraryTab::audioClips);
        show();
        return tone;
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
        // A drained task can change what has to be laid out, so layout and queue take turns three
        // times before the tests look at the grid.
        for (int i = 0; i < 3; ++i) {
            libraryWindow->update();
            dispatch::drainMainQueue();
        }
        return *shown;
    }
    // A reference to the project's live tree: it follows every edit and undo. A test that wants to
    // compare with an earlier state has to copy it.
    [[nodiscard]] const Folders& folders() const { return project->resources()->folders; }
    // A clip of the project that is not a scene (one with a configuration of its own).
    GUID addClipThatIsNoScene() {
        const auto added = addClip(editor(), std::make_shared<AddAnimationClipAction>(
                                                 ProjectConfig{"Walk", {64, 48}, 12, SmartSetupWorkflow::traditional,
                                                               TexturePixelFormat::bgra8},
                                                 std::nullopt));
        EXPECT_TRUE(added->newClipHandle);
        // A function that returns a value cannot use ASSERT, so after a failed expectation the
        // caller gets a default id and the test runs on, already marked as failed.
        return added->newClipHandle ? added->newClipHandle->id : GUID();
    }

    std::shared_ptr<test::LibraryClient> client;
    std::shared_ptr<ui::Window> libraryWindow;
    std::shared_ptr<LibraryViewController> shown;
};

// Three edits, create, rename and move, are made through the screen and then taken back one by
// one; the state is checked after each undo, so a step that bundled two edits or left one out
// would show.
TEST_F(LibraryClipModeTest, FolderEditsAreUndoableStepsOfTheProject) {
    open();
    const GUID clipId = addClipThatIsNoScene();
    show();
    ASSERT_EQ(shown->libraryMode(), LibraryMode::clip);
    ASSERT_EQ(shown->library().assets.size(), 1u) << "the clip that is not a scene";

    // Counted after the clip was added, so that only the folder edits are measured.
    const size_t stepsBefore = history().undoStack().size();
    const std::optional<GUID> folder = shown->createFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folders().getFolder(*folder));
    EXPECT_EQ(history().undoStack().size(), stepsBefore + 1) << "one step";
    // No resource handle goes with the id: that is how a rename says it is about a folder and not
    // about a clip.
    shown->cellActions()->didRename(*folder, std::nullopt, "Walks");
    EXPECT_EQ(folders().getFolder(*folder)->name, "Walks");
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::animation(clipId))}, folder);
    EXPECT_EQ(folders().parentFolders.at(clipId), *folder);
    EXPECT_EQ(history().undoStack().size(), stepsBefore + 3);
    // The count is 1 again as before the folder existed, but for another entry: the clip has moved
    // down a level and the folder has taken its place.
    EXPECT_EQ(shown->library().assets.size(), 1u) << "the folder alone at the top";

    // Undo runs backwards: first the move, then the rename, then the creation.
    history().undo();
    EXPECT_FALSE(folders().parentFolders.contains(clipId));
    history().undo();
    // The folder still exists at this point and only its name has gone back to the default one,
    // because renaming was a step of its own.
    EXPECT_EQ(folders().getFolder(*folder)->name, localized("default_name.unnamed"));
    history().undo();
    EXPECT_FALSE(folders().getFolder(*folder)) << "the folder's creation undone";
}

// The tap goes straight to the data source with the grid and the cell, as the grid would report
// it, and the effect is read from the clip open in the editor.
TEST_F(LibraryClipModeTest, ATappedClipGoesIntoTheOpenClipAsASymbol) {
    open();
    const GUID clipId = addClipThatIsNoScene();
    show();
    const auto grid = shown->collectionView();
    const auto cell = grid->cell(clipId);
    ASSERT_TRUE(cell);
    // Counts afresh at every call, so the same lambda serves before and after the tap; the
    // comparison adds 1 for a symbol layer and 0 for another.
    const auto symbols = [&] {
        int64_t n = 0;
        for (const auto& [id, layer] : clip().layers) n += layer->type() == LayerType::symbol;
        return n;
    };
    const int64_t before = symbols();
    const size_t steps = history().undoStack().size();
    shown->dataSource().collectionViewProDidTap(*grid, *cell);
    EXPECT_EQ(symbols(), before + 1);
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step";
}

TEST_F(LibraryClipModeTest, ATappedAudioClipGoesIntoTheOpenClipOnAnAudioLayer) {
    open();
    const AudioClipHandle handle(GUID("tone"), AudioFileType::wav);
    const auto tone = showAudioClip(handle);
    const auto grid = shown->collectionView();
    const auto cell = grid->cell(handle.id());
    ASSERT_TRUE(cell);
    const size_t steps = history().undoStack().size();
    shown->dataSource().collectionViewProDidTap(*grid, *cell);
    // Looked up by the audio handle across all layers, so the test does not depend on where the
    // sound's layer is filed.
    std::shared_ptr<AudioClipLayer> sound;
    for (const auto& [id, layer] : clip().layers)
        if (const auto audio = std::dynamic_pointer_cast<AudioClipLayer>(layer); audio && audio->audioClip == handle)
            sound = audio;
    ASSERT_TRUE(sound) << "the sound is in the open clip";
    // The animation row made for the sound is the last in the layer order. It is a layer separate
    // from the sound and takes its name from the audio clip.
    const auto row = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[clip().data.animationLayerOrder.back()]);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isAudioLayer);
    EXPECT_EQ(row->name, "Tone");
    // Two layers came into being, the sound and its row, yet one undo has to take both away.
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.insert_audio");
    // Gives back the capture that showAudioClip() took when it inserted the clip.
    engine->resourceManager()->release(*tone);
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::animationClips);
}

TEST_F(LibraryClipModeTest, AnAudioClipOfTheProjectIsListedShownAndRenamed) {
    open();
    const AudioClipHandle handle(GUID("tone"), AudioFileType::wav);
    const auto tone = showAudioClip(handle);
    ASSERT_EQ(shown->library().assets.size(), 1u);
    EXPECT_EQ(shown->library().names.at(handle.id()), "Tone") << "named for the search and the sort";
    // The grid hands out its general cell type; the cells of this screen are library cells, so the
    // cast gives access to the name and information fields.
    const auto cell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(handle.id()));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameInput()->text(), "Tone");
    EXPECT_EQ(cell->infoLabel()->text(), "44.1 kHz - Stereo");
    // Unlike a folder, a clip is renamed with its resource handle, here the one the cell itself
    // carries.
    shown->cellActions()->didRename(handle.id(), cell->resourceHandle, "Hum");
    // The test's own pointer shows the new name: the rename reached the object held by the
    // resource manager and did not make a second one.
    EXPECT_EQ(tone->name(), "Hum");
    engine->resourceManager()->release(*tone);
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::animationClips);
}

TEST_F(LibraryClipModeTest, AClipFolderIsDeletedUnaskedAsOneUndoStepAndUndoneWhole) {
    open();
    // Both clips get the same configuration and therefore the same name; only their ids tell them
    // apart.
    const GUID walk = addClipThatIsNoScene(), run = addClipThatIsNoScene();
    show();
    const std::optional<GUID> outer = shown->createFolder();
    ASSERT_TRUE(outer);
    const std::optional<GUID> inner = shown->createFolder();
    ASSERT_TRUE(inner);
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::animation(walk))}, inner);
    // One call moves a folder and a clip together. The tree is now outer with inner and run in it,
    // and inner with walk in it.
    shown->moveItems({AssetEntry::folderEntry(*inner), AssetEntry::item(LibraryResourceHandle::animation(run))}, outer);
    // A copy on purpose: folders() returns the live tree, which the deletion below changes.
    const Folders before = folders();
    const size_t steps = history().undoStack().size();

    shown->selectionActions().deleteEntries({AssetEntry::folderEntry(*outer)});
    EXPECT_FALSE(shown->presentedViewController()) << "clip-mode deletions ask nothing";
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step for the folders and both clips";
    EXPECT_FALSE(folders().getFolder(*outer));
    EXPECT_FALSE(folders().getFolder(*inner)) << "the nested folder goes with it";
    // The outer folder was the only entry at the top, so an empty list means that neither clip
    // came up to the top level when its folder went.
    EXPECT_TRUE(shown->library().assets.empty()) << "both clips are gone";

    history().undo();
    // The tree is read from the project directly, but the list of entries belongs to the screen
    // and is built again here.
    shown->reload();
    EXPECT_EQ(folders().folders.size(), before.folders.size());
    // Three pairs have to return: inner under outer, run under outer and walk under inner.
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
    shown->selectionActions().duplicate(AssetEntry::folderEntry(*folder));
    // The folder holds no other folder, so its copy adds exactly one.
    EXPECT_EQ(folders().folders.size(), count + 1);
    EXPECT_FALSE(shown->presentedViewController()) << "only clips: nothing to say";

    // An audio clip in the folder is left out of the copy.
    project->resources()->folders.add(GUID("tone"), *folder);
    // This switch is static and outlives the test, hence the line at the end that turns it off
    // again.
    Alert::alertsEnabled = true;
    shown->selectionActions().duplicate(AssetEntry::folderEntry(*folder));
    // Half a second gives the alert time to be presented before it is looked for.
    testkit::advanceAndDrainSeconds(clock, 0.5);
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(shown->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("alert.folder_duplicate.title"));
    // 0.5 and 1.4 seconds make 1.9, just short of the limit.
    testkit::advanceAndDrainSeconds(clock, 1.4);
    EXPECT_TRUE(shown->presentedViewController()) << "still shown at 1.9 s";
    // Now 2.5 seconds have gone by. The five tenths after it give the dismissal time to finish and
    // the controller time to be let go.
    testkit::advanceAndDrainSeconds(clock, 0.6);
    for (int i = 0; i < 5; ++i) testkit::advanceAndDrainSeconds(clock, 0.1);
    EXPECT_FALSE(shown->presentedViewController()) << "gone after 2 s";
    Alert::alertsEnabled = false;
}

// Seeded random programs of what a user can do with folders in the editor's library (create,
// move shown entries into a shown folder or up one level, open, leave, rename, undo, redo):
// after every step each entry sits in at most one folder, the parents agree with the children,
// the tree has no cycle, every clip is still reachable; undoing everything restores the tree.
TEST_F(LibraryClipModeTest, RandomFolderProgramsKeepAForestAndUndoRestoresIt) {
    open();
    std::vector<GUID> clipIds;
    for (int i = 0; i < 4; ++i) clipIds.push_back(addClipThatIsNoScene());
    show();
    // Copied before the first random step, as the goal for the undo at the end.
    const Folders initial = folders();
    // The steps that added the four clips lie below this mark. Neither the random undo nor the
    // final one goes past it, so the clips themselves stay in the project.
    const size_t initialSteps = history().undoStack().size();
    // The fixed seed repeats the same program in every run, so a step number in a failure can be
    // reached again. The distribution's algorithm is left to the standard library, so another
    // library may draw another program.
    std::mt19937 random(20261219);
    // Draws an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest
    // size, which is why the callers check for empty lists first.
    const auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
    // A new folder starts with its name being typed. Giving up the first responder ends that edit
    // before the next random step.
    const auto endTyping = [&] {
        if (ui::Responder* responder = ui::Responder::firstResponder(*libraryWindow)) responder->resignFirstResponder();
        dispatch::drainMainQueue();
    };
    // Leaves every open folder before an undo or redo, which may remove a folder that is on the
    // open path.
    const auto leaveAll = [&] {
        while (!shown->library().openFolders.openFolders.empty()) shown->closeCurrentFolder();
    };
    // The ASSERTs in here end only this lambda, not the test; the loop below therefore asks
    // HasFatalFailure() after each call.
    const auto checkTree = [&](int step) {
        const Folders& tree = folders();
        // First from folder to child: each child must name this folder as its parent. As the map
        // holds one parent per child, a child listed in two folders fails for one of them.
        for (const auto& [id, folder] : tree.folders)
            for (const GUID& child : folder.children) {
                ASSERT_TRUE(tree.parentFolders.contains(child)) << "step " << step;
                EXPECT_EQ(tree.parentFolders.at(child), id) << "step " << step << ": one place only";
            }
        // Then from child to parent, which finds entries whose parent is gone or does not list
        // them.
        for (const auto& [child, parent] : tree.parentFolders) {
            const Folder* folder = tree.getFolder(parent);
            ASSERT_TRUE(folder) << "step " << step << ": a parent that is no folder";
            EXPECT_TRUE(folder->children.contains(child)) << "step " << step;
        }
        // Climbs from each folder to the top. Among 3 folders a chain without a cycle takes at
        // most 2 hops; in a cycle the loop stops at 4, which is more than 3 and fails.
        for (const auto& [id, folder] : tree.folders) {
            GUID at = id;
            size_t hops = 0;
            while (tree.parentFolders.contains(at) && hops <= tree.folders.size()) {
                at = tree.parentFolders.at(at);
                ++hops;
            }
            EXPECT_LE(hops, tree.folders.size()) << "step " << step << ": a cycle through " << id.text();
        }
    };
    for (int step = 0; step < 200; ++step) {
        // A copy, because the actions below rebuild the library's own list while these entries are
        // in use.
        const std::vector<AssetEntry> shownEntries = shown->library().assets;
        std::vector<AssetEntry> shownFolders;
        for (const AssetEntry& e : shownEntries)
            if (e.isFolder()) shownFolders.push_back(e);
        // Eight equally likely actions. One whose precondition does not hold does nothing, and the
        // tree is checked all the same.
        switch (pick(8)) {
            case 0:
                (void)shown->createFolder();
                endTyping();
                break;
            case 1: {
                // Needs a folder to move into and at least one other entry to move.
                if (shownFolders.empty() || shownEntries.size() < 2) break;
                const AssetEntry target = shownFolders[pick(shownFolders.size())];
                // Each other entry joins with a chance of one half. The target is left out, so a
                // folder is not asked to move into itself.
                std::vector<AssetEntry> moved;
                for (const AssetEntry& e : shownEntries)
                    if (e.id() != target.id() && pick(2) == 0) moved.push_back(e);
                if (!moved.empty()) shown->moveItems(moved, target.id());
                break;
            }
            case 2:
                if (!shownFolders.empty()) shown->openFolder(shownFolders[pick(shownFolders.size())].id());
                break;
            case 3:
                if (!shown->library().openFolders.openFolders.empty()) shown->closeCurrentFolder();
                break;
            case 4: {
                const std::vector<GUID>& path = shown->library().openFolders.openFolders;
                if (path.empty() || shownEntries.empty()) break;
                // With the path A, B open, the entry goes to A; with only A open there is no
                // folder above, and the empty value means the top level.
                const std::optional<GUID> up = path.size() > 1 ? std::optional(path[path.size() - 2]) : std::nullopt;
                shown->moveItems({shownEntries[pick(shownEntries.size())]}, up);
                break;
            }
            case 5:
                if (!shownFolders.empty())
                    shown->cellActions()->didRename(shownFolders[pick(shownFolders.size())].id(), std::nullopt, "F" + std::to_string(step));
                break;
            case 6:
                // Stops at the mark taken before the program began, so the clips' own additions
                // are not undone.
                if (history().undoStack().size() > initialSteps) {
                    leaveAll();
                    history().undo();
                    shown->reload();
                }
                break;
            case 7:
                if (history().canRedo()) {
                    leaveAll();
                    (void)history().redo();
                    shown->reload();
                }
                break;
        }
        checkTree(step);
        if (HasFatalFailure()) return;
    }
    // The final unwinding starts from the top level, so that the list read afterwards is the top
    // level's.
    leaveAll();
    while (history().undoStack().size() > initialSteps) history().undo();
    shown->reload();
    EXPECT_EQ(folders().parentFolders, initial.parentFolders);
    EXPECT_EQ(folders().folders.size(), initial.folders.size());
    // Compared as sets, since the order of the list depends on the sorting and not on the folders.
    std::set<GUID> listed;
    for (const AssetEntry& e : shown->library().assets) listed.insert(e.id());
    EXPECT_EQ(listed, std::set<GUID>(clipIds.begin(), clipIds.end())) << "every clip back at the top level";
}

}  // namespace
}  // namespace pemlark
