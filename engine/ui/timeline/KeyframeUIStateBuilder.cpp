/*
 * Works out which keyframe tracks each timeline row shows, in what order, under which names and
 * with which keyframes. makeKeyframeUIState gathers the preferences, the selected bone and the row
 * ids; buildKeyframeUIState runs one Builder over the rows. For each row the Builder picks a
 * content layer, then collects tracks from effects and from the layer itself: leaf lists first,
 * then the merged lists of groups, then the visible rows. That order matters, as merging reads the
 * leaf lists and the rows read the merge results. Hidden and expanded sets are looked up by row
 * id, not by content layer.
 */
#include "engine/ui/timeline/KeyframeUIStateBuilder.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

using Info = KeyframeUIState::KeyframeInfo;
using TrackSet = std::unordered_set<KeyframeTrack>;

// Groups nest a few levels at most; a layer that answers ever deeper groups is cut off here.
constexpr int MAX_GROUP_DEPTH = 8;

// Stands for a whole layer or effect as a header row. Paired with the layer's id it makes a track
// like any other, so the hidden set can hold it too.
const KeyframeChannel& propertyGroupChannel() {
    static const KeyframeChannel channel = KeyframeChannel::channel("property_group");
    return channel;
}

bool isPlain(const KeyframeChannel& c, std::string_view name) {
    return c.kind == KeyframeChannel::Kind::channel && c.name == name;
}

// Two or more children make a group; none, or one, leave the channel a leaf.
bool isGroup(const std::vector<KeyframeChannel>& children) { return children.size() >= 2; }

// Carries the state of one build. The last visible frame is kept across rows, while mOut, mHidden,
// mExpanded, mMin and mMax are set afresh by row() before anything is collected. It holds
// references to the clip, state and options, so it must not outlive them.
class Builder {
public:
    Builder(AnimationClip& clip, const ProjectEditState& state, const KeyframeUIStateOptions& options,
            ResourceManager* resources)
        : mClip(clip), mState(state), mOptions(options), mResources(resources) {}

