#pragma once
// The blending group's controls of one layer: the opacity slider and the blend-mode dropdown.
// Opacity is keyframed (read at the panel's local frame, written as a keyframe edit) on pixel,
// vector, text, path, symbol and group layers, and stored only on frame-by-frame layers; the blend
// mode is stored on every kind. Each change is one undo step ("action.layer_opacity",
// "action.layer_blend_mode"; a drag's changes merge), values clamped to 0...1. L is the exact
// layer class a callback accepts; without it the slider shows 0, the dropdown the empty text, and
// changes are dropped. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

struct SliderControl;

inline constexpr std::string_view OPACITY_EDIT_NAME = "action.layer_opacity";
inline constexpr std::string_view BLEND_MODE_EDIT_NAME = "action.layer_blend_mode";

// The layer blend modes with pass-through first in the first group (vector, symbol, group and
// frame-by-frame layers), built once; the shared list itself stays without it.
[[nodiscard]] const std::vector<DropdownControl::Group>& layerBlendModeOptionsWithPassthrough();

// L: PixelLayer, VectorLayer, TextLayer, PathLayer, SymbolLayer, GroupLayer.
template <class L>
[[nodiscard]] float currentOpacity(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                   const KeyframePropertyRefPtr& property, const LocalFrameProvider& localFrame);
template <class L>
void setOpacity(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                const KeyframePropertyRefPtr& property, const LocalFrameProvider& localFrame);
// Id "opacity_" and the layer id, shown as a whole percentage.
template <class L>
[[nodiscard]] SliderControl makeOpacityControl(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                               const KeyframePropertyRefPtr& property,
                                               const LocalFrameProvider& localFrame);

// The frame-by-frame layer's stored opacity, never keyed.
[[nodiscard]] float currentStandardLayerOpacity(const WeakLayerPropertiesHost& host, const GUID& layerId);
void setStandardLayerOpacity(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value,
                             const GUID& layerId);

// L: the six kinds above and StandardAnimationLayer. The title is the mode's localised name.
template <class L>
[[nodiscard]] std::string currentBlendModeTitle(const WeakLayerPropertiesHost& host, const GUID& layerId);
// The item carries its BlendMode; the mode the layer has already is recorded as a step too.
template <class L>
void setBlendMode(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item,
                  const DropdownControl::DropdownContext& context, const GUID& layerId);

// Id "blend_mode_" and the layer id, labelled "blend_mode".
[[nodiscard]] DropdownControl makeBlendModeControl(
    const GUID& layerId, bool allowsPassthrough, std::function<std::string()> current,
    std::function<void(const DropdownControl::Item&, const DropdownControl::DropdownContext&)> onChange);

}  // namespace pemlark
