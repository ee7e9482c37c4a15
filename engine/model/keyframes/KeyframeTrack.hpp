#pragma once
// A layer with one of its keyframe channels or channel groups: what the timeline selects, hides
// and expands. Stored form (no version): {"l": layer id, "c": channel}.
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>

namespace pemlark {

struct KeyframeTrack {
    GUID layerId;
    KeyframeChannel channel;

    bool operator==(const KeyframeTrack&) const = default;
    [[nodiscard]] size_t hash() const;

    [[nodiscard]] json::Value toJson() const;
    static Result<KeyframeTrack> fromJson(const json::Value& value);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::KeyframeTrack> {
    size_t operator()(const pemlark::KeyframeTrack& t) const { return t.hash(); }
};
