// The commands of the timeline's keyframe rows — adding keyframes to chosen
// channels at one frame, deleting selected keyframes or those within a range, and looping the
// span of the selected keyframes.
#include "engine/editor/commands/Keyframes.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The tracks by layer id, then by channel text: the order the commands visit them in.
std::vector<KeyframeTrack> keyframeTracksInOrder(const std::unordered_set<KeyframeTrack>& tracks) {
    // An unordered set has no fixed iteration order, so the tracks are sorted by explicit keys.
    // Each channel text is built once here instead of in every comparison. The pointers refer to
    // the caller's set, and the tracks are copied out only after sorting.
    std::vector<std::pair<std::string, const KeyframeTrack*>> keyed;
    keyed.reserve(tracks.size());
    for (const KeyframeTrack& track : tracks) keyed.emplace_back(track.channel.stringValue(), &track);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // The layer id decides first, so all tracks of one layer end up side by side; the channel
        // text only orders tracks within the same layer.
        if (a.second->layerId != b.second->layerId) return a.second->layerId < b.second->layerId;
        return a.first < b.first;
    });
    std::vector<KeyframeTrack> out;
    out.reserve(keyed.size());
    for (const auto& entry : keyed) out.push_back(*entry.second);
    return out;
}

// Lists each layer once, in order of first appearance, so that the permission check doesn't ask
// again for a second track of the same layer. Tracks A/x, A/y and B/x give A, B.
std::vector<GUID> keyframeTrackLayers(const std::vector<KeyframeTrack>& tracks) {
    std::vector<GUID> ids;
    for (const KeyframeTrack& track : tracks)
        if (std::find(ids.begin(), ids.end(), track.layerId) == ids.end()) ids.push_back(track.layerId);
    return ids;
}

// Null when the layer has no keyframes at all, so callers test the pointer before reading. They
// also call this again after an edit instead of holding on to the earlier pointer.
const KeyframeChannelData* keyframeChannelOf(const BaseLayer& layer, const KeyframeChannel& channel) {
    return layer.keyframes ? layer.keyframes->get(channel) : nullptr;
}

// The editor's history with a group open and named; none without a history.
std::shared_ptr<HistoryManager> keyframeBeginEdits(const AnimationEditor& editor, std::string_view name) {
    // A non-null result means a group is open, and the caller has to close it with endEdits. The
    // commands therefore do their early returns before calling this.
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(name);
    }
    return history;
}

// The index of the keyframe exactly at the frame, by bisection of the ascending frames.
std::optional<int64_t> keyframeIndexAt(const std::vector<int64_t>& frames, int64_t frame) {
    // The frames must be ascending. With frames 2, 5 and 9, asking for 5 gives index 1, asking for
    // 6 stops at the 9 and gives none, and asking for 12 reaches the end and gives none.
    const auto it = std::lower_bound(frames.begin(), frames.end(), frame);
    if (it == frames.end() || *it != frame) return std::nullopt;
    return int64_t(it - frames.begin());
}

}  // namespace

// The value to subtract from a timeline frame to get a local one. With a drawing that starts at
// 10, timeline frame 12 is local frame 2. Without a drawing the offset is 1, so timeline frame 1
// is local frame 0.
int64_t keyframeFrameOffset(const AnimationEditor& editor, const BaseLayer& layer) {
    const auto drawing = editor.currentClip()->findDrawingOfLayerOrEffect(layer);
    return drawing ? drawing->start : 1;
}

