#pragma once
// Gathers what the timeline shows in keyframe mode: for each row of the layer hierarchy whose
// keyframes are shown, the property rows of its content layer and of the effects on it (group rows
// standing for an effect or the layer), each row's keyframes at clip frames, which groups expand or
// collapse, and the frames the collected layers span. Built whole on each keyframe-mode refresh.
// Main thread.
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"

#include <memory>
#include <span>

namespace pemlark {

class AnimationClip;
class AnimationEditor;
class FlattenedHierarchy;
class ResourceManager;
struct ProjectEditState;

struct KeyframeUIStateOptions {
    // Property rows under every row, else under the selected and secondary selected rows only.
    bool allLayers = false;
    // With an effect of the row's content layer selected, that effect's channels alone.
    bool onlyShowChannelsOfSelectedEffect = false;
    // The bone the bone tool has selected while it is the editor's tool: a bones effect shows
    // that bone's rows. -1: rows that stand for every bone at once.
    int64_t selectedBoneIndex = -1;
};

// The rows are the hierarchy's node ids, top to bottom. A row whose layer, content layer or
// drawings are missing gets no entry; a drawing ending before it starts counts as one frame.
[[nodiscard]] KeyframeUIState buildKeyframeUIState(AnimationClip& clip, const ProjectEditState& state,
                                                   std::span<const GUID> rows, const KeyframeUIStateOptions& options,
                                                   ResourceManager* resources);
// The same from the editor's clip, edit state and preferences.
[[nodiscard]] std::shared_ptr<KeyframeUIState> makeKeyframeUIState(AnimationEditor& editor,
                                                                   const FlattenedHierarchy& hierarchy);

}  // namespace pemlark
