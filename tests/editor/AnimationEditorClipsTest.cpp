// Commands on whole clips, inserted resources and markers on a real project: each step undone and
// redone, a damaged clip refused with an alert, the project saved and its clip rows read back.
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/MarkerRecords.hpp"
#include "engine/editor/commands/Markers.hpp"
#include "engine/editor/commands/ResourceRecords.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include <fstream>

namespace pemlark::test {
namespace {

// Adds to the editor fixture the questions these tests ask after a step: whether a clip is a scene
// of the project, whether it is live among the resources, and how many alerts were raised. Scene
// and resource are separate states, as a clip can be a resource without being a scene.
class AnimationEditorClips : public AnimationEditorFixture {
protected:
    ProjectResources& resources() const { return *project->resources(); }
    bool isScene(const GUID& id) const {
        const auto& s = project->scenes();
        return std::find(s.begin(), s.end(), AnimationClipHandle{id}) != s.end();
    }
    // Being listed is not enough: a clip that is listed but marked as deleted counts as gone, so
    // both conditions are checked.
    bool isLive(const GUID& id) const {
        return resources().animations.value().contains(AnimationClipHandle{id}) &&
               !resources().isMarkedAsDeleted(AnimationClipHandle{id});
    }
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the checks
    // after it still run.
    void undo() { ASSERT_TRUE(history().undo()); }
    void redo() { ASSERT_TRUE(history().redo()); }
    int alerts = 0;
    AutoremovedObservers alertObservers;
    std::function<void()> stopCounting;
    // Counts the notifications posted in place of alerts. The handler captures this and so must
    // not outlive the fixture: a test calls stopCounting when it is done, and alertObservers is
    // given the same callback.
    void countAlerts() {
        stopCounting = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++alerts; });
        alertObservers.add(stopCounting);
    }
};

// One project goes through all the steps, so each block builds on the scenes the last one left:
// [first], then [first, second], then [first, copy, second], and [first, second] again when it is
// saved.
TEST_F(AnimationEditorClips, AddDuplicateAndDeleteAScene_EachUndoneAndRedone) {
    open();
    const GUID first = clip().id();
    // With no configuration given the new clip becomes a scene; the later tests pass one to get a
    // clip that is only a resource.
    const auto added = addClip(editor(), std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt));
    ASSERT_TRUE(added->newClipHandle);
    const GUID second = added->newClipHandle->id;
    EXPECT_TRUE(isScene(second));
    EXPECT_TRUE(isLive(second));
    undo();
    EXPECT_FALSE(isScene(second));
    EXPECT_FALSE(isLive(second));
    redo();
    EXPECT_TRUE(isScene(second));
    EXPECT_EQ(added->newClipHandle->id, second) << "redo brings the same clip back";

    // A layer in the source, so the copy has content of its own.
    addTimelineLayer(clip(), "Walk", {{1, 3}});
    // Duplicates the first scene, not the last, so that "follows its source" differs from "is
    // appended": the copy has to land at index 1, before the second scene.
    const auto dup = duplicateAnimationClip(
        editor(), std::make_shared<DuplicateAnimationClipAction>(AnimationClipHandle{first}, true));
    ASSERT_TRUE(dup->newClipHandle);
    const GUID copy = dup->newClipHandle->id;
    EXPECT_TRUE(dup->clipIsScene);
    EXPECT_EQ(project->scenes()[1].id, copy) << "the copy follows its source";
    const auto copied = engine->animationClips()->get(AnimationClipHandle{copy}, project->id());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->name(), clip().name() + " " + localized("action.duplicate_item.postfix"));
    EXPECT_EQ(copied->data.animationLayerOrder.size(), clip().data.animationLayerOrder.size());
    undo();
    EXPECT_FALSE(isScene(copy));
    EXPECT_FALSE(isLive(copy));
    redo();
    EXPECT_TRUE(isLive(copy));
    EXPECT_EQ(project->scenes()[1].id, copy);

    const auto deleted = deleteClip(editor(), std::make_shared<DeleteAnimationClipAction>(AnimationClipHandle{copy}));
    // The action keeps the index the scene was taken from, and undo puts it back there instead of
    // at the end.
    EXPECT_EQ(deleted->sceneIndex, 1);
    EXPECT_FALSE(isScene(copy));
    undo();
    EXPECT_EQ(project->scenes()[1].id, copy) << "back at its index";
    redo();
    EXPECT_FALSE(isScene(copy));

    // The saved project holds the scenes that are in effect, each with its clip file.
    ASSERT_TRUE(editor().saveUnsavedChanges());
    // The copy is left out here, as its deletion was the last step redone before saving.
    for (const GUID& id : {first, second})
        EXPECT_TRUE(std::filesystem::exists(ProjectPaths::pathForAnimation(id, project->id()))) << id.text();
    // Reads the database file itself, so the check does not depend on what the project holds in
    // memory. The column name is quoted because INDEX is a keyword of SQL.
    const auto rows = librarytest::sqlite(ProjectPaths::projectFolderPath(project->id()) / "data",
                                          "SELECT id FROM scenes ORDER BY \"index\";");
    EXPECT_NE(rows.find(first.text()), std::string::npos);
    EXPECT_NE(rows.find(second.text()), std::string::npos);
    EXPECT_EQ(rows.find(copy.text()), std::string::npos);
}

