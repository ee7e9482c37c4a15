#pragma once
// The value types of keyframe channels: one array per channel of a single type, and one value of
// any of those types. The case order is the stored raw value of the type.
#include "engine/foundation/Color.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/values/Path.hpp"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace pemlark {

// Raw values are stored under "t". `float` and `int` are spelled with a trailing underscore.
enum class KeyframeValueType : uint8_t {
    float_ = 0, int_ = 1, position = 2, fill = 3, legacyPath = 4, rgbColor = 5, rgbaColor = 6,
};
[[nodiscard]] std::optional<KeyframeValueType> keyframeValueTypeFromRaw(int64_t raw);

// The values of one channel; the alternative's index is its KeyframeValueType.
struct KeyframeValues {
    using Storage = std::variant<std::vector<float>, std::vector<int64_t>, std::vector<PathControlPoint>,
                                 std::vector<Fill>, std::vector<Path>, std::vector<RGBColor>, std::vector<RGBAColor>>;
    Storage storage;

    [[nodiscard]] KeyframeValueType type() const { return static_cast<KeyframeValueType>(storage.index()); }
    [[nodiscard]] size_t size() const;
    // An empty array of the type.
    static KeyframeValues empty(KeyframeValueType type);

    template <class T>
    [[nodiscard]] const std::vector<T>* as() const {
        return std::get_if<std::vector<T>>(&storage);
    }
    template <class T>
    std::vector<T>* as() {
        return std::get_if<std::vector<T>>(&storage);
    }

    bool operator==(const KeyframeValues&) const = default;
};

// One value of any keyframe value type, in the same case order (the editor's single value).
struct KeyframeSingleValue {
    using Storage = std::variant<float, int64_t, PathControlPoint, Fill, Path, RGBColor, RGBAColor>;
    Storage value;

    [[nodiscard]] KeyframeValueType type() const { return static_cast<KeyframeValueType>(value.index()); }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&value);
    }

    bool operator==(const KeyframeSingleValue&) const = default;
};

}  // namespace pemlark
