// The timeline's side of the frame-number ruler (the clip's loop range) and of the keyframe rows.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"

#include <algorithm>

namespace pemlark {

void TimelineViewController::setLoopStart(std::optional<int64_t> frame) {
    const auto e = editor.lock();
    if (!e) return;
    PerClipEditState state = e->perClipEditState();
    state.loop.enabled = true;
    state.loop.start = frame ? std::optional<int64_t>(std::max<int64_t>(*frame, 1)) : std::nullopt;
    if (frame && state.loop.end) state.loop.end = std::max(*state.loop.end, *state.loop.start);
    e->setPerClipEditState(state);
    setNeedsRefresh({RefreshFlags::modifyAnimation});
}

void TimelineViewController::setLoopEnd(std::optional<int64_t> frame) {
    const auto e = editor.lock();
    if (!e) return;
    PerClipEditState state = e->perClipEditState();
    state.loop.enabled = true;
    state.loop.end = frame ? std::optional<int64_t>(std::max<int64_t>(*frame, 1)) : std::nullopt;
    if (frame && state.loop.start) state.loop.start = std::min(*state.loop.start, *state.loop.end);
    e->setPerClipEditState(state);
    setNeedsRefresh({RefreshFlags::modifyAnimation});
}

void TimelineViewController::showKeyframeActions(const std::vector<KeyframeTrack>& tracks, bool onKeyframe,
                                                 std::pair<int64_t, int64_t> absoluteFrames, bool useCurrentFrame,
                                                 const std::shared_ptr<ui::View>& sourceView,
                                                 std::optional<graphics::Rect> sourceRect) {
    lastKeyframeActionsRequest = KeyframeActionsRequest{tracks, onKeyframe, absoluteFrames, useCurrentFrame, sourceView, sourceRect};
}

}  // namespace pemlark
