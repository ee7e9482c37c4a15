#pragma once
// What the timeline shows of the layers' keyframes: per animation layer, the property rows shown
// (channels and channel groups), their names and the keyframes each row lists; and the expansion
// of a timeline row into the leaf channels that carry keyframes, which the keyframe edits and the
// property modification of every kind share. The timeline rebuilds it in keyframe mode; main
// thread (the expansion: any thread).
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

struct KeyframeUIState {
    // A keyframe as a timeline row shows it: its layer, its frame counted from the start of the
    // layer's drawing, and its frame on the clip's timeline.
    struct KeyframeInfo {
        GUID layerId;
        int64_t localFrame = 0;
        int64_t frame = 0;
        bool operator==(const KeyframeInfo&) const = default;
    };
    // Frames first...last of the clip, inclusive.
    struct FrameRange {
        int64_t first = 1;
        int64_t last = 1;
        bool operator==(const FrameRange&) const = default;
    };
    // The property rows of one animation layer.
    struct KeyframesInLayer {
        // The layers whose channels the rows show: the effects with a group row, then the content.
        std::vector<GUID> layers;
        // Per leaf channel, merged group and layer group row (empty), the keyframes by clip frame.
        std::unordered_map<KeyframeTrack, std::vector<KeyframeInfo>> keyframes;
        // Top to bottom.
        std::vector<KeyframeTrack> visiblePropertiesOrGroups;
        // Where the collected layers' drawings lie; 1...1 when nothing was collected.
        FrameRange continuitySegmentRange;
        // Collapsed groups shown, and the shown children of expanded groups with their group.
        std::unordered_set<KeyframeTrack> propertyGroupsThatCanBeExpanded;
        std::unordered_set<KeyframeTrack> propertiesThatCanBeCollapsed;
        std::unordered_map<KeyframeTrack, KeyframeTrack> groupsOfExpandedChannels;
        // Collapsed groups whose children do not all have the same keyframes.
        std::unordered_set<KeyframeTrack> groupsWithNonMatchingChildKeyframes;
        std::unordered_map<KeyframeTrack, std::string> channelNames;
    };

    // By animation layer id.
    std::unordered_map<GUID, KeyframesInLayer> keyframes;

    // The number of property rows the layer shows; 0 without an entry.
    [[nodiscard]] int64_t propertyRowCount(const GUID& layerId) const {
        const auto it = keyframes.find(layerId);
        return it == keyframes.end() ? 0 : int64_t(it->second.visiblePropertiesOrGroups.size());
    }

    // The leaf channels of a channel or channel group of the layer, in order: "s" gives "sX"
    // then "sY"; with splitPosition, "pos" gives "x" then "y"; any other channel the layer's
    // getChannelsOrGroupsIn expands, groups inside groups too, a channel that is no group
    // giving itself.
    [[nodiscard]] static std::vector<KeyframeChannel> nonGroupChannels(const KeyframeChannel& channel,
                                                                       const BaseLayer& layer, bool splitPosition);
    // The children of a channel one level down: "s" gives "sX" and "sY", any other channel what
    // the layer's getChannelsOrGroupsIn answers (the channel alone when it is no group).
    [[nodiscard]] static std::vector<KeyframeChannel> channelsOrGroupsInGroup(const KeyframeChannel& channel,
                                                                              const BaseLayer& layer);
    // The row name: the layer's own, a transform channel's, else the localised dotted key.
    [[nodiscard]] static std::string getNameOf(const KeyframeChannel& channel, const BaseLayer& layer);
};

}  // namespace pemlark
