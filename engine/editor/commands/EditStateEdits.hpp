#pragma once
// The edit state's values that the screens change: the secondary selections, the effect
// selection, the timeline's property rows and keyframe selections, which property rows are hidden
// or expanded, the onion skin, the magnetic timeline and the project's export choices. None is
// recorded for undo; the caller raises the refresh its view needs.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Project;

enum class SecondarySelectionList : uint8_t { animationLayers, drawingLayers, animationDrawings, effects };

// False when the id was there already (or, for removing, was not there).
bool addToSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, const GUID& id);
bool removeFromSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, const GUID& id);
void setSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, std::unordered_set<GUID> ids);

// A drawing joins the secondary selection with its animation layer (unless that one is selected)
// and its drawing layers; an animation layer joins alone. False, changing nothing, for an id that
// is neither in the current clip.
bool addDrawingOrLayerToSecondarySelection(AnimationEditor& editor, const GUID& id);
// The drawing and its drawing layers leave the secondary selection.
void removeDrawingFromSecondarySelection(AnimationEditor& editor, const GUID& drawing);

// The selected effect becomes none when it is this one; the id leaves the secondary selection.
void deselectEffect(AnimationEditor& editor, const GUID& id);
// No selected effect; with secondaryToo no secondary selected effects either.
void deselectEffects(AnimationEditor& editor, bool secondaryToo);

// The selected property rows (channels or groups) of the timeline.
void setSelectedTracks(AnimationEditor& editor, ProjectEditState::TrackSet tracks);
// False when the row was selected already (or, for removing, was not selected).
bool addSelectedTrack(AnimationEditor& editor, const KeyframeTrack& track);
bool removeSelectedTrack(AnimationEditor& editor, const KeyframeTrack& track);
// The row leaves the selection and is hidden under the animation layer.
void hideTrack(AnimationEditor& editor, const GUID& animationLayer, const KeyframeTrack& track);
// The selected keyframes, by property row and index in the row.
using KeyframeSelection = std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>>;
void setSelectedKeyframes(AnimationEditor& editor, KeyframeSelection selection);
void addSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index);
// A row left without selected keyframes leaves the selection.
void removeSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index);
// The rows leave the animation layer's hidden rows, when it has any.
void unhideTracks(AnimationEditor& editor, const GUID& animationLayer, const std::vector<KeyframeTrack>& tracks);
// Shows the keyframes mode with the animation layer's hidden rows shown again: while the selected
// layer is in that animation layer, only the rows of the selected layer, of the animation layer
// and of their effects; otherwise all. Raises the layout and mode refreshes.
void showAllTracks(AnimationEditor& editor, const GUID& animationLayer);
// A property group expanded into its rows under the animation layer, and folded back.
void expandTrackGroup(AnimationEditor& editor, const GUID& animationLayer, const KeyframeTrack& group);
void collapseTrackGroup(AnimationEditor& editor, const GUID& animationLayer, const KeyframeTrack& group);

void setOnionSkin(AnimationEditor& editor, const OnionSkin& onionSkin);
void setMagneticTimeline(AnimationEditor& editor, bool magnetic);

// The project's own export choices; none forgets them.
void setProjectExportSettings(Project& project, std::optional<PerProjectExportSettings> settings);

}  // namespace pemlark
