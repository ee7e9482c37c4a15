#pragma once
// Process-wide settings of touch handling. Any thread: the values sit behind a mutex.
#include <optional>

namespace pemlark {

struct UIGlobals {
    UIGlobals() = delete;

    // The major radius, in points, above which a touch is not accepted; none (the default) sets
    // no limit.
    [[nodiscard]] static std::optional<double> touchMajorRadiusLimit();
    static void setTouchMajorRadiusLimit(std::optional<double> limit);
};

}  // namespace pemlark
