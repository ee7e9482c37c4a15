#pragma once
// Shared by the fuzz targets of layer records: every channel of keyframe data read at frames from
// the far past to the far future.
#include "fuzz/FuzzSupport.hpp"

#include "engine/model/keyframes/KeyframeData.hpp"

#include <limits>

namespace pemlark::fuzz {

// A channel with keyframes answers a value at every frame, without reading outside its arrays.
inline void evaluateChannels(const KeyframeData& data, const char* target) {
    for (const auto& [channel, channelData] : data.data) {
        for (int64_t frame : {std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0}, int64_t{7}, int64_t{1000},
                              std::numeric_limits<int64_t>::max()}) {
            const auto v = KeyframeData::getTweenedKeyframe<KeyframeSingleValue>(channelData, frame);
            require(v.has_value() == (channelData.count() > 0), target, "a channel with keyframes has no value");
        }
    }
}

}  // namespace pemlark::fuzz
