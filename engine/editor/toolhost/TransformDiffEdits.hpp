#pragma once
// A transform difference applied to every keyframe of a transformable layer's transform channels,
// and the stored transform of the eight transformable kinds. Main thread.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {

inline constexpr std::string_view TRANSFORM_DIFF_EDIT_NAME = "action.layer_transform";

// The stored `transform` of a camera, group, path, pixel, symbol, text, transform or vector
// layer; null for every other kind.
[[nodiscard]] Transform* storedTransformOf(BaseLayer& layer);
[[nodiscard]] const Transform* storedTransformOf(const BaseLayer& layer);

// Every position keyframe moves by the diff's offset ("pos" keyframes, a motion path, also turn
// and scale about the anchor, their controls with them; else "x" and "y"), every "rot" keyframe
// turns by its angle, every "sX" and "sY" keyframe is multiplied by its factors; a channel
// without keyframes changes its value at the current local frame (a keyframe when auto-adding is
// on). A set pivot replaces the layer's. One level of the open edit group, named
// "action.layer_transform" unless it has a name. The layer must be transformable.
void applyTransformEditsToAllKeyframes(const TransformDiff& diff, BaseLayer& layer, Float2 rotationAndScaleAnchor,
                                       Editor& editor);

// How a transformable layer's transform changes when its parent changes, so that its world
// placement stays: the change and the diff from its transform evaluated at the set's frame.
struct TransformUpdateAfterLayerHierarchyChange {
    std::shared_ptr<BaseLayer> layer;
    TransformChange transformChange;
    TransformDiff transformDiff;
    Transform oldTransform;
};

// The update that keeps the layer's world matrix in the set under the new parent-to-world matrix
// (a singular one is used as it is): position, rotation and scale decomposed from
// inverse(parentToWorld) × world × translation(pivot), the stored pivot kept. None for a layer
// that is not transformable.
[[nodiscard]] std::optional<TransformUpdateAfterLayerHierarchyChange> transformUpdateForNewParent(
    const std::shared_ptr<BaseLayer>& layer, RenderDataSet& renderData, const AffineTransform& parentToWorld);

}  // namespace pemlark
