// Pixel layer records of versions 0 to 3: keyframed opacity; a keyframed transform from version
// 2, the alpha lock from version 3.
#include "engine/model/layers/pixel/PixelLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"
#include "platform/json/Date+Json.hpp"

namespace pemlark {

Status PixelLayer::decodeLegacy(const json::Value& object, int64_t version) {
    PEMLARK_TRY(applyLegacyProperty(object, "op", opacity, "op", keyframes));
    PEMLARK_TRY(readLegacyBlendMode(object, blendMode));
    if (version >= 2) PEMLARK_TRY(applyLegacyTransform(object, transform, keyframes));
    if (version >= 3) PEMLARK_TRY(stored::readRequired(object, "aL", alphaLock));
    return stored::readRequired(object, "lMD", lastContentModifiedDate);
}

}  // namespace pemlark
