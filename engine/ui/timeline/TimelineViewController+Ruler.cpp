// The timeline's side of the frame-number ruler: the clip's loop range.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"

#include <algorithm>

namespace pemlark {

// Frames start at 1, so a lower start becomes 1, and null clears the bound but still turns the
// loop on. An end before the new start moves up to it: 5 to 10 with a start of 14 becomes 14 to
// 14.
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

// Works the other way round: a start past the new end moves down to it, so 5 to 10 with an end of
// 3 becomes 3 to 3.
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

}  // namespace pemlark
