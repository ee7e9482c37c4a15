// The screen of an open project: opening, the stack of entered clips and the breadcrumbs, the
// history's delegate across clips, the autosave tick and closing once after the thumbnail.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "platform/ui/core/Timer.hpp"
#include "tests/testkit/TestShell.hpp"

namespace pemlark::editorscreentest {
namespace {

// Drives the screen of an open project through its public calls and delegates, then reads back the
// stack of entered clips, the current editor, the canvas and the project. A test prepares the
// project and its selected clip first, since opening reads them, and then calls open(). Entering a
// clip goes through the screen's edit call, going back through the breadcrumbs delegate, and undo
// through the history delegate; these paths act on the same stack in the edit context. Saving,
// closing and timers run asynchronously, so those tests advance the clock or drain the queues
// before they check a result.
class EditorScreenTest : public EditorScreenFixture {
protected:
    // Two more scenes, B and C, after the project's first (A).
    void addScenes() {
        // Only the ids are kept, as the tests compare clips by id. A's id is read from the front
        // of the scene list, which the two additions leave in place.
        b = project->addScene(std::string("B"), SmartSetupWorkflow::traditional, true, clips())->id();
        c = project->addScene(std::string("C"), SmartSetupWorkflow::traditional, true, clips())->id();
        a = project->scenes().front().id;
    }
    // Ids from the root clip to the open one, so {a, b, c} means C is open and was entered from B.
    [[nodiscard]] std::vector<GUID> stack() const {
        std::vector<GUID> ids;
        for (const EditStackItem& item : screen->editContext()->editingClips) ids.push_back(item.clipHandle.id);
        return ids;
    }
    void enter(const GUID& clip, int64_t frameThere, Transform canvasThere) {
        // The entry comes first because it saves the frame and canvas of the clip being left. The
        // frame and canvas set afterwards belong to the entered clip, and the next entry saves
        // them in turn.
        screen->edit(AnimationClipHandle{clip}, true, std::nullopt, Transform::identity, std::nullopt);
        animationEditor().setCurrentFrame(frameThere);
        screen->canvas()->setWorldFlipToCanvas(canvasThere, false, 0);
    }
    // The screen's parts, as the breadcrumbs view and the history reach them.
    [[nodiscard]] BreadCrumbsViewDelegate& crumbs() const { return *screen->breadCrumbsView()->delegate.lock(); }
    [[nodiscard]] HistoryManagerDelegate& historyDelegate() const { return *screen->editContext()->history->delegate(); }
    // Filled by addScenes(); a test that doesn't call it must not use them.
    GUID a, b, c;
};

// A canvas transform moved along x only and scaled evenly, so that two positions or scales are
// enough to tell saved canvases apart.
Transform at(float x, float scale) {
    Transform t;
    t.position = {x, 0};
    t.scale = {scale, scale};
    return t;
}

TEST_F(EditorScreenTest, OpensTheFirstSceneWithOneStackItemAndHiddenBreadcrumbs) {
    // With no selected clip the screen has to choose one itself, and it takes the first scene.
    project->mutableEditState().selectedClip.reset();
    open();
    ASSERT_TRUE(screen->editor());
    EXPECT_EQ(screen->editor()->currentClip()->id(), project->scenes().front().id);
    EXPECT_EQ(screen->editContext()->currentEditor.lock(), screen->editor());
    EXPECT_EQ(stack(), std::vector<GUID>{project->scenes().front().id});
    EXPECT_TRUE(screen->breadCrumbsView()->isHidden());
    EXPECT_EQ(view().breadCrumbsView.lock(), screen->breadCrumbsView());
    EXPECT_DOUBLE_EQ(crumbs().getMaxWidth(*screen->breadCrumbsView()), 200);
    // In seconds; the autosave test below advances its clock by this interval.
    EXPECT_EQ(screen->autosave()->timer()->interval(), 30);
}

TEST_F(EditorScreenTest, AProjectWithoutScenesGetsOneWithAnAnimationLayerAndIsSavedFirst) {
    project->setScenes({});
    // The selection is cleared along with the scenes, so that no id of a removed scene is left for
    // the screen to open.
    project->mutableEditState().selectedClip.reset();
    open();
    ASSERT_EQ(project->scenes().size(), 1u);
    const auto clip = screen->editor()->currentClip();
    EXPECT_EQ(clip->id(), project->scenes().front().id);
    EXPECT_FALSE(clip->data.animationLayerOrder.empty()) << "an empty animation layer";
    std::string out;
    const std::filesystem::path data = ProjectPaths::projectFolderPath(project->id()) / "data";
    // Counts the rows with the sqlite3 command line tool, so the check sees what is on disk and
    // not the project in memory. The tool has to be installed, and it ends its output with a
    // newline, hence "1\n". The test itself never asks for a save.
    ASSERT_EQ(test::runShell("sqlite3 " + test::shellQuoted(data.string()) + " 'select count(*) from scenes'", &out), 0);
    EXPECT_EQ(out, "1\n") << "saved before it opened";
}

TEST_F(EditorScreenTest, GoingBackRestoresTheFrameAndCanvasEachClipHadWhenItWasLeft) {
    addScenes();
    project->mutableEditState().selectedClip = a;
    open();
    // A gets values of its own, frame 3 and x 10, so that a restored state can be traced to the
    // clip it came from.
    animationEditor().setCurrentFrame(3);
    screen->canvas()->setWorldFlipToCanvas(at(10, 1), false, 0);
    enter(b, 5, at(20, 2));
    enter(c, 7, at(30, 3));
    EXPECT_EQ(stack(), (std::vector<GUID>{a, b, c}));
    EXPECT_FALSE(screen->breadCrumbsView()->isHidden()) << "a nested clip";
    EXPECT_EQ(crumbs().getPreviousName(*screen->breadCrumbsView()), "B");
    EXPECT_EQ(crumbs().getCurrentName(*screen->breadCrumbsView()), "C");

    // Going back drops C and opens B with what C's entry saved of it: frame 5, x 20, scale 2.
    crumbs().didSelectPreviousName(*screen->breadCrumbsView());
    EXPECT_EQ(stack(), (std::vector<GUID>{a, b}));
    EXPECT_EQ(animationEditor().currentClip()->id(), b);
    EXPECT_EQ(animationEditor().currentFrame(), 5) << "B as it was when C was entered";
    EXPECT_EQ(screen->canvas()->worldFlipToCanvasTransform(), at(20, 2));

    // The re-pushed B recorded C's frame and canvas at the moment of going back.
    crumbs().didSelectPreviousName(*screen->breadCrumbsView());
    EXPECT_EQ(stack(), std::vector<GUID>{a});
    EXPECT_EQ(animationEditor().currentClip()->id(), a);
    // 7 and x 30 are C's last values, handed on through B's item; A's own 3 and x 10 don't return
    // on this path.
    EXPECT_EQ(animationEditor().currentFrame(), 7);
    EXPECT_EQ(screen->canvas()->worldFlipToCanvasTransform(), at(30, 3));
    EXPECT_TRUE(screen->breadCrumbsView()->isHidden());
}

TEST_F(EditorScreenTest, EnteringAClipOnTheStackTruncatesAboveItAndAStacklessEntryLeavesOneItem) {
    addScenes();
    project->mutableEditState().selectedClip = a;
    open();
    animationEditor().setCurrentFrame(3);
    screen->canvas()->setWorldFlipToCanvas(at(10, 1), false, 0);
    enter(b, 4, at(5, 1.5f));
    enter(c, 6, at(7, 2.5f));
    // A lies at the bottom of {a, b, c}, so B and C are cut off. The frame 9 and canvas passed
    // here lose to the saved 3 and at(10, 1).
    screen->edit(AnimationClipHandle{a}, true, 9, at(1, 1), std::nullopt);
    EXPECT_EQ(stack(), std::vector<GUID>{a});
    EXPECT_EQ(animationEditor().currentFrame(), 3) << "the values B's entry saved of A";
    EXPECT_EQ(screen->canvas()->worldFlipToCanvasTransform(), at(10, 1));

    // The same call again, but A is now the top item: nothing saved is restored and the passed
    // values apply.
    screen->edit(AnimationClipHandle{a}, true, 9, at(1, 1), std::nullopt);
    EXPECT_EQ(animationEditor().currentFrame(), 9) << "the top of the stack keeps the given frame";
    EXPECT_EQ(screen->canvas()->worldFlipToCanvasTransform(), at(1, 1));

    enter(b, 2, at(0, 1));
    // The false asks for an entry without the stack: {a, b} is replaced by C alone instead of
    // growing to {a, b, c}.
    screen->edit(AnimationClipHandle{c}, false, std::nullopt, Transform::identity, std::nullopt);
    EXPECT_EQ(stack(), std::vector<GUID>{c});

    Transform flat = at(3, 1);
    // A zero on one axis is enough to replace both: {0, 2} becomes the minimum scale twice, and
    // the valid 2 isn't kept.
    flat.scale = {0, 2};
    screen->edit(AnimationClipHandle{c}, true, std::nullopt, flat, std::nullopt);
    const float minScale = screen->canvas()->transformLimits().minScale;
    EXPECT_EQ(screen->canvas()->worldFlipToCanvasTransform().scale, (Float2{minScale, minScale}));
}

TEST_F(EditorScreenTest, ARootClipThatIsNoSceneShowsTheFirstSceneAsPreviousAndGoesBackToIt) {
    addScenes();
    // Created through the clip manager without being added to the project's scenes, so it is a
    // clip that no scene refers to.
    const auto symbolClip = clips().createAnimationClip(GUID(), std::string("Symbol"), 12, Resolution{640, 480},
                                                        true, true);
    ASSERT_TRUE(symbolClip);
    project->mutableEditState().selectedClip = a;
    open();
    // The stack holds the symbol alone. One item hides the breadcrumbs when it is a scene, but
    // here they stay visible as the only way back.
    screen->edit(AnimationClipHandle{symbolClip->id()}, false, std::nullopt, Transform::identity, std::nullopt);
    EXPECT_FALSE(screen->breadCrumbsView()->isHidden());
    EXPECT_EQ(crumbs().getPreviousName(*screen->breadCrumbsView()), clips().get(AnimationClipHandle{a}, project->id(), nullptr)->name());
    crumbs().didSelectPreviousName(*screen->breadCrumbsView());
    // The symbol is replaced rather than kept below A, so the result is one item again.
    EXPECT_EQ(stack(), std::vector<GUID>{a});
    EXPECT_EQ(animationEditor().currentClip()->id(), a);
}

TEST_F(EditorScreenTest, TheHistoryDelegateSwitchesClipsAndRestoresOnlyTheRecordedSelection) {
    addScenes();
    project->mutableEditState().selectedClip = a;
    open();
    enter(b, 2, at(0, 1));
    historyDelegate().switchToClipBeforeUndoRedo(b);
    EXPECT_EQ(stack(), (std::vector<GUID>{a, b})) << "the open clip: nothing";
    // C isn't on the stack, so the switch leaves it as the single item, and the path through A and
    // B is gone.
    historyDelegate().switchToClipBeforeUndoRedo(c);
    EXPECT_EQ(stack(), std::vector<GUID>{c});
    EXPECT_EQ(animationEditor().currentClip()->id(), c);

    ProjectEditState recorded = project->editState();
    // C is open while the state names A, so the whole state has to be dropped, its frame 8
    // included.
    recorded.selectedClip = a;
    recorded.currentFrame = 8;
    historyDelegate().setEditStateAfterUndoRedo(recorded);
    EXPECT_NE(animationEditor().currentFrame(), 8) << "a state of another clip is ignored";

    // The live value 4 and the recorded 1 differ on purpose, so an accidental copy would show.
    project->mutableEditState().onionSkin.before = 4;
    recorded = project->editState();
    recorded.selectedClip = c;
    recorded.currentFrame = 6;
    recorded.onionSkin.before = 1;
    // Emptied in the recorded state only; the project's own per-clip entries must survive, which
    // the size compared below proves.
    recorded.perClipState.clear();
    recorded.selectedPathControlPoints = {Path::ControlPointIndex{0, 1}};
    const auto perClip = project->editState().perClipState;
    historyDelegate().setEditStateAfterUndoRedo(recorded);
    EXPECT_EQ(animationEditor().currentFrame(), 6);
    EXPECT_EQ(project->editState().onionSkin.before, 4) << "undo never changes the onion skin";
    EXPECT_EQ(project->editState().perClipState.size(), perClip.size());
    EXPECT_EQ(project->editState().selectedPathControlPoints.size(), 1u) << "one point stays selected";

    // Three points instead of one: the selection is cleared altogether, not cut down to the first
    // point.
    recorded.selectedPathControlPoints = {Path::ControlPointIndex{0, 1}, Path::ControlPointIndex{0, 2},
                                          Path::ControlPointIndex{0, 3}};
    historyDelegate().setEditStateAfterUndoRedo(recorded);
    EXPECT_TRUE(project->editState().selectedPathControlPoints.empty()) << "without a selection area, several go";

    const UndoDisposeContext context = historyDelegate().createDisposeContext();
    EXPECT_EQ(context.projectId, project->id());
}

TEST_F(EditorScreenTest, AnAutosaveTickSavesOnlyWhileTheApplicationIsActive) {
    open();
    const auto clip = animationEditor().currentClip();
    // The order matters: the save tasks finish first, then the main queue runs what they may have
    // posted there, and only then is the clip's changed flag read.
    const auto savedNow = [&] {
        engine->resourceManager()->waitForAllResourceSaveTasks();
        dispatch::drainMainQueue();
        return !clip->hasChangesSincePersisted();
    };
    // Starts from a saved clip, so that the date set next is the only unsaved change.
    animationEditor().saveUnsavedChanges();
    ASSERT_TRUE(savedNow());
    clip->setLastModifiedDate(Date::now());
    ui::Application::setState(ui::ApplicationState::inactive);
    // Half a second past the interval, so one tick has certainly fired while the application was
    // inactive.
    testkit::advanceAndDrainSeconds(clock, 30.5);
    EXPECT_FALSE(savedNow()) << "an inactive tick saves nothing";
    ui::Application::setState(ui::ApplicationState::background);
    // Ticks directly, without moving the clock, which keeps the timer's rhythm for the last step.
    screen->autosave()->tick();
    EXPECT_FALSE(savedNow());
    ui::Application::setState(ui::ApplicationState::active);
    // Brings the advanced time to 60.5 seconds, past the second tick at 60. The change was kept
    // through the ticks that saved nothing.
    testkit::advanceAndDrainSeconds(clock, 30);
    EXPECT_TRUE(savedNow()) << "the next active tick saves";
}

// The reminder shows over the editor screen when editing starts with one due, after the editor's
// minute ticks make one due, and from the debug panel's action; never with reminders off.
TEST_F(EditorScreenTest, TheBackupReminderShowsOverTheEditorWhenItIsDue) {
    Preferences& preferences = *engine->preferences();
    // A copy: a change to it takes effect only through setBackup.
    Preferences::BackupSettings backup = preferences.backup();
    backup.notificationEnabled = true;
    preferences.setBackup(backup);
    // Counted in minutes, which is why the loop below advances 60 seconds per step.
    const int64_t due = backup.shortBackupInterval;
    const auto shown = [&] { return find("backup_reminder/confirm") != nullptr; };

    // Set before opening, because the check at the start of editing reads it.
    project->setMinutesOpenSinceLastBackupNotification(due);
    open();
    EXPECT_TRUE(shown()) << "due when editing starts";
    auto* skip = dynamic_cast<Button*>(find("backup_reminder/skip"));
    ASSERT_TRUE(skip);
    skip->onPress();
    settle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0) << "skipping starts the count again";

