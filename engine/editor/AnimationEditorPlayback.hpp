#pragma once
// The animation editor's playback family: playing the clip, moving the playhead by drawings, and
// a drawing for a tool that starts on an empty frame (AnimationEditor+Playback.cpp).
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

[[nodiscard]] bool isPlaying(const AnimationEditor& editor);
// From the current frame, or from 1 when it stands at or past the last frame without a loop; the
// canvas draws from the playback controller and the Editor is inactive meanwhile.
void startPlayback(AnimationEditor& editor);
// Back to the frame playback started from when the preferences ask it; nothing when not playing.
void stopPlayback(AnimationEditor& editor);
// The frame playback started from; none when not playing.
[[nodiscard]] std::optional<int64_t> previousFrameBeforePlay(const AnimationEditor& editor);
void goToPreviousDrawing(AnimationEditor& editor);
void goToNextDrawing(AnimationEditor& editor);
void goToLastFrame(AnimationEditor& editor);
// The clip's last globally visible frame.
[[nodiscard]] int64_t lastFrame(AnimationEditor& editor);
// A drawing at the current frame of the selected layer for a tool that starts where there is none
// (the Editor's delegate asks it).
void tryEditorCreateDrawing(AnimationEditor& editor, const std::shared_ptr<PlaceholderLayer>& placeholder);
// A drawing of the selected frame-by-frame layer at the current frame, as an undoable step;
// with a placeholder the drawing holds it, else nothing. None when the layer has a drawing
// exposed there.
std::shared_ptr<AnimationDrawing> addDrawingAtCurrentFrame(AnimationEditor& editor, const GUID& layerId,
                                                           const std::shared_ptr<PlaceholderLayer>& placeholder);

}  // namespace pemlark
