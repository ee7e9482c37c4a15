#pragma once
// The undoable switches of a layer's position between the combined channel "pos" and the
// separate channels "x" and "y", and the migration of a path layer's whole-path keyframes of the
// older format into per-point channels. Each writes the layer's keyframes as one step of the
// history (none without a history) and reports the change. Main thread.
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"
namespace pemlark {

// "pos" becomes "x" and "y" (empty without usable "pos" keyframes), in a step named
// "action.layer_split_position".
void replacePositionWithXYChannel(BaseLayer& layer, Editor& editor);
// Whether the layer has keyframes whose "x" and "y" are float channels of equal frames and easings.
[[nodiscard]] bool canReplaceXAndYChannelsWithPosition(const BaseLayer& layer);
// "x" and "y" become "pos" with zero controls, in a step of the same name; nothing, and no step,
// when they cannot be joined.
void replaceXAndYChannelsWithPosition(BaseLayer& layer, Editor& editor);

// The layer's "lcp" keyframes become ("cp", j, k) and ("cr", j, k) channels of its current path
// in a step named "action.layer_path"; nothing, and no step, without an "lcp" channel of paths.
void migrateLegacyPathControlPoints(Editor& editor, PathLayer& layer);

}  // namespace pemlark
