/*
 * Makes identifiers from fresh UUID text and maps them to and from JSON strings; reading checks
 * for a string, not for the shape of a UUID.
 */
#include "engine/foundation/GUID.hpp"

#include "platform/foundation/UUID.hpp"
#include "platform/json/Json.hpp"

namespace pemlark {

GUID::GUID() : GUID(newUUIDString()) {}

json::Value GUID::toJson() const { return json::Value(mText); }

Result<GUID> GUID::fromJson(const json::Value& value) {
    if (!value.isString()) return Error::invalid("GUID: expected a string");
    auto text = value.toString();
    if (!text) return text.error();
    return GUID(std::move(*text));
}

}  // namespace pemlark
