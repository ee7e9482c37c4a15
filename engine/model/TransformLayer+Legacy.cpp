// Transform layer records of version 1: a keyframed transform.
#include "engine/model/TransformLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/KeyframeData.hpp"
#include "engine/model/LegacyLayerDecoding.hpp"

namespace pemlark {

Status TransformLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(applyLegacyTransform(o, transform, keyframes));
    return stored::readRequired(o, "bo", contentBounds);
}

}  // namespace pemlark
