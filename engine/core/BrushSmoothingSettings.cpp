/*
 * Converts the smoothing switches to and from a sparse object, where a missing key means the
 * default.
 */
#include "engine/core/BrushSmoothingSettings.hpp"

#include "engine/core/StoredForm.hpp"

namespace pemlark {

json::Value BrushSmoothingSettings::toJson() const {
    json::Value o = json::Value::object();
    // The tests differ in sense because the defaults do: all defaults give an empty object, and a
    // changed default would alter what stored objects mean.
    if (showGap) o.set("g", json::Value(true));
    if (!catchUpWhenStrokeEnds) o.set("c", json::Value(false));
    if (!adjustWithSpeed) o.set("s", json::Value(false));
    return o;
}

Result<BrushSmoothingSettings> BrushSmoothingSettings::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "BrushSmoothingSettings"));
    BrushSmoothingSettings s;
    PEMLARK_TRY(stored::readIfPresent(value, "g", s.showGap));
    PEMLARK_TRY(stored::readIfPresent(value, "c", s.catchUpWhenStrokeEnds));
    PEMLARK_TRY(stored::readIfPresent(value, "s", s.adjustWithSpeed));
    return s;
}

}  // namespace pemlark
