#include "engine/toolkit/inputs/InputRange.hpp"

#include "engine/foundation/StringInitializable.hpp"

#include <cmath>

namespace pemlark {
namespace {

bool isTypedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Any other number as the C library reads a double in the C locale, rounded halves away from
// zero and saturated; an overflow reads as an infinity and so as the nearest end.
std::optional<int64_t> readRoundedNumber(std::string_view text) {
    // The letters of "inf", "infinity" and "nan"; no decimal or hexadecimal number has them.
    if (text.find_first_of("iInN") != std::string_view::npos) return std::nullopt;
    const std::optional<double> read = readCDouble(text);
    if (!read || std::isnan(*read)) return std::nullopt;
    const double whole = std::round(*read);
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
    std::optional<int64_t> value;
    if (const std::optional<DecimalDigits> digits = readDecimalDigits(text)) value = digits->value;
    else value = readRoundedNumber(text);
    if (!value) return std::nullopt;
    return range.clamped(*value);
}

}  // namespace pemlark
