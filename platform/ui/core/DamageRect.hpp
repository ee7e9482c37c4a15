#pragma once
// A rectangle of a window's pixels that a composition changed.
#include <cstdint>

namespace pemlark::ui {

// Whole pixels [x0, x1) × [y0, y1) of the window.
struct DamageRect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] int64_t width() const { return x1 - x0; }
    [[nodiscard]] int64_t height() const { return y1 - y0; }
    bool operator==(const DamageRect&) const = default;
};

}  // namespace pemlark::ui
