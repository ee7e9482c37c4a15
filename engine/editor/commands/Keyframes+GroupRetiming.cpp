// Moving a group layer's frame range on the timeline with everything below it
// (nested groups' ranges, drawings of frame-by-frame layers, keyframes of every layer and
// effect), and letting a group run to the end of the clip.
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/commands/Keyframes.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>
#include <array>

namespace pemlark {
namespace {

// The keyframes of the layer and of each of its effects the clip holds, moved by the offset.
void retimeGroupKeyframesWithEffects(const AnimationClip& clip, BaseLayer& layer, int64_t offset, Editor& editor) {
    retimeGroupLayerBody(layer, offset, editor);
    if (!layer.effects) return;
    // Iterates a copy of the ids, so the list stays fixed while the edits run. An id the clip no
    // longer holds is passed over.
    for (const GUID& effectId : std::vector<GUID>(*layer.effects))
        if (const auto effect = clip.layers[effectId]) retimeGroupLayerBody(*effect, offset, editor);
}

}  // namespace

// Shifts a copy of the layer's keyframes across all channels and writes it back as a single edit.
// A layer without keyframes gets no edit.
void retimeGroupLayerBody(BaseLayer& layer, int64_t offset, Editor& editor) {
    if (!layer.keyframes) return;
    KeyframeData shifted = *layer.keyframes;
    for (auto& [channel, data] : shifted.data) {
        // Runs from the last keyframe to the first, so removing one does not shift the indices
        // still to be visited.
        for (int64_t k = data.count() - 1; k >= 0; --k) {
            // One moved before 0 or, from a damaged file's frame, past the Int range is dropped.
            int64_t frame = 0;
            // With an offset of -5, keyframes at 2, 5 and 9 become: dropped, 0 and 4.
            if (__builtin_add_overflow(data.localFrames[size_t(k)], offset, &frame) || frame < 0) data.removeKeyframe(k);
            else data.localFrames[size_t(k)] = frame;
        }
    }
    (void)edit(editor, "", layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(shifted)));
}

// Moves the start, and with retimeEnd the end too, then shifts everything below by the same delta.
// Without retimeEnd the end stays where it is.
void retimeGroupLayer(AnimationEditor& editor, const GUID& id, int64_t newStart, bool retimeEnd) {
    AnimationClip& clip = *editor.currentClip();
    const auto group = layerAs<GroupLayer>(clip.layers[id]);
    // An unset start differs from every number, so a group without one still passes with newStart
    // 1. It then gets an explicit start and a delta of 0.
    if (!group || group->drawingId || group->startFrame == newStart || newStart < 1) return;
    // The start may land on the end but not pass it: with an end of 10 and no retimeEnd, 10 is
    // accepted and 11 refused.
    if (group->endFrame && *group->endFrame < newStart && !retimeEnd) return;

    // An unset start counts as frame 1. Moving from 5 to 8 gives 3.
    const int64_t delta = newStart - group->startFrame.value_or(1);
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.retime_group");
    }
    Editor& host = *editor.editor();
    (void)edit(host, "", *group, groupLayerProperties().startFrame, std::optional<int64_t>(newStart));
    if (retimeEnd) {
        // A group without an end runs to the last frame, so that frame is shifted and becomes an
        // explicit end. With a delta of 3, an end of 20 becomes 23.
        const int64_t oldEnd = group->endFrame ? *group->endFrame : lastFrame(editor);
        (void)edit(host, "", *group, groupLayerProperties().endFrame, std::optional<int64_t>(std::max<int64_t>(1, oldEnd + delta)));
    }

    // Nested groups are shifted in place and not through retimeGroupLayer, because the flattened
    // list already brings up their contents; a recursive call would shift those twice.
    for (const GUID& descendantId : flatten(group->children, clip, false)) {
        const auto descendant = clip.layers[descendantId];
        if (!descendant) continue;
        if (const auto nested = layerAs<GroupLayer>(descendant)) {
            // A nested range of 3 to 4 with a delta of -5 becomes 1 to 1: the start is held at 1
            // and the end is not allowed before it. A nested group without an end stays without
            // one.
            const int64_t start = std::max<int64_t>(1, nested->startFrame.value_or(1) + delta);
            (void)edit(host, "", *nested, groupLayerProperties().startFrame, std::optional<int64_t>(start));
            if (nested->endFrame)
                (void)edit(host, "", *nested, groupLayerProperties().endFrame,
                                  std::optional<int64_t>(std::max(*nested->endFrame + delta, start)));
        } else if (const auto animation = layerAs<StandardAnimationLayer>(descendant)) {
            // The first drawing never starts before frame 1.
            int64_t shift = delta;
            // One shift serves all drawings of the layer, which keeps their lengths and gaps. If
            // the first starts at 3 and delta is -5, the shift is -2 and it lands on frame 1.
            if (!animation->drawings.empty())
                if (const auto first = clip.getDrawing(animation->drawings.front()))
                    shift = std::max(delta, 1 - first->start);
            for (const GUID& drawingId : animation->drawings) {
                const auto drawing = clip.getDrawing(drawingId);
                if (!drawing) continue;
                // Registered before start and end change, so the history meets the drawing with
                // its old range.
                if (history) history->registerModifiedDrawing(*drawing, clip);
                clip.markDrawingAsUpdated(drawingId);
                drawing->start += shift;
                drawing->end += shift;
            }
        }
        retimeGroupKeyframesWithEffects(clip, *descendant, delta, host);
    }
    // The group is not among its own descendants, so its keyframes and those of its effects are
    // shifted here.
    if (delta != 0) retimeGroupKeyframesWithEffects(clip, *group, delta, host);

    host.setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.setNeedsRender();
    if (history) history->endEdits();
}

// Clears the end frame, which lets the group run to the last frame; its start and contents stay as
// they are. A refused edit returns before the history is opened and leaves no undo step.
void extendToEnd(AnimationEditor& editor, const GUID& id) {
    const auto group = layerAs<GroupLayer>(editor.currentClip()->layers[id]);
    if (!group) return;
    // A lengthening of the group: a locked or hidden one refuses, as its end handle does.
    if (!timelineLayersAllowEdit(editor, std::array{id})) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.retime_group");
    }
    (void)edit(*editor.editor(), "action.retime_group", *group, groupLayerProperties().endFrame,
                                std::optional<int64_t>());
    if (history) history->endEdits();
}

}  // namespace pemlark
