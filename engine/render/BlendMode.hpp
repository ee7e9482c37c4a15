#pragma once
// How a layer's pixels combine with what lies beneath. The raw values are the stored form (key
// "bM" of layer records) and the composite shaders' blend index: 0 to 28, then 200 to 202.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pemlark {
namespace json {
class Value;
}

enum class BlendMode : uint8_t {
    normal = 0, erase = 1, darken = 2, multiply = 3, colorBurn = 4, linearBurn = 5, darkerColor = 6,
    lighten = 7, screen = 8, colorDodge = 9, add = 10, lighterColor = 11, overlay = 12, softLight = 13,
    hardLight = 14, vividLight = 15, linearLight = 16, pinLight = 17, hardMix = 18, difference = 19,
    exclusion = 20, subtract = 21, divide = 22, hue = 23, saturation = 24, color = 25, luminosity = 26,
    height = 27, linearHeight = 28,
    // Groups blend their children straight into what lies beneath; composited as one image it
    // is `normal`.
    passthrough = 200,
    ignoreAlpha = 201,
    invertedNormal = 202,
};

// None for 29 to 199 and for 203 and above.
[[nodiscard]] std::optional<BlendMode> blendModeFromRaw(int64_t raw);
// Every case in declaration order.
[[nodiscard]] std::span<const BlendMode> allBlendModes();
// "blend_mode.normal" …; empty for the two modes never shown to the user.
[[nodiscard]] std::string_view localizationKey(BlendMode mode);
// The localised name; empty for `ignoreAlpha` and `invertedNormal`.
[[nodiscard]] std::string description(BlendMode mode);

[[nodiscard]] json::Value blendModeToJson(BlendMode mode);
[[nodiscard]] Result<BlendMode> blendModeFromJson(const json::Value& value);

}  // namespace pemlark
