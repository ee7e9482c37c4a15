// Symbol layer records of version 1: keyframed opacity, transform and clip time.
#include "engine/model/layers/symbol/SymbolLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"

namespace pemlark {

Status SymbolLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(stored::readRequired(o, "cl", clip));
    PEMLARK_TRY(applyLegacyProperty(o, "op", opacity, "op", keyframes));
    PEMLARK_TRY(readLegacyBlendMode(o, blendMode));
    PEMLARK_TRY(applyLegacyTransform(o, transform, keyframes));
    TweenableProperty<int64_t> storedTime;
    PEMLARK_TRY(stored::readRequired(o, "t", storedTime));
    // A single held keyframe pins the clip frame, so it stays a keyframe.
    const bool singleHold =
        storedTime.keyframes.size() == 1 && storedTime.keyframes.front().easing.kind == EasingCurve::Kind::hold;
    storedTime.apply(time, KeyframeChannel::channel("ti"), keyframes, singleHold);
    PEMLARK_TRY(stored::readRequired(o, "oFR", useOwnFrameRate));
    PEMLARK_TRY(stored::readRequired(o, "mu", muted));
    return stored::readRequired(o, "lo", loop);
}

}  // namespace pemlark
