// The timeline panel over a real animation editor, in a headless window inside an expanded sliding
// panel: its rows follow the clip through edits, undo, zoom and mode changes; a retiming drag is
// one undo step; taps select; the frame rate takes no value that is not a number; the panel's
// height and the layer column's answers; and pictures in light and dark, compared with golden ones.
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/editor/commands/DrawingRecords.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/library/ScenesViewController.hpp"
#include "engine/ui/panels/TransformHierarchyViewController.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/timeline/DrawingRetimingHandles.hpp"
#include "engine/ui/timeline/EasingCurvePopover.hpp"
#include "engine/ui/timeline/FrameRatePopover.hpp"
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "engine/ui/timeline/TimelineCollectionLayout.hpp"
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"
#include "engine/ui/timeline/TimelineLayerColumn.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineToolbars.hpp"
#include "platform/image/Image.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <random>
#include <span>

namespace pemlark {
namespace {

// Drives the real timeline panel through its delegates, handles, recognisers and touches, then
// compares it with the clip, the undo history or a picture. A test opens an editor, adds layers to
// the clip and calls show(), which mounts the panel and sets the timeline, window and panel
// members that the helpers use. Changes reach the rows through refreshes and queued work, so
// settle() usually stands between a change and a check. Undo is checked by comparing the clip's
// stored records from before a gesture with those after undoing it.
class TimelineViewControllerTest : public test::TimelinePanelFixture {
protected:
    // The editor's timeline moved into an expanded 324-point panel at the bottom of a 1280-wide
    // window of that height.
    TimelineViewController& show(double windowHeight = 324) { return TimelinePanelFixture::show({1280, windowHeight}, 324); }
    // Each shown row's items equal the clip's drawings: ids, frames and one per drawing.
    void expectRowsFollowTheClip() {
        // The weak pointer is filled by show(), so this helper must not run before it.
        TimelineViewController& t = *timeline.lock();
        const auto rows = t.rows();
        const double w = t.singleFrameWidth(), l = timelineLeftInset(t);
        // Counts the items the rows ought to hold. Checking the clip's drawings alone would miss
        // an item left behind by a deleted or moved drawing.
        size_t expected = 0;
        for (size_t r = 0; r < t.layerHierarchy()->nodes().size(); ++r) {
            const auto any = clip().layers[t.layerHierarchy()->nodes()[r].id];
            const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(any);
            // Layers without drawings of their own land here, and so does a node whose layer is no
            // longer in the clip, because the cast of a null pointer is null.
            if (!layer) {
                const LayerType k = any ? any->type() : LayerType::placeholder;
                // Layers of these five types appear as a single item; other types, and a missing
                // layer counted as a placeholder, contribute none.
                expected += k == LayerType::group || k == LayerType::camera || k == LayerType::transform ||
                            k == LayerType::background || k == LayerType::video;
                continue;
            }
            for (const GUID& id : layer->drawings) {
                const auto drawing = clip().drawings[id];
                ASSERT_TRUE(drawing);
                const auto frame = rows->cellAttributesFrame(id);
                ASSERT_TRUE(frame) << id.text();
                // Drawings count frames from 1 and itemFrame from 0, hence the - 1 at both ends:
                // frames 5 to 7 become 4 and 6. The member named timeline does not get in the way,
                // as a name before :: is looked up among namespaces and types only.
                EXPECT_EQ(*frame, timeline::itemFrame(drawing->start - 1, drawing->end - 1, *t.rowGeometry().rowTop(int64_t(r)), l, w));
                ++expected;
            }
        }
        // Together with the loop above, equal counts mean that the rows hold nothing beyond what
        // the clip calls for.
        EXPECT_EQ(rows->layoutState().attributes.size(), expected);
    }
    // The window as a PNG in $PEMLARK_UI_SCREEN_DIR, compared with its golden picture when asked.
    void picture(const std::string& name, Theme theme, bool golden = true) {
        // Without a golden picture this still fails when the window cannot be encoded as a PNG,
        // and the written image is there to look at.
        if (golden) TimelinePanelFixture::picture(name, theme);
        else (void)snapshot(name, theme);
    }
};

TEST_F(TimelineViewControllerTest, TheEditorScreenMakesTheTimelineAndItsRowsFollowTheClip) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}, {5, 7}, {9, 12}});
    addTimelineLayer(clip(), "blink", {{2, 3}});
    TimelineViewController& t = show();
    // At least, not exactly: the check does not depend on whether the opened clip brings layers of
    // its own.
    EXPECT_GE(t.layerHierarchy()->nodes().size(), 2u);
    expectRowsFollowTheClip();
    // Drawing ids join the layer's name and the first frame, so walk.5 is the drawing at frames 5
    // to 7.
    EXPECT_TRUE(t.rows()->cell(GUID("walk.5"))) << "a live cell per visible drawing";
    EXPECT_EQ(t.rows()->cell(GUID("walk.5"))->accessibilityIdentifier(), "timeline.cell.walk.5");
    // The 70 is the collapsed margin that show() gives the panel, the same value the collapsed top
    // has below.
    EXPECT_EQ(t.timelineTop(), 70 + t.computeTimelineHeight() - 50) << "the panel follows the rows' height";
    EXPECT_EQ(t.collapsedTimelineTop(), 70);
}

TEST_F(TimelineViewControllerTest, AnIdlePanelRaisesNoRefreshOfItsOwn) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}, {5, 7}});
    TimelineViewController& t = show();
    // The baseline is taken after show() has settled, so the refreshes made while mounting do not
    // count.
    const int64_t refreshes = t.refreshStats().refreshes;
    // Twenty rounds of layout and queued work with no edit. A panel that asked for a refresh in
    // answer to its own refresh would raise the count on round after round and pass the limit of
    // one.
    for (int i = 0; i < 20; ++i) {
        window->update();
        dispatch::drainMainQueue();
        // A refresh runs only if something asked for it, so the loop itself adds none to the
        // count.
        if (editor().editor()->needsRefreshFlags().needsRefresh()) editor().editor()->refresh();
    }
    EXPECT_LE(t.refreshStats().refreshes, refreshes + 1) << "at most the layout pass that followed the last refresh";
    EXPECT_FALSE(editor().editor()->needsRefreshFlags().needsRefresh());
}

