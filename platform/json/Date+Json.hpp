#pragma once
// Date in JSON: ISO 8601 text in UTC to the second ("2024-03-05T14:07:09Z"), read as any text
// Date::fromISO8601 accepts.
#include "platform/foundation/Date.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark::json {

template <>
struct Codec<Date> {
    static Value encode(const Date& date);
    static Result<Date> decode(const Value& value);
};

}  // namespace pemlark::json
