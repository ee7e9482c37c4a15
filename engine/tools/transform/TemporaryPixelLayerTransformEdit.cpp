/*
 * Keeps a step's before and after values and folds later steps of the same layer into it: the
 * merge id pairs candidate records, and merge then decides by the layer itself.
 */
#include "engine/tools/transform/TemporaryPixelLayerTransformEdit.hpp"

#include "platform/foundation/Fatal.hpp"

#include <functional>

namespace pemlark {

// The merge id is computed from the member, as the parameter of the same name has been moved from
// by then; this relies on layer being declared before mMergeId.
TemporaryPixelLayerTransformEdit::TemporaryPixelLayerTransformEdit(
    GUID layer, Transform oldTransform, Transform newTransform, PerspectiveTransformOffsets oldPerspectiveOffsets,
    PerspectiveTransformOffsets newPerspectiveOffsets, WarpTransformOffsets oldWarpOffsets,
    WarpTransformOffsets newWarpOffsets)
    : layer(std::move(layer)),
      oldTransform(oldTransform),
      newTransform(newTransform),
      oldPerspectiveOffsets(oldPerspectiveOffsets),
      newPerspectiveOffsets(newPerspectiveOffsets),
      oldWarpOffsets(std::move(oldWarpOffsets)),
      newWarpOffsets(std::move(newWarpOffsets)),
      mMergeId(mergeIdFor(this->layer)) {}

MergeId TemporaryPixelLayerTransformEdit::mergeIdFor(const GUID& layer) {
    const size_t h = std::hash<GUID>{}(layer);
    const size_t type = size_t(EditorActionType::temporaryPixelLayerTransformEdit);
    return MergeId::custom(int64_t(h ^ (type + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2))));
}

bool TemporaryPixelLayerTransformEdit::merge(UndoableAction& next) {
    auto* later = dynamic_cast<TemporaryPixelLayerTransformEdit*>(&next);
    if (!later) fatalError("TemporaryPixelLayerTransformEdit::merge: the later record is of another class");
    // Two layers can hash to the same id, so the GUIDs are compared.
    if (later->layer != layer) return false;
    // The old values stay, so steps 0 to 5 and 5 to 9 become one step 0 to 9.
    newTransform = later->newTransform;
    newPerspectiveOffsets = later->newPerspectiveOffsets;
    newWarpOffsets = later->newWarpOffsets;
    return true;
}

}  // namespace pemlark