TEST_F(TimelineViewControllerTest, RandomEditsUndoRedoZoomAndModesKeepTheRowsEqualToTheClip) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}, {5, 7}, {9, 12}});
    addTimelineLayer(clip(), "blink", {{2, 3}, {6, 8}});
    TimelineViewController& t = show();
    // The fixed seed makes a failing step repeatable: the standard defines this generator's
    // numbers, and the code takes plain remainders instead of a library distribution, whose
    // results may differ between platforms.
    std::mt19937 random(47);
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        const int kind = int(random() % 5);
        // Taken before the step is chosen, because the retiming branch needs the state from before
        // its edit.
        const auto stored = test::storedClipRecords(clip());
        if (kind == 0) {
            const GUID id = layer->drawings[random() % layer->drawings.size()];
            // Gives -1, 0 or 1. Zero would retime nothing, so it becomes 1 below, and lengthening
            // is drawn twice as often as shortening.
            const int64_t change = int64_t(random() % 3) - 1;
            RetimeDrawingAction action;
            action.drawings = {{id, layer->id()}};
            action.endFrameChange = change == 0 ? 1 : change;
            const size_t before = history().undoStack().size();
            tryRetimeDrawings(editor(), action);
            // A retiming may record no step, and then an undo here would take back some earlier
            // edit and the comparison would fail wrongly. The redo leaves the edit in place for
            // the steps that follow.
            if (history().undoStack().size() == before + 1) {
                history().undo();
                EXPECT_EQ(test::storedClipRecords(clip()), stored) << "undo restores the stored clip";
                history().redo();
            }
        } else if (kind == 1) {
            PerClipEditState s = editor().perClipEditState();
            // The widths lie on both sides of 20, where frames change from continuous to discrete
            // and the left inset changes with them.
            s.singleFrameWidth = std::array{4.0, 12.0, 20.0, 40.0, 80.0}[random() % 5];
            editor().setPerClipEditState(s);
        } else if (kind == 2) {
            PerClipEditState s = editor().perClipEditState();
            s.timelineMode = s.timelineMode == TimelineMode::keyframes ? TimelineMode::frameByFrame : TimelineMode::keyframes;
            editor().setPerClipEditState(s);
        } else if (kind == 3 && history().canUndo()) {
            history().undo();
        } else {
            // Scrolling changes which cells are live, while the rows' items must stay the same.
            t.rows()->scrollView()->setContentOffset({double(random() % 400), 0});
        }
        settle();
        expectRowsFollowTheClip();
        for (const GUID& id : editor().editState().secondarySelectedAnimationDrawings)
            EXPECT_TRUE(clip().drawings.contains(id)) << "the selection names live drawings";
    }
}

TEST_F(TimelineViewControllerTest, AFrameChangeAloneMovesWhatShowsTheFrameAndKeepsTheRowsAndTheirCells) {
    open();
    // The drawing at frame 200 lies far beyond the 1280-point window, which the scrolling part
    // below needs.
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}, {5, 7}, {9, 12}, {200, 204}});
    TimelineViewController& t = show();
    const auto indicator = t.views().selectedFrameIndicator.lock();
    ASSERT_TRUE(indicator);
    const double w = t.singleFrameWidth(), l = timelineLeftInset(t);
    // The indicator's position checked below holds for discrete frames only; continuous ones place
    // it without the one-point overlap.
    ASSERT_GE(w, 20) << "discrete frames";
    const int64_t reloads = t.refreshStats().rowsReloads;
    // Holding the cell keeps it alive, so an equal pointer later proves it is the same cell and
    // not a new one at a reused address.
    const auto cell = t.rows()->cell(GUID("walk.1"));
    ASSERT_TRUE(cell);
    const auto layout = t.rows()->layoutState().attributes.size();

    // Playback: the frame is the only reason.
    selectLayer(editor(), layer->id(), true);
    editor().setCurrentFrame(10);  // selects the drawing at 9…12
    // The timeline is refreshed directly with this single flag. Going through the editor would mix
    // in whatever other reasons are pending.
    t.refresh(RefreshFlags::changeFrame);
    window->update();
    EXPECT_EQ(t.refreshStats().rowsReloads, reloads) << "no reload for the frame alone";
    EXPECT_EQ(t.rows()->cell(GUID("walk.1")), cell) << "the same cell, not configured again";
    EXPECT_EQ(t.rows()->layoutState().attributes.size(), layout);
    // Frame 10 has nine columns before it, and the discrete indicator begins one point left of its
    // column.
    EXPECT_EQ(indicator->frame().minX(), l - 1 + w * 9) << "the indicator on frame 10";
    ASSERT_EQ(editor().editState().selectedDrawing, GUID("walk.9"));
    EXPECT_EQ(t.rows()->primarySelection(), GUID("walk.9")) << "the selection follows the frame";

    // A frame out of view scrolls to it.
    editor().setCurrentFrame(202);
    t.refresh(RefreshFlags::changeFrame);
    window->update();
    const auto scroll = t.rows()->scrollView();
    // Both edges of the indicator must lie inside the visible span; checking one would accept a
    // frame that is half cut off.
    EXPECT_LE(scroll->contentOffset().x, indicator->frame().minX());
    EXPECT_GE(scroll->contentOffset().x + scroll->bounds().width(), indicator->frame().maxX()) << "frame 202 in view";
    EXPECT_EQ(t.refreshStats().rowsReloads, reloads);

    // A frame change together with an edit reloads as before.
    clip().drawings[GUID("walk.5")]->end = 8;
    // The end was written straight into the drawing, so the clip's cached data is dropped by hand
    // before the refresh reads the clip.
    clip().cachedData.reset();
    editor().setCurrentFrame(3);
    t.refresh(RefreshFlags::changeFrame | RefreshFlags::modifyAnimation);
    window->update();
    // Exactly one more: the edit must cause a reload, and the frame flag that comes with it must
    // not cause a second.
    EXPECT_EQ(t.refreshStats().rowsReloads, reloads + 1);
    expectRowsFollowTheClip();
}

