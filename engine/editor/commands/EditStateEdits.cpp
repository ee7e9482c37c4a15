/*
 * Writes the selections, onion skin and export choices held in a project's edit state. Each
 * function fetches the mutable state, through the editor or, for the export settings, directly
 * from the project, and changes it in place. The secondary selections share one helper that maps
 * the list's enum value to its set, so adding, removing and replacing work alike on each list.
 * Nothing here touches the history or raises a refresh.
 */
#include "engine/editor/commands/EditStateEdits.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/project/Project.hpp"

namespace pemlark {
namespace {

// Returns a reference into the state, so callers change the stored set itself. A new list needs a
// case here as well as its enum value.
std::unordered_set<GUID>& secondaryList(ProjectEditState& state, SecondarySelectionList list) {
    switch (list) {
    case SecondarySelectionList::animationLayers: return state.secondarySelectedAnimationLayers;
    case SecondarySelectionList::drawingLayers: return state.secondarySelectedDrawingLayers;
    case SecondarySelectionList::animationDrawings: return state.secondarySelectedAnimationDrawings;
    case SecondarySelectionList::effects: return state.secondarySelectedEffects;
    }
    // Reached only by a value outside the enumerators; it keeps the function returning a valid
    // reference.
    return state.secondarySelectedEffects;
}

}  // namespace

bool addToSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, const GUID& id) {
    return secondaryList(editor.mutableEditState(), list).insert(id).second;
}

bool removeFromSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, const GUID& id) {
    return secondaryList(editor.mutableEditState(), list).erase(id) != 0;
}

void setSecondarySelection(AnimationEditor& editor, SecondarySelectionList list, std::unordered_set<GUID> ids) {
    secondaryList(editor.mutableEditState(), list) = std::move(ids);
}

void deselectEffect(AnimationEditor& editor, const GUID& id) {
    ProjectEditState& state = editor.mutableEditState();
    // Another selected effect stays selected; only a match is reset, while the secondary set drops
    // the id either way.
    if (state.selectedEffect == id) state.selectedEffect.reset();
    state.secondarySelectedEffects.erase(id);
}

void deselectEffects(AnimationEditor& editor, bool secondaryToo) {
    ProjectEditState& state = editor.mutableEditState();
    state.selectedEffect.reset();
    if (secondaryToo) state.secondarySelectedEffects.clear();
}

void setSelectedTracks(AnimationEditor& editor, ProjectEditState::TrackSet tracks) {
    editor.mutableEditState().selectedChannelsOrGroups = std::move(tracks);
}

void setSelectedKeyframes(AnimationEditor& editor, KeyframeSelection selection) {
    editor.mutableEditState().selectedKeyframeIndices = std::move(selection);
}

void addSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index) {
    // The index operator creates the row's set on its first keyframe, and inserting an index twice
    // changes nothing.
    editor.mutableEditState().selectedKeyframeIndices[track].insert(index);
}

void removeSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index) {
    auto& selected = editor.mutableEditState().selectedKeyframeIndices;
    const auto it = selected.find(track);
    // Looked up with find, as the index operator would add an empty row for an unknown track.
    if (it == selected.end()) return;
    it->second.erase(index);
    // With {3, 7} selected, removing 3 keeps the row with {7}; removing 7 then erases the row too.
    if (it->second.empty()) selected.erase(it);
}

void setOnionSkin(AnimationEditor& editor, const OnionSkin& onionSkin) { editor.mutableEditState().onionSkin = onionSkin; }

void setOnionSkinOutOfPegTransform(AnimationEditor& editor, int64_t offset, const std::optional<AffineTransform>& transform) {
    editor.mutableEditState().onionSkin.setOutOfPegTransform(offset, transform);
}

void setSelectedPathControlPoints(AnimationEditor& editor, PathControlPoints points) {
    editor.mutableEditState().selectedPathControlPoints = std::move(points);
}

void setProjectExportSettings(Project& project, std::optional<PerProjectExportSettings> settings) {
    project.mutableEditState().exportSettings = std::move(settings);
}

}  // namespace pemlark
