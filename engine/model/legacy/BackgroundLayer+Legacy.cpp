// Background layer records of version 1: a keyframed colour.
#include "engine/model/layers/background/BackgroundLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"

namespace pemlark {

Status BackgroundLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(applyLegacyProperty(o, "co", color, "co", keyframes));
    PEMLARK_TRY(stored::readRequired(o, "if", infinite));
    return stored::readRequired(o, "iS", includeInSymbols);
}

}  // namespace pemlark
