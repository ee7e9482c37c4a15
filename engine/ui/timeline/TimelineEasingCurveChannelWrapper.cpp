/*
 * Reads and writes easing curves for the keyframes that the timeline selection points at. For each
 * channel under a row, indices selected on the channel itself come first, then those selected on
 * the row, then the keyframe at or before the playhead. An index selected on a row counts the
 * keyframes the row shows, so it is turned into a local frame and then into the channel's own
 * index. get() returns the first curve it finds, while set() goes through every channel and wraps
 * all its writes in one history step.
 */
#include "engine/ui/timeline/TimelineEasingCurveChannelWrapper.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {
namespace {

// A set's indices in ascending order: the fixed order the wrapper visits them in.
std::vector<int64_t> sorted(const std::unordered_set<int64_t>& set) {
    std::vector<int64_t> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// The rows in a fixed order (layer id, then channel text).
std::vector<KeyframeTrack> ordered(const ProjectEditState::TrackSet& tracks) {
    std::vector<KeyframeTrack> out(tracks.begin(), tracks.end());
    std::sort(out.begin(), out.end(), [](const KeyframeTrack& a, const KeyframeTrack& b) {
        if (a.layerId != b.layerId) return a.layerId.text() < b.layerId.text();
        return a.channel.stringValue() < b.channel.stringValue();
    });
    return out;
}

// The keyframe at or before the local frame; none before the first.
std::optional<int64_t> keyframeAtOrBefore(const KeyframeChannelData& data, int64_t frame) {
    // Relies on localFrames being in ascending order, since the loop stops at the first later
    // frame. With frames 0, 10 and 20, frame 15 gives index 1, frame 20 gives index 2 and frame -1
    // gives none.
    std::optional<int64_t> found;
    for (size_t i = 0; i < data.localFrames.size() && data.localFrames[i] <= frame; ++i) found = int64_t(i);
    return found;
}

// The row's shown keyframes, through the timeline's keyframe display state.
const std::vector<KeyframeUIState::KeyframeInfo>* rowKeyframes(const TimelineViewController* timeline,
                                                               AnimationEditor& editor, const KeyframeTrack& row) {
    // Null means that the row's shown keyframes are unknown: there is no display state, the layer
    // has no animation layer, or the row is not listed. A result points into the timeline's state,
    // so it holds only until that state changes.
    if (!timeline || !timeline->keyframeState()) return nullptr;
    // The display state is grouped by animation layer, so the row's layer is resolved to that one
    // first.
    const std::optional<GUID> animationLayer = editor.currentClip()->findAnimationLayerOfAnyLayer(row.layerId);
    if (!animationLayer) return nullptr;
    const auto layer = timeline->keyframeState()->keyframes.find(*animationLayer);
    if (layer == timeline->keyframeState()->keyframes.end()) return nullptr;
    const auto list = layer->second.keyframes.find(row);
    return list == layer->second.keyframes.end() ? nullptr : &list->second;
}

}  // namespace

std::optional<EasingCurve> TimelineEasingCurveChannelWrapper::get() const {
    const auto e = editor.lock();
    if (!e) return std::nullopt;
    const int64_t playhead = e->currentLocalFrame().value_or(0);
    const ProjectEditState& state = e->editState();
    // The fixed order matters because the first curve found is returned; walking the set directly
    // could show a different curve for the same selection.
    for (const KeyframeTrack& row : ordered(tracks)) {
        const auto layer = e->currentClip()->layers[row.layerId];
        if (!layer || !layer->keyframes) continue;
        // A row can stand for several channels, and each is tried in turn until one has a curve to
        // show.
        for (const KeyframeChannel& ch : KeyframeUIState::nonGroupChannels(row.channel, *layer, false)) {
            const auto data = layer->keyframes->data.find(ch);
            if (data == layer->keyframes->data.end()) continue;
            const KeyframeChannelData& d = data->second;
            // Every index is checked against the number of curves, as that list is the one read;
            // it is not assumed to be as long as localFrames.
            const int64_t count = int64_t(d.easingCurves.size());
            if (const auto c = state.selectedKeyframeIndices.find({row.layerId, ch});
                c != state.selectedKeyframeIndices.end() && !c->second.empty()) {
                // Of several selected keyframes the lowest index is the one shown.
                const int64_t i = sorted(c->second).front();
                if (i >= 0 && i < count) return d.easingCurves[size_t(i)];
            }
            if (const auto r = state.selectedKeyframeIndices.find(row); r != state.selectedKeyframeIndices.end() && !r->second.empty()) {
                const int64_t u = sorted(r->second).front();
                if (const auto* list = rowKeyframes(timeline.lock().get(), *e, row); list && u >= 0 && u < int64_t(list->size())) {
                    // Translates through the frame: if the row shows frames 0, 10 and 20 and this
                    // channel has keyframes at 0 and 20, row index 2 means frame 20, which is
                    // index 1 in the channel.
                    const int64_t l = (*list)[size_t(u)].localFrame;
                    const auto m = std::find(d.localFrames.begin(), d.localFrames.end(), l);
                    if (m != d.localFrames.end() && m - d.localFrames.begin() < count)
                        return d.easingCurves[size_t(m - d.localFrames.begin())];
                }
            }
            // Also reached when the selection led to no curve in this channel.
            if (const auto i = keyframeAtOrBefore(d, playhead); i && *i < count) return d.easingCurves[size_t(*i)];
        }
    }
    return std::nullopt;
}

void TimelineEasingCurveChannelWrapper::set(const EasingCurve& easing) {
    const auto e = editor.lock();
    if (!e) return;
    // Each layer is listed once, so the permission check covers the whole edit before anything is
    // written.
    std::vector<GUID> layers;
    for (const KeyframeTrack& row : ordered(tracks))
        if (std::find(layers.begin(), layers.end(), row.layerId) == layers.end()) layers.push_back(row.layerId);
    // Comes before the history step is opened, so a refusal leaves no step behind. One refusal
    // stops the edit for all rows.
    if (!keyframeLayersAllowEdit(*e, layers)) return;
    const auto history = e->history();
    // From here every path has to reach endEdits at the bottom, so the loops skip with continue or
    // break and do not return. Without a history the curves are still written.
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.easing_curve");
    }
    const int64_t playhead = e->currentLocalFrame().value_or(0);
    // A copy, so the selection stays as it was at the start while the writes go on, and the
    // iterators into it remain valid.
    const ProjectEditState state = e->editState();
    for (const KeyframeTrack& row : ordered(tracks)) {
        const auto layer = e->currentClip()->layers[row.layerId];
        if (!layer || !layer->keyframes) continue;
        const auto r = state.selectedKeyframeIndices.find(row);
        for (const KeyframeChannel& ch : KeyframeUIState::nonGroupChannels(row.channel, *layer, false)) {
            const auto data = layer->keyframes->data.find(ch);
            if (data == layer->keyframes->data.end()) continue;
            // Copied because the writes below may replace the keyframes; the indices are worked
            // out from the state before this channel's first write.
            const KeyframeChannelData d = data->second;
            std::vector<int64_t> indices;
            if (const auto c = state.selectedKeyframeIndices.find({row.layerId, ch}); c != state.selectedKeyframeIndices.end()) {
                indices = sorted(c->second);
            } else if (r != state.selectedKeyframeIndices.end()) {
                if (const auto* list = rowKeyframes(timeline.lock().get(), *e, row)) {
                    for (const int64_t u : sorted(r->second)) {
                        if (u < 0 || u >= int64_t(list->size())) continue;
                        // The frame need not match a keyframe of this channel: with keyframes at 0
                        // and 20, a shown frame of 10 gives index 0, the keyframe whose stretch
                        // contains it. Two shown keyframes can thus lead to the same index, which
                        // then gets the same easing twice. A frame before the channel's first
                        // keyframe adds nothing.
                        if (const auto i = keyframeAtOrBefore(d, (*list)[size_t(u)].localFrame)) indices.push_back(*i);
                    }
                } else {
                    indices = sorted(r->second);
                }
            } else if (const auto i = keyframeAtOrBefore(d, playhead)) {
                indices.push_back(*i);
            }
            for (const int64_t i : indices) {
                // The layer's channel is looked up again: each write may replace the keyframes.
                if (!layer->keyframes) break;
                const auto now = layer->keyframes->data.find(ch);
                if (now == layer->keyframes->data.end()) break;
                // Checked against the curves as they are now; an index without a curve is passed
                // over and the remaining ones are still tried.
                if (i < 0 || i >= int64_t(now->second.easingCurves.size())) continue;
                EditKeyframeAction::edit("", *layer, ch, KeyframeOperation::editEasing(i, easing), *e->editor());
            }
        }
    }
    // Refresh and render are requested once after all the writes, not for each keyframe.
    e->editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    if (e->canvas()) e->canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) history->endEdits();
}

}  // namespace pemlark
