/*
 * Turns a layer's three masking flags into a versioned JSON object and back. The reader asks for
 * each flag the writer sets, so a new key needs a place in both.
 */
#include "engine/model/values/LayerMaskingData.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

json::Value LayerMaskingData::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("cl", json::Value(clipping));
    o.set("hM", json::Value(hideMask));
    o.set("iv", json::Value(invertMask));
    return o;
}

Result<LayerMaskingData> LayerMaskingData::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("LayerMaskingData: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    LayerMaskingData out;
    auto cl = json::field<bool>(value, "cl");
    if (!cl) return cl.error();
    auto hM = json::field<bool>(value, "hM");
    if (!hM) return hM.error();
    auto iv = json::field<bool>(value, "iv");
    if (!iv) return iv.error();
    // The result is filled only once all three flags have been read, so a failed read returns an
    // error and no half-filled value.
    out.clipping = *cl;
    out.hideMask = *hM;
    out.invertMask = *iv;
    return out;
}

}  // namespace pemlark