TEST_F(TimelineViewControllerTest, ARetimingDragIsOneStepAndSnapsWithTheMagneticTimeline) {
    open();
    // The gap between frames 4 and 10 gives the right edge room to grow, and the start of the
    // second drawing gives it something to snap to.
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}, {10, 12}});
    TimelineViewController& t = show();
    editor().setCurrentFrame(2);
    selectLayer(editor(), layer->id(), true);
    // Handles belong to the selected drawing, so the selection must be in place before the rows
    // are settled and the cell is asked for them.
    editor().mutableEditState().selectedDrawing = GUID("walk.1");
    editor().mutableEditState().magneticTimeline = true;
    PerClipEditState s = editor().perClipEditState();
    // At 4 points per frame the snapping threshold is 3 frames; at 20 it would be 0 and the drag
    // would stop at frame 8.
    s.singleFrameWidth = 4;  // 3 frames snap
    editor().setPerClipEditState(s);
    settle();
    // Fetched after settle(), since the new width and selection have to reach the cell first.
    const auto cell = std::dynamic_pointer_cast<AnimationDrawingCell>(t.rows()->cell(GUID("walk.1")));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->retimingHandles()) << "a selected drawing shows its handles";
    auto& right = *cell->retimingHandles()->rightHandle;
    const double l = timelineLeftInset(t);
    const size_t steps = history().undoStack().size();
    const auto before = test::storedClipRecords(clip());
    const auto rec = right.dragRec();
    ASSERT_TRUE(rec);
    // The recogniser's edit group brackets the drag.
    rec->continuousGestureHistoryContext.beginEditsIfNeeded();
    // The handler is called directly, without the recogniser, so the test has to open and close
    // the edit group itself. The x values are right edges: four columns past the inset is the end
    // of frame 4, where the drawing ends now.
    right.handleDrag(l + 4 * 4, ui::GestureRecognizer::State::began);
    right.handleDrag(l + 4 * 6, ui::GestureRecognizer::State::changed);
    right.handleDrag(l + 4 * 8, ui::GestureRecognizer::State::changed);  // frame 8, snaps to 9 (10 - 1)
    right.handleDrag(l + 4 * 8, ui::GestureRecognizer::State::ended);
    rec->continuousGestureHistoryContext.endEditsIfBegun();
    // The pointer stopped at the end of frame 8. The last frame before the next drawing is 9, one
    // frame away and within the threshold of 3, so the edge lands there.
    EXPECT_EQ(clip().drawings[GUID("walk.1")]->end, 9);
    EXPECT_FALSE(t.dragAndDrop().isRetiming());
    // Two changes and an end were sent, yet the edit group folds them into a single step, and one
    // undo must restore the clip as stored before the drag.
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step for the whole drag";
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);
}

TEST_F(TimelineViewControllerTest, ASecondHandleWhileOneDragsChangesNothing) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}});
    TimelineViewController& t = show();
    // Sets the state a drag in another handle would leave, without having to run one.
    t.dragAndDrop().setRetiming(true);  // another handle holds the drag
    // These handles belong to no cell; the timeline they are given is their sole link to the
    // retiming flag.
    auto handles = DrawingRetimingHandles::make();
    handles->setTimeline(timeline);
    int calls = 0;
    handles->leftHandle->onDrag = [&](int64_t, ContinuousInputState) { ++calls; };
    handles->leftHandle->handleDrag(30, ui::GestureRecognizer::State::began);
    handles->leftHandle->handleDrag(60, ui::GestureRecognizer::State::changed);
    EXPECT_EQ(calls, 0);
    // The refused handle must not clear a flag it never set, or the first drag would lose its
    // claim halfway.
    EXPECT_TRUE(t.dragAndDrop().isRetiming()) << "the running drag keeps the timeline";
}

TEST_F(TimelineViewControllerTest, TapsSelectAndASecondTapAsksForTheFrameActionsAfterTheDelay) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}});
    TimelineViewController& t = show();
    const double w = t.singleFrameWidth();
    const auto row = t.layerHierarchy()->getIndexDescription(layer->id());
    ASSERT_TRUE(row);
    const double top = *t.rowGeometry().rowTop(row->flattenedIndex);
    // Two and a half columns past the inset is the middle of the third column, so rounding cannot
    // push the tap into a neighbouring frame. Ten points down is well inside the row.
    const graphics::Point at{timelineLeftInset(t) + w * 2.5, top + 10};
    t.rows()->delegate.lock()->collectionViewProDidTapScrollView(*t.rows(), at);
    EXPECT_EQ(editor().currentFrame(), 3);
    EXPECT_EQ(editor().editState().selectedAnimationLayer, layer->id());
    // The first tap moves the frame and selects the layer; it takes a tap on what is already
    // selected to ask for the popover.
    EXPECT_FALSE(t.taps().lastPopoverRequest());
    t.rows()->delegate.lock()->collectionViewProDidTapScrollView(*t.rows(), at);
    EXPECT_FALSE(t.taps().lastPopoverRequest()) << "not before the delay";
    // Waits out the delay between the second tap and its popover, which lets a drag that begins
    // meanwhile take over.
    wait(0.1);
    ASSERT_TRUE(t.taps().lastPopoverRequest());
    EXPECT_EQ(t.taps().lastPopoverRequest()->kind, "frameActions");
    // The popover points at the middle of the 50-point row, not at the tapped y, which was only 10
    // points down.
    EXPECT_EQ(t.taps().lastPopoverRequest()->sourceRect.origin.y, top + 25);
    // A multi-selection drag begun within the delay drops the popover.
    t.taps().clearLastPopoverRequest();
    t.rows()->delegate.lock()->collectionViewProDidTapScrollView(*t.rows(), at);
    // Set after the tap and before the wait, so it falls within the delay. The highlight is what
    // tells the pending request to give up.
    t.taps().setMultiselectionHighlight(TimelineTaps::MultiSelectionHighlight{{0, 0}, std::make_shared<ui::View>()});
    wait(0.1);
    EXPECT_FALSE(t.taps().lastPopoverRequest());
    // Takes the highlight away again, so that no multi-selection is left in progress when the
    // fixture is torn down.
    t.taps().setMultiselectionHighlight(std::nullopt);
}

TEST_F(TimelineViewControllerTest, TheFrameRateTakesWholeNumbersWithinItsRangeAndNothingThatIsNotANumber) {
    open();
    TimelineViewController& t = show();
    auto popover = std::dynamic_pointer_cast<FrameRatePopover>(t.toolbars().makeFrameRatePopover());
    ASSERT_TRUE(popover);
    (void)popover->view();
    // Counted after the popover has loaded its view, so that a step recorded by loading would not
    // be blamed on the typed value.
    const size_t steps = history().undoStack().size();
    popover->valueChanged(std::nan(""), ContinuousInputState::ended);
    EXPECT_EQ(clip().data.fps, 12) << "not a number changes nothing";
    EXPECT_EQ(history().undoStack().size(), steps) << "and records no step";
    // Rounded to the nearest whole rate; the two values after it, 61 and 0.5, end at the limits 60
    // and 1.
    popover->valueChanged(24.6, ContinuousInputState::ended);
    EXPECT_EQ(clip().data.fps, 25);
    popover->valueChanged(61, ContinuousInputState::ended);
    EXPECT_EQ(clip().data.fps, 60);
    popover->valueChanged(0.5, ContinuousInputState::ended);
    EXPECT_EQ(clip().data.fps, 1);
    // One undo goes from 1 back to 60, not to 12: every finished entry is a step of its own.
    history().undo();
    EXPECT_EQ(clip().data.fps, 60);
}

