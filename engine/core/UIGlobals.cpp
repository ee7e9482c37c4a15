/*
 * Keeps one optional radius limit for the process and tests touches against it. The test of a
 * touch passes direct ones on to the test of a radius.
 */
#include "engine/core/UIGlobals.hpp"

#include "engine/foundation/Atomic.hpp"
#include "platform/ui/core/Touch.hpp"

#include <algorithm>

namespace pemlark {
namespace {

Atomic<std::optional<double>>& limitBox() {
    static Atomic<std::optional<double>> box;
    return box;
}

}  // namespace

std::optional<double> UIGlobals::touchMajorRadiusLimit() { return limitBox().value(); }

void UIGlobals::setTouchMajorRadiusLimit(std::optional<double> limit) { limitBox().set(limit); }

bool UIGlobals::isValidTouch(double majorRadius) {
    const auto limit = touchMajorRadiusLimit();
    // A limit of 25 is raised to 40, so a radius of 38 passes; with 60, 61 fails.
    return !limit || majorRadius <= std::max(*limit, MIN_TOUCH_MAJOR_RADIUS_LIMIT);
}

bool UIGlobals::isValidTouch(const ui::Touch& touch) {
    return touch.type() != ui::TouchType::direct || isValidTouch(touch.majorRadius());
}

}  // namespace pemlark
