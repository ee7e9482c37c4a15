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
    // The property rows of one animation layer.
    struct KeyframesInLayer {
        std::vector<KeyframeTrack> visiblePropertiesOrGroups;
        std::unordered_map<KeyframeTrack, std::string> channelNames;
        std::unordered_map<KeyframeTrack, std::vector<KeyframeInfo>> keyframes;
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
};

}  // namespace pemlark
