#pragma once
// One keyframe of the older per-layer format: a frame, its easing and a value of one type.
// Stored form: {"v": 1, "f": frame, "e": easing, "vl": value}, every key required; its coding is
// instantiated with the older format's properties (legacy/LegacyKeyframes.cpp).
#include "engine/core/EasingCurve.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>

namespace pemlark {

template <class V>
struct Keyframe {
    int64_t frame = 0;
    EasingCurve easing;
    V value{};

    bool operator==(const Keyframe&) const = default;

    [[nodiscard]] json::Value toJson() const;
    static Result<Keyframe> fromJson(const json::Value& value);
};

}  // namespace pemlark