// A project is never left without a scene here: the deletion and the scene that replaces it are
// one step, so a single undo takes the new scene away and brings the old one back.
TEST_F(AnimationEditorClips, DeletingTheLastSceneAddsAnEmptyOneInTheSameStep) {
    open();
    const GUID only = clip().id();
    ASSERT_EQ(project->scenes().size(), 1u);
    deleteClip(editor(), std::make_shared<DeleteAnimationClipAction>(AnimationClipHandle{only}));
    ASSERT_EQ(project->scenes().size(), 1u);
    const GUID made = project->scenes()[0].id;
    EXPECT_NE(made, only);
    EXPECT_EQ(screen->editor->currentClip()->id(), made) << "the deleted current scene is left";
    undo();
    ASSERT_EQ(project->scenes().size(), 1u);
    EXPECT_EQ(project->scenes()[0].id, only);
    redo();
    ASSERT_EQ(project->scenes().size(), 1u);
    // Redo has to restore the scene made the first time. A fresh one would have another id, and
    // later steps that name the first id would no longer find it.
    EXPECT_EQ(project->scenes()[0].id, made) << "no second new scene";
}

TEST_F(AnimationEditorClips, AnUnreadableClipIsRefusedWithAnAlertAndNothingRecorded) {
    open();
    countAlerts();
    // Listed, without a file: it does not load (a file that does not read stands as a placeholder).
    const GUID damaged("DAMAGED");
    // Added straight to the resources, not by a command. The step count below is taken after it,
    // so only the refused commands can change that count.
    resources().add(AnimationClipHandle{damaged});
    const size_t steps = history().undoStack().size();

    bool performed = false;
    // The callback would edit the clip, so it must not run at all when the clip cannot be loaded.
    editClip(editor(), std::make_shared<EditClipAction>("action.rename", AnimationClipHandle{damaged},
                                                        [&](AnimationClip&, GenericEdit&) { performed = true; }));
    duplicateAnimationClip(editor(),
                           std::make_shared<DuplicateAnimationClipAction>(AnimationClipHandle{damaged}, true));
    // Three kinds of resource go through the same command: a listed clip that does not load, then
    // a video and an audio clip that the project does not have.
    insertResource(editor(), {"action.insert_symbol", AnimationClipHandle{damaged}});
    insertResource(editor(), {"action.insert_video", VideoClipHandle(GUID("NO-VIDEO"))});
    insertResource(editor(), {"action.insert_audio",
                              InsertResourceAction::Audio{AudioClipHandle(GUID("NO-AUDIO"), AudioFileType::wav)}});
    EXPECT_FALSE(performed);
    // One alert for each call: the edit, the duplication and the three insertions.
    EXPECT_EQ(alerts, 5);
    EXPECT_EQ(history().undoStack().size(), steps);
    // Stricter than the comparison of sizes: the stack has to be empty, and if it is not, the
    // failure gives the name of the step on top.
    if (!history().undoStack().empty()) ADD_FAILURE() << HistoryManager::getEditName(history().undoStack().back());
    stopCounting();
}

