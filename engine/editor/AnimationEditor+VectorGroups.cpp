// AnimationEditor: which groups of vector artwork can become one vector layer.
#include "engine/editor/AnimationEditor.hpp"

#include "engine/model/layers/path/PathLayer.hpp"

namespace pemlark {

// Tells whether a list of children could merge into one vector layer: each id must resolve to a
// vector, a placeholder or a path that reports itself mergeable. An empty list passes, even with
// no current clip.
bool AnimationEditor::canConvertToVectorShapes(const std::vector<GUID>& children) const {
    if (!mCurrentClip) return children.empty();
    for (const GUID& id : children) {
        const std::shared_ptr<BaseLayer> child = mCurrentClip->layers[id];
        if (!child) return false;
        const LayerType type = child->type();
        if (type == LayerType::vector || type == LayerType::placeholder) continue;
        if (type != LayerType::path) return false;
        if (!static_cast<const PathLayer&>(*child).isMergeableAsVector()) return false;
    }
    return true;
}

}  // namespace pemlark
