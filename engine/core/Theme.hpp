#pragma once
// The app's theme, stored as its raw number.
#include <array>
#include <cstdint>
#include <optional>

namespace pemlark {

enum class Theme : int64_t { dark = 0, light = 1 };

inline constexpr std::array<Theme, 2> THEME_ALL_CASES{Theme::dark, Theme::light};

[[nodiscard]] constexpr std::optional<Theme> themeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 1) return std::nullopt;
    return static_cast<Theme>(raw);
}

// The localisation key of the theme's name in the settings.
[[nodiscard]] constexpr const char* themeDisplayNameKey(Theme theme) {
    return theme == Theme::dark ? "settings.theme.dark" : "settings.theme.light";
}

}  // namespace pemlark
