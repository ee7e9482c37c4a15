#include "engine/toolkit/inputs/InputRange.hpp"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace pemlark {
namespace {

locale_t typedIntegerCLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

bool isTypedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A sign and decimal digits only, read exactly; digits beyond the 64-bit range give its nearest
// end. None for any other text.
std::optional<int64_t> readSaturatedDigits(std::string_view text) {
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
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) beyond = true;
        else value = value * 10 - digit;
    }
    if (negative) return beyond ? std::numeric_limits<int64_t>::min() : value;
    if (beyond || value == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    return -value;
}

// Any other number as the C library reads a double in the C locale, rounded halves away from
// zero and saturated; an overflow reads as an infinity and so as the nearest end.
std::optional<int64_t> readRoundedNumber(std::string_view text) {
    // The letters of "inf", "infinity" and "nan"; no decimal or hexadecimal number has them.
    if (text.find_first_of("iInN") != std::string_view::npos) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double read = strtod_l(copy.c_str(), &end, typedIntegerCLocale());
    if (end == copy.c_str() || end != copy.c_str() + copy.size() || std::isnan(read)) return std::nullopt;
    const double whole = std::round(read);
    // 2^63 is the first double above the range; every double below it converts exactly.
    if (whole >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (whole < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(whole);
}

}  // namespace

std::optional<int64_t> readTypedInteger(std::string_view text, InputRange<int64_t> range) {
    while (!text.empty() && isTypedSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTypedSpace(text.back())) text.remove_suffix(1);
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<int64_t> value = readSaturatedDigits(text);
    if (!value) value = readRoundedNumber(text);
    if (!value) return std::nullopt;
    return range.clamped(*value);
}

}  // namespace pemlark