TEST_F(TimelineViewControllerTest, TheFrameRateWarnsOfTimedMediaWithOneContinueButton) {
    open();
    TimelineViewController& t = show();
    const auto root = window->rootViewController();
    // A global switch that outlives this test, so it has to be turned off again below.
    Alert::alertsEnabled = true;
    // Opens the popover, takes the alert presented over it, if there is one, and dismisses the
    // popover so the next call starts afresh. The returned shared pointer keeps the alert readable
    // after the dismissal.
    const auto opened = [&] {
        auto popover = t.toolbars().makeFrameRatePopover();
        root->present(popover, false);
        window->update();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(popover->presentedViewController());
        popover->dismiss(false);
        window->update();
        return alert;
    };
    EXPECT_FALSE(opened()) << "a clip without video or sound opens without the warning";

    // One video layer is enough to make the clip hold timed media.
    clip().layers.add(std::make_shared<VideoLayer>(VideoClipHandle(GUID("clip of the video")), GUID("video")));
    const auto alert = opened();
    // Switched off before the first assertion that can leave the test, so a failure does not leave
    // alerts on for the tests that follow.
    Alert::alertsEnabled = false;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("alert.general_warning.title"));
    EXPECT_EQ(alert->message(), localized("alert.fps_change_warning.message"));
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, localized("alert.continue"));
    // The literal pins the text itself; the comparison above would also hold if both sides gave
    // the same wrong string.
    EXPECT_EQ(alert->actions()[0].title, "Continue");
    EXPECT_EQ(alert->actions()[0].style, ui::AlertActionStyle::default_);
}

// The popovers shown in the window, in the order of its view tree.
void collectPopovers(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<Popover>>& out) {
    // The search stops at a popover and does not enter it, so a popover nested in another one's
    // views would not be counted.
    if (auto p = std::dynamic_pointer_cast<Popover>(view)) out.push_back(std::move(p));
    else
        for (const auto& v : view->subviews()) collectPopovers(v, out);
}
// Starts from the root controller's view and returns owning pointers, so a caller that keeps the
// list also keeps dismissed popovers alive.
std::vector<std::shared_ptr<Popover>> popoversIn(ui::Window& window) {
    std::vector<std::shared_ptr<Popover>> out;
    collectPopovers(window.rootViewController()->view(), out);
    return out;
}

TEST_F(TimelineViewControllerTest, TheClipNameOpensTheScenesAndTheHierarchyButtonItsPanel) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}});
    // The window is higher than the 324-point panel, which leaves the popovers room above it.
    TimelineViewController& t = show(720);
    ui::View* name = ui::test::findViewByAccessibilityIdentifier(*window->rootViewController()->view(), "timeline.clipName");
    ASSERT_TRUE(name);
    const graphics::Point at = name->convertToView(graphics::Point{name->bounds().width() / 2, name->bounds().height() / 2}, nullptr);
    // A real touch through the window, so hit testing is covered too: a view lying over the name
    // would make this fail.
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, at, ui::mediaTime());
    ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, at, ui::mediaTime());
    // Gives the popover time to come up before the view tree is searched.
    wait(0.3);
    auto shown = popoversIn(*window);
    ASSERT_EQ(shown.size(), 1u);
    const auto scenes = std::dynamic_pointer_cast<ScenesViewController>(shown[0]->viewController);
    ASSERT_TRUE(scenes) << "a press on the clip name lists the scenes";
    EXPECT_EQ(scenes->editor.lock(), screen->editor);
    EXPECT_EQ(shown[0]->sourceView.lock(), editor().editor()->viewController()->view()) << "over the editor screen";
    EXPECT_FALSE(shown[0]->sourceRect);
    EXPECT_EQ(shown[0]->options.cornerRadius, 8);
    EXPECT_FALSE(shown[0]->options.showOutline);
    ASSERT_TRUE(scenes->collectionView());
    // Asks the controller's own data source, so the count does not depend on how many cells fit on
    // the screen.
    EXPECT_EQ(scenes->collectionViewProNumberOfItemsInSection(*scenes->collectionView(), 0),
              int64_t(editor().project()->scenes().size()));
    picture("timeline-scenes-light", Theme::light, false);
    // The first popover has to be gone before the second opens, because the check below expects
    // exactly one.
    shown[0]->dismiss(false);
    wait(0.3);

    // The hierarchy button's popover, as the refresh opens it when the hierarchy changes.
    ASSERT_FALSE(TransformHierarchyViewController::isOpen);
    const auto item = t.toolbars().transformHierarchyItem();
    ASSERT_TRUE(item);
    // Called on the toolbar item directly; the conditions under which a refresh opens it are
    // tested with the refresh plan.
    item->presentPopover();
    wait(0.3);
    shown = popoversIn(*window);
    ASSERT_EQ(shown.size(), 1u);
    const auto hierarchy = std::dynamic_pointer_cast<TransformHierarchyViewController>(shown[0]->viewController);
    ASSERT_TRUE(hierarchy);
    EXPECT_EQ(hierarchy->editor.lock(), screen->editor);
    // The static flag is what keeps a refresh from opening the panel a second time, so it must be
    // set as soon as the panel shows.
    EXPECT_TRUE(TransformHierarchyViewController::isOpen);
    EXPECT_EQ(shown[0]->options.permittedArrowDirections, (std::vector<PopoverArrowDirection>{PopoverArrowDirection::down}));
    EXPECT_EQ(shown[0]->sourceView.lock(), item->type.button);
    EXPECT_TRUE(hierarchy->allLayersView());
    picture("timeline-transform-hierarchy-dark", Theme::dark, false);
    shown[0]->dismiss(false);
    // Lets go of the popovers held by the list; the final check then walks the view tree anew.
    shown.clear();
    wait(0.3);
    EXPECT_TRUE(popoversIn(*window).empty());
}

