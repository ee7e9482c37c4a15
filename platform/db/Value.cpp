/*
 * Turns dates into text and back, and reads typed values out of a row's named columns. Row keeps
 * its columns in a plain list that set() and find() search in order, and its typed readers go
 * through find(), then test which kind the variant holds and either convert or return an error
 * built by columnError(). Dates pass through dateText() when stored and dateFromText() when read,
 * so the two must change together: the fraction digits one writes are chosen for the way the other
 * adds them up.
 */
#include "platform/db/Value.hpp"

#include "platform/foundation/CivilDays.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace pemlark::db {

// The header spells these codes as plain numbers, so that its users need no sqlite3.h; a mismatch
// with the library stops the build here.
static_assert(RESULT_ERROR == SQLITE_ERROR && RESULT_CORRUPT == SQLITE_CORRUPT && RESULT_TOOBIG == SQLITE_TOOBIG &&
              RESULT_NOTADB == SQLITE_NOTADB);

// SQLite's extended codes keep the primary code in their low byte: 266 (a read error) is 10 + 256
// and gives 10, the general I/O error.
int32_t primaryResultCode(const Error& error) {
    return error.code == ErrorCode::database ? (error.libraryCode & 0xff) : 0;
}

// The null test comes first because a string_view must not be built from a null pointer.
std::string_view resultCodeText(int32_t code) {
    const char* text = sqlite3_errstr(code);
    return text ? std::string_view(text) : std::string_view();
}

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
// 0000-01-01 and 10000-01-01 as seconds since 1970: the years a stored date can name.
constexpr double FIRST_SECOND = -62167219200.0;
constexpr double END_SECOND = 253402300800.0;

// Accepts plain digits only, no sign or space, so a result is never negative. On failure out may
// hold a partial number.
bool readDigits(std::string_view text, size_t at, size_t count, int64_t& out) {
    if (at + count > text.size())
        return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string dateText(Date date) {
    double t = date.timeIntervalSince1970;
    // NaN becomes 1970-01-01 00:00:00. It has to go before the clamp, which would let it through
    // to an integer cast with no defined result.
    if (std::isnan(t))
        t = 0;
    // Dates out of range are stored as the nearest end, not refused; the last one is 9999-12-31
    // 23:59:59, without a fraction.
    t = std::clamp(t, FIRST_SECOND, END_SECOND - 1);
    const double whole = std::floor(t);
    const auto seconds = static_cast<int64_t>(whole);
    // The fraction is the shortest decimal that reads back as the same double: from the whole
    // value when it is not negative (the reader adds the same digits to the same whole seconds).
    char digits[64];
    std::string fraction;
    if (t >= 0) {
        const auto written = std::to_chars(digits, digits + sizeof digits, t, std::chars_format::fixed);
        const std::string_view all(digits, static_cast<size_t>(written.ptr - digits));
        if (const auto point = all.find('.'); point != std::string_view::npos)
            fraction = all.substr(point + 1);
    } else if (t != whole) {
        const auto written = std::to_chars(digits, digits + sizeof digits, t - whole, std::chars_format::fixed);
        const std::string_view all(digits, static_cast<size_t>(written.ptr - digits));
        if (const auto point = all.find('.'); point != std::string_view::npos)
            fraction = all.substr(point + 1);
    }
    int64_t day = seconds / SECONDS_PER_DAY;
    int64_t rest = seconds % SECONDS_PER_DAY;
    // Division truncates toward zero, so times before 1970 borrow a day: -1 gives day 0, rest -1,
    // which becomes day -1, rest 86399.
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        --day;
    }
    int64_t y = 0, m = 0, d = 0;
    civilFromDays(day, y, m, d);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    std::string out = text;
    if (!fraction.empty())
        out += "." + fraction;
    return out;
}

Result<Date> dateFromText(std::string_view text) {
    // The stored form: "YYYY-MM-DD HH:MM:SS" and an optional fraction, nothing after it.
    int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test must stay first: it keeps the fixed positions after it inside the text.
    const bool stored = text.size() >= 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                        text[13] == ':' && text[16] == ':' && readDigits(text, 0, 4, y) &&
                        readDigits(text, 5, 2, mo) && readDigits(text, 8, 2, d) && readDigits(text, 11, 2, h) &&
                        readDigits(text, 14, 2, mi) && readDigits(text, 17, 2, s);
    // "2024-03-05T14:07:09Z" has a "T" at position 10 and goes to the ISO reader. Text that has
    // the stored shape never does; a fault further on is an error.
    if (!stored)
        return Date::fromISO8601(text);
    std::string_view fraction;
    if (text.size() > 19) {
        if (text[19] != '.' || text.size() == 20)
            return Error::invalid("date text \"" + std::string(text) + "\" has a malformed fraction");
        fraction = text.substr(20);
        for (const char c : fraction)
            if (c < '0' || c > '9')
                return Error::invalid("date text \"" + std::string(text) + "\" has a malformed fraction");
    }
    // Second 60 is let through for leap seconds; 23:59:60 counts as the following midnight.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return Error::invalid("date text \"" + std::string(text) + "\" is out of range");
    const int64_t seconds = daysFromCivil(y, mo, d) * SECONDS_PER_DAY + h * 3600 + mi * 60 + s;
    if (fraction.empty())
        return Date{static_cast<double>(seconds)};
    double value = 0;
    // Whole and fraction are parsed as one decimal, such as "1709647629.25", so rounding happens
    // once and gives back the double dateText() wrote.
    if (seconds >= 0) {
        const std::string all = std::to_string(seconds) + "." + std::string(fraction);
        std::from_chars(all.data(), all.data() + all.size(), value);
    } else {
        // Before 1970 the fraction is added to the negative whole: -1 and "75" give -0.25, where
        // joining the digits would read -1.75.
        const std::string part = "0." + std::string(fraction);
        std::from_chars(part.data(), part.data() + part.size(), value);
        value += static_cast<double>(seconds);
    }
    return Date{value};
}

