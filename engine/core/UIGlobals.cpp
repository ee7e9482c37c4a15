#include "engine/core/UIGlobals.hpp"

#include "engine/foundation/Atomic.hpp"

namespace pemlark {
namespace {

Atomic<std::optional<double>>& limitBox() {
    static Atomic<std::optional<double>> box;
    return box;
}

}  // namespace

std::optional<double> UIGlobals::touchMajorRadiusLimit() { return limitBox().value(); }

void UIGlobals::setTouchMajorRadiusLimit(std::optional<double> limit) { limitBox().set(limit); }

}  // namespace pemlark