TEST_F(TimelineViewControllerTest, ALongPressOnTheLoopButtonEditsTheLoopsEndsAndMode) {
    open();
    // The last drawing ends at frame 30, which is the number an open loop end should show.
    addTimelineLayer(clip(), "walk", {{1, 4}, {9, 30}});
    show(720);
    ASSERT_FALSE(editor().perClipEditState().loop.enabled);
    ui::View& root = *window->rootViewController()->view();
    ui::View* button = ui::test::findViewByAccessibilityIdentifier(root, "timeline.loop");
    ASSERT_TRUE(button);
    const graphics::Point at = button->convertToView(graphics::Point{button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, at, ui::mediaTime());
    // Held well past a tap, so that the long press is recognised before the finger lifts.
    wait(0.8);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, at, ui::mediaTime());
    wait(0.3);
    EXPECT_FALSE(editor().perClipEditState().loop.enabled) << "a long press does not toggle the loop";
    // The inputs are looked up under the root view, because the popover is shown there and not
    // inside the panel.
    auto* start = dynamic_cast<LabelledInput<int64_t>*>(ui::test::findViewByAccessibilityIdentifier(root, "timeline.loop.start"));
    auto* end = dynamic_cast<LabelledInput<int64_t>*>(ui::test::findViewByAccessibilityIdentifier(root, "timeline.loop.end"));
    auto* mode = dynamic_cast<SegmentedControl<LoopMode>*>(ui::test::findViewByAccessibilityIdentifier(root, "timeline.loop.mode"));
    ASSERT_TRUE(start && end && mode) << "the loop settings popover";
    EXPECT_EQ(start->shownText(), "0") << "an open start";
    EXPECT_EQ(end->shownText(), "30") << "an open end shows the last frame";
    EXPECT_EQ(mode->selectedIndex(), 0);
    picture("timeline-loop-settings-light", Theme::light, false);

    // Typed ends enable the loop and keep start before end.
    EXPECT_EQ(start->commit("10"), "10");
    // This is a copy of the loop, so it has to be read again after every commit below.
    Loop loop = editor().perClipEditState().loop;
    EXPECT_TRUE(loop.enabled);
    EXPECT_EQ(loop.start, 10);
    EXPECT_EQ(end->commit("6"), "6");
    loop = editor().perClipEditState().loop;
    // The end 6 was typed while the start was 10. The typed value wins and the start is pulled
    // down to it, giving a loop of one frame instead of a reversed one.
    EXPECT_EQ(loop.end, 6);
    EXPECT_EQ(loop.start, 6);
    EXPECT_EQ(start->shownText(), "6");
    // The field goes back to the value it had and returns that text, so the rejected word does not
    // stay on show.
    EXPECT_EQ(start->commit("ten"), "6") << "text that is no number changes nothing";
    mode->onValueChanged(LoopMode::boomerang);
    EXPECT_EQ(editor().perClipEditState().loop.mode, LoopMode::boomerang);
}

TEST_F(TimelineViewControllerTest, PlaybackStopsWhenItsOutputDeviceGoesAway) {
    open();
    // Forty frames give playback something to run through while the route changes are posted.
    addTimelineLayer(clip(), "walk", {{1, 40}});
    show();
    startPlayback(editor());
    ASSERT_TRUE(isPlaying(editor()));
    // A route change with a different reason; draining the queue first proves that it was handled
    // and ignored, not merely still waiting.
    media::AudioSession::shared().postRouteChange({1, true});
    dispatch::drainMainQueue();
    EXPECT_TRUE(isPlaying(editor())) << "another route change";
    media::AudioSession::shared().postRouteChange({media::AudioSession::ROUTE_CHANGE_REASON_OLD_DEVICE_UNAVAILABLE, true});
    // The observer hands the stop over to the main queue, so playback still runs until that queue
    // is drained. Code that posts a route change cannot count on an immediate stop.
    EXPECT_TRUE(isPlaying(editor())) << "stopped on the main queue";
    dispatch::drainMainQueue();
    EXPECT_FALSE(isPlaying(editor()));
}

TEST_F(TimelineViewControllerTest, PinchZoomWritesTheFrameWidthOfTheClip) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 40}});
    TimelineViewController& t = show();
    auto& pinch = *t.taps().pinchRecognizer();
    // The scale applies to the width at the start of the pinch, not to the last result: 80 * 0.25
    // = 20.
    t.taps().setPinchZoom(80);
    pinch.setScale(0.25);
    pinch.setState(ui::GestureRecognizer::State::changed);
    EXPECT_EQ(editor().perClipEditState().singleFrameWidth, 20);
    // 80 * 100 would be 8000 points, far beyond the limit.
    pinch.setScale(100);
    pinch.setState(ui::GestureRecognizer::State::changed);
    EXPECT_EQ(editor().perClipEditState().singleFrameWidth, 160) << "at most 160";
    // Ending the gesture must clear the zooming state, and the rows are then checked at the final
    // width.
    pinch.setState(ui::GestureRecognizer::State::ended);
    EXPECT_FALSE(t.taps().isChangingTimelineZoom());
    settle();
    expectRowsFollowTheClip();
}

TEST_F(TimelineViewControllerTest, ControlAndTheWheelOverTheRowsZoomAroundThePointer) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 40}});
    TimelineViewController& t = show();
    const auto cell = t.rows()->cell(GUID("walk.1"));
    ASSERT_TRUE(cell);
    // A point 100 into the cell, converted because the scroll event is sent to the window.
    const graphics::Point at = cell->convertToView(graphics::Point{100, 10}, nullptr);
    const double w = editor().perClipEditState().singleFrameWidth;
    // Three wheel steps with time stamps 0.05 apart, close enough to count as one zoom.
    for (int i = 0; i < 3; ++i)
        window->sendScroll(ui::wheelScrollInput(0, -1, true, false, at, 1 + 0.05 * i));
    EXPECT_LT(editor().perClipEditState().singleFrameWidth, w) << "zoomed out";
    // A wheel has no lift that could end the gesture, so the zoom ends when no step has come for a
    // while.
    wait(0.5);  // the wheel rests
    EXPECT_FALSE(t.taps().isChangingTimelineZoom()) << "the zoom ends with the wheel";
    settle();
    expectRowsFollowTheClip();
}

TEST_F(TimelineViewControllerTest, TheLayerColumnRenamesLocksAndTogglesAsStepsAndCollapsesOutsideUndo) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}});
    auto group = std::make_shared<GroupLayer>(GUID("group"));
    // A layer has to be added to the clip's layers and to its order as well, or it would have no
    // place in the column.
    clip().layers.add(group);
    clip().data.animationLayerOrder.push_back(group->id());
    TimelineViewController& t = show();
    // The locked pointer is gone after this line and the reference owns nothing; the column lives
    // on through the timeline's views.
    LayersView& column = *t.views().layerColumn.lock();
    const size_t steps = history().undoStack().size();
    column.actions()->rename(layer->id(), "run");
    EXPECT_EQ(layer->name, "run");
    column.actions()->setLocked(layer->id(), true);
    EXPECT_TRUE(layer->locked);
    // Visibility goes through the timeline's column object, while renaming and locking go through
    // the view's actions. The three must still record one step apiece.
    t.layerColumn().setLayerVisible(layer->id(), false);
    EXPECT_FALSE(layer->visible);
    EXPECT_EQ(history().undoStack().size(), steps + 3);
    column.actions()->setCollapsed(group->id(), true);
    EXPECT_TRUE(group->collapsed);
    EXPECT_EQ(history().undoStack().size(), steps + 3) << "collapsing records nothing";
    // Three undos take back three edits in reverse order. Had collapsing recorded a step, the last
    // one would not be reached and the name would still be run.
    history().undo();
    history().undo();
    history().undo();
    EXPECT_EQ(layer->name, "walk");
    EXPECT_FALSE(layer->locked);
    EXPECT_TRUE(layer->visible);
    // Deselecting all with nothing selected raises nothing.
    editor().editor()->refresh();
    // The refresh just before cleared the pending flags, so whatever is pending afterwards can
    // only come from this call.
    column.propertyActions()->selectProperty(column, layer->id(), std::nullopt, true);
    EXPECT_FALSE(editor().editor()->needsRefreshFlags().needsRefresh());
}

