/*
 * Hashes a layer and channel pair and converts it to and from a JSON object with two fields.
 */
#include "engine/model/keyframes/KeyframeTrack.hpp"

#include "platform/json/Codec.hpp"

namespace pemlark {

size_t KeyframeTrack::hash() const {
    const size_t h = layerId.hash();
    // A plain XOR would give 0 whenever both hashes were equal; the constant and the shifted
    // copies of h break that symmetry.
    return h ^ (channel.hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

json::Value KeyframeTrack::toJson() const {
    json::Value o = json::Value::object();
    o.set("l", layerId.toJson());
    o.set("c", channel.toJson());
    return o;
}

Result<KeyframeTrack> KeyframeTrack::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("KeyframeTrack: expected an object");
    // The layer is read first, so its error is the one reported when both fields are bad.
    auto layer = json::field<GUID>(value, "l");
    if (!layer) return layer.error();
    auto channel = json::field<KeyframeChannel>(value, "c");
    if (!channel) return channel.error();
    return KeyframeTrack{std::move(*layer), std::move(*channel)};
}

}  // namespace pemlark
