// Playback of the clip by the controller's ticks, moving the playhead by drawings, a drawing made
// for a tool that starts on an empty frame, and the backup timer on the stepped clock.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pemlark {
namespace {

// Drives an editor through free functions such as startPlayback, goToNextDrawing and
// tryEditorCreateDrawing, then reads the outcome back from the playhead, the canvas delegate, the
// project state and the undo stack. The shared layer leaves frames 1-2, 5 and 9 empty, and the
// expected frames below follow from those gaps. Ticks are made by hand: startPlayback comes first,
// then play() advances the controller and collects the frames it shows. Tables of cases run in one
// editor, so a case begins in the state the previous one left.
class AnimationEditorPlaybackTest : public test::AnimationEditorFixture {
protected:
    // A frame-by-frame layer "L" with drawings over 3-4, 6-8 and 10-10, selected.
    AnimationEditor& openWithDrawings() {
        // The clip is filled and the layer selected before open(), so the editor finds both in
        // place when it starts.
        AnimationClip& c = *clips().get(project->scenes().front(), project->id());
        layer = addTimelineLayer(c, "L", {{3, 4}, {6, 8}, {10, 10}});
        state().selectedAnimationLayer = layer->id();
        return open();
    }
    // The frames the controller reports, tick by tick, until it stops or after at most n ticks.
    std::vector<int64_t> play(int n) {
        std::vector<int64_t> frames;
        // Both limits matter: without a loop the controller stops by itself, while with one it
        // would tick forever if n did not end the run.
        for (int i = 0; i < n && isPlaying(editor()); ++i) {
            editor().playbackController()->advanceFrame();
            // The state is asked again after the tick, because the tick that ends playback shows
            // no new frame. Starting at 7 of 10, ticks one to four give 7, 8, 9 and 10, and the
            // fifth only stops.
            if (isPlaying(editor())) frames.push_back(editor().currentFrame());
        }
        return frames;
    }

