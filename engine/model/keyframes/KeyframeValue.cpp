/*
 * Converts raw numbers to value types, builds the empty list for a type and reports the length of
 * the list held.
 */
#include "engine/model/keyframes/KeyframeValue.hpp"

namespace pemlark {

std::optional<KeyframeValueType> keyframeValueTypeFromRaw(int64_t raw) {
    // The range is checked before the cast because the enum is stored in a uint8_t: 256 would
    // otherwise wrap to 0 and pass as float_.
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<KeyframeValueType>(raw);
}

size_t KeyframeValues::size() const {
    return std::visit([](const auto& list) { return list.size(); }, storage);
}

KeyframeValues KeyframeValues::empty(KeyframeValueType type) {
    // Each case must build the alternative whose variant index equals the enum value, because
    // type() reads that index back.
    switch (type) {
        case KeyframeValueType::float_: return {std::vector<float>{}};
        case KeyframeValueType::int_: return {std::vector<int64_t>{}};
        case KeyframeValueType::position: return {std::vector<PathControlPoint>{}};
        case KeyframeValueType::fill: return {std::vector<Fill>{}};
        case KeyframeValueType::legacyPath: return {std::vector<Path>{}};
        case KeyframeValueType::rgbColor: return {std::vector<RGBColor>{}};
        case KeyframeValueType::rgbaColor: return {std::vector<RGBAColor>{}};
    }
    return {};
}

}  // namespace pemlark
