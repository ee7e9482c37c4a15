/*
 * Stores the page-flip gesture options as a small versioned JSON object and reads them back.
 */
#include "engine/core/PageFlipOptions.hpp"

#include "engine/core/StoredForm.hpp"

namespace pemlark {

json::Value PageFlipOptions::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("fR", json::Value(frameRange));
    o.set("sS", json::Value(swipeSensitivity));
    o.set("iv", json::Value(inverted));
    o.set("rI", json::Value(resetToInitialFrame));
    // The one key that may be left out: its absence means false, so the reader takes it as
    // optional while the four keys above are required. Neither direction clamps frameRange to its
    // minimum and maximum.
    if (flipDrawings) o.set("fD", json::Value(true));
    return o;
}

Result<PageFlipOptions> PageFlipOptions::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PageFlipOptions"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    PageFlipOptions o;
    PEMLARK_TRY(stored::readRequired(value, "fR", o.frameRange));
    PEMLARK_TRY(stored::readRequired(value, "sS", o.swipeSensitivity));
    PEMLARK_TRY(stored::readRequired(value, "iv", o.inverted));
    PEMLARK_TRY(stored::readRequired(value, "rI", o.resetToInitialFrame));
    PEMLARK_TRY(stored::readIfPresent(value, "fD", o.flipDrawings));
    return o;
}

}  // namespace pemlark