    // Null until openWithDrawings() has run. After an undo or redo the tests look the layer up in
    // the clip by its id instead of reading it through this pointer.
    std::shared_ptr<StandardAnimationLayer> layer;
};

TEST_F(AnimationEditorPlaybackTest, PlaysFromThePlayheadUnlessItIsAtTheEnd) {
    AnimationEditor& e = openWithDrawings();
    // The last drawing ends at 10, and the table below depends on that length.
    ASSERT_EQ(lastFrame(e), 10);
    struct Case {
        int64_t playhead;
        bool loop;
        int64_t start;
    };
    // Without a loop a playhead on or past frame 10 has nothing left to play, so 10 and 15 both
    // start at 1. With the loop enabled the start stays at the playhead, even at 15, beyond the
    // end.
    const Case cases[] = {{4, false, 4}, {9, false, 9}, {10, false, 1}, {15, false, 1}, {15, true, 15}, {10, true, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playhead " << c.playhead << (c.loop ? " with loop" : ""));
        PerClipEditState perClip = e.perClipEditState();
        perClip.loop.enabled = c.loop;
        e.setPerClipEditState(perClip);
        e.setCurrentFrame(c.playhead);
        startPlayback(e);
        EXPECT_TRUE(isPlaying(e));
        // What is remembered is the playhead as the user left it, not the frame playback starts
        // at: for playhead 10 without a loop it is 10, although the controller starts at 1.
        EXPECT_EQ(previousFrameBeforePlay(e), c.playhead);
        EXPECT_EQ(e.playbackController()->currentFrame(), c.start);
        EXPECT_EQ(e.playbackController()->animationLength(), 10);
        stopPlayback(e);
    }
}

TEST_F(AnimationEditorPlaybackTest, WhilePlayingTheControllerDrawsAndTheEditorRests) {
    AnimationEditor& e = openWithDrawings();
    e.setCurrentFrame(7);
    startPlayback(e);
    // The two sides are pointers to different classes, so the controller is cast to the delegate
    // interface before the comparison.
    EXPECT_EQ(canvas->delegate(), std::static_pointer_cast<CanvasDelegate>(e.playbackController()));
    EXPECT_FALSE(e.editor()->active());
    EXPECT_TRUE(e.editor()->needsRefreshFlags().contains(RefreshFlags::changedPlaybackState));

    // Each tick shows the next frame; past the last one playback stops there.
    EXPECT_EQ(play(10), (std::vector<int64_t>{7, 8, 9, 10}));
    EXPECT_FALSE(isPlaying(e));
    EXPECT_EQ(e.currentFrame(), 10);
    EXPECT_EQ(canvas->delegate(), std::static_pointer_cast<CanvasDelegate>(e.editor()->canvasDelegate()));
    EXPECT_TRUE(e.editor()->active());
    // The selection follows the playhead once playback ends: frame 10 belongs to the third
    // drawing, 10-10.
    EXPECT_EQ(state().selectedDrawing, layer->drawings[2]);
}

TEST_F(AnimationEditorPlaybackTest, AnEnabledLoopPlaysItsRangeAgain) {
    AnimationEditor& e = openWithDrawings();
    PerClipEditState perClip = e.perClipEditState();
    perClip.loop.enabled = true;
    perClip.loop.start = 3;
    perClip.loop.end = 5;
    e.setPerClipEditState(perClip);
    e.setCurrentFrame(4);
    startPlayback(e);
    // Both loop ends are shown: from 4 it plays 5, wraps to 3 and goes round again. Seven ticks
    // cover two wraps, and play() returns because its count is used up.
    EXPECT_EQ(play(7), (std::vector<int64_t>{4, 5, 3, 4, 5, 3, 4}));
    EXPECT_TRUE(isPlaying(e));
    stopPlayback(e);
}

TEST_F(AnimationEditorPlaybackTest, StoppingReturnsToTheStartOnlyWhenThePreferenceAsks) {
    AnimationEditor& e = openWithDrawings();
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset on pause" : "stay on pause");
        engine->preferences()->setResetFrameOnPause(reset);
        // Three ticks from 3 end on 5, so the start and the stopping place differ and the two
        // settings can be told apart.
        e.setCurrentFrame(3);
        startPlayback(e);
        EXPECT_EQ(play(3), (std::vector<int64_t>{3, 4, 5}));
        stopPlayback(e);
        EXPECT_FALSE(isPlaying(e));
        EXPECT_EQ(e.currentFrame(), reset ? 3 : 5);
        // The remembered frame is cleared in both cases, whether or not it was used to move the
        // playhead back.
        EXPECT_EQ(previousFrameBeforePlay(e), std::nullopt);
        EXPECT_TRUE(e.editor()->active());
    }
}

TEST_F(AnimationEditorPlaybackTest, StoppingWhenNothingPlaysChangesNothing) {
    // The preference is on so that a stop which acted without playback would have a reason to move
    // the playhead.
    engine->preferences()->setResetFrameOnPause(true);
    AnimationEditor& e = openWithDrawings();
    e.setCurrentFrame(6);
    // Setting the frame leaves refresh flags behind. They are cleared here, so the empty set
    // expected below speaks only for the two calls that follow.
    e.editor()->refresh();
    stopPlayback(e);
    onEnterBackground(e);
    EXPECT_EQ(e.currentFrame(), 6);
    EXPECT_EQ(previousFrameBeforePlay(e), std::nullopt);
    EXPECT_TRUE(e.editor()->needsRefreshFlags().isEmpty());
    EXPECT_EQ(canvas->delegate(), std::static_pointer_cast<CanvasDelegate>(e.editor()->canvasDelegate()));
}

TEST_F(AnimationEditorPlaybackTest, EnteringTheBackgroundStopsPlayback) {
    // With the reset off the playhead stays where playback was cut: two ticks from 3 show 3 and 4,
    // hence the 4 below.
    engine->preferences()->setResetFrameOnPause(false);
    AnimationEditor& e = openWithDrawings();
    e.setCurrentFrame(3);
    startPlayback(e);
    play(2);
    onEnterBackground(e);
    EXPECT_FALSE(isPlaying(e));
    EXPECT_EQ(e.currentFrame(), 4);
}

TEST_F(AnimationEditorPlaybackTest, GoingToTheLastFrameHonoursTheLoopEnd) {
    AnimationEditor& e = openWithDrawings();
    const auto longer = addDrawing(clip(), *layer, "late", 11, 20);
    (void)longer;
    // The clip was edited directly after the editor opened. Its cached data is dropped before the
    // length is read, as it could still describe the ten-frame clip.
    clip().cachedData.reset();
    ASSERT_EQ(lastFrame(e), 20);
    struct Case {
        bool loop;
        std::optional<int64_t> loopEnd;
        int64_t playhead;
        int64_t expected;
    };
    // An enabled loop end is a first stop only for a playhead before it: 5 goes to 12, while 12
    // and 15 go on to 20. A disabled loop or a missing end leads straight to 20, and a playhead at
    // 25 comes back to it.
    const Case cases[] = {
        {true, 12, 5, 12},   {true, 12, 12, 20}, {true, 12, 15, 20},
        {false, 12, 5, 20},  {true, std::nullopt, 5, 20}, {false, std::nullopt, 25, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playhead " << c.playhead << " loop " << c.loop);
        PerClipEditState perClip = e.perClipEditState();
        perClip.loop.enabled = c.loop;
        perClip.loop.end = c.loopEnd;
        e.setPerClipEditState(perClip);
        e.setCurrentFrame(c.playhead);
        goToLastFrame(e);
        EXPECT_EQ(e.currentFrame(), c.expected);
    }
    // It also stops playback.
    e.setCurrentFrame(2);
    startPlayback(e);
    goToLastFrame(e);
    EXPECT_FALSE(isPlaying(e));
}

TEST_F(AnimationEditorPlaybackTest, MovesByTheDrawingsOfTheSelectedLayer) {
    AnimationEditor& e = openWithDrawings();
    struct Case {
        int64_t from;
        int64_t previous;
        int64_t next;
    };
    // Drawings over 3-4, 6-8 and 10: before the first goes to 1; after the last, one frame past it.
    const Case cases[] = {{1, 1, 3}, {3, 1, 6}, {4, 3, 6}, {6, 3, 10}, {7, 6, 10}, {10, 6, 11}, {14, 10, 11}};
    // Previous means the nearest drawing start before the playhead, so 4 goes to 3, the start of
    // the drawing it is in, and 3 goes to 1. Next from 14 moves backwards to 11, since the frame
    // past the last drawing is the target wherever the playhead stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        e.setCurrentFrame(c.from);
        goToPreviousDrawing(e);
        EXPECT_EQ(e.currentFrame(), c.previous);
        // The first move changed the playhead, so it is put back to measure the second from the
        // same frame.
        e.setCurrentFrame(c.from);
        goToNextDrawing(e);
        EXPECT_EQ(e.currentFrame(), c.next);
    }
}

TEST_F(AnimationEditorPlaybackTest, WithoutAFrameByFrameLayerItMovesByOneFrame) {
    AnimationEditor& e = open();
    auto vector = std::make_shared<VectorLayer>(GUID("vector timeline layer"));
    // A timeline layer has to be in the clip's layers and in its order. The editor is already open
    // here, so the selection goes through selectLayer.
    clip().layers.add(vector);
    clip().data.animationLayerOrder.push_back(vector->id());
    selectLayer(e, vector->id(), true);
    e.setCurrentFrame(5);
    goToNextDrawing(e);
    EXPECT_EQ(e.currentFrame(), 6);
    goToPreviousDrawing(e);
    goToPreviousDrawing(e);
    EXPECT_EQ(e.currentFrame(), 4);
    // Frame 1 is the lower limit: a step back from it stays there.
    e.setCurrentFrame(1);
    goToPreviousDrawing(e);
    EXPECT_EQ(e.currentFrame(), 1);
}

TEST_F(AnimationEditorPlaybackTest, DrawingOnAnEmptyFrameAddsOneDrawingThere) {
    AnimationEditor& e = openWithDrawings();
    PerClipEditState perClip = e.perClipEditState();
    // The duration counts the first frame, so a drawing at 12 runs to 12 + 4 - 1 = 15. Where a
    // drawing follows sooner it wins: one at 1 ends at 2, because 3 is taken, and one at 9 covers
    // 9 alone.
    perClip.defaultDrawingDuration = 4;
    e.setPerClipEditState(perClip);
    auto audio = addTimelineLayer(clip(), "audio");
    audio->isAudioLayer = true;
    struct Case {
        const char* name;
        GUID layer;
        int64_t frame;
        bool adds;
        int64_t end;  // of the new drawing
    };
    const Case cases[] = {
        {"an exposed drawing", layer->id(), 7, false, 0},
        {"a gap shorter than the duration ends before the next drawing", layer->id(), 9, true, 9},
        {"after the last drawing the duration holds", layer->id(), 12, true, 15},
        {"before the first drawing", layer->id(), 1, true, 2},
        {"an audio layer", audio->id(), 12, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectLayer(e, c.layer, true);
        e.setCurrentFrame(c.frame);
        // Counted afresh for each case, because drawings added by earlier cases stay in the clip.
        const int64_t drawingsBefore = clip().drawings.count();
        const size_t stepsBefore = history().undoStack().size();
        tryEditorCreateDrawing(e, nullptr);
        if (!c.adds) {
            EXPECT_EQ(clip().drawings.count(), drawingsBefore);
            EXPECT_EQ(history().undoStack().size(), stepsBefore);
            continue;
        }
        EXPECT_EQ(clip().drawings.count(), drawingsBefore + 1);
        EXPECT_EQ(history().undoStack().size(), stepsBefore + 1);
        // The new drawing is found through the selection, which must have moved to it.
        ASSERT_TRUE(state().selectedDrawing);
        const auto drawing = clip().getDrawing(*state().selectedDrawing);
        ASSERT_TRUE(drawing);
        EXPECT_EQ(drawing->start, c.frame);
        EXPECT_EQ(drawing->end, c.end);
        EXPECT_EQ(drawing->layerId, layer->id());
    }
    // The layer's drawings stay in time order.
    std::vector<int64_t> starts;
    for (const GUID& id : layer->drawings) starts.push_back(clip().getDrawing(id)->start);
    EXPECT_EQ(starts, (std::vector<int64_t>{1, 3, 6, 9, 10, 12}));
}

TEST_F(AnimationEditorPlaybackTest, ADrawingMadeForAToolIsOneUndoStep) {
    AnimationEditor& e = openWithDrawings();
    e.setCurrentFrame(12);
    // The placeholder belongs to no drawing yet; the call gives it a drawing id and puts it into
    // the clip.
    auto placeholder = std::make_shared<PlaceholderLayer>(GUID("placeholder"));
    tryEditorCreateDrawing(e, placeholder);
    ASSERT_TRUE(state().selectedDrawing);
    const GUID made = *state().selectedDrawing;
    EXPECT_EQ(placeholder->drawingId, made);
    EXPECT_EQ(clip().getDrawing(made)->layers, std::vector<GUID>{placeholder->id()});
    EXPECT_EQ(state().selectedDrawingLayer, placeholder->id());

    // One undo has to take away the drawing, its placeholder and the entry in the layer's list
    // together, which leaves the three original drawings.
    pemlark::undo(*e.editor());
    EXPECT_FALSE(clip().getDrawing(made));
    EXPECT_FALSE(clip().layers[placeholder->id()]);
    const auto restored = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[layer->id()]);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->drawings.size(), 3u);