    void row(const GUID& r, KeyframeUIState& out) {
        // A row dropped here, or one without content, gets no entry in out at all, which is
        // different from an entry without tracks.
        if (!mOptions.allLayers && mState.selectedAnimationLayer != r && !mState.secondarySelectedAnimationLayers.contains(r))
            return;
        const std::optional<GUID> contentId = contentOf(r);
        if (!contentId) return;
        const std::shared_ptr<BaseLayer> content = mClip.layers[*contentId];
        if (!content) return;
        static const TrackSet none;
        const auto hidden = mState.hiddenChannelsOrGroupsPerAnimationLayer.find(r);
        const auto expanded = mState.expandedChannelGroupsPerAnimationLayer.find(r);
        mHidden = hidden == mState.hiddenChannelsOrGroupsPerAnimationLayer.end() ? &none : &hidden->second;
        mExpanded = expanded == mState.expandedChannelGroupsPerAnimationLayer.end() ? &none : &expanded->second;
        mOut = KeyframeUIState::KeyframesInLayer{};
        // The limits start crossed over so that the first collect() replaces both. If none runs
        // they stay crossed, and the range falls back to frame 1 alone.
        mMin = std::numeric_limits<int64_t>::max();
        mMax = std::numeric_limits<int64_t>::min();

        const auto& effectsOfContent = content->effects;
        const std::optional<GUID>& selectedEffect = mState.selectedEffect;
        // The narrowed view needs the selected effect to be on the content layer and present in
        // the clip; otherwise the full list is built. The effect's tracks then come without a
        // header row.
        if (mOptions.onlyShowChannelsOfSelectedEffect && selectedEffect && effectsOfContent &&
            std::find(effectsOfContent->begin(), effectsOfContent->end(), *selectedEffect) != effectsOfContent->end() &&
            mClip.layers.contains(*selectedEffect)) {
            collect(*mClip.layers[*selectedEffect]);
            mOut.layers = {*selectedEffect};
        } else {
            bool hadEffects = false;
            // When the row shows a drawing's layer, the effects of the row's own layer come first,
            // then those of the drawing's layer.
            if (*contentId != r) {
                if (const auto rowLayer = mClip.layers[r]; rowLayer && rowLayer->effects && !rowLayer->effects->empty()) {
                    hadEffects = true;
                    for (const GUID& id : *rowLayer->effects) addEffectGroup(id);
                }
            }
            if (effectsOfContent) {
                hadEffects = hadEffects || !effectsOfContent->empty();
                for (const GUID& id : *effectsOfContent) addEffectGroup(id);
            }
            bool collectContent = true;
            // The content gets a header only where effects are listed beside it; effects that end
            // up with no tracks still count. Hiding that header drops the content's tracks, yet
            // its id still goes into layers.
            if (hadEffects) {
                const KeyframeTrack group{*contentId, propertyGroupChannel()};
                if (mHidden->contains(group)) {
                    collectContent = false;
                } else {
                    mOut.visiblePropertiesOrGroups.push_back(group);
                    mOut.channelNames[group] = localized(localizationKey(content->type()));
                    mOut.keyframes[group] = {};
                }
            }
            if (collectContent) collect(*content);
            mOut.layers.push_back(*contentId);
        }
        mOut.continuitySegmentRange = mMax < mMin ? KeyframeUIState::FrameRange{1, 1} : KeyframeUIState::FrameRange{mMin, mMax};
        out.keyframes[r] = std::move(mOut);
    }

private:
    // The layer whose channels the row shows; none when a drawing is missing or none has layers.
    std::optional<GUID> contentOf(const GUID& r) const {
        // A selected drawing layer wins over the default, which is the first layer of the first
        // drawing that has any. Empty drawings are passed over, but a missing one ends the search
        // with no content.
        if (mState.selectedAnimationLayer == r && mState.selectedDrawingLayer) return mState.selectedDrawingLayer;
        const std::shared_ptr<BaseLayer> layer = mClip.layers[r];
        if (!layer || layer->type() != LayerType::standard) return r;
        const auto* standard = layerAs<StandardAnimationLayer>(layer.get());
        if (!standard) return r;
        for (const GUID& id : standard->drawings) {
            const AnimationDrawing* drawing = mClip.drawings.get(id);
            if (!drawing) return std::nullopt;
            if (!drawing->layers.empty()) return drawing->layers.front();
        }
        return std::nullopt;
    }

    void addEffectGroup(const GUID& id) {
        const std::shared_ptr<BaseLayer> effect = mClip.layers[id];
        if (!effect) return;
        const KeyframeTrack group{id, propertyGroupChannel()};
        if (mHidden->contains(group)) return;
        mOut.visiblePropertiesOrGroups.push_back(group);
        mOut.channelNames[group] = localized(localizationKey(effect->type()));
        mOut.keyframes[group] = {};
        collect(*effect);
        // The header goes in before its tracks are known. If it is still last, collect() added no
        // rows and it is taken out again, though its name, its empty list and the effect's share
        // of the frame range remain.
        if (mOut.visiblePropertiesOrGroups.back() == group) mOut.visiblePropertiesOrGroups.pop_back();
        else mOut.layers.push_back(id);
    }

    [[nodiscard]] bool hidden(const GUID& layer, const KeyframeChannel& c) const { return mHidden->contains({layer, c}); }

    [[nodiscard]] bool allChildrenHidden(const GUID& layer, const std::vector<KeyframeChannel>& children) const {
        return std::all_of(children.begin(), children.end(), [&](const KeyframeChannel& k) { return hidden(layer, k); });
    }

    // The layer's frames: its drawing's, else the clip's whole content.
    std::pair<int64_t, int64_t> segment(const BaseLayer& layer) {
        if (const auto drawing = mClip.findDrawingOfLayerOrEffect(layer.id()))
            return {drawing->start, std::max(drawing->end, drawing->start)};
        // Worked out at most once per build, and only when some layer belongs to no drawing.
        if (!mLastVisibleFrame) mLastVisibleFrame = mClip.getLastFrames(mResources).lastGloballyVisibleFrame;
        return {1, std::max<int64_t>(*mLastVisibleFrame, 1)};
    }

