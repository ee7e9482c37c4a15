#pragma once
// The timeline's commands on the current clip's timeline state (its loop, onion skin, mode, frame
// width and panel height) and on where playback stands in it. None goes to the undo history; each
// asks the refreshes of what it changed.
#include "engine/editor/Forward.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

// The loop turned on with its start (end) at the frame, at least 1, the other end moved so the
// range stays ordered; none clears that end.
void setLoopStart(AnimationEditor& editor, std::optional<int64_t> frame);
void setLoopEnd(AnimationEditor& editor, std::optional<int64_t> frame);
void toggleLoop(AnimationEditor& editor);
void setLoopMode(AnimationEditor& editor, LoopMode mode);
// Playback stops at the loop's start (end) when the current frame is past it, else at the clip's
// first (last) frame.
void jumpToStart(AnimationEditor& editor);
void jumpToEnd(AnimationEditor& editor);

// The canvas draws the onion skin anew.
void toggleOnionSkin(AnimationEditor& editor);
void toggleKeyframeMode(AnimationEditor& editor);
// The mode without the mode's refreshes, which the caller asks (a drag lifts and drops in it).
void setTimelineMode(AnimationEditor& editor, TimelineMode mode);
// The frame width as stored; readers clamp it.
void setSingleFrameWidth(AnimationEditor& editor, double width);
// None: the panel's height follows its rows again.
void setCustomTimelineHeight(AnimationEditor& editor, std::optional<double> height);
// Drags of drawings push their neighbours while it is on.
void toggleMagneticTimeline(AnimationEditor& editor);

}  // namespace pemlark
