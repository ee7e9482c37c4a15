#pragma once
// The keyframable layer transform: position, rotation (radians), scale and an optional pivot.
#include "engine/foundation/Simd.hpp"

#include <optional>

namespace pemlark {

struct Transform {
    Float2 position;
    float rotation = 0;
    Float2 scale{1, 1};
    std::optional<Float2> pivot;
    bool autoUpdatePivot = true;

    bool operator==(const Transform&) const = default;

    static const Transform identity;
};

inline constexpr Transform Transform::identity{};

}  // namespace pemlark
