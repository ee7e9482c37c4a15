/*
 * Builds the per-layer merge key of an undo record and folds a later record into an earlier one,
 * so that the merged record keeps the first old state and takes the last new one.
 */
#include "engine/tools/transform/PathTransformToolStateEdit.hpp"

#include <cstddef>
#include <functional>
#include <utility>

namespace pemlark {

// The key is computed from the member `layer`, because `layer_` has already been moved from.
PathTransformToolStateEdit::PathTransformToolStateEdit(GUID layer_, State oldState_, State newState_)
    : layer(std::move(layer_)), oldState(std::move(oldState_)), newState(std::move(newState_)), mMergeId(mergeIdFor(layer)) {}

MergeId PathTransformToolStateEdit::mergeIdFor(const GUID& layer) {
    const size_t h = std::hash<GUID>{}(layer);
    const size_t type = size_t(EditorActionType::temporaryPathLayerTransformEdit);
    return MergeId::custom(int64_t(h ^ (type + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2))));
}

bool PathTransformToolStateEdit::merge(UndoableAction& next) {
    auto* later = dynamic_cast<PathTransformToolStateEdit*>(&next);
    if (!later || later->layer != layer) return false;
    newState = later->newState;
    return true;
}

}  // namespace pemlark
