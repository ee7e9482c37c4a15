#pragma once
// Switches of the brush input's smoothing filter. Stored as an object of the switches that
// differ from their defaults; no version.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

namespace pemlark {

struct BrushSmoothingSettings {
    bool showGap = false;               // "g"
    bool catchUpWhenStrokeEnds = true;  // "c"
    bool adjustWithSpeed = true;        // "s"

    bool operator==(const BrushSmoothingSettings&) const = default;

    [[nodiscard]] json::Value toJson() const;
    // Absent (or null) switches take their defaults; a present one must be a Boolean.
    static Result<BrushSmoothingSettings> fromJson(const json::Value& value);
};

}  // namespace pemlark
