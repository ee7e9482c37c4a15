#pragma once
// The edit state's values that the screens and tools change: the secondary selections, the effect
// selection, the timeline's property rows and keyframe selections, the selected path points, the
// onion skin and the project's export choices (the timeline's own rows and modes:
// TimelineSelection, TimelineState). None is recorded for undo; the caller raises the refresh its
// view needs.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pemlark {

class Project;

enum class SecondarySelectionList : uint8_t { animationLayers, drawingLayers, animationDrawings, effects };

// False when the id was there already (or, for removing, was not there).
bool addToSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, const GUID& id);
bool removeFromSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, const GUID& id);
void setSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, std::unordered_set<GUID> ids);

// The selected effect becomes none when it is this one; the id leaves the secondary selection.
void deselectEffect(AnimationEditor& editor, const GUID& id);
// No selected effect; with secondaryToo no secondary selected effects either.
void deselectEffects(AnimationEditor& editor, bool secondaryToo);

// The selected property rows (channels or groups) of the timeline.
void setSelectedTracks(AnimationEditor& editor, ProjectEditState::TrackSet tracks);
// The selected keyframes, by property row and index in the row.
using KeyframeSelection = std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>>;
void setSelectedKeyframes(AnimationEditor& editor, KeyframeSelection selection);
void addSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index);
// A row left without selected keyframes leaves the selection.
void removeSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index);
void setOnionSkin(AnimationEditor& editor, const OnionSkin& onionSkin);
// One out-of-peg transform of the onion skin (OnionSkin::setOutOfPegTransform).
void setOnionSkinOutOfPegTransform(AnimationEditor& editor, int64_t offset, const std::optional<AffineTransform>& transform);

// The selected control points of the selected path layer, by subpath and index.
using PathControlPoints = std::unordered_set<Path::ControlPointIndex>;
void setSelectedPathControlPoints(AnimationEditor& editor, PathControlPoints points);

// The project's own export choices; none forgets them.
void setProjectExportSettings(Project& project, std::optional<PerProjectExportSettings> settings);

}  // namespace pemlark
