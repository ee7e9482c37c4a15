/*
 * Joins the JSON readers of the older format to the current layer fields. The property and
 * transform functions parse the whole stored value into a local first and apply it afterwards, so
 * a failed read leaves the field and the keyframe data as they were. The public property overloads
 * only fix the value type and share one template.
 */
#include "engine/model/legacy/LegacyLayerDecoding.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/render/BlendMode.hpp"

#include <string>

namespace pemlark {
namespace {

template <class V>
Status applyProperty(const json::Value& object, std::string_view key, V& value, std::string_view channel,
                     std::optional<KeyframeData>& keyframes) {
    TweenableProperty<V> property;
    PEMLARK_TRY(stored::readRequired(object, key, property));
    property.apply(value, KeyframeChannel::channel(std::string(channel)), keyframes);
    return {};
}

}  // namespace

Status applyLegacyProperty(const json::Value& object, std::string_view key, float& value, std::string_view channel,
                           std::optional<KeyframeData>& keyframes) {
    return applyProperty(object, key, value, channel, keyframes);
}

Status applyLegacyProperty(const json::Value& object, std::string_view key, RGBColor& value, std::string_view channel,
                           std::optional<KeyframeData>& keyframes) {
    return applyProperty(object, key, value, channel, keyframes);
}

Status applyLegacyProperty(const json::Value& object, std::string_view key, Fill& value, std::string_view channel,
                           std::optional<KeyframeData>& keyframes) {
    return applyProperty(object, key, value, channel, keyframes);
}

Status applyLegacyTransform(const json::Value& object, Transform& transform, std::optional<KeyframeData>& keyframes) {
    LegacyTransformProperty legacy;
    PEMLARK_TRY(stored::readRequired(object, "tf", legacy));
    // Position, rotation, scale and pivot are handed over together, once the whole "tf" object has
    // been read.
    legacy.apply(transform, keyframes);
    return {};
}

Status readLegacyBlendMode(const json::Value& object, BlendMode& mode) {
    return stored::readRawRequired(object, "bM", blendModeFromRaw, "BlendMode", mode);
}

}  // namespace pemlark
