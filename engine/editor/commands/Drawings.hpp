#pragma once
// The drawing commands of the animation editor: adding, splitting, extending, duplicating,
// reversing, looping, deleting and clearing the drawings of frame-by-frame layers. Each command is
// one undoable step; records in DrawingRecords.hpp.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace pemlark {

// Each command is one undoable step. Adds a drawing to the action's frame-by-frame layer at
// its frame, splitting the drawing there when the preference (or forceAllowSplit) says so;
// sets the action's insertionFrame. A missing, locked or hidden layer changes nothing.
void addDrawing(AnimationEditor& editor, AddDrawingAction& action, bool forceAllowSplit);
// A drawing with a new placeholder at the current frame on every selected animation layer;
// the current frame moves to it.
void addDrawing(AnimationEditor& editor);
// A copy of the drawing under the current frame after it, or of two or more selected
// drawings after the last of them on each layer.
void duplicateDrawing(AnimationEditor& editor);
// Lengthens the drawing under the current frame of every selected animation layer by one.
void extendDrawing(AnimationEditor& editor);
void extendDrawing(AnimationEditor& editor, const ExtendDrawingAction& action);
// A new drawing right after drawing, the later drawings moved back by its length; the new
// drawing's first frame.
int64_t insertDrawingAfter(AnimationEditor& editor, const AddDrawingAction& action, const AnimationDrawing& drawing,
                           StandardAnimationLayer& layer, int64_t frame,
                           const std::shared_ptr<PlaceholderLayer>& placeholder);
// A new drawing over start...end holding copies of source's layers, else the placeholder,
// else nothing, listed in order on the layer.
std::shared_ptr<AnimationDrawing> addDrawingLayers(AnimationEditor& editor, int64_t start, int64_t end,
                                                   StandardAnimationLayer& layer,
                                                   const std::shared_ptr<AnimationDrawing>& source,
                                                   bool splitKeyframes,
                                                   const std::shared_ptr<PlaceholderLayer>& placeholder);
// Moves the drawings from the first starting at or after frame back just far enough for a
// drawing of length frames at frame.
void makeRoomForDrawing(AnimationEditor& editor, int64_t length, StandardAnimationLayer& layer, int64_t frame);
// Copies of the source's content layers into target; with splitKeyframes each copy is
// retimed by its kind so that its content continues where the source's was at newStart.
void copyDrawingLayers(AnimationEditor& editor, const AnimationDrawing& source, AnimationDrawing& target,
                       bool splitKeyframes,
                       int64_t newStart);

// Mirrors the drawings (all of one layer) inside the span from the first's start to the
// last's end.
void reverseDrawings(AnimationEditor& editor, const ReverseDrawingsAction& action);
// Wraps the drawings and timeline groups into a new group that loops them once.
void loopDrawings(AnimationEditor& editor, const std::unordered_set<GUID>& ids);
// Removes the drawings with their content; on a magnetic timeline the gap closes.
void deleteDrawing(AnimationEditor& editor, const DeleteDrawingAction& action);
// Empties the selected drawings and those under the selected timeline groups.
void clearSelectedDrawingsAndTimelineGroups(AnimationEditor& editor);

}  // namespace pemlark