    pemlark::redo(*e.editor());
    ASSERT_TRUE(clip().getDrawing(made));
    EXPECT_TRUE(clip().layers[placeholder->id()]);
    const auto redone = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[layer->id()]);
    EXPECT_EQ(redone->drawings.size(), 4u);
}

// The first stroke on an empty frame makes its drawing with an unnamed placeholder, which the
// stroke's layer then takes the name of: it is named as the timeline names a new drawing's layer.
TEST_F(AnimationEditorPlaybackTest, ADrawingMadeForAToolNamesItsUnnamedLayer) {
    AnimationEditor& e = openWithDrawings();
    struct Case {
        const char* label;
        std::string name, expected;
        int64_t frame;
    };
    const Case cases[] = {
        {"unnamed", "", localized("layer") + " 1", 12},
        {"named", "Ink", "Ink", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        e.setCurrentFrame(c.frame);
        auto placeholder = std::make_shared<PlaceholderLayer>(GUID());
        placeholder->name = c.name;
        tryEditorCreateDrawing(e, placeholder);
        // Shows that a drawing was made before the placeholder is looked up in the clip, where a
        // missing layer would give a null pointer.
        ASSERT_TRUE(placeholder->drawingId);
        EXPECT_EQ(clip().layers[placeholder->id()]->name, c.expected);
    }
}

TEST_F(AnimationEditorPlaybackTest, TheBackupTimerCountsMinutesUntilTheEditorIsDisposed) {
    // Starting from 5 rather than 0 shows that the timer adds to the project's stored count.
    project->setMinutesOpenSinceLastBackupNotification(5);
    AnimationEditor& e = open();
    // The waits are in seconds: 59 leave the count alone and one more completes the minute.
    wait(59);
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 5);
    wait(1);
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 6);
    wait(60);
    wait(60);
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 8);
    e.endEditingCurrentClipAndDispose();
    // Five more minutes would bring the count to 13 if the timer outlived the editor.
    wait(300);
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 8);
}

TEST_F(AnimationEditorPlaybackTest, ADisposedEditorIgnoresThePlaybackCallbacks) {
    AnimationEditor& e = openWithDrawings();
    e.setCurrentFrame(3);
    e.endEditingCurrentClipAndDispose();
    // The controller still has its delegate after disposal, so late callbacks can arrive and must
    // be ignored there.
    const std::shared_ptr<AnimationPlaybackControllerDelegate> delegate = e.playbackController()->delegate();
    ASSERT_NE(delegate, nullptr);
    // Frame 8 differs from the playhead at 3, so a callback that got through would show. A normal
    // stop hands the canvas back to the editor, which is why the canvas delegate is checked as
    // well.
    delegate->playbackControllerDidChange(8);
    delegate->playbackControllerDidStop();
    EXPECT_EQ(e.currentFrame(), 3);
    EXPECT_EQ(canvas->delegate(), nullptr);
}

}  // namespace
}  // namespace pemlark
