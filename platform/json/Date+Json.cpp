/*
 * Writes a Date as ISO 8601 text and reads it back, passing on the error of text that fails.
 */
#include "platform/json/Date+Json.hpp"

namespace pemlark::json {

Value Codec<Date>::encode(const Date& date) { return Value(date.iso8601()); }

Result<Date> Codec<Date>::decode(const Value& value) {
    if (!value.isString()) return Error::invalid("Date: expected an ISO 8601 string");
    auto text = value.toString();
    if (!text) return text.error();
    return Date::fromISO8601(*text);
}

}  // namespace pemlark::json
