#include "engine/foundation/StringInitializable.hpp"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pemlark {
namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}  // namespace

std::optional<float> StringConversion<float>::fromString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    switch (text.front()) {
        case '\0': case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': return std::nullopt;
        default: break;
    }
    // strtof needs a terminated copy; an embedded NUL then stops the reading short.
    const std::string copy(text);
    char* end = nullptr;
    const float value = strtof_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;  // out of range reads as infinity or zero, like the platform's reading
}

std::optional<double> readCDouble(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || text.front() == '\0') return std::nullopt;
    // strtod needs a terminated copy; an embedded NUL then stops the reading short.
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<float> StringConversion<float>::parseFromString(std::string_view text) {
    auto value = fromString(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<DecimalDigits> readDecimalDigits(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number: its range reaches INT64_MIN.
    int64_t value = 0;
    bool beyond = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (beyond) continue;
        if (value < (INT64_MIN + digit) / 10) beyond = true;
        else value = value * 10 - digit;
    }
    if (negative) return DecimalDigits{beyond ? INT64_MIN : value, beyond};
    if (beyond || value == INT64_MIN) return DecimalDigits{INT64_MAX, true};
    return DecimalDigits{-value, false};
}

std::optional<int64_t> StringConversion<int64_t>::fromString(std::string_view text) {
    const std::optional<DecimalDigits> digits = readDecimalDigits(text);
    if (!digits || digits->beyond) return std::nullopt;
    return digits->value;
}

}  // namespace pemlark
