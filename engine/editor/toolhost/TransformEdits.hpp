#pragma once
// Moving, rotating and scaling transformable layers and moving their pivots as undoable edits of
// their `transform`: a TransformChange at one local frame or a TransformDiff over every keyframe.
// Per channel the edit goes to the keyframe at the frame, to a new keyframe or to the static
// value; one call is one undo step named "action.layer_transform". Main thread.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

inline constexpr std::string_view LAYER_TRANSFORM_EDIT_NAME = "action.layer_transform";

// The change's values written at the layer-local frame: "pos" (with its motion-path controls) or
// "x" and "y", then "rot", "sX", "sY", then the pivot (which turns autoUpdatePivot off).
// L is one of the eight transformable kinds (instantiated for each in TransformEdits.cpp).
template <class L>
void applyTransformEdits(const TransformChange& change, L& layer, Editor& editor, int64_t localFrame);

// The diff on every keyframe is applyTransformEditsToAllKeyframes (TransformDiffEdits.hpp).

// How applyToTransformableLayer writes a change.
struct TransformApplyOptions {
    // The layer-local frame the change is written at; the animation editor's current local frame
    // (0 without one) when absent.
    std::optional<int64_t> localFrame;
    // With applyEditToAllTransformKeyframes and both given, the diff goes to every keyframe,
    // rotating and scaling about oldTransform's position, in place of the change.
    std::optional<TransformDiff> diff;
    std::optional<Transform> oldTransform;
    bool applyEditToAllTransformKeyframes = false;
    // The gesture's phase; the parent group's pivot follows (autoAdjustParentPivots) only when it
    // is absent or ended.
    std::optional<ContinuousInputState> inputState;
    bool autoAdjustParentPivots = false;
};

// Picks the instance for the layer's kind (any kind outside the eight ends the program) and writes
// the change as the options say. Ends with a whole-canvas render.
void applyToTransformableLayer(const TransformChange& change, BaseLayer& layer, Editor& editor,
                               const TransformApplyOptions& options = {});

}  // namespace pemlark
