#pragma once
// The drawing drags and retiming of the animation editor: planning and applying drags of drawings
// on the timeline, moving drawing edges, and deleting the content of selected drawings.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/foundation/Forward.hpp"

#include <cstdint>
#include <unordered_set>

namespace pemlark {

// Moves the start or end edges of the drawings; refused on a locked or hidden layer.
void tryRetimeDrawings(AnimationEditor& editor, const RetimeDrawingAction& action);
// Deletes, as one deletion, the content layers of each drawing among the ids, of a group's
// children and of a frame-by-frame layer's drawings; the drawings and layers themselves stay.
void deleteLayersOfSelection(AnimationEditor& editor, std::unordered_set<GUID> ids);

// Plans where the dragged items land for a hover at frame on row layerIndex of the hierarchy.
void updateMoveData(AnimationEditor& editor, int64_t frame, int64_t layerIndex, bool magnetic,
                    const FlattenedHierarchy& layerHierarchy,
                    DrawingsMoveData& moveData);
// Applies a drop as "action.move_drawings"; entries the clip no longer matches are skipped.
void moveDrawings(AnimationEditor& editor, const MoveDrawingsAction& action);

}  // namespace pemlark
