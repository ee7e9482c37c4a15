// Keyframe drags on the timeline. Each hover update moves the dragged keyframes
// from where they were before the drag by one common shift, held inside each layer's drawing, and
// writes each touched channel back as one edit of the layer's keyframes of that channel.
#include "engine/editor/commands/Keyframes.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/KeyframeRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {
namespace {

// The local frames a keyframe of the layer may sit on: 0 to the last (the drawing's length minus
// 1; unbounded outside a drawing), and the frame local frame 0 is on.
struct KeyframeMoveBounds {
    int64_t start = 1;
    int64_t lastLocalFrame = std::numeric_limits<int64_t>::max();
};

KeyframeMoveBounds keyframeMoveBounds(const AnimationClip& clip, const BaseLayer& layer) {
    const auto drawing = clip.findDrawingOfLayerOrEffect(layer);
    if (!drawing) return {};
    return {drawing->start, drawing->end - drawing->start};
}

// The moves of one channel of one layer in one update.
struct KeyframeChannelMoves {
    KeyframeTrack track;
    std::shared_ptr<BaseLayer> layer;
    std::vector<KeyframesMoveData::Move> moves;
};

}  // namespace

void moveKeyframesAndUpdateMoveData(AnimationEditor& editor, const MoveKeyframesAction& action) {
    KeyframesMoveData& data = *action.moveData;
    const int64_t frame = action.frame;
    if (data.lastHoveredFrame == frame) return;
    data.lastHoveredFrame = frame;
    data.moves.clear();
    if (data.dragItems.empty()) return;

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MoveKeyframesAction::localizationKey);
    }
    const auto close = [&history] {
        if (history) history->endEdits();
    };
    AnimationClip& clip = *editor.currentClip();

    if (!data.alreadyCheckedLayerLockedStatus) {
        std::vector<GUID> layerIds;
        for (const auto& item : data.dragItems)
            if (clip.layers[item.keyframeInfo.layerId]) layerIds.push_back(item.keyframeInfo.layerId);
        if (!keyframeLayersAllowEdit(editor, layerIds)) data.layersAreEditable = false;
        data.alreadyCheckedLayerLockedStatus = true;
    }
    const int64_t itemCount = int64_t(data.dragItems.size());
    if (!data.layersAreEditable || data.indexOfReferenceDragItem < 0 || data.indexOfReferenceDragItem >= itemCount)
        return close();

    // Where each item lands with the reference on the hovered frame, and the one correction that
    // keeps every item inside its drawing; opposite needs leave the drag where it was.
    const int64_t reference = data.dragItems[size_t(data.indexOfReferenceDragItem)].keyframeInfo.localFrame;
    std::vector<int64_t> destinations;
    std::vector<KeyframeMoveBounds> bounds;
    for (const auto& item : data.dragItems) {
        const auto layer = clip.layers[item.keyframeInfo.layerId];
        if (!layer) return close();
        bounds.push_back(keyframeMoveBounds(clip, *layer));
        destinations.push_back((frame - bounds.back().start) + (item.keyframeInfo.localFrame - reference));
    }
    int64_t correction = 0;
    for (int64_t i = 0; i < itemCount; ++i) {
        const int64_t dest = destinations[size_t(i)];
        const int64_t last = bounds[size_t(i)].lastLocalFrame;
        if (dest < 0) {
            if (correction < 0) return close();
            correction = std::max(correction, -dest);
        } else if (dest > last) {
            if (correction > 0) return close();
            correction = std::min(correction, last - dest);
        }
    }

    // The moves, grouped by layer and channel in the order the items first name them.
    bool reordered = false;
    std::vector<KeyframeChannelMoves> channels;
    for (int64_t i = 0; i < itemCount; ++i) {
        const auto& item = data.dragItems[size_t(i)];
        const auto layer = clip.layers[item.keyframeInfo.layerId];
        if (!layer) return close();
        const int64_t source = item.keyframeInfo.localFrame;
        const int64_t dest = destinations[size_t(i)] + correction;
        if (dest < 0 || dest > bounds[size_t(i)].lastLocalFrame) return close();
        for (const KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(item.channelOrGroup, *layer, false)) {
            const KeyframeChannelData* now = layer->keyframes ? layer->keyframes->get(channel) : nullptr;
            if (!now) continue;
            const int64_t low = std::min(source, dest);
            const int64_t high = std::max(source, dest);
            if (std::any_of(now->localFrames.begin(), now->localFrames.end(),
                            [&](int64_t f) { return f > low && f < high; }))
                reordered = true;
            const KeyframesMoveData::Move move{source, dest};
            data.moves[i] = move;
            KeyframeTrack track{layer->id(), channel};
            auto group = std::find_if(channels.begin(), channels.end(),
                                      [&](const KeyframeChannelMoves& c) { return c.track == track; });
            if (group == channels.end()) group = channels.insert(channels.end(), {std::move(track), layer, {}});
            group->moves.push_back(move);
        }
    }

    // Later-bound keyframes move last one first, earlier-bound ones first one first, so that no
    // dragged keyframe lands on one still to move.
    for (KeyframeChannelMoves& group : channels) {
        std::stable_sort(group.moves.begin(), group.moves.end(),
                         [](const KeyframesMoveData::Move& a, const KeyframesMoveData::Move& b) {
                             if (a.sourceLocalFrame < a.destinationLocalFrame)
                                 return a.sourceLocalFrame > b.sourceLocalFrame;
                             return a.sourceLocalFrame < b.sourceLocalFrame;
                         });
        BaseLayer& layer = *group.layer;
        const KeyframeChannel& channel = group.track.channel;
        const KeyframeChannelData* now = layer.keyframes ? layer.keyframes->get(channel) : nullptr;
        auto base = data.initialKeyframeChannelData.find(group.track);
        if (base == data.initialKeyframeChannelData.end())
            base = data.initialKeyframeChannelData.emplace(group.track, *now).first;
        KeyframeChannelData working = base->second;
        for (const KeyframesMoveData::Move& move : group.moves) {
            const auto& frames = working.localFrames;
            const auto found = std::lower_bound(frames.begin(), frames.end(), move.sourceLocalFrame);
            if (found == frames.end() || *found != move.sourceLocalFrame) continue;
            const int64_t index = int64_t(found - frames.begin());
            // The layer already shows this step (the drag went on against a limit).
            if (index < now->count() && now->localFrames[size_t(index)] == move.destinationLocalFrame) return close();
            working.moveKeyframe(index, move.destinationLocalFrame);
        }
        (void)edit(*editor.editor(), "", layer, baseLayerProperties().keyframeChannel(channel),
                                    std::optional<KeyframeChannelData>(std::move(working)));
    }

    if (reordered) data.movesDidReorderKeyframes = true;
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.setNeedsRender();
    close();
}

void finalizeKeyframesMove(AnimationEditor& editor, const KeyframesMoveData& moveData) {
    (void)moveData;
    editor.setNeedsRender();
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

}  // namespace pemlark
