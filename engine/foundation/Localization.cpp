/*
 * Looks a key up in the bundle's preferred language and falls back to English, then to the key. A
 * table may answer a missing key with the key itself, so both lookups treat a text equal to its
 * key as not found.
 */
#include "engine/foundation/Localization.hpp"

#include "platform/system/Bundle.hpp"

namespace pemlark {

std::string localized(std::string_view key) { return localized(key, Bundle::main()); }

std::string localized(std::string_view key, const Bundle& bundle) {
    // The default table answers a missing key with the key itself.
    std::string text = bundle.localizedString(key, bundle.preferredLocalization()).value_or(std::string(key));
    if (text != key) return text;
    return localizedString(key, "en", bundle).value_or(std::string(key));
}

std::optional<std::string> localizedString(std::string_view key, std::string_view language) {
    return localizedString(key, language, Bundle::main());
}

std::optional<std::string> localizedString(std::string_view key, std::string_view language, const Bundle& bundle) {
    if (!bundle.hasLocalization(language)) return std::nullopt;
    auto text = bundle.localizedString(key, language);
    if (!text || *text == key) return std::nullopt;
    return text;
}

std::string formatted(std::string format, std::string_view argument) {
    // Only the format is searched, and once, so a "%@" inside the argument stays as it is: "Delete
    // %@?" with "%@" gives "Delete %@?".
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

}  // namespace pemlark