// A given localFrame is used unchanged for every track. Also called by loopKeyframes while that
// command's own group is open, so the group opened here can be nested.
void addChannelKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks,
                         std::optional<int64_t> localFrame) {
    if (tracks.empty()) return;
    const std::vector<KeyframeTrack> ordered = keyframeTracksInOrder(tracks);
    // Asked before the group is opened, so a refusal can return without leaving a group to close.
    if (!keyframeLayersAllowEdit(editor, keyframeTrackLayers(ordered))) return;
    const auto history = keyframeBeginEdits(editor, "action.add_keyframe");
    Editor& host = *editor.editor();
    for (const KeyframeTrack& track : ordered) {
        const auto layer = editor.currentClip()->layers[track.layerId];
        if (!layer) continue;
        // Computed per layer, because the same timeline frame can be a different local frame in
        // each drawing: at current frame 12, a layer whose drawing starts at 10 gets 2, and one
        // whose drawing starts at 4 gets 8.
        const int64_t frame = localFrame.value_or(editor.currentFrame() - keyframeFrameOffset(editor, *layer));
        for (const KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(track.channel, *layer, false)) {
            const KeyframePropertyRefPtr property = layer->getKeyframePropertyRef(channel);
            // A leaf channel for which this layer offers no property is skipped; the other
            // channels still get their keyframes.
            if (!property) continue;
            // The value the channel shows at the frame: tweened between its keyframes, else the
            // plain value. The keyframe on the frame takes it, or a new one (with the first-frame
            // rule).
            const KeyframeSingleValue value = findKeyframeValue(*layer, *property, frame);
            (void)editOnlyKeyframes(host, "", *layer, frame, channel, property, value);
            host.setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::modifyLayerProperty);
            layerDidChange(host, *layer);
        }
    }
    editor.setNeedsRender();
    host.setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (history) history->endEdits();
}

void deleteChannelKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks,
                            std::pair<int64_t, int64_t> absoluteFrames,
                            const std::optional<KeyframeIndicesPerTrack>& keyframeIndicesPerChannel) {
    if (tracks.empty()) return;
    const std::vector<KeyframeTrack> ordered = keyframeTracksInOrder(tracks);
    if (!keyframeLayersAllowEdit(editor, keyframeTrackLayers(ordered))) return;
    const auto history = keyframeBeginEdits(editor, "action.delete_keyframe");
    Editor& host = *editor.editor();
    // An empty map counts as no selection, so the frame range then applies to every channel.
    const KeyframeIndicesPerTrack* selection =
        keyframeIndicesPerChannel && !keyframeIndicesPerChannel->empty() ? &*keyframeIndicesPerChannel : nullptr;
    bool removed = false;
    for (const KeyframeTrack& track : ordered) {
        const auto layer = editor.currentClip()->layers[track.layerId];
        if (!layer) continue;
        const int64_t offset = keyframeFrameOffset(editor, *layer);
        // The range is closed and arrives in timeline frames, while keyframes are stored in local
        // ones. Timeline frames 12 to 15 with an offset of 10 become 2 to 5.
        const int64_t first = absoluteFrames.first - offset;
        const int64_t last = absoluteFrames.second - offset;
        for (const KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(track.channel, *layer, false)) {
            const std::unordered_set<int64_t>* indices = nullptr;
            if (selection) {
                // An entry for the leaf channel itself wins. Otherwise the entry of the visited
                // track is used, and its positions then apply to each leaf below it.
                auto it = selection->find(KeyframeTrack{track.layerId, channel});
                if (it == selection->end()) it = selection->find(track);
                if (it != selection->end()) indices = &it->second;
            }
            const KeyframeChannelData* data = keyframeChannelOf(*layer, channel);
            // Decided per channel: one without selected positions or without keyframe data falls
            // back to the range, even while other channels use the selection.
            if (indices && !indices->empty() && data) {
                // The frames as they are before the first removal name the selected keyframes.
                const std::vector<int64_t> frames = data->localFrames;
                // Highest position first. Since the frames come from the copy, a removal can't
                // shift what the remaining positions mean: with frames 0, 4 and 8 and positions 0
                // and 2, frame 8 goes first, then frame 0.
                std::vector<int64_t> sorted(indices->begin(), indices->end());
                std::sort(sorted.rbegin(), sorted.rend());
                for (const int64_t i : sorted) {
                    // A position that no longer fits the channel is ignored. This also matters
                    // when one track's positions are applied to several leaves with different
                    // keyframe counts.
                    if (i < 0 || i >= int64_t(frames.size())) continue;
                    removeKeyframes(host, *layer, channel, frames[size_t(i)], frames[size_t(i)]);
                    removed = true;
                }
            } else {
                // The range path sets the flag whether or not a keyframe lay in the range, so the
                // selection is cleared in that case too.
                removeKeyframes(host, *layer, channel, first, last);
                removed = true;
            }
        }
    }
    if (removed) {
        // The selection stores positions, not frames. After a removal the old positions could
        // point at other keyframes or past the end.
        editor.mutableEditState().selectedKeyframeIndices.clear();
        editor.setNeedsRender();
        host.setNeedsRefresh(RefreshFlags::modifyAnimation);
    }
    if (history) history->endEdits();
}

