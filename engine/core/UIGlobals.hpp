#pragma once
// Process-wide settings of touch handling: whether a finger contact counts, by its size. Any
// thread: the values sit behind a mutex.
#include <optional>

namespace pemlark {

namespace ui {
class Touch;
}

struct UIGlobals {
    UIGlobals() = delete;

    // Points: the smallest limit ever applied.
    static constexpr double MIN_TOUCH_MAJOR_RADIUS_LIMIT = 40;

    // The major radius, in points, above which a finger touch is not accepted; none (the default)
    // sets no limit.
    [[nodiscard]] static std::optional<double> touchMajorRadiusLimit();
    static void setTouchMajorRadiusLimit(std::optional<double> limit);

    // True without a limit, else when the radius is at most max(limit, 40).
    [[nodiscard]] static bool isValidTouch(double majorRadius);
    // Stylus, indirect and pointer touches always count; a finger by its major radius.
    [[nodiscard]] static bool isValidTouch(const ui::Touch& touch);
};

}  // namespace pemlark
