#pragma once
// The marker commands: frame markers, the fill reference and the clip's thumbnail frame.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/MarkerRecords.hpp"

#include <cstdint>

namespace pemlark {

// False, changing nothing, for a negative index, a bad range or an overlap with another marker.
bool editMarker(AnimationEditor& editor, const EditMarkerAction& action);
void setFillReference(AnimationEditor& editor, const ChangeFillReferenceAction& action);
void setThumbnailFrame(AnimationEditor& editor, int64_t frame);

}  // namespace pemlark