// A replaced column keeps its position, and names match exactly, case included. The search is
// linear, which suits rows of few columns.
Row& Row::set(std::string_view column, Value value) {
    for (auto& [name, stored] : mColumns)
        if (name == column) {
            stored = std::move(value);
            return *this;
        }
    mColumns.emplace_back(std::string(column), std::move(value));
    return *this;
}

// The pointer refers into this row's list; adding a column may move the list and leave it
// dangling.
const Value* Row::find(std::string_view column) const {
    for (const auto& [name, value] : mColumns)
        if (name == column)
            return &value;
    return nullptr;
}

bool Row::isNull(std::string_view column) const {
    const Value* value = find(column);
    return !value || std::holds_alternative<std::monostate>(*value);
}

Error Row::columnError(std::string_view column, std::string_view what) const {
    return Error(ErrorCode::record,
                 "column \"" + std::string(column) + "\" of a row of \"" + mTable + "\" " + std::string(what));
}

Result<int64_t> Row::integer(std::string_view column) const {
    const Value* value = find(column);
    if (!value)
        return columnError(column, "is missing");
    if (const auto* i = std::get_if<int64_t>(value))
        return *i;
    // The bound lies just under 2^63, so the cast cannot overflow, and it also stops infinities;
    // NaN fails the comparison with itself. 3.0 reads as 3, while 3.5 is an error.
    if (const auto* r = std::get_if<double>(value); r && std::trunc(*r) == *r && std::abs(*r) < 9.2e18)
        return static_cast<int64_t>(*r);
    return columnError(column, "does not hold an integer");
}

Result<double> Row::real(std::string_view column) const {
    const Value* value = find(column);
    if (!value)
        return columnError(column, "is missing");
    if (const auto* r = std::get_if<double>(value))
        return *r;
    // Integers beyond 2^53 may be rounded to the nearest double.
    if (const auto* i = std::get_if<int64_t>(value))
        return static_cast<double>(*i);
    return columnError(column, "does not hold a number");
}

Result<std::string> Row::text(std::string_view column) const {
    const Value* value = find(column);
    if (!value)
        return columnError(column, "is missing");
    if (const auto* t = std::get_if<std::string>(value))
        return *t;
    // The bytes are copied as they are, with no check that they form valid UTF-8.
    if (const auto* b = std::get_if<Blob>(value))
        return std::string(reinterpret_cast<const char*>(b->data()), b->size());
    return columnError(column, "does not hold text");
}

Result<Blob> Row::blob(std::string_view column) const {
    const Value* value = find(column);
    if (!value)
        return columnError(column, "is missing");
    if (const auto* b = std::get_if<Blob>(value))
        return *b;
    if (const auto* t = std::get_if<std::string>(value)) {
        const auto* bytes = reinterpret_cast<const std::byte*>(t->data());
        return Blob(bytes, bytes + t->size());
    }
    return columnError(column, "does not hold bytes");
}

Result<Date> Row::date(std::string_view column) const {
    const Value* value = find(column);
    if (!value)
        return columnError(column, "is missing");
    if (const auto* t = std::get_if<std::string>(value)) {
        auto date = dateFromText(*t);
        // Wraps the parser's message so that the error also names the table and column.
        if (!date)
            return columnError(column, "does not hold a date: " + date.error().message);
        return date;
    }
    // Numbers are taken as seconds unchanged, without the range limits that stored text has.
    if (const auto* i = std::get_if<int64_t>(value))
        return Date{static_cast<double>(*i)};
    if (const auto* r = std::get_if<double>(value))
        return Date{*r};
    return columnError(column, "does not hold a date");
}

Result<std::optional<Blob>> Row::optionalBlob(std::string_view column) const {
    // Tested first because blob() reports both an absent column and NULL as errors; a number in
    // the column still fails below.
    if (isNull(column))
        return std::optional<Blob>();
    auto bytes = blob(column);
    if (!bytes)
        return bytes.error();
    return std::optional<Blob>(std::move(*bytes));
}

}  // namespace pemlark::db
