#pragma once
// The keyframe commands of the timeline: adding, deleting and looping channel keyframes, keyframe
// drags, and retiming a group with its content. Tracks are visited by layer id, then by channel
// text. Each command first asks, once per layer, whether the layer (and the animation layer of its
// drawing) may be edited; a refusal shows its alert and changes nothing.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/KeyframeRecords.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pemlark {

// One undoable step: each leaf channel of each track gets a keyframe at the local frame (none:
// the current frame made local to the layer's drawing) holding the channel's value there.
void addChannelKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks,
                         std::optional<int64_t> localFrame);
// Selected keyframe positions per track.
using KeyframeIndicesPerTrack = std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>>;
// One undoable step: in each leaf channel of each track, the keyframes at the selected
// positions (an entry of the leaf's own track, else of the track), else those within the
// closed range of timeline frames (first, last). Clears the keyframe selection.
void deleteChannelKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks,
                            std::pair<int64_t, int64_t> absoluteFrames,
                            const std::optional<KeyframeIndicesPerTrack>& keyframeIndicesPerChannel);
// One undoable step: the span between the earliest and the latest selected keyframe of the
// tracks repeats; every leaf channel of the tracks gets keyframes at both ends and the one at
// the end the loop easing over the keyframes of the span.
void loopKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks);
// One hover update of a drag: the dragged keyframes move, from where they were before the
// drag, by the hovered frame's distance to the reference keyframe, held inside their
// drawings. One undoable step with one record per channel; updates inside an outer open
// group merge into one record per channel.
void moveKeyframesAndUpdateMoveData(AnimationEditor& editor, const MoveKeyframesAction& action);
// The drop: a full render and the animation refresh; nothing is recorded.
void finalizeKeyframesMove(AnimationEditor& editor, const KeyframesMoveData& moveData);

// One undoable step: the group starts at newStart and everything below it (nested groups'
// ranges, drawings, keyframes of layers and effects) moves along; with retimeEnd its end too.
void retimeGroupLayer(AnimationEditor& editor, const GUID& id, int64_t newStart, bool retimeEnd);
// One undoable step: the group loses its end frame and runs to the end of the clip.
void extendToEnd(AnimationEditor& editor, const GUID& id);
// Every keyframe of the layer moves by the offset; those that fall before local frame 0 go.
// One recorded edit of the layer's keyframes, made even for the offset 0.
void retimeGroupLayerBody(BaseLayer& layer, int64_t offset, Editor& editor);

}  // namespace pemlark
