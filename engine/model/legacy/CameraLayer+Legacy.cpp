// Camera layer records of version 1: a keyframed transform.
#include "engine/model/layers/camera/CameraLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"

namespace pemlark {

// Stops at the first error, leaving the fields read before it changed. The transform and "re" must
// be present, while "oD" and "aD" may be absent without failing the record.
Status CameraLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(applyLegacyTransform(o, transform, keyframes));
    PEMLARK_TRY(stored::readRequired(o, "re", resolution));
    PEMLARK_TRY(stored::readIfPresent(o, "oD", outsideDarkening));
    PEMLARK_TRY(stored::readIfPresent(o, "aD", alwaysDarkenOutside));
    return {};
}

}  // namespace pemlark
