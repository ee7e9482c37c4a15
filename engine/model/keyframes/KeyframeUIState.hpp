#pragma once
// What the timeline shows of a layer's keyframes. Holds, for now, the expansion of a timeline row
// into the leaf channels that carry keyframes, which the keyframe edits and the property
// modification of every kind share. Stateless; any thread.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"

#include <cstdint>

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

    // The leaf channels of a channel or channel group of the layer, in order: "s" gives "sX"
    // then "sY"; with splitPosition, "pos" gives "x" then "y"; any other channel the layer's
    // getChannelsOrGroupsIn expands, groups inside groups too, a channel that is no group
    // giving itself.
    [[nodiscard]] static std::vector<KeyframeChannel> nonGroupChannels(const KeyframeChannel& channel,
                                                                       const BaseLayer& layer, bool splitPosition);
};

}  // namespace pemlark
