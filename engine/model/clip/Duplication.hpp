#pragma once
// Independent copies of layers and drawings: every copy gets a new id and keeps its original's
// settings (not a pixel layer's alpha lock, a bone rig's smart actions or a noise effect's random
// state), and references inside the copied material (group children, effects and their
// targets, an animation layer's drawings and their layers, bones' bound layers, transform
// hierarchy parents) point to the copies made in the same duplication, else to the originals;
// copies listed under one hierarchy parent keep their originals' order there.
// Nothing enters a clip here; the result is applied later. The source is a clip or an earlier
// result (a paste duplicates the clipboard's copies again).
#include "engine/model/clip/DuplicationResult.hpp"

namespace pemlark {

// The layer of any kind with everything duplicated with it, its copies' transform hierarchy
// entries and bones rebound to the copies.
[[nodiscard]] DuplicationResult duplicateLayer(const BaseLayer& layer, const ClipDataProvider& clip,
                                               const DuplicateOptions& options);
// A new drawing (no animation layer yet; the 1970 date until a layer joins it) with copies of
// the drawing's layers.
[[nodiscard]] DuplicationResult duplicateDrawing(const AnimationDrawing& drawing, const ClipDataProvider& clip);
// The same over a clipboard copy: every paste of it gets fresh ids and leaves it as it was.
[[nodiscard]] DuplicationResult duplicateLayerForPaste(const BaseLayer& layer, const DuplicationResult& source,
                                                       const DuplicateOptions& options);
[[nodiscard]] DuplicationResult duplicateDrawingForPaste(const AnimationDrawing& drawing,
                                                         const DuplicationResult& source);

// Every id replaced by its entry in idMap (kept when it has none); roots keep their order and
// each parent's children are inserted into the list of its remapped parent, child j at
// min(j, that list's length).
[[nodiscard]] TransformHierarchy remapTransformHierarchy(const TransformHierarchy& hierarchy,
                                                         const std::unordered_map<GUID, GUID>& idMap);

}  // namespace pemlark
