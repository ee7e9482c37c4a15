#pragma once
// Values of the older per-layer format, kept for reading old records and mixing their keyframes,
// with their conversions into the current model. Stored forms, each with "v": 1 first and every
// key required:
//   LegacyPositionValue {"vl": value, "i": inControl, "o": outControl}
//   LegacyPathControlPoint {"po": [x, y], "in": [x, y] or null, "ou": [x, y] or null, "pT": type, "r": radius}
//   LegacyPath {"cp": [control points], "cl": closed}
//   LegacyTransformProperty {"pX", "pY": position properties, "r", "sX", "sY": float properties,
//                            "pi": [x, y], "aU": autoUpdatePivot}
//   LegacyVectorStroke {"sp": [[points], ...], "co": colour}: a subpath of n curves as 3n + 1 points.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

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

    [[nodiscard]] json::Value toJson() const;
    static Result<LegacyPositionValue> fromJson(const json::Value& value);
};

enum class PathControlPointType : uint8_t { disconnected = 0, asymmetric = 1, symmetric = 2 };
[[nodiscard]] std::optional<PathControlPointType> pathControlPointTypeFromRaw(int64_t raw);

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

    [[nodiscard]] json::Value toJson() const;
    static Result<LegacyPathControlPoint> fromJson(const json::Value& value);
};

struct LegacyPath {
    std::vector<LegacyPathControlPoint> controlPoints;
    bool closed = false;

    bool operator==(const LegacyPath&) const = default;
    // Control points as above; closed of a while t < 1, else of b.
    static LegacyPath tween(const LegacyPath& a, const LegacyPath& b, float t);

    // Turns each segment drawn with one handle (a quadratic curve) into the equal cubic, giving
    // both ends their handles; segments from a rounded corner, into a rounded point without
    // handles, or with both or neither handle are left alone.
    void migrateControlPoints();
    // One subpath with the points' positions and handles (absent as zero) and the corner radii
    // above 0; point types are dropped.
    [[nodiscard]] Path toPath() const;

    [[nodiscard]] json::Value toJson() const;
    static Result<LegacyPath> fromJson(const json::Value& value);
};

struct LegacyTransformProperty {
    TweenableProperty<LegacyPositionValue> positionX;
    TweenableProperty<LegacyPositionValue> positionY;
    TweenableProperty<float> rotation;
    TweenableProperty<float> scaleX;
    TweenableProperty<float> scaleY;
    Float2 pivot;
    bool autoUpdatePivot = true;

    bool operator==(const LegacyTransformProperty&) const = default;

    // Plain values into the transform; rotation and scales to "rot", "sX", "sY" when keyframed;
    // the two position axes to one "pos" channel when their frames and easings agree, else to
    // "x" and "y" (values only). An axis without keyframes keeps the transform's coordinate.
    void apply(Transform& transform, std::optional<KeyframeData>& keyframes) const;

    [[nodiscard]] json::Value toJson() const;
    static Result<LegacyTransformProperty> fromJson(const json::Value& value);
};

struct LegacyVectorStroke {
    std::vector<ClosedBezierPath> subpaths;
    RGBAColor color;

    // Colours compare by their 8-bit components.
    bool operator==(const LegacyVectorStroke&) const = default;

    // One closed subpath per stroke subpath, no corner radii.
    [[nodiscard]] Path toPath() const;

    [[nodiscard]] json::Value toJson() const;
    static Result<LegacyVectorStroke> fromJson(const json::Value& value);
};

}  // namespace pemlark
