/*
 * Converts the clock's duration to floating-point seconds, so fractions survive.
 */
#include "platform/ui/core/MediaTime.hpp"

#include "platform/dispatch/Clock.hpp"

namespace pemlark::ui {

double mediaTime() {
    return std::chrono::duration<double>(dispatch::now()).count();
}

}  // namespace pemlark::ui
