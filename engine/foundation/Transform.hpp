#pragma once
// The keyframable layer transform: position, rotation (radians), scale and an optional pivot,
// placed as translate(position) · rotate · scale · translate(−pivot). Stored form (no version):
// {"p": [x, y], "r": rotation, "s": [x, y], "pv": [x, y], "up": false}, only "p" always written.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <optional>

namespace pemlark {

// A transform edit: an unset field leaves that component unchanged.
struct TransformChange {
    std::optional<Float2> newPosition;
    std::optional<float> newPositionX;
    std::optional<float> newPositionY;
    struct InOutControls {
        Float2 inControl;
        Float2 outControl;
        bool operator==(const InOutControls&) const = default;
    };
    std::optional<InOutControls> newPositionInOutControls;
    std::optional<float> newRotation;
    std::optional<float> newScaleX;
    std::optional<float> newScaleY;
    std::optional<Float2> newPivot;

    bool operator==(const TransformChange&) const = default;
};

// A relative transform edit: position and rotation as differences, scale as factors.
struct TransformDiff {
    float dPositionX = 0;
    float dPositionY = 0;
    float dRotation = 0;
    float dScaleX = 1;
    float dScaleY = 1;
    std::optional<Float2> pivot;

    bool operator==(const TransformDiff&) const = default;
};

struct Transform {
    Float2 position;
    float rotation = 0;
    Float2 scale{1, 1};
    std::optional<Float2> pivot;
    bool autoUpdatePivot = true;

    // Position, rotation and scale only: pivot and autoUpdatePivot take no part.
    bool operator==(const Transform& o) const {
        return position == o.position && rotation == o.rotation && scale == o.scale;
    }

    static const Transform identity;
    // What a new layer starts with: the identity with its pivot at the origin.
    static const Transform newLayer;

    [[nodiscard]] AffineTransform getAffineTransform() const;

    // Position, rotation (no wrapping) and scale lerped; the pivot lerped with a missing one read
    // as (0, 0), so the result always has one; autoUpdatePivot true.
    static Transform tween(const Transform& a, const Transform& b, float t);

    // The receiver with the set fields of change (newPosition and the controls are not read).
    [[nodiscard]] Transform applying(const TransformChange& change) const;
    // The change from previous to the receiver.
    [[nodiscard]] TransformChange getChange(const Transform& previous) const;
    [[nodiscard]] TransformDiff getDiff(const Transform& previous) const;

    [[nodiscard]] json::Value toJson() const;
    static Result<Transform> fromJson(const json::Value& value);
};

inline constexpr Transform Transform::identity{};
inline constexpr Transform Transform::newLayer{{}, 0, {1, 1}, Float2{}, true};

}  // namespace pemlark
