#pragma once
// The transform control of a transformable layer: X, Y, rotation (radians) and scale as animated
// at the panel's local frame, and a field's edit written through the transform edit (keyed or
// static, one undo step "action.layer_transform"). X and Y follow the "x" and "y" channels once
// the layer has an entry for either (split position), else the "pos" channel. L is one of the
// eight transformable kinds, and a callback made for L accepts only a layer of exactly that kind;
// without it every field reads 0 and an edit is dropped. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

class KeyframePropertyRef;
struct TransformChange;
struct TransformControl;

// The position property's value at a local frame (none counts as 0): the keyframes mixed point
// by point when the channel holds positions, else the stored value; none only without a layer.
[[nodiscard]] std::optional<PathControlPoint> getTweenedPositionValue(const BaseLayer* layer,
                                                                      const KeyframePropertyRef& property,
                                                                      std::optional<int64_t> localFrame);

template <class L>
[[nodiscard]] float currentTransformX(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                      const LocalFrameProvider& localFrame);
template <class L>
[[nodiscard]] float currentTransformY(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                      const LocalFrameProvider& localFrame);
// One float channel of the transform ("rot", "sX", "sY") at the frame, else its stored value.
template <class L>
[[nodiscard]] float currentTransformChannelValue(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                                 const KeyframePropertyRef& property,
                                                 const LocalFrameProvider& localFrame);
template <class L>
void applyTransformChange(const WeakLayerPropertiesHost& host, const TransformChange& change, const GUID& layerId,
                          const LocalFrameProvider& localFrame);

// The control, id "transform_" and the layer id, with the six callbacks above for kind L.
template <class L>
[[nodiscard]] TransformControl makeTransformControl(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                                    const LocalFrameProvider& localFrame);

}  // namespace pemlark
