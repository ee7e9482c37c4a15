/*
 * Changes the selection and row visibility held in the project's edit state, then asks the editor
 * for the refreshes that make the change show. The secondary selection keeps separate sets for
 * animation layers, drawings and drawing layers, and adding a drawing can touch all three. Tracks
 * live in one selected set, plus hidden and expanded sets keyed by animation layer. A track
 * carries its own layer id, which can differ from the layer whose set holds it. Expanding a group
 * goes on through unhideTracks, which also asks the layout refresh for it.
 */
#include "engine/editor/commands/TimelineSelection.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

namespace pemlark {
namespace {

void askTrackLayout(AnimationEditor& editor) {
    editor.editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
}

void askTrackSelection(AnimationEditor& editor) {
    editor.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeProperty);
    askTrackLayout(editor);
}

void askSecondarySelection(AnimationEditor& editor) {
    editor.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
}

}  // namespace

bool addToSecondarySelection(AnimationEditor& editor, const GUID& id) {
    ProjectEditState& state = editor.mutableEditState();
    const AnimationClip& clip = *editor.currentClip();
    // A drawing that belongs to no layer fails this test, and its id is then looked up among the
    // layers.
    if (const auto drawing = clip.drawings[id]; drawing && drawing->layerId) {
        if (state.selectedAnimationLayer != drawing->layerId) state.secondarySelectedAnimationLayers.insert(*drawing->layerId);
        state.secondarySelectedAnimationDrawings.insert(id);
        state.secondarySelectedDrawingLayers.insert(drawing->layers.begin(), drawing->layers.end());
    } else if (clip.layers.contains(id)) {
        state.secondarySelectedAnimationLayers.insert(id);
    } else {
        return false;
    }
    askSecondarySelection(editor);
    return true;
}

void removeDrawingFromSecondarySelection(AnimationEditor& editor, const GUID& id) {
    ProjectEditState& state = editor.mutableEditState();
    // Erased before the lookup, so the id leaves even when the clip has no such drawing. The
    // drawing's animation layer stays in the secondary selection.
    state.secondarySelectedAnimationDrawings.erase(id);
    if (const auto drawing = editor.currentClip()->drawings[id])
        for (const GUID& layer : drawing->layers) state.secondarySelectedDrawingLayers.erase(layer);
    askSecondarySelection(editor);
}

bool clearSelectedTracks(AnimationEditor& editor) {
    ProjectEditState::TrackSet& selected = editor.mutableEditState().selectedChannelsOrGroups;
    if (selected.empty()) return false;
    selected.clear();
    return true;
}

void selectTrack(AnimationEditor& editor, const std::optional<KeyframeTrack>& track, bool deselectOthers) {
    ProjectEditState::TrackSet& selected = editor.mutableEditState().selectedChannelsOrGroups;
    if (deselectOthers) {
        // Read before the clear, which would otherwise hide whether anything changed: with no
        // track given, two selected rows are cleared and refreshed, while an empty set ends the
        // call.
        const bool had = !selected.empty();
        selected.clear();
        if (!track && !had) return;
    } else if (!track) {
        return;
    }
    if (track) selected.insert(*track);
    askTrackSelection(editor);
}

void deselectTrack(AnimationEditor& editor, const std::optional<KeyframeTrack>& track) {
    if (track) editor.mutableEditState().selectedChannelsOrGroups.erase(*track);
    askTrackLayout(editor);
}

void hideTrack(AnimationEditor& editor, const GUID& layerId, const KeyframeTrack& track) {
    ProjectEditState& state = editor.mutableEditState();
    state.selectedChannelsOrGroups.erase(track);
    // Indexing creates the layer's hidden set on the first hide. The set belongs to the row's
    // animation layer, while the track may name another layer.
    state.hiddenChannelsOrGroupsPerAnimationLayer[layerId].insert(track);
    askTrackSelection(editor);
}

void showAllProperties(AnimationEditor& editor, const GUID& layerId) {
    PerClipEditState perClip = editor.perClipEditState();
    perClip.timelineMode = TimelineMode::keyframes;
    editor.setPerClipEditState(perClip);
    ProjectEditState& state = editor.mutableEditState();
    auto& hidden = state.hiddenChannelsOrGroupsPerAnimationLayer;
    const std::optional<GUID> current = editor.editor()->selectedLayer();
    const auto& clip = editor.currentClip();
    // Holds when the selected layer belongs to the row's animation layer; otherwise, or with
    // nothing selected, the whole hidden set is dropped.
    if (current && clip && clip->findAnimationLayerOfAnyLayer(current) == layerId) {
        // Only the rows of the selected layer and of the row's own layer, and of their effects.
        if (const auto it = hidden.find(layerId); it != hidden.end()) {
            // With S selected in row R, hidden tracks of S, of R and of an effect targeting either
            // are dropped, while those of another layer X are kept and so stay hidden. A track
            // whose layer the clip lacks is also kept, unless its id is that of S or R.
            ProjectEditState::TrackSet kept;
            for (const KeyframeTrack& t : it->second) {
                if (t.layerId == *current || t.layerId == layerId) continue;
                const auto layer = clip->layers[t.layerId];
                if (layer && layer->effectTargetId && (*layer->effectTargetId == *current || *layer->effectTargetId == layerId))
                    continue;
                kept.insert(t);
            }
            // An emptied entry is removed rather than stored as an empty set.
            if (kept.empty()) hidden.erase(it);
            else it->second = std::move(kept);
        }
    } else {
        hidden.erase(layerId);
    }
    askTrackLayout(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeKeyframingMode);
}

void unhideTracks(AnimationEditor& editor, const GUID& rowLayer, const std::vector<KeyframeTrack>& tracks) {
    auto& hidden = editor.mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer;
    // Uses find so that no empty set is created for a layer with nothing hidden; the layout is
    // asked either way.
    if (const auto it = hidden.find(rowLayer); it != hidden.end())
        for (const KeyframeTrack& t : tracks) it->second.erase(t);
    askTrackLayout(editor);
}

void expandChannelGroup(AnimationEditor& editor, const GUID& rowLayer, const KeyframeTrack& group) {
    editor.mutableEditState().expandedChannelGroupsPerAnimationLayer[rowLayer].insert(group);
    // The children take the group's layer id, so they can match tracks hidden under this row. If
    // the clip lacks that layer the list stays empty, and unhideTracks then only asks the layout.
    std::vector<KeyframeTrack> children;
    if (const auto layer = editor.currentClip()->layers[group.layerId])
        for (const KeyframeChannel& c : KeyframeUIState::channelsOrGroupsInGroup(group.channel, *layer))
            children.push_back({group.layerId, c});
    unhideTracks(editor, rowLayer, children);
}

void collapseChannelGroup(AnimationEditor& editor, const GUID& rowLayer, const KeyframeTrack& group) {
    auto& expanded = editor.mutableEditState().expandedChannelGroupsPerAnimationLayer;
    // Only the expanded mark goes; the children's hidden marks are left as they are, and the next
    // expansion clears them.
    if (const auto it = expanded.find(rowLayer); it != expanded.end()) it->second.erase(group);
    askTrackLayout(editor);
}

}  // namespace pemlark
