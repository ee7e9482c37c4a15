#pragma once
// What the decoders of the older per-layer format share. A layer record of the older format keeps
// one keyframe list per animatable property; each is read from its key and handed to the current
// model as a plain value plus, with two or more keyframes, one plain channel of the layer's
// keyframe data (replacing that channel; the data is created when the layer has none). A property
// stored with no keyframes leaves the value and the channels as they were. Errors name the key.
// Runs on the thread that decodes the record; touches only the layer being built.
#include "engine/foundation/Forward.hpp"
#include "engine/geometry/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

// The required keyframed property under key applied to value with the plain channel.
Status applyLegacyProperty(const json::Value& object, std::string_view key, float& value, std::string_view channel,
                           std::optional<KeyframeData>& keyframes);
Status applyLegacyProperty(const json::Value& object, std::string_view key, RGBColor& value, std::string_view channel,
                           std::optional<KeyframeData>& keyframes);
Status applyLegacyProperty(const json::Value& object, std::string_view key, Fill& value, std::string_view channel,
                           std::optional<KeyframeData>& keyframes);

// The required legacy transform "tf" applied to transform with the channels "pos" (or "x" and
// "y"), "rot", "sX" and "sY".
Status applyLegacyTransform(const json::Value& object, Transform& transform, std::optional<KeyframeData>& keyframes);

// The required blend mode "bM" in its current stored form.
Status readLegacyBlendMode(const json::Value& object, BlendMode& mode);

}  // namespace pemlark
