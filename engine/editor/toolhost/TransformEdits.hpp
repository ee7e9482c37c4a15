#pragma once
// Moving, rotating and scaling transformable layers and moving their pivots as undoable edits of
// their `transform`: a TransformChange at one local frame or a TransformDiff over every keyframe.
// Per channel the edit goes to the keyframe at the frame, to a new keyframe or to the static
// value; one call is one undo step named "action.layer_transform". Main thread.
#include "engine/foundation/Transform.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

class BaseLayer;
class CameraLayer;
class Editor;
class GroupLayer;
class PathLayer;
class PixelLayer;
class SymbolLayer;
class TextLayer;
class TransformLayer;
class VectorLayer;
struct ContinuousInputState;

inline constexpr std::string_view LAYER_TRANSFORM_EDIT_NAME = "action.layer_transform";

// The change's values written at the layer-local frame: "pos" (with its motion-path controls) or
// "x" and "y", then "rot", "sX", "sY", then the pivot (which turns autoUpdatePivot off).
// L is one of the eight transformable kinds (instantiated for each in TransformEdits.cpp).
template <class L>
void applyTransformEdits(const TransformChange& change, L& layer, Editor& editor, int64_t localFrame);

// The diff on every keyframe is applyTransformEditsToAllKeyframes (TransformDiffEdits.hpp).

// Picks the instance for the layer's kind (any kind outside the eight ends the program): the diff
// on all keyframes when asked for and both diff and oldTransform are given, else the change at
// localFrame (the current local frame with useCurrentLocalFrame). Ends with a whole-canvas render.
void applyToTransformableLayer(const TransformChange& change, BaseLayer& layer, int64_t localFrame,
                               bool useCurrentLocalFrame, const std::optional<TransformDiff>& diff,
                               const std::optional<Transform>& oldTransform,
                               std::optional<ContinuousInputState> inputState, bool autoAdjustParentPivots,
                               bool applyEditToAllTransformKeyframes, Editor& editor);

}  // namespace pemlark
