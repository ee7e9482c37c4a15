// Which groups of vector artwork can become one vector layer.
#include "engine/editor/commands/Conversion.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"

namespace pemlark {

bool canConvertToVectorShapes(const AnimationEditor& editor, const std::vector<GUID>& children) {
    // Without a current clip no id can be looked up, so only an empty list passes.
    if (!editor.currentClip()) return children.empty();
    for (const GUID& id : children) {
        const std::shared_ptr<BaseLayer> child = editor.currentClip()->layers[id];
        if (!child) return false;
        const LayerType type = child->type();
        if (type == LayerType::vector || type == LayerType::placeholder) continue;
        if (type != LayerType::path) return false;
        // The cast holds because vector and placeholder children have moved on to the next child
        // and any other non-path type has already returned.
        if (!static_cast<const PathLayer&>(*child).isMergeableAsVector()) return false;
    }
    return true;
}

}  // namespace pemlark
