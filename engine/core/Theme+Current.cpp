/*
 * Keeps the theme in one atomic; relaxed order suffices because the value publishes no other data.
 */
#include "engine/core/Theme+Current.hpp"

#include <atomic>

namespace pemlark {
namespace {

std::atomic<Theme> themeInForce{Theme::dark};

}  // namespace

Theme currentTheme() { return themeInForce.load(std::memory_order_relaxed); }

void setCurrentTheme(Theme theme) { themeInForce.store(theme, std::memory_order_relaxed); }

}  // namespace pemlark