// A row of the layer column swiped left offers duplicate and delete; locking is left to the
// drawing's layers, so the timeline's swipe has no lock, whether the row is locked or not.
TEST_F(TimelineViewControllerTest, TheLayerColumnsSwipeDuplicatesAndDeletesAndLocksNothing) {
    open();
    auto walk = addTimelineLayer(clip(), "walk", {{1, 4}});
    auto still = addTimelineLayer(clip(), "still", {{1, 2}});
    // One layer locked and one not: a swipe that offered Lock or Unlock depending on the state
    // would show up in one of the two rounds.
    still->locked = true;
    TimelineViewController& t = show();
    LayersView& column = *t.views().layerColumn.lock();
    settle();
    EXPECT_FALSE(column.rows().abilities.lock);
    for (const auto& layer : {walk, still}) {
        SCOPED_TRACE(layer->name);
        // The row is found by id, so the test does not depend on the order in which the column
        // lists the layers.
        const std::optional<int64_t> index = column.rows().tree->getIndex(layer->id());
        ASSERT_TRUE(index);
        const auto swipe = column.collectionViewProSwipeActionsFor(*column.collectionView(), SwipeDirection::left, {*index, 0});
        ASSERT_TRUE(swipe);
        std::vector<std::string> titles;
        for (const auto& action : swipe->actions) titles.push_back(action->title.value_or(""));
        // Compares the order as well as the titles; an added lock action would fail here too.
        EXPECT_EQ(titles, (std::vector<std::string>{"Duplicate", "Delete"}));
    }
}