    struct Collecting {
        const BaseLayer* layer = nullptr;
        std::unordered_map<KeyframeChannel, std::vector<KeyframeChannel>> children;
        std::unordered_map<KeyframeChannel, std::pair<bool, KeyframeChannel>> merged;
    };

    const std::vector<KeyframeChannel>& childrenOf(Collecting& c, const KeyframeChannel& channel) {
        // The returned reference survives later insertions made while recursing, because
        // unordered_map does not move its elements when it grows.
        auto it = c.children.find(channel);
        if (it == c.children.end())
            it = c.children.emplace(channel, KeyframeUIState::channelsOrGroupsInGroup(channel, *c.layer)).first;
        return it->second;
    }

    void leavesOf(Collecting& c, const KeyframeChannel& channel, int depth, std::vector<KeyframeChannel>& out) {
        const GUID& id = c.layer->id();
        if (hidden(id, channel)) return;
        const std::vector<KeyframeChannel> kids = childrenOf(c, channel);
        // A channel with a single child is itself the leaf. merge() and displayRows() make the
        // same test with the same depth limit, which keeps lists and rows in step, so change all
        // three together.
        if (!isGroup(kids) || depth >= MAX_GROUP_DEPTH) {
            out.push_back(channel);
            return;
        }
        if (allChildrenHidden(id, kids)) return;
        // A group may list itself among its children; without this check it would recurse into
        // itself down to the depth limit.
        for (const KeyframeChannel& k : kids)
            if (k != channel) leavesOf(c, k, depth + 1, out);
    }

    // The representative channel of a group whose keyframes stand for it, merging its children's.
    KeyframeChannel merge(Collecting& c, const KeyframeChannel& channel, int depth) {
        // Each channel is merged once per collected layer. The stored pair says whether the
        // children's keyframes agree and which channel's list stands for them.
        if (const auto m = c.merged.find(channel); m != c.merged.end()) return m->second.second;
        const std::vector<KeyframeChannel> kids = childrenOf(c, channel);
        if (!isGroup(kids) || depth >= MAX_GROUP_DEPTH) {
            c.merged[channel] = {true, channel};
            return channel;
        }
        auto& keyframes = mOut.keyframes;
        const GUID& id = c.layer->id();
        KeyframeChannel representative = kids.front();
        bool matching = true;
        bool havePrevious = false;
        const std::vector<Info>* previous = nullptr;
        for (const KeyframeChannel& k : kids) {
            if (k == channel) continue;
            const std::vector<KeyframeChannel>& grandKids = childrenOf(c, k);
            const std::vector<Info>* list = nullptr;
            if (grandKids.empty() || isGroup(grandKids)) {
                representative = merge(c, k, depth + 1);
                // A child group that disagrees within itself makes this group disagree too, and
                // its list is not compared further.
                if (!c.merged[k].first) {
                    matching = false;
                    continue;
                }
                const auto it = keyframes.find({id, representative});
                list = it == keyframes.end() ? nullptr : &it->second;
            } else {
                const auto it = keyframes.find({id, k});
                list = it == keyframes.end() ? nullptr : &it->second;
            }
            // Compared children agree only if each has a list and the lists are equal. A hidden
            // leaf has no list, so it breaks the match with its siblings, while a visible leaf
            // without keyframes has an empty one. With x and y both at 0 and 5 the group matches;
            // with y at 0 and 6 it does not.
            if (havePrevious && (!list || !previous || *list != *previous)) matching = false;
            // This pointer into keyframes is kept while later merges insert there, so the map must
            // be one that does not move its values.
            previous = list;
            havePrevious = true;
        }
        c.merged[channel] = {matching, representative};
        const KeyframeTrack track{id, channel};
        if (matching) {
            const auto it = keyframes.find({id, representative});
            if (it != keyframes.end()) {
                // Copied out first, since indexing by track may insert an entry and invalidate the
                // iterator.
                std::vector<Info> copy = it->second;
                keyframes[track] = std::move(copy);
            } else {
                keyframes.erase(track);
            }
        } else {
            // Children that disagree give the union of their frames, keeping the first child's
            // entry for a shared local frame: 0, 5 and 0, 6 become 0, 5, 6. Sorting is needed
            // because the lists are appended child by child.
            std::vector<Info> all;
            std::unordered_set<int64_t> seen;
            for (const KeyframeChannel& k : kids) {
                const auto it = keyframes.find({id, k});
                if (it == keyframes.end()) continue;
                for (const Info& info : it->second)
                    if (seen.insert(info.localFrame).second) all.push_back(info);
            }
            std::stable_sort(all.begin(), all.end(), [](const Info& a, const Info& b) { return a.localFrame < b.localFrame; });
            keyframes[track] = std::move(all);
        }
        return representative;
    }

