#pragma once
// A point in time: seconds since 1970-01-01 00:00:00 UTC as a double. The default value is that
// epoch. Its JSON form is in platform/json/Date+Json.hpp.
#include "platform/foundation/Result.hpp"

#include <compare>
#include <string>
#include <string_view>

namespace pemlark {

struct Date {
    double timeIntervalSince1970 = 0;

    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;

    // The wall clock now: the system's, or a ManualWallClock's while one lives. It may go back or
    // jump ahead at any time (a user sets it, a network time arrives): never tell a change by it.
    static Date now();

    // "YYYY-MM-DDTHH:MM:SSZ", seconds rounded down. Years are limited to 0000...9999: an earlier,
    // later or non-finite date is written as the nearest of those limits (NaN as the epoch).
    [[nodiscard]] std::string iso8601() const;
    // Reads "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second, and "Z" or a UTC offset
    // (+HH:MM, +HHMM or +HH).
    static Result<Date> fromISO8601(std::string_view text);
};

// The wall clock as a test sets it: while one lives, Date::now() answers its time, which the test
// moves back or forth as a user's clock may jump. One at a time; any thread reads it.
class ManualWallClock {
public:
    explicit ManualWallClock(Date start);
    ~ManualWallClock();
    ManualWallClock(const ManualWallClock&) = delete;
    ManualWallClock& operator=(const ManualWallClock&) = delete;

    void set(Date date);
    // Moves the time by seconds, back when negative.
    void advance(double seconds);
};

}  // namespace pemlark