TEST_F(TimelineViewControllerTest, EachGestureIsOneNamedStepWhoseUndoRestoresTheStoredClip) {
    open();
    auto walk = addTimelineLayer(clip(), "walk", {{1, 4}, {10, 12}});
    auto sound = addTimelineLayer(clip(), "sound", {{1, 8}});
    sound->isAudioLayer = true;
    auto group = std::make_shared<GroupLayer>(GUID("group"));
    // The group spans frames 2 to 6, so its right edge lies six columns past the inset, where the
    // drag below takes hold of it.
    group->startFrame = 2;
    group->endFrame = 6;
    clip().layers.add(group);
    clip().data.animationLayerOrder.push_back(group->id());
    TimelineViewController& t = show();
    LayersView& column = *t.views().layerColumn.lock();
    // Read once and used by the gestures for their x values. This holds because no case changes
    // the zoom or the mode; one that did would have to read them again.
    const double w = t.singleFrameWidth(), l = timelineLeftInset(t);
    // Drags a handle of the selected item from one content x to another.
    const auto dragHandle = [&](const GUID& item, bool right, double from, double to) {
        // The selection made just before has to reach the cell, since an unselected item has no
        // handles.
        settle();
        const auto cell = t.rows()->cell(item);
        ASSERT_TRUE(cell) << item.text();
        std::shared_ptr<DrawingRetimingHandles> handles;
        // Drawing cells and group cells are separate types with the same kind of handles; one of
        // the two casts is expected to fit.
        if (const auto d = std::dynamic_pointer_cast<AnimationDrawingCell>(cell)) handles = d->retimingHandles();
        if (const auto g = std::dynamic_pointer_cast<GroupTimelineLayerCell>(cell)) handles = g->retimingHandles();
        // A failed assertion leaves this lambda only. The case then goes on without a drag and
        // fails again at the count of steps.
        ASSERT_TRUE(handles) << item.text();
        auto& handle = right ? *handles->rightHandle : *handles->leftHandle;
        const auto rec = handle.dragRec();
        ASSERT_TRUE(rec);
        // The recogniser's edit group brackets the drag.
        rec->continuousGestureHistoryContext.beginEditsIfNeeded();
        handle.handleDrag(from, ui::GestureRecognizer::State::began);
        // A stop halfway makes the drag send two changes with different values, which the edit
        // group must still join into one step.
        handle.handleDrag((from + to) / 2, ui::GestureRecognizer::State::changed);
        handle.handleDrag(to, ui::GestureRecognizer::State::changed);
        handle.handleDrag(to, ui::GestureRecognizer::State::ended);
        rec->continuousGestureHistoryContext.endEditsIfBegun();
    };
    const auto selectDrawing = [&](const GUID& layer, const GUID& drawing) {
        selectLayer(editor(), layer, true);
        editor().mutableEditState().selectedDrawing = drawing;
    };
    const auto press = [&](const char* id) {
        settle();
        auto* button = dynamic_cast<Button*>(
            ui::test::findViewByAccessibilityIdentifier(*window->rootViewController()->view(), id));
        // Tests the handler too, because calling an empty function would throw.
        ASSERT_TRUE(button && button->onPress) << id;
        button->onPress();
    };
    struct Case {
        const char* name;
        std::function<void()> gesture;
        std::string step;  // the step's name
    };
    // The cases share one clip and build on one another, since the loop redoes each edit after
    // undoing it. A new case, or another order, changes the spans that later cases start from.
    const std::vector<Case> cases{
        {"retime, magnetic off",
         [&] {
             editor().mutableEditState().magneticTimeline = false;
             selectDrawing(walk->id(), GUID("walk.1"));
             // From the right edge of frame 4 to that of frame 6, so the drawing grows by two
             // frames into the gap.
             dragHandle(GUID("walk.1"), true, l + w * 4, l + w * 6);
         },
         "action.retime_drawing"},
        {"retime, magnetic on",
         [&] {
             editor().mutableEditState().magneticTimeline = true;
             selectDrawing(walk->id(), GUID("walk.10"));
             // Nine columns past the inset is the left edge of frame 10; the drag takes it to that
             // of frame 8, which is still free after the first case.
             dragHandle(GUID("walk.10"), false, l + w * 9, l + w * 7);
         },
         "action.retime_drawing"},
        {"group right edge",
         [&] {
             selectLayer(editor(), group->id(), true);
             // Leaves the group as the selected item; the cases before it selected a drawing.
             editor().mutableEditState().selectedDrawing.reset();
             dragHandle(group->id(), true, l + w * 6, l + w * 9);
         },
         "action.retime_group"},
        {"extend drawing",
         [&] {
             selectDrawing(walk->id(), GUID("walk.1"));
             press("timeline.extendDrawing");
         },
         "action.extend_drawing"},
        {"frame rate", [&] { std::dynamic_pointer_cast<FrameRatePopover>(t.toolbars().makeFrameRatePopover())->valueChanged(24, ContinuousInputState::ended); },
         "action.change_fps"},
        {"mute", [&] { t.layerColumn().setAudioLayerSoundOn(sound->id(), false); }, "action.layer_toggle_mute"},
        {"lock", [&] { column.actions()->setLocked(walk->id(), true); }, "action.layer_toggle_lock"},
        {"hide", [&] { t.layerColumn().setLayerVisible(walk->id(), false); }, "action.layer_toggle_visible"},
        {"rename", [&] { column.actions()->rename(walk->id(), "run"); }, "action.rename_layer"},
        {"reorder", [&] { column.actions()->move({{walk->id(), std::nullopt, std::nullopt, 0}}); }, "action.move_layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        // With an empty history a count of exactly one step holds for every case, whatever the
        // cases before it recorded.
        history().reset();
        const auto before = test::storedClipRecords(clip());
        c.gesture();
        // Lets queued work finish first, so a step recorded late would also be counted.
        settle();
        ASSERT_EQ(history().undoStack().size(), 1u) << "one step";
        EXPECT_EQ(history().undoStack().back().localizationKey, c.step);
        // Without this, a gesture that did nothing to the clip would pass the undo check below.
        EXPECT_NE(test::storedClipRecords(clip()), before) << "the gesture changed the clip";
        history().undo();
        EXPECT_EQ(test::storedClipRecords(clip()), before) << "undo restores the stored clip";
        // Puts the edit back, so the rows are checked against the changed clip and the next case
        // starts from it.
        history().redo();
        settle();
        expectRowsFollowTheClip();
    }
}

TEST_F(TimelineViewControllerTest, PicturesInLightAndDark) {
    open();
    for (int i = 0; i < 20; ++i) {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        // Start, spacing and length vary with the layer number, so the rows look different but
        // come out the same on every run. Spans never overlap: at the tightest, with i = 8, they
        // are 3 to 7, 8 to 12 and so on.
        for (int64_t f = 1 + i % 3; f < 60; f += 5 + i % 4) ranges.push_back({f, f + 2 + i % 3});
        addTimelineLayer(clip(), "layer" + std::to_string(i), ranges);
    }
    TimelineViewController& t = show();
    editor().setCurrentFrame(6);
    // Selects the last layer added, so the picture includes a selected row and its indicator.
    selectLayer(editor(), GUID("layer19"), true);
    settle();
    picture("timeline-frames-light", Theme::light);
    PerClipEditState s = editor().perClipEditState();
    s.timelineMode = TimelineMode::keyframes;
    // 8 points is below the 20 at which frames become discrete, which the inset checked below
    // confirms.
    s.singleFrameWidth = 8;
    editor().setPerClipEditState(s);
    settle();
    EXPECT_EQ(timelineLeftInset(t), TimelineMetrics::CONTINUOUS_LEFT_INSET) << "continuous keyframe mode";
    picture("timeline-keyframes-continuous-dark", Theme::dark);
}

TEST_F(TimelineViewControllerTest, PictureOfADragInFlightUnderTheEasingPopover) {
    open();
    for (int i = 0; i < 6; ++i) addTimelineLayer(clip(), "layer" + std::to_string(i), {{1 + i, 4 + i}, {9, 12 + i}});
    // A layer whose x has two keyframes, the first selected, easing out with a bounce.
    auto curve = std::make_shared<VectorLayer>(GUID("curve"));
    // Two keyframes, at 0 and 10; the bounce belongs to the first, which is the one selected below
    // and so the one whose easing the popover shows.
    KeyframeChannelData x;
    x.insertKeyframe(0, EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), {0.0f}, 0);
    x.insertKeyframe(10, EasingCurve::linear(), {1.0f}, 1);
    curve->keyframes = KeyframeData{};
    curve->keyframes->data[KeyframeChannel::channel("x")] = x;
    clip().layers.add(curve);
    clip().markLayerAsAdded(curve->id());
    const KeyframeTrack row{curve->id(), KeyframeChannel::channel("x")};
    // The track and its keyframe are selected before the panel is shown, so its first refresh
    // already sees them.
    state().selectedChannelsOrGroups = {row};
    state().selectedKeyframeIndices = {{row, {0}}};
    TimelineViewController& t = show(720);

    // A long press lifts a drawing, which follows the finger 100 points right and one row down.
    const auto cell = t.rows()->cell(GUID("layer2.9"));
    ASSERT_TRUE(cell);
    const graphics::Point finger = cell->convertToView(graphics::Point{30, 20}, nullptr);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, finger, ui::mediaTime());
    // The finger rests long enough for the long press to lift the drawing; moving earlier would
    // not start this drag.
    wait(0.6);
    // Moves in six small steps with time between them, as a finger does, and ends 100 points right
    // and 48 down.
    for (int k = 1; k <= 6; ++k) {
        wait(0.016);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::moved, {finger.x + 100.0 * k / 6, finger.y + 48.0 * k / 6},
                            ui::mediaTime());
    }
    wait(0.1);
    // The easing button shows in keyframe mode only, which the drag set aside: the popover comes
    // from the contents toolbar.
    ui::View* button =
        ui::test::findViewByAccessibilityIdentifier(*window->rootViewController()->view(), "timeline.contentsToolbar");
    ASSERT_TRUE(button);
    // The popover takes an owning pointer, but the lookup gives a raw one, so ownership is taken
    // from the view itself.
    t.toolbars().openEasingCurvePopover(std::static_pointer_cast<ui::View>(button->shared_from_this()));
    wait(0.5);
    EXPECT_TRUE(EasingCurvePopover::isShowing);
    EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*window->rootViewController()->view(),
                                                            "timeline/easingCurvePopover"));
    // Taken while the finger is still down, so the lifted drawing and the popover are in the same
    // picture.
    picture("timeline-drag-under-easing-light", Theme::light);
    // Cancelled instead of ended: the drag is over before the fixture takes the window down, and
    // the test asks for no drop.
    ui::test::sendTouch(*window, 1, ui::TouchPhase::cancelled, {finger.x + 100, finger.y + 48}, ui::mediaTime());
    wait(0.5);
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