    void displayRows(Collecting& c, const KeyframeChannel& channel, int depth, std::vector<KeyframeTrack>& out) {
        const GUID& id = c.layer->id();
        const std::vector<KeyframeChannel> kids = childrenOf(c, channel);
        const KeyframeTrack track{id, channel};
        // Leaves are added without asking the hidden set; collect() and the loop below have
        // already left hidden ones out.
        if (!isGroup(kids) || depth >= MAX_GROUP_DEPTH) {
            out.push_back(track);
            return;
        }
        if (hidden(id, channel) || allChildrenHidden(id, kids)) return;
        // An expanded group gets no row itself: its children take its place, and each records the
        // group it folds back into.
        if (mExpanded->contains(track)) {
            for (const KeyframeChannel& k : kids) {
                if (k == channel || hidden(id, k)) continue;
                displayRows(c, k, depth + 1, out);
                mOut.propertiesThatCanBeCollapsed.insert({id, k});
                mOut.groupsOfExpandedChannels[{id, k}] = track;
            }
            return;
        }
        out.push_back(track);
        mOut.propertyGroupsThatCanBeExpanded.insert(track);
        // Relies on merge() having run for this channel; a missing result is treated as a
        // mismatch.
        if (const auto m = c.merged.find(channel); m == c.merged.end() || !m->second.first)
            mOut.groupsWithNonMatchingChildKeyframes.insert(track);
    }

    [[nodiscard]] std::vector<KeyframeChannel> timelineChannels(const BaseLayer& layer) const {
        if (const auto* rig = layerAs<BoneEffect>(&layer)) return rig->getChannelsForTimeline(mOptions.selectedBoneIndex);
        return layer.getChannelsForTimeline();
    }