    // Runs one time fewer than the interval: with an interval of 5, four minutes pass and the
    // fifth comes after the check.
    for (int64_t minute = 1; minute < due; ++minute) testkit::advanceAndDrainSeconds(clock, 60);
    settle();
    EXPECT_FALSE(shown()) << "one minute short";
    testkit::advanceAndDrainSeconds(clock, 60);
    settle();
    EXPECT_TRUE(shown()) << "the editor's minute ticks made it due";
    auto* confirm = dynamic_cast<Button*>(find("backup_reminder/confirm"));
    ASSERT_TRUE(confirm);
    confirm->onPress();
    settle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0) << "confirming starts the count again";
    // Closed so that the next open() starts editing anew under the changed preferences.
    close();

    backup.notificationEnabled = false;
    preferences.setBackup(backup);
    // Well past due, so only the switched-off preference can keep the reminder away.
    project->setMinutesOpenSinceLastBackupNotification(due + 5);
    open();
    EXPECT_FALSE(shown()) << "reminders off";
}

// A task of the project manager may hold the services past the screen: they answer then as an
// idle screen without an editor, and reach nothing of the screen that went.
TEST_F(EditorScreenTest, TheServicesOutlivingTheirScreenAnswerAsAnIdleScreen) {
    open();
    EXPECT_EQ(screen->projectEditorServices(), screen->services());
    // This shared pointer keeps the services alive after close(), as a task still holding them
    // would.
    const std::shared_ptr<ProjectEditorServices> services = screen->projectEditorServices();
    services->setEditorActive(false);
    EXPECT_FALSE(animationEditor().editor()->active()) << "the shown editor follows";
    services->setEditorActive(true);
    const std::weak_ptr<ui::ViewController> shown = screen;
    close();
    // Asserted, since the calls below show nothing about a missing screen while something still
    // holds it.
    ASSERT_TRUE(shown.expired()) << "the services keep the screen weakly";
    EXPECT_FALSE(services->isPlaying());
    EXPECT_FALSE(services->isPresentingAlert());
    EXPECT_FALSE(services->isTouchingScreen());
    services->setEditorActive(false);
    EXPECT_FALSE(services->isEditorActive());
    // These three have no result to compare; they only have to return without reaching for an
    // editor.
    services->saveUnsavedChanges();
    services->setSavingEnabled(false);
    services->resetHistory();
    bool confirmed = false;
    // With no screen there is no card to press, so the confirm callback must not run by itself.
    // Counting as shown lasts until the reminder is hidden.
    services->showBackupReminder([&] { confirmed = true; }, [] {});
    EXPECT_TRUE(services->isShowingBackupReminder()) << "no card to show, counted as shown";
    services->hideBackupReminder();
    EXPECT_FALSE(services->isShowingBackupReminder());
    EXPECT_FALSE(confirmed);
}

