// AnimationEditor: which groups of vector artwork can become one vector layer.
#include "engine/editor/AnimationEditor.hpp"

#include "engine/model/KeyframeData.hpp"
#include "engine/model/PathLayer.hpp"

namespace pemlark {

bool AnimationEditor::canConvertToVectorShapes(const std::vector<GUID>& children) const {
    if (!mCurrentClip) return children.empty();
    for (const GUID& id : children) {
        const std::shared_ptr<BaseLayer> child = mCurrentClip->layers[id];
        if (!child) return false;
        const LayerType type = child->type();
        if (type == LayerType::vector || type == LayerType::placeholder) continue;
        if (type != LayerType::path) return false;
        // A path layer becomes shapes only when nothing of it would be lost: no animation, opacity,
        // blending, effects, rounded corners, clipping or trim.
        const auto& path = static_cast<const PathLayer&>(*child);
        const bool plain = path.opacity == 1 && (!path.keyframes || !path.keyframes->hasNonEmptyKeyframes()) &&
                           (path.blendMode == BlendMode::normal || path.blendMode == BlendMode::passthrough) &&
                           (!path.effects || path.effects->empty()) && !path.path.hasAnyCornerRadius() &&
                           !path.maskingData.clipping && path.startTrim == 0 && path.endTrim == 1;
        if (!plain) return false;
    }
    return true;
}

}  // namespace pemlark
