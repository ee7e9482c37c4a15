#pragma once
// The app's theme, stored as its raw number.
#include <cstdint>
#include <optional>

namespace pemlark {

enum class Theme : int64_t { dark = 0, light = 1 };

[[nodiscard]] constexpr std::optional<Theme> themeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 1) return std::nullopt;
    return static_cast<Theme>(raw);
}

}  // namespace pemlark