TEST_F(EditorScreenTest, GoingToProjectsSavesDisposesAndDismissesOnceAfterTheThumbnail) {
    open();
    // Holds the clip itself, so its saved state can still be read once the editor is gone and the
    // caches are cleared.
    const auto clip = animationEditor().currentClip();
    clip->setLastModifiedDate(Date::now());
    const std::weak_ptr<AnimationEditor> shown = screen->editor();
    screen->goToProjects();
    EXPECT_TRUE(screen->isClosing());
    EXPECT_TRUE(screen->editor()) << "the thumbnail is refreshed first";
    // A second call while the first is still waiting for the thumbnail; the single dismissal
    // counted below shows that it starts no second close.
    screen->goToProjects();
    // The close finishes from queued work, so the queue is drained until the screen reports it,
    // and the test fails if it never does.
    ASSERT_TRUE(testkit::drainUntil([&] { return screen->isClosed(); }));
    settle();
    EXPECT_EQ(dismissals->dismissals, 1);
    EXPECT_FALSE(screen->editor());
    EXPECT_TRUE(screen->editContext()->currentEditor.expired());
    EXPECT_TRUE(screen->editContext()->history->undoStack().empty());
    EXPECT_FALSE(library().openedProject()) << "the project's caches are cleared";
    engine->resourceManager()->waitForAllResourceSaveTasks();
    EXPECT_FALSE(clip->hasChangesSincePersisted()) << "saved";
    // A third call, now on a closed screen, which must not dismiss it again either.
    screen->goToProjects();
    settle();
    EXPECT_EQ(dismissals->dismissals, 1) << "a second call does nothing";
}

TEST_F(EditorScreenTest, AThumbnailRefreshWithNothingToRenderClosesAllTheSame) {
    open();
    // An empty canvas size renders nothing: the refresh ends without an update.
    animationEditor().currentClip()->resolution = Resolution{0, 0};
    screen->goToProjects();
    // A close that waited for a thumbnail update would never get here, as none arrives; the end of
    // the refresh alone has to carry it on.
    ASSERT_TRUE(testkit::drainUntil([&] { return screen->isClosed(); }));
    settle();
    EXPECT_EQ(dismissals->dismissals, 1);
}

}  // namespace
}  // namespace pemlark::editorscreentest