// Works in two passes: the first only reads, to find the span over all tracks, and the second
// writes the end keyframes and the loop easing. The second can't start earlier, because each
// channel needs the final span.
void loopKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks) {
    const std::vector<KeyframeTrack> ordered = keyframeTracksInOrder(tracks);
    if (!keyframeLayersAllowEdit(editor, keyframeTrackLayers(ordered))) return;
    const auto history = keyframeBeginEdits(editor, "action.loop_keyframes");
    // The span: the earliest and the latest selected keyframe; a track's selected positions
    // apply to each of its leaf channels.
    std::optional<int64_t> lowest;
    std::optional<int64_t> highest;
    // Positions are looked up under exactly the given track, so a track without its own entry adds
    // nothing to the span. It still gets the loop in the second pass.
    const auto& selection = editor.editState().selectedKeyframeIndices;
    for (const KeyframeTrack& track : ordered) {
        const auto layer = editor.currentClip()->layers[track.layerId];
        if (!layer) continue;
        const auto selected = selection.find(track);
        if (selected == selection.end()) continue;
        for (const KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(track.channel, *layer, false)) {
            const KeyframeChannelData* data = keyframeChannelOf(*layer, channel);
            if (!data) continue;
            for (const int64_t i : selected->second) {
                if (i < 0 || i >= data->count()) continue;
                const int64_t frame = data->localFrames[size_t(i)];
                // The first frame found seeds both bounds through value_or. Frames 6, 4 and 9 move
                // the span from 6–6 to 4–6 and then to 4–9.
                lowest = std::min(lowest.value_or(frame), frame);
                highest = std::max(highest.value_or(frame), frame);
            }
        }
    }
    // Both bounds are set together, so testing the lower one covers both. A single selected frame
    // gives no span to repeat, and nothing is changed.
    if (lowest && *lowest != *highest) {
        Editor& host = *editor.editor();
        for (const KeyframeTrack& track : ordered) {
            const auto layer = editor.currentClip()->layers[track.layerId];
            if (!layer) continue;
            for (const KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(track.channel, *layer, false)) {
                // Only channels that already have keyframe data take part; a channel without any
                // isn't given its first keyframes here.
                if (!keyframeChannelOf(*layer, channel)) continue;
                for (const int64_t end : {*lowest, *highest}) {
                    // Fetched again for each end, because adding the keyframe at the lower end may
                    // have changed the channel's data.
                    const KeyframeChannelData* data = keyframeChannelOf(*layer, channel);
                    if (data && !keyframeIndexAt(data->localFrames, end))
                        addChannelKeyframes(editor, {KeyframeTrack{track.layerId, channel}}, end);
                }
                // Read anew so that the count and indices below include the end keyframes just
                // added.
                const KeyframeChannelData* data = keyframeChannelOf(*layer, channel);
                if (!data) continue;
                // Counts the keyframes from the lower bound up to, but not including, the upper
                // one. With frames 0, 4, 6 and 10 and a span of 4 to 10, frame 0 is left out, 4
                // and 6 are counted, and the keyframe at index 3 gets loop(2).
                int64_t inSpan = 0;
                for (int64_t k = 0; k < data->count(); ++k) {
                    const int64_t frame = data->localFrames[size_t(k)];
                    if (frame == *highest) {
                        // The curves run parallel to the frames, so the index k of the end
                        // keyframe also addresses its easing curve.
                        const auto easing = baseLayerProperties()
                                                .keyframeChannel(channel)
                                                .value()
                                                .then<&KeyframeChannelData::easingCurves>("easingCurves")
                                                .at(k);
                        (void)edit(host, "", *layer, easing, EasingCurve::loop(inSpan));
                        // Leaving here also means that data isn't read again after the edit.
                        break;
                    }
                    if (frame >= *lowest && frame < *highest) ++inSpan;
                }
            }
        }
    }
    // Reached without a span as well, so the group opened above is closed either way.
    if (history) history->endEdits();
}

}  // namespace pemlark
