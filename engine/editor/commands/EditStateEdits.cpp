#include "engine/editor/commands/EditStateEdits.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"

namespace pemlark {
namespace {

std::unordered_set<GUID>& secondaryList(ProjectEditState& state, SecondarySelectionList list) {
    switch (list) {
    case SecondarySelectionList::animationLayers: return state.secondarySelectedAnimationLayers;
    case SecondarySelectionList::drawingLayers: return state.secondarySelectedDrawingLayers;
    case SecondarySelectionList::animationDrawings: return state.secondarySelectedAnimationDrawings;
    case SecondarySelectionList::effects: return state.secondarySelectedEffects;
    }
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

bool addDrawingOrLayerToSecondarySelection(AnimationEditor& editor, const GUID& id) {
    ProjectEditState& state = editor.mutableEditState();
    const AnimationClip& clip = *editor.currentClip();
    if (const auto drawing = clip.drawings[id]; drawing && drawing->layerId) {
        if (state.selectedAnimationLayer != drawing->layerId) state.secondarySelectedAnimationLayers.insert(*drawing->layerId);
        state.secondarySelectedAnimationDrawings.insert(id);
        state.secondarySelectedDrawingLayers.insert(drawing->layers.begin(), drawing->layers.end());
        return true;
    }
    if (!clip.layers.contains(id)) return false;
    state.secondarySelectedAnimationLayers.insert(id);
    return true;
}

void removeDrawingFromSecondarySelection(AnimationEditor& editor, const GUID& drawing) {
    ProjectEditState& state = editor.mutableEditState();
    state.secondarySelectedAnimationDrawings.erase(drawing);
    if (const auto found = editor.currentClip()->drawings[drawing])
        for (const GUID& layer : found->layers) state.secondarySelectedDrawingLayers.erase(layer);
}

void deselectEffect(AnimationEditor& editor, const GUID& id) {
    ProjectEditState& state = editor.mutableEditState();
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

bool addSelectedTrack(AnimationEditor& editor, const KeyframeTrack& track) {
    return editor.mutableEditState().selectedChannelsOrGroups.insert(track).second;
}

bool removeSelectedTrack(AnimationEditor& editor, const KeyframeTrack& track) {
    return editor.mutableEditState().selectedChannelsOrGroups.erase(track) != 0;
}

void hideTrack(AnimationEditor& editor, const GUID& animationLayer, const KeyframeTrack& track) {
    ProjectEditState& state = editor.mutableEditState();
    state.selectedChannelsOrGroups.erase(track);
    state.hiddenChannelsOrGroupsPerAnimationLayer[animationLayer].insert(track);
}

void setSelectedKeyframes(AnimationEditor& editor, KeyframeSelection selection) {
    editor.mutableEditState().selectedKeyframeIndices = std::move(selection);
}

void addSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index) {
    editor.mutableEditState().selectedKeyframeIndices[track].insert(index);
}

void removeSelectedKeyframe(AnimationEditor& editor, const KeyframeTrack& track, int64_t index) {
    auto& selected = editor.mutableEditState().selectedKeyframeIndices;
    const auto it = selected.find(track);
    if (it == selected.end()) return;
    it->second.erase(index);
    if (it->second.empty()) selected.erase(it);
}

void unhideTracks(AnimationEditor& editor, const GUID& animationLayer, const std::vector<KeyframeTrack>& tracks) {
    auto& hidden = editor.mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer;
    const auto it = hidden.find(animationLayer);
    if (it == hidden.end()) return;
    for (const KeyframeTrack& t : tracks) it->second.erase(t);
}

void showAllTracks(AnimationEditor& editor, const GUID& animationLayer) {
    PerClipEditState perClip = editor.perClipEditState();
    perClip.timelineMode = TimelineMode::keyframes;
    editor.setPerClipEditState(perClip);
    auto& hidden = editor.mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer;
    const std::optional<GUID> current = editor.editor()->selectedLayer();
    const auto& clip = editor.currentClip();
    if (current && clip && clip->findAnimationLayerOfAnyLayer(current) == animationLayer) {
        if (const auto it = hidden.find(animationLayer); it != hidden.end()) {
            ProjectEditState::TrackSet kept;
            for (const KeyframeTrack& t : it->second) {
                if (t.layerId == *current || t.layerId == animationLayer) continue;
                const auto layer = clip->layers[t.layerId];
                if (layer && layer->effectTargetId &&
                    (*layer->effectTargetId == *current || *layer->effectTargetId == animationLayer))
                    continue;
                kept.insert(t);
            }
            if (kept.empty()) hidden.erase(it);
            else it->second = std::move(kept);
        }
    } else {
        hidden.erase(animationLayer);
    }
    editor.editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeKeyframingMode);
}

void expandTrackGroup(AnimationEditor& editor, const GUID& animationLayer, const KeyframeTrack& group) {
    editor.mutableEditState().expandedChannelGroupsPerAnimationLayer[animationLayer].insert(group);
}

void collapseTrackGroup(AnimationEditor& editor, const GUID& animationLayer, const KeyframeTrack& group) {
    auto& expanded = editor.mutableEditState().expandedChannelGroupsPerAnimationLayer;
    if (const auto it = expanded.find(animationLayer); it != expanded.end()) it->second.erase(group);
}

void setOnionSkin(AnimationEditor& editor, const OnionSkin& onionSkin) { editor.mutableEditState().onionSkin = onionSkin; }

void setMagneticTimeline(AnimationEditor& editor, bool magnetic) { editor.mutableEditState().magneticTimeline = magnetic; }

void setProjectExportSettings(Project& project, std::optional<PerProjectExportSettings> settings) {
    project.mutableEditState().exportSettings = std::move(settings);
}

}  // namespace pemlark
