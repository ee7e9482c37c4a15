#pragma once
// Calendar arithmetic of the proleptic Gregorian calendar, shared by the date texts of the
// foundation and of the database layer.
#include <cstdint>

namespace pemlark {

// Days since 1970-01-01 of a date (month 1-12, day 1-31), and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d);
void civilFromDays(int64_t days, int64_t& y, int64_t& m, int64_t& d);

}  // namespace pemlark
