// Group layer records of version 1: keyframed opacity, blend mode and children; the older groups
// had no transform, loop or collapsed state.
#include "engine/model/layers/group/GroupLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"

namespace pemlark {

Status GroupLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(applyLegacyProperty(o, "op", opacity, "op", keyframes));
    PEMLARK_TRY(readLegacyBlendMode(o, blendMode));
    PEMLARK_TRY(stored::readRequired(o, "ch", children));
    transform = Transform::newLayer;
    loopMode.reset();
    startFrame.reset();
    endFrame.reset();
    collapsed = false;
    return {};
}

}  // namespace pemlark
