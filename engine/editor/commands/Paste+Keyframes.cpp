// Pasting copied keyframes onto the channels selected in the timeline, and
// handing a copied easing curve to whoever applies it.
#include "engine/editor/commands/Paste.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace pemlark {
namespace {

// The selected rows' leaf channels, each once, in the order the rows are visited.
std::vector<KeyframeTrack> pasteKeyframesTargets(const ProjectEditState::TrackSet& selected, const AnimationClip& clip) {
    // A selected group row stands for its leaf channels, so selecting a group together with one of
    // its channels would name that channel twice; seen prevents pasting into it twice.
    std::vector<KeyframeTrack> targets;
    std::unordered_set<KeyframeTrack> seen;
    for (const KeyframeTrack& track : selected) {
        const auto layer = clip.layers[track.layerId];
        if (!layer) continue;
        for (KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(track.channel, *layer, false)) {
            KeyframeTrack target{layer->id(), std::move(channel)};
            // The set stores its own copy first, which is why the target can be moved into the
            // list afterwards.
            if (seen.insert(target).second) targets.push_back(std::move(target));
        }
    }
    return targets;
}

}  // namespace

// Pairs each copied track with each selected leaf channel that can take it. One copied channel
// with three selected layers that have it gives three pairs. An empty result means that nothing
// can be pasted.
std::optional<CanPasteKeyframesResult> matchKeyframePasteTracks(const AnimationEditor& editor) {
    const auto context = editor.editContext();
    if (!context || !context->clipboard.copiedKeyframes || context->clipboard.copiedKeyframes->keyframes.empty())
        return std::nullopt;
    const std::vector<CopiedKeyframes::KeyframeCopyData>& copied = context->clipboard.copiedKeyframes->keyframes;
    const ProjectEditState::TrackSet& selected = editor.project()->editState().selectedChannelsOrGroups;
    const AnimationClip& clip = *editor.currentClip();

    const std::vector<KeyframeTrack> targets = pasteKeyframesTargets(selected, clip);
    // Counts distinct channels, not tracks: the same channel copied from two layers is one entry.
    std::unordered_set<std::string> copiedChannels;
    for (const auto& entry : copied) copiedChannels.insert(entry.track.channel.stringValue());

    if (selected.empty()) return std::nullopt;
    const KeyframeTrack& first = *selected.begin();
    const auto firstLayer = clip.layers[first.layerId];
    if (!firstLayer) return std::nullopt;
    // With one copied channel and one selected row that has a single leaf, the user's choice is
    // unambiguous and the names need not agree, so keyframes can go to a different channel. In all
    // other cases channels are matched by name.
    const bool singleChannel = copiedChannels.size() == 1 && selected.size() == 1 &&
                               KeyframeUIState::nonGroupChannels(first.channel, *firstLayer, false).size() == 1;

    CanPasteKeyframesResult result;
    for (const auto& entry : copied) {
        for (const KeyframeTrack& target : targets) {
            if (!singleChannel && target.channel != entry.track.channel) continue;
            const auto layer = clip.layers[target.layerId];
            if (!layer) continue;
            // The copied channel decides what the target must hold, even when pasted elsewhere.
            const auto property = layer->getKeyframePropertyRef(entry.track.channel);
            // Skips layers that lack the copied channel and those whose value type there differs
            // from the copied values.
            if (!property || property->getValueType() != entry.keyframes.valueType()) continue;
            result.matchingCopiedKeyframes.push_back({entry, layer->id(), target.channel});
        }
    }
    if (result.matchingCopiedKeyframes.empty()) return std::nullopt;
    // Counts selected rows, not leaves, so for a single group row this reports the group's
    // channel.
    if (selected.size() == 1) {
        result.singleSelectedProperty = first.layerId;
        result.singleSelectedChannel = first.channel;
    }
    return result;
}

// Tells only whether tracks match; whether the layers may be edited is tested in pasteKeyframes.
bool canPasteKeyframes(const AnimationEditor& editor) { return matchKeyframePasteTracks(editor).has_value(); }

void pasteKeyframes(AnimationEditor& editor, std::optional<int64_t> atAbsoluteFrame) {
    const std::optional<CanPasteKeyframesResult> match = matchKeyframePasteTracks(editor);
    if (!match) return;
    // Each layer is listed once, however many of its channels receive keyframes.
    std::vector<GUID> targets;
    for (const MatchingKeyframePasteTrack& track : match->matchingCopiedKeyframes)
        if (std::find(targets.begin(), targets.end(), track.targetLayerId) == targets.end())
            targets.push_back(track.targetLayerId);
    // Asked before the undo step opens, so a refusal leaves the history untouched.
    if (!keyframeLayersAllowEdit(editor, targets)) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.paste_keyframes");
    }
    // The first keyframe over all tracks, on the scale that includes each track's offset. Keys on
    // 3 and 8 with offset 0 and a key on 1 with offset 10 start at 3 and 11, so earliest is 3.
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (const MatchingKeyframePasteTrack& track : match->matchingCopiedKeyframes) {
        const CopiedKeyframes::KeyframeCopyData& data = track.keyframeData;
        if (!data.keyframes.localFrames.empty())
            earliest = std::min(earliest, data.keyframes.localFrames.front() + data.offsetFromFirstDrawing);
    }
    // The start value survives only if every track was empty; the step is closed without a paste.
    if (earliest == std::numeric_limits<int64_t>::max()) {
        if (history) history->endEdits();
        return;
    }
    for (const MatchingKeyframePasteTrack& track : match->matchingCopiedKeyframes) {
        const auto layer = editor.currentClip()->layers[track.targetLayerId];
        if (!layer) continue;
        const CopiedKeyframes::KeyframeCopyData& data = track.keyframeData;
        // Without a requested frame, a track is shifted by its own offset alone. With one, the
        // layer's local frame replaces earliest: for local frame 20, earliest 3 and offsets 0 and
        // 10, the shifts are 17 and 27, which puts keys 3 and 8 on 20 and 25 and key 1 on 28. The
        // spacing between tracks is kept. The local frame is found per layer, as one absolute
        // frame can differ between layers.
        int64_t pasteAt = data.offsetFromFirstDrawing;
        if (atAbsoluteFrame)
            pasteAt += editor.currentClip()->findLocalFrameOfLayer(*atAbsoluteFrame, *layer) - earliest;
        pasteKeyframeValues(*editor.editor(), *layer, track.targetChannel, data.keyframes, pasteAt);
    }
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    // The history is optional throughout: without one the keyframes are still pasted, only outside
    // any undo step.
    if (history) history->endEdits();
}

bool canPasteEasing(const AnimationEditor& editor) {
    const auto context = editor.editContext();
    return context && context->clipboard.copiedEasing;
}

// Changes nothing itself and opens no undo step; that is up to apply, which runs before this
// returns and not at all without a copied curve. The curve it gets is a reference into the
// clipboard, so a callback that needs it later must take a copy.
void pasteEasing(const AnimationEditor& editor, const std::function<void(const EasingCurve&)>& apply) {
    const auto context = editor.editContext();
    if (!context || !context->clipboard.copiedEasing) return;
    apply(context->clipboard.copiedEasing->easingCurve);
}

}  // namespace pemlark
