#pragma once
// The timeline's commands on the edit state's selection: drawings and layers joining and leaving
// the secondary selection, and the keyframe rows (tracks) selected, hidden, shown again, and the
// channel groups expanded and collapsed per animation layer. None goes to the undo history; each
// asks the refreshes of what it changed but the one that clears the selected rows.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"

#include <optional>
#include <vector>

namespace pemlark {

// A drawing joins with its animation layer (unless that is the selected one) and its drawing
// layers; a layer of the clip joins alone. False, changing nothing, for another id.
bool addToSecondarySelection(AnimationEditor& editor, const GUID& id);
// The drawing and its drawing layers leave it.
void removeDrawingFromSecondarySelection(AnimationEditor& editor, const GUID& id);

// The selected tracks cleared; whether any was selected.
bool clearSelectedTracks(AnimationEditor& editor);
// With deselectOthers the others leave first; nothing is asked when no track is given and none
// was selected, or when no track is given without deselectOthers.
void selectTrack(AnimationEditor& editor, const std::optional<KeyframeTrack>& track, bool deselectOthers);
void deselectTrack(AnimationEditor& editor, const std::optional<KeyframeTrack>& track);
// The row hidden under the layer and out of the selection.
void hideTrack(AnimationEditor& editor, const GUID& layerId, const KeyframeTrack& track);
// Keyframe mode, and the layer's hidden rows shown again: while the selected layer is inside it,
// only its own rows, the layer's and their effects'.
void showAllProperties(AnimationEditor& editor, const GUID& layerId);
// The tracks out of the row layer's hidden set.
void unhideTracks(AnimationEditor& editor, const GUID& rowLayer, const std::vector<KeyframeTrack>& tracks);
// The group's channels shown as rows of their own under the row layer, unhidden.
void expandChannelGroup(AnimationEditor& editor, const GUID& rowLayer, const KeyframeTrack& group);
void collapseChannelGroup(AnimationEditor& editor, const GUID& rowLayer, const KeyframeTrack& group);

}  // namespace pemlark
