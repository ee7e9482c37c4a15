#pragma once
// Keyframe values of the older per-property format, kept for reading old records and mixing
// their keyframes.
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

struct LegacyPositionValue {
    float value = 0;
    float inControl = 0;
    float outControl = 0;

    bool operator==(const LegacyPositionValue&) const = default;
    // The value mixed linearly; the controls of the result are 0.
    static LegacyPositionValue tween(const LegacyPositionValue& a, const LegacyPositionValue& b, float t);
};

enum class PathControlPointType : uint8_t { disconnected = 0, asymmetric = 1, symmetric = 2 };

struct LegacyPathControlPoint {
    Float2 position;
    std::optional<Float2> inControl;
    std::optional<Float2> outControl;
    PathControlPointType pointType = PathControlPointType::disconnected;
    float radius = 0;

    bool operator==(const LegacyPathControlPoint&) const = default;
    // Padded as the control point arrays are, then point by point: position and radius lerped;
    // a control missing on both sides stays missing, one missing on one side reads as (0, 0);
    // the point type is a's.
    static std::vector<LegacyPathControlPoint> tween(const std::vector<LegacyPathControlPoint>& a,
                                                     const std::vector<LegacyPathControlPoint>& b, float t);
};

struct LegacyPath {
    std::vector<LegacyPathControlPoint> controlPoints;
    bool closed = false;

    bool operator==(const LegacyPath&) const = default;
    // Control points as above; closed of a while t < 1, else of b.
    static LegacyPath tween(const LegacyPath& a, const LegacyPath& b, float t);
};

}  // namespace pemlark
