#pragma once
// The Editor's automatic merge of a drawn path layer into the path layer below it, and the path
// layers a vector fill goes into. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace pemlark {

// The path layer waiting to be merged into the layer below it.
[[nodiscard]] const std::optional<GUID>& layerToBeAutoMerged(const Editor& editor);
void setLayerToBeAutoMerged(Editor& editor, std::optional<GUID> id);
// Off while a layer deletion commits the running tool's work, so that no merge-down starts.
[[nodiscard]] bool layerAutoMergeEnabled(const Editor& editor);
void setLayerAutoMergeEnabled(Editor& editor, bool enabled);
// Merges the waiting layer down (forgetting it first) while the Editor is active and
// automatic merging is on; otherwise nothing.
void performPendingAutoMerge(Editor& editor);
// Joins the path layer into its sibling at its index plus the offset, in the current clip,
// when that sibling is a path layer the two can join with; nothing otherwise.
void autoMergeLayer(Editor& editor, const PathLayer& layer, int64_t siblingOffset);
// Whether two path layers can become one path: no keyframes and no effects on either, each
// with a visible fill or a visible stroke but not both, equal visible fills, equal strokes
// (colour, width, alignment, joins) when either shows one, opacities of 1 at least, normal
// blending, no clipping.
[[nodiscard]] bool canAutoMergeLayer(const PathLayer& layer, const PathLayer& other);

// The path layer a fill goes into, and the group that holds it (either may be none).
struct VectorFillTarget {
    std::optional<GUID> layer;
    std::optional<GUID> group;
};
// Next to the reference (layerId, else the selected layer; index and relative place it as
// addContentLayer's offset or index), inside a group reference of a drawing, in place of a
// placeholder reference, or — with createGroup and no enclosing group — inside a new group
// (collapsed as given, unnamed) added first. configure runs on the new path layer.
VectorFillTarget addVectorFillTarget(Editor& editor, bool createGroup, int64_t index, bool relative,
                                     const std::optional<GUID>& layerId, bool collapsed,
                                     const std::function<void(BaseLayer&)>& configure = {});

}  // namespace pemlark
