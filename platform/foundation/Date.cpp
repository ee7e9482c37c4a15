/*
 * Converts between seconds since 1970 in UTC, held as a double, and ISO 8601 text, and supplies
 * the current time. Formatting and parsing share a pair of day-count functions that work in years
 * starting in March, which puts the leap day at the end of the year. A manual clock, kept in two
 * process-wide atomics, takes the place of the system clock while its object lives.
 */
#include "platform/foundation/Date.hpp"

#include "platform/foundation/CivilDays.hpp"
#include "platform/foundation/Fatal.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace pemlark {

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count as months 10 and 11 of the previous March-based year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 within it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
    // April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01,
    // so that 1970-01-01 gives 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days so that dividing by 365 gives the year. The last term matters only on
    // the era's final day: 146096 becomes 145999, hence year 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1-12, because it indexes the table.
int64_t daysInMonth(int64_t y, int64_t m) {
    static constexpr int8_t DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : DAYS[m - 1];
}

// Reads exactly `count` decimal digits at text[pos].
bool readDigits(std::string_view text, size_t& pos, size_t count, int64_t& out) {
    if (pos + count > text.size()) return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The manual wall clock's time while one lives.
std::atomic<bool> gManualWallClockLives{false};
std::atomic<double> gManualWallClockSeconds{0};

}  // namespace

Date Date::now() {
    // Acquire pairs with the release that raises the flag, so a reader that sees the flag also
    // sees the start time stored before it.
    if (gManualWallClockLives.load(std::memory_order_acquire))
        return Date{gManualWallClockSeconds.load(std::memory_order_acquire)};
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(since).count()};
}

ManualWallClock::ManualWallClock(Date start) {
    gManualWallClockSeconds.store(start.timeIntervalSince1970, std::memory_order_release);
    if (gManualWallClockLives.exchange(true, std::memory_order_acq_rel))
        fatalError("ManualWallClock: a second one while one lives");
}

ManualWallClock::~ManualWallClock() { gManualWallClockLives.store(false, std::memory_order_release); }

void ManualWallClock::set(Date date) {
    gManualWallClockSeconds.store(date.timeIntervalSince1970, std::memory_order_release);
}

void ManualWallClock::advance(double seconds) {
    double now = gManualWallClockSeconds.load(std::memory_order_acquire);
    // A failed exchange reloads now, so advances made at once from several threads add up and none
    // is lost.
    while (!gManualWallClockSeconds.compare_exchange_weak(now, now + seconds, std::memory_order_acq_rel)) {
    }
}

std::string Date::iso8601() const {
    static const double MIN_SECONDS = static_cast<double>(daysFromCivil(0, 1, 1) * SECONDS_PER_DAY);
    static const double MAX_SECONDS =
        static_cast<double>(daysFromCivil(9999, 12, 31) * SECONDS_PER_DAY + SECONDS_PER_DAY - 1);
    // NaN is written as 1970-01-01T00:00:00Z. The clamping that follows must come before the
    // integer cast, which is undefined for a double out of range, infinities included.
    double seconds = std::isnan(timeIntervalSince1970) ? 0.0 : std::floor(timeIntervalSince1970);
    if (seconds < MIN_SECONDS) seconds = MIN_SECONDS;
    if (seconds > MAX_SECONDS) seconds = MAX_SECONDS;

    const auto whole = static_cast<int64_t>(seconds);
    int64_t days = whole / SECONDS_PER_DAY;
    int64_t rest = whole % SECONDS_PER_DAY;
    // Before 1970 the remainder is negative: -1 second gives day 0 and rest -1, corrected to day
    // -1 and 86399, which is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        --days;
    }
    int64_t y, m, d;
    civilFromDays(days, y, m, d);
    // "YYYY-MM-DDThh:mm:ssZ": the year is within 0...9999, so every field has its width.
    std::string text = "0000-00-00T00:00:00Z";
    const auto put = [&](size_t at, int64_t value, size_t width) {
        // Fills the field from its last digit backwards, leaving leading zeros in place.
        for (size_t i = width; i-- > 0; value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, y, 4);
    put(5, m, 2);
    put(8, d, 2);
    put(11, rest / 3600, 2);
    put(14, rest / 60 % 60, 2);
    put(17, rest % 60, 2);
    return text;
}

Result<Date> Date::fromISO8601(std::string_view text) {
    const auto invalid = [&] {
        return Error::invalid("Date: \"" + std::string(text.substr(0, 64)) + "\" is not an ISO 8601 date");
    };
    size_t pos = 0;
    int64_t year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return invalid();
    // The month is tested first, since daysInMonth() relies on it. A leap second, written as :60,
    // is rejected.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return invalid();

    double fraction = 0;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        double scale = 0.1;
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A separator needs at least one digit after it.
        if (pos == start) return invalid();
    }

    int64_t offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int64_t sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int64_t offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, pos, 2, offsetHours)) return invalid();
        if (pos < text.size()) {
            // The colon is optional, so the result is ignored: "+05:30", "+0530" and "+05" are all
            // accepted, while "+05:" fails for want of minutes.
            expect(text, pos, ':');
            if (!readDigits(text, pos, 2, offsetMinutes)) return invalid();
        }
        if (offsetHours > 23 || offsetMinutes > 59) return invalid();
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        // A zone is required, because a local time alone does not fix an instant.
        return invalid();
    }
    if (pos != text.size()) return invalid();

    const int64_t local = daysFromCivil(year, month, day) * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
    // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00Z.
    return Date{static_cast<double>(local - offsetSeconds) + fraction};
}

}  // namespace pemlark
