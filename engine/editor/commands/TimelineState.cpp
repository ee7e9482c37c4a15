/*
 * Changes the current clip's timeline state by copying it, altering the copy and handing it back
 * through setPerClipEditState; a change left in the copy would be lost. Where refreshes are asked,
 * they follow that write. The jumps pick a frame from the loop's bounds, move there and then stop
 * playback. The magnetic setting is the exception: it lies directly in the project's edit state
 * and is flipped in place.
 */
#include "engine/editor/commands/TimelineState.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/toolhost/Editor.hpp"

#include <algorithm>

namespace pemlark {
namespace {

void askTimelineLayout(AnimationEditor& editor) {
    editor.editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
}

}  // namespace

void setLoopStart(AnimationEditor& editor, std::optional<int64_t> frame) {
    PerClipEditState state = editor.perClipEditState();
    state.loop.enabled = true;
    // Frames count from 1, so a request for frame 0 or below is stored as 1.
    state.loop.start = frame ? std::optional<int64_t>(std::max<int64_t>(*frame, 1)) : std::nullopt;
    // With an end of 5, a start of 9 moves the end to 9 as well. The start holds a value here
    // because frame does.
    if (frame && state.loop.end) state.loop.end = std::max(*state.loop.end, *state.loop.start);
    editor.setPerClipEditState(state);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

void setLoopEnd(AnimationEditor& editor, std::optional<int64_t> frame) {
    PerClipEditState state = editor.perClipEditState();
    state.loop.enabled = true;
    state.loop.end = frame ? std::optional<int64_t>(std::max<int64_t>(*frame, 1)) : std::nullopt;
    // The mirror case: with a start of 9, an end of 5 pulls the start back to 5. Clearing the end
    // leaves the start alone.
    if (frame && state.loop.start) state.loop.start = std::min(*state.loop.start, *state.loop.end);
    editor.setPerClipEditState(state);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

void toggleLoop(AnimationEditor& editor) {
    PerClipEditState state = editor.perClipEditState();
    // The bounds are untouched, so turning the loop off and on again brings back the same range.
    state.loop.enabled = !state.loop.enabled;
    editor.setPerClipEditState(state);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

void setLoopMode(AnimationEditor& editor, LoopMode mode) {
    PerClipEditState state = editor.perClipEditState();
    state.loop.mode = mode;
    editor.setPerClipEditState(state);
}

void jumpToStart(AnimationEditor& editor) {
    const Loop& loop = editor.perClipEditState().loop;
    const int64_t target = loop.enabled && loop.start ? *loop.start : 1;
    // With a loop start of 10, a jump from frame 25 lands on 10, and a second jump, no longer past
    // it, lands on 1. Without an enabled loop or a loop start the result is 1 either way.
    editor.setCurrentFrame(target < editor.currentFrame() ? target : 1);
    stopPlayback(editor);
}

void jumpToEnd(AnimationEditor& editor) {
    const int64_t last = lastFrame(editor);
    const Loop& loop = editor.perClipEditState().loop;
    const int64_t target = loop.enabled && loop.end ? *loop.end : last;
    // With a loop end of 20 and a last frame of 48, frame 5 goes to 20, while frame 20 or later
    // goes to 48.
    editor.setCurrentFrame(editor.currentFrame() < target ? target : last);
    stopPlayback(editor);
}

void toggleOnionSkin(AnimationEditor& editor) {
    PerClipEditState state = editor.perClipEditState();
    state.onionSkinEnabled = !state.onionSkinEnabled;
    editor.setPerClipEditState(state);
    if (editor.canvas()) editor.canvas()->setNeedsRender(std::nullopt, true, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::onionSkinChanged);
}

void toggleKeyframeMode(AnimationEditor& editor) {
    const TimelineMode mode = editor.perClipEditState().timelineMode;
    // A mode other than keyframes goes to keyframes. setTimelineMode asks no refresh itself, so
    // the layout and mode refreshes are asked here.
    setTimelineMode(editor, mode == TimelineMode::keyframes ? TimelineMode::frameByFrame : TimelineMode::keyframes);
    askTimelineLayout(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeKeyframingMode);
}

void setTimelineMode(AnimationEditor& editor, TimelineMode mode) {
    PerClipEditState state = editor.perClipEditState();
    state.timelineMode = mode;
    editor.setPerClipEditState(state);
}

void setSingleFrameWidth(AnimationEditor& editor, double width) {
    PerClipEditState state = editor.perClipEditState();
    state.singleFrameWidth = width;
    editor.setPerClipEditState(state);
}

void setCustomTimelineHeight(AnimationEditor& editor, std::optional<double> height) {
    PerClipEditState state = editor.perClipEditState();
    state.customTimelineHeight = height;
    editor.setPerClipEditState(state);
    askTimelineLayout(editor);
}

void toggleMagneticTimeline(AnimationEditor& editor) {
    editor.mutableEditState().magneticTimeline = !editor.mutableEditState().magneticTimeline;
}

}  // namespace pemlark
