// Transform layer records of version 1: a keyframed transform.
#include "engine/model/layers/transform/TransformLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"

namespace pemlark {

Status TransformLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(applyLegacyTransform(o, transform, keyframes));
    return stored::readRequired(o, "bo", contentBounds);
}

}  // namespace pemlark