// Runs a shell command and gives its output.
std::string shellOutput(const std::string& command) {
    std::string out;
    // A failing command is reported together with its output, and the caller still gets what was
    // printed, so its own comparison fails as well.
    EXPECT_EQ(test::runShell(command, &out), 0) << command << "\n" << out;
    return out;
}

TEST_F(TimelineViewControllerTest, ADrawingDraggedTwoFramesRightIsOneStepAndTheModeComesBack) {
    open();
    auto layer = addTimelineLayer(clip(), "walk", {{1, 4}, {9, 12}});
    TimelineViewController& t = show();
    PerClipEditState s = editor().perClipEditState();
    // The drag starts from keyframe mode on purpose; starting in frame-by-frame mode, neither the
    // switch nor the return could be seen.
    s.timelineMode = TimelineMode::keyframes;
    s.singleFrameWidth = 20;
    editor().setPerClipEditState(s);
    settle();
    const auto rows = t.rows();
    const auto cell = rows->cell(GUID("walk.1"));
    ASSERT_TRUE(cell);
    // The point 30, 10 is where the finger holds the cell, and the hover position below has to
    // allow for it.
    const auto data = t.rows()->dragDelegate.lock()->collectionViewProDragDataFor(*rows, *cell, {30, 10});
    ASSERT_TRUE(data) << "a drawing of a frame-by-frame row lifts";
    // The session is put together by hand from the drag data, so the delegates can be called in
    // the collection view's order: lift, hover, drop.
    CollectionDragSession session({std::make_shared<CollectionDragItem>(GUID("walk.1"), cell->indexPath, cell->bounds().size,
                                                                        true, data)},
                                  CollectionFadeAnimation{}, {});
    t.rows()->dragDelegate.lock()->collectionViewProWillBeginLiftWith(*rows, session);
    EXPECT_EQ(editor().perClipEditState().timelineMode, TimelineMode::frameByFrame) << "frames show during the drag";
    // Computed after the lift, since the switch of mode can change the rows' heights and the
    // inset.
    const double y = *t.rowGeometry().rowTop(t.layerHierarchy()->getIndexDescription(layer->id())->flattenedIndex) + 10;
    const auto scroll = rows->scrollView();
    const double x = scroll->contentOffset().x + 30 + timelineLeftInset(t) + 20 * 2;  // the cell's left edge at frame 3
    // This call is not just a question: it is the one that learns the hover position, so the moves
    // read from the session below depend on it.
    EXPECT_EQ(t.rows()->dropDelegate.lock()->collectionViewProDropIntentForHoverAt(*rows, {x, y}, session),
              CollectionViewDropProposalIntent::insertAt);
    // Counted after the lift and the hover, so the single step expected below is that of the drop.
    const size_t steps = history().undoStack().size();
    const auto before = test::storedClipRecords(clip());
    // The drop as the collection view hands it over.
    auto* move = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session.localData);
    // The pointer form of any_cast gives null for another type, so both the type and the shared
    // pointer inside are checked before use.
    ASSERT_TRUE(move && *move);
    t.dragAndDrop().restoreTimelineModeAfterDrag();
    moveDrawings(editor(), MoveDrawingsAction{(*move)->moves});
    EXPECT_EQ(editor().perClipEditState().timelineMode, TimelineMode::keyframes) << "the mode comes back";
    // The finger went two columns of 20 points right, so the first frame moves from 1 to 3. The
    // drawing then ends at 6, short of the next one at 9.
    EXPECT_EQ(clip().drawings[GUID("walk.1")]->start, 3);
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);
    // Nothing lifts while a handle retimes.
    t.dragAndDrop().setRetiming(true);
    // The same call with the same cell and point gave data above, so the retiming flag alone makes
    // the difference.
    EXPECT_FALSE(t.rows()->dragDelegate.lock()->collectionViewProDragDataFor(*rows, *cell, {30, 10}));
    t.dragAndDrop().setRetiming(false);
}

TEST_F(TimelineViewControllerTest, TheSavedProjectHoldsTheSpansAndTheTimelineStateOfTheClip) {
    // The saved files are read back with outside programs, so that the check does not lean on the
    // code that wrote them.
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}, {9, 12}});
    show();
    RetimeDrawingAction retime;
    retime.drawings = {{GUID("walk.1"), GUID("walk")}};
    // The end moves from 4 to 6, inside the gap before frame 9.
    retime.endFrameChange = 2;
    tryRetimeDrawings(editor(), retime);
    PerClipEditState s = editor().perClipEditState();
    s.timelineMode = TimelineMode::keyframes;
    // The width and the height are unusual values, so a default written in their place would not
    // pass.
    s.singleFrameWidth = 33;
    s.customTimelineHeight = 280;
    editor().setPerClipEditState(s);
    // Nothing can be read from the files before the save has succeeded, so a failure stops the
    // test here.
    ASSERT_TRUE(editor().saveUnsavedChanges());
    const std::filesystem::path folder = ProjectPaths::projectFolderPath(project->id());
    const std::filesystem::path clipFile = folder / "Animations" / (clip().id().text() + ".fmanim");
    // Joins the start and the end of the one drawing into a single text, so one comparison covers
    // both.
    const std::string spans = shellOutput("sqlite3 " + test::shellQuoted(clipFile.string()) +
                                          " \"SELECT json_extract(data, '$.s') || '-' || json_extract(data, '$.e') FROM drawings"
                                          " WHERE id = 'walk.1';\"");
    // The newline is the one sqlite3 prints after a row.
    EXPECT_EQ(spans, "1-6\n");
    // The state's list holds keys and values in turn, so the entry after the clip's id is that
    // clip's state. The %g format prints 33.0 as 33, whichever way the number was written.
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "state = json.loads(db.execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "pcs = state['pCS']\n"
        "clip = pcs[pcs.index(sys.argv[2]) + 1]\n"
        "print(clip['tM'], '%g' % clip['sFW'], '%g' % clip['cTH'])\n";
    // The file and the clip's id are passed as arguments, so the script needs no text pasted into
    // it, and the shell quoting keeps spaces in the path intact.
    EXPECT_EQ(shellOutput("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted((folder / "data").string()) +
                          " " + test::shellQuoted(clip().id().text())),
              "1 33 280\n");
}

}  // namespace
}  // namespace pemlark