    void collect(const BaseLayer& layer) {
        Collecting c;
        c.layer = &layer;
        const GUID& id = layer.id();
        const auto& data = layer.keyframes;
        const auto holds = [&](const KeyframeChannel& channel) { return data && data->data.contains(channel); };
        std::vector<KeyframeChannel> topLevel, leaves;
        for (const KeyframeChannel& channel : timelineChannels(layer)) {
            if (isPlain(channel, "pos")) {
                const KeyframeChannel x = KeyframeChannel::channel("x"), y = KeyframeChannel::channel("y");
                // Once x or y has keyframes, both replace pos, even if one is empty. The hidden
                // set is then asked about x and y, so hiding pos does not hide them.
                const std::vector<KeyframeChannel> candidates =
                    holds(x) || holds(y) ? std::vector<KeyframeChannel>{x, y} : std::vector<KeyframeChannel>{channel};
                for (const KeyframeChannel& candidate : candidates) {
                    if (hidden(id, candidate)) continue;
                    topLevel.push_back(candidate);
                    leaves.push_back(candidate);
                }
                continue;
            }
            if (hidden(id, channel)) continue;
            topLevel.push_back(channel);
            leavesOf(c, channel, 0, leaves);
        }
        // Every visible leaf gets a list before keyframes are read, so a leaf without keyframes
        // stays distinct from a hidden one, which merge() depends on.
        for (const KeyframeChannel& leaf : leaves) mOut.keyframes[{id, leaf}] = {};
        const auto [start, end] = segment(layer);
        // The range widens for every collected layer, even one whose channels are all hidden.
        mMin = std::min(mMin, start);
        mMax = std::max({mMax, end, int64_t(1)});
        for (const KeyframeChannel& leaf : leaves) {
            if (!holds(leaf)) continue;
            std::vector<Info>& list = mOut.keyframes[{id, leaf}];
            // Local frames are offsets from the layer's start: in a drawing that starts at frame
            // 5, local frame 2 is clip frame 7. The saturating sum stops at the integer limit
            // instead of overflowing.
            for (const int64_t local : data->data.at(leaf).localFrames) list.push_back({id, local, saturatingAdd(start, local)});
        }
        std::vector<KeyframeTrack> rows;
        for (const KeyframeChannel& top : topLevel) {
            // Merging also covers groups that end up expanded or with all children hidden, so
            // keyframes can hold lists for tracks that have no row.
            merge(c, top, 0);
            displayRows(c, top, 0, rows);
        }
        for (const KeyframeTrack& row : rows) {
            mOut.channelNames[row] = KeyframeUIState::getNameOf(row.channel, layer);
            mOut.visiblePropertiesOrGroups.push_back(row);
        }
    }

    AnimationClip& mClip;
    const ProjectEditState& mState;
    const KeyframeUIStateOptions& mOptions;
    ResourceManager* mResources;
    std::optional<int64_t> mLastVisibleFrame;
    // Both point into the edit state's maps, or at a shared empty set when the row has no entry
    // there.
    const TrackSet* mHidden = nullptr;
    const TrackSet* mExpanded = nullptr;
    KeyframeUIState::KeyframesInLayer mOut;
    int64_t mMin = 0, mMax = 0;
};

}  // namespace

// One Builder serves all rows, so they share the last visible frame. If a row id occurs twice, the
// later result replaces the earlier one.
KeyframeUIState buildKeyframeUIState(AnimationClip& clip, const ProjectEditState& state, std::span<const GUID> rows,
                                     const KeyframeUIStateOptions& options, ResourceManager* resources) {
    KeyframeUIState out;
    Builder builder(clip, state, options, resources);
    for (const GUID& r : rows) builder.row(r, out);
    return out;
}

// Without an engine or preferences the default options stand. The editor must have a current clip,
// since it is dereferenced unchecked.
std::shared_ptr<KeyframeUIState> makeKeyframeUIState(AnimationEditor& editor, const FlattenedHierarchy& hierarchy) {
    KeyframeUIStateOptions options;
    ResourceManager* resources = nullptr;
    if (const auto& engine = editor.engine()) {
        if (const auto prefs = engine->preferences()) {
            options.allLayers = prefs->timelineKeyframeVisibility() == Preferences::TimelineKeyframeVisibility::allLayers;
            options.onlyShowChannelsOfSelectedEffect = prefs->onlyShowChannelsOfSelectedEffect();
        }
        resources = engine->resourceManager().get();
    }
    // The bone index is set only while the bone tool is selected; otherwise a bone effect is asked
    // for its channels with the default index.
    if (const std::shared_ptr<Editor>& host = editor.editor(); host && host->selectedTool() == ToolType::bone)
        if (const std::shared_ptr<BoneToolForPanels> tool = boneToolOf(*host)) options.selectedBoneIndex = tool->selectedBoneIndex();
    std::vector<GUID> rows;
    rows.reserve(hierarchy.nodes().size());
    // Every node is passed on, selected or not; row() does the filtering.
    for (const auto& node : hierarchy.nodes()) rows.push_back(node.id);
    return std::make_shared<KeyframeUIState>(buildKeyframeUIState(*editor.currentClip(), editor.editState(), rows, options, resources));
}

}  // namespace pemlark