// The edit goes to a clip other than the open one, so the open clip's markers have to stay empty
// while the target's change.
TEST_F(AnimationEditorClips, EditClipChangesAnotherClipAndNamesItForUndo) {
    open();
    const auto other = addClip(editor(), std::make_shared<AddAnimationClipAction>(
        ProjectConfig{"Other", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt));
    const AnimationClipHandle handle = *other->newClipHandle;
    EXPECT_FALSE(isScene(handle.id)) << "a clip made from a configuration is no scene";
    auto action = std::make_shared<EditClipAction>("action.edit_markers", handle, [](AnimationClip& c, GenericEdit& edit) {
        // Recorded before the marker is added, while the data is still what undo has to give back.
        edit.recordClipDataChange(c.data);
        c.data.markers.push_back({2, 4, "beat", std::nullopt, false});
    });
    editClip(editor(), action);
    // Held across the undo and redo below: both have to change this loaded clip in place, or the
    // pointer would go on showing the old markers.
    const auto target = engine->animationClips()->get(handle, project->id());
    ASSERT_EQ(target->data.markers.size(), 1u);
    EXPECT_TRUE(clip().data.markers.empty());
    std::vector<GUID> named;
    // The action reports the clip it touched, which is not the open one, by adding its id to the
    // caller's list.
    action->appendNamedClips(named);
    EXPECT_EQ(named, std::vector<GUID>{handle.id});
    undo();
    EXPECT_TRUE(target->data.markers.empty());
    redo();
    EXPECT_EQ(target->data.markers.size(), 1u);
}

// An edit is a marker and an index: an index in use replaces that marker, one past the end
// appends, and no marker removes the one at the index. Ranges include both ends, and markers keep
// the order of their indices, not of their frames.
TEST_F(AnimationEditorClips, MarkersAreAddedChangedRemovedAndUndone) {
    open();
    using Edit = EditMarkerAction;
    const auto marker = [](int64_t s, int64_t e) { return FrameMarker{s, e, "", std::nullopt, false}; };
    // Index 10 in an empty list is accepted and the marker lands at index 0, where the checks
    // below find it.
    EXPECT_TRUE(editMarker(editor(), {marker(8, 12), 10}));
    struct Case {
        Edit edit;
        bool accepted;
    };
    // Run against the one marker 8-12. The refused ranges use index 1, so it is the range that is
    // refused; 1-3 is free and fails by its index alone. The last case ends at 7, one frame before
    // the marker, and is appended.
    for (const auto& [edit, accepted] : std::vector<Case>{{{marker(5, 8), 1}, false},   // shares frame 8
                                                          {{marker(0, 3), 1}, false},   // before frame 1
                                                          {{marker(4, 3), 1}, false},   // ends before it starts
                                                          {{marker(1, 3), -1}, false},  // negative index
                                                          {{marker(5, 7), 1}, true}})
        EXPECT_EQ(editMarker(editor(), edit), accepted) << edit.marker->startFrame << "-" << edit.marker->endFrame;
    ASSERT_EQ(clip().data.markers.size(), 2u);
    // 9-13 overlaps 8-12, the marker it replaces, which is not compared with. The other marker,
    // 5-7, ends before it.
    EXPECT_TRUE(editMarker(editor(), {marker(9, 13), 0})) << "overlapping only its own old range";
    EXPECT_EQ(clip().data.markers[0], marker(9, 13));
    EXPECT_TRUE(editMarker(editor(), {std::nullopt, 1}));
    EXPECT_EQ(clip().data.markers, std::vector{marker(9, 13)});
    // Back through the removal, then through the replacement; the two redos repeat them in the
    // opposite order.
    undo();
    EXPECT_EQ(clip().data.markers.size(), 2u);
    undo();
    EXPECT_EQ(clip().data.markers[0], marker(8, 12));
    redo();
    redo();
    EXPECT_EQ(clip().data.markers, std::vector{marker(9, 13)});
}

TEST_F(AnimationEditorClips, ThumbnailFrameOfASceneMakesItTheProjectsThumbnail) {
    open();
    const auto before = project->thumbClip();
    // Frame 0 is raised to 1, the first frame of a clip.
    setThumbnailFrame(editor(), 0);
    EXPECT_EQ(clip().data.thumbFrame, 1);
    setThumbnailFrame(editor(), 7);
    EXPECT_EQ(clip().data.thumbFrame, 7);
    EXPECT_EQ(project->thumbClip(), clip().getHandle());
    // Both calls are steps of their own. The project's thumbnail clip has to return along with the
    // clip's frame, as the command changes both.
    undo();
    undo();
    EXPECT_EQ(clip().data.thumbFrame, 1);
    EXPECT_EQ(project->thumbClip(), before);
}

TEST_F(AnimationEditorClips, InsertingALibraryClipMakesASymbolLayer) {
    open();
    const auto other = addClip(editor(), std::make_shared<AddAnimationClipAction>(
        ProjectConfig{"Loop", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt));
    const size_t layers = clip().data.animationLayerOrder.size();
    insertResource(editor(), {"action.insert_symbol", *other->newClipHandle});
    ASSERT_EQ(clip().data.animationLayerOrder.size(), layers + 1);
    // A library clip is not placed directly in the timeline: a new timeline layer named after it
    // holds one drawing, and that drawing holds the symbol that shows the clip. The checks go down
    // these levels in turn.
    const auto sequence =
        std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[clip().data.animationLayerOrder.back()]);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->name, "Loop");
    ASSERT_EQ(sequence->drawings.size(), 1u);
    const auto drawing = clip().getDrawing(sequence->drawings[0]);
    ASSERT_EQ(drawing->layers.size(), 1u);
    const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(clip().layers[drawing->layers[0]]);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->clip, *other->newClipHandle);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.insert_symbol");
    undo();
    EXPECT_EQ(clip().data.animationLayerOrder.size(), layers);
    // The symbol has to leave the clip's layers as well, not only the timeline order. The test's
    // own pointer keeps it alive, so its id can still be read.
    EXPECT_FALSE(clip().layers.contains(symbol->id()));
}

