#pragma once
// How a property-modifier effect changes an evaluated value: replace it, add to it or multiply
// it. Stored as its raw value alone.
#include "engine/core/EasingCurve.hpp"
#include "engine/model/keyframes/Keyframe.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark {

enum class PropertyModificationOperation : int64_t { replace = 0, add = 1, multiply = 2 };
[[nodiscard]] std::optional<PropertyModificationOperation> propertyModificationOperationFromRaw(int64_t raw);
[[nodiscard]] std::span<const PropertyModificationOperation> allPropertyModificationOperations();
[[nodiscard]] std::string_view localizationKey(PropertyModificationOperation op);
[[nodiscard]] std::string description(PropertyModificationOperation op);
[[nodiscard]] Result<PropertyModificationOperation> propertyModificationOperationFromJson(const json::Value& value);

// The current value c combined with the operand v; always of c's case. Float arithmetic is
// single precision; an integer result beyond the Int range saturates, and an integer added to or
// multiplied by an integer or by a float that is not finite keeps c.
[[nodiscard]] KeyframeSingleValue combine(const KeyframeSingleValue& current, const KeyframeSingleValue& operand,
                                          PropertyModificationOperation op);

// Which value types a kind's property modification changes: the kinds whose references are all
// floats (vector, pixel and audio clip layers) change floats only; the others every type but the
// older whole path. A kind declares `static constexpr PropertyModificationValueTypes
// MODIFIED_VALUE_TYPES`; without one it changes every type.
enum class PropertyModificationValueTypes : uint8_t { floatOnly, all };

// What a modifier effect calls to change one channel's evaluated value.
using PropertyModifier =
    std::function<void(const KeyframeChannel&, const KeyframeSingleValue&, PropertyModificationOperation)>;

// Appends the frames of the channel's keyframes, in order; false when there is no map or no
// entry for the channel.
template <class V>
bool addLocalKeyframeFramesIfChannelExists(
    const KeyframeChannel& channel,
    const std::optional<std::unordered_map<KeyframeChannel, std::vector<Keyframe<V>>>>& keyframes,
    std::vector<int64_t>& frames) {
    if (!keyframes) return false;
    auto it = keyframes->find(channel);
    if (it == keyframes->end()) return false;
    for (const Keyframe<V>& k : it->second) frames.push_back(k.frame);
    return true;
}

}  // namespace pemlark
