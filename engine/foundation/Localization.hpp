#pragma once
// User-visible texts are stored as localisation keys ("action.brush_stroke") and turned into
// text when shown: the current language's table first, then English, then the key itself.
// Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {
class Bundle;

// The text for key in the main bundle.
[[nodiscard]] std::string localized(std::string_view key);
[[nodiscard]] std::string localized(std::string_view key, const Bundle& bundle);

// The text for key in that language's table only; none when the table or the key is missing.
[[nodiscard]] std::optional<std::string> localizedString(std::string_view key, std::string_view language);
[[nodiscard]] std::optional<std::string> localizedString(std::string_view key, std::string_view language,
                                                         const Bundle& bundle);

// The localised format with its first "%@" replaced by the argument; unchanged without one.
[[nodiscard]] std::string formatted(std::string format, std::string_view argument);

struct Localization {
    // The same as localized(key).
    static std::string localize(std::string_view key) { return localized(key); }
};

}  // namespace pemlark