// A clip that is the open clip, or shows it through a symbol at any depth, would draw nothing
// where it is placed: it is refused with an alert and nothing is recorded.
TEST_F(AnimationEditorClips, AClipIsNotPlacedInsideItselfNorInsideAClipItShows) {
    open();
    countAlerts();
    // Given a configuration, so the clips made are resources and the project's scenes stay as they
    // were.
    const auto makeClip = [&](const char* name) {
        return addClip(editor(), std::make_shared<AddAnimationClipAction>(
            ProjectConfig{name, {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt))->newClipHandle;
    };
    // Outer shows Middle, which shows the open clip.
    const auto middle = makeClip("Middle");
    const auto outer = makeClip("Outer");
    ASSERT_TRUE(middle && outer);
    // Puts a symbol straight into the host clip without a command, so building the chain adds no
    // steps to the history. The symbol is in no drawing, only among the host's layers.
    const auto showIn = [&](const AnimationClipHandle& in, const AnimationClipHandle& shown) {
        const auto host = engine->animationClips()->get(in, project->id());
        ASSERT_TRUE(host);
        auto symbol = std::make_shared<SymbolLayer>(shown, GUID());
        host->layers.add(symbol);
        host->markLayerAsAdded(symbol->id());
    };
    showIn(*middle, clip().getHandle());
    showIn(*outer, *middle);
    // Taken after the clips are made, since each addClip may be a step itself.
    const size_t steps = history().undoStack().size();
    const size_t layers = clip().layers.count();
    // The open clip at three depths: itself, a clip that shows it, and a clip that shows it only
    // through another. A check of the direct symbols alone would let the last one in.
    for (const AnimationClipHandle& refused : {clip().getHandle(), *middle, *outer}) {
        insertResource(editor(), {"action.insert_symbol", refused});
        EXPECT_EQ(clip().layers.count(), layers);
    }
    EXPECT_EQ(alerts, 3);
    EXPECT_EQ(history().undoStack().size(), steps);

    // A clip that shows another clip, not this one, is placed.
    const auto other = makeClip("Other");
    const auto leaf = makeClip("Leaf");
    ASSERT_TRUE(other && leaf);
    showIn(*other, *leaf);
    insertResource(editor(), {"action.insert_symbol", *other});
    // Greater, not one more: the insertion brings a timeline layer besides the symbol, and this
    // count covers both.
    EXPECT_GT(clip().layers.count(), layers);
    EXPECT_EQ(alerts, 3);
    stopCounting();
}

TEST_F(AnimationEditorClips, LibraryFolderEditsAreStepsThatKeepTheOpenFolder) {
    open();
    const size_t steps = history().undoStack().size();
    const std::optional<GUID> outer = createLibraryFolder(editor(), std::nullopt);
    ASSERT_TRUE(outer);
    // Opening a folder is no step: the four steps counted below are two creations, a rename and a
    // move.
    resources().folderStack.open(*outer);
    const std::optional<GUID> inner = createLibraryFolder(editor(), outer);
    ASSERT_TRUE(inner);
    EXPECT_EQ(resources().folders.parentFolders.at(*inner), *outer);
    renameLibraryFolder(editor(), *inner, "Walks");
    EXPECT_EQ(resources().folders.getFolder(*inner)->name, "Walks");
    moveLibraryItems(editor(), {*inner}, std::nullopt);
    // A folder at the top level has no entry in parentFolders, so moving it out means the entry is
    // gone, not that it holds an empty parent.
    EXPECT_FALSE(resources().folders.parentFolders.contains(*inner));
    EXPECT_EQ(history().undoStack().size(), steps + 4) << "one step each";

    undo();
    EXPECT_EQ(resources().folders.parentFolders.at(*inner), *outer);
    undo();
    EXPECT_EQ(resources().folders.getFolder(*inner)->name, localized("default_name.unnamed"));
    undo();
    EXPECT_FALSE(resources().folders.getFolder(*inner));
    // Undo restores the folders but leaves the stack of open ones alone. The outer folder still
    // exists here, as its creation has not been undone.
    EXPECT_EQ(resources().folderStack.openFolders, std::vector<GUID>{*outer}) << "the open folder stays";
    redo();
    EXPECT_TRUE(resources().folders.getFolder(*inner));
}

}  // namespace
}  // namespace pemlark::test
