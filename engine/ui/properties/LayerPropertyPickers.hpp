#pragma once
// The callbacks behind the panel's enumerated dropdowns (loop mode, stroke alignment, caps,
// joins, text alignment), its Boolean toggles and a symbol layer's clip picker. Each is bound to
// one layer by its id and holds the host weakly (LayerPropertiesHost.hpp); a choice is one named
// undo step through edit (EditAction.hpp), whose record sets the property again on undo and redo. Two
// choices in a row on one property of one layer merge by the layer id and the property's path.
// Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace pemlark {

struct LibraryResourceHandle;

inline constexpr std::string_view LOOP_MODE_EDIT_NAME = "action.layer_loop_mode";
inline constexpr std::string_view STROKE_ALIGNMENT_EDIT_NAME = "action.layer_stroke_alignment";
inline constexpr std::string_view CAP_STYLE_EDIT_NAME = "action.layer_cap_style";
inline constexpr std::string_view JOIN_STYLE_EDIT_NAME = "action.layer_join_style";
inline constexpr std::string_view TEXT_ALIGNMENT_EDIT_NAME = "action.layer_text_alignment";

// A symbol's or a group's looping as the dropdown shows it: "none" while a symbol's loop is off
// or a group has no loop mode; the text of normal for anything else.
[[nodiscard]] std::string loopModeText(const WeakLayerPropertiesHost& host, const GUID& layerId);
// The item carries a DummyLoopMode (other items are ignored). A symbol keeps its loop's range and,
// for none, its mode (switching looping back on restores it); a group's mode becomes the choice.
void applyLoopMode(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);

// The value's description on a layer of the class (path, path, path, text); empty otherwise.
[[nodiscard]] std::string strokeAlignmentText(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] std::string capStyleText(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] std::string joinStyleText(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] std::string textAlignmentText(const WeakLayerPropertiesHost& host, const GUID& layerId);
// The item's data is the enumeration's value (an item without it ends the program). The path
// styles are also written into the path tool's default style, which new paths take.
void applyStrokeAlignment(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);
void applyCapStyle(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);
void applyJoinStyle(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);
void applyTextAlignment(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);

// A Boolean property of a layer of class L (StandardAnimationLayer, CameraLayer, SymbolLayer):
// false unless the layer is of that class.
template <class L>
[[nodiscard]] bool layerFlag(const WeakLayerPropertiesHost& host, const GUID& layerId,
                             const LayerProperty<L, bool>& property);
// Writes the value as a step named actionName; completion runs after the step closed.
template <class L>
void applyLayerFlag(const WeakLayerPropertiesHost& host, bool value, const GUID& layerId, std::string_view actionName,
                    const LayerProperty<L, bool>& property, const std::function<void()>& completion = {});

// The name of the clip a symbol layer shows; "default_name.unknown" localised when there is none.
[[nodiscard]] std::string symbolClipName(const WeakLayerPropertiesHost& host, const GUID& layerId);
// Points the symbol at a picked clip ("action.layer_clip"); a picked resource is ignored.
void applySymbolClip(const WeakLayerPropertiesHost& host, const LibraryResourceHandle& picked, const GUID& layerId);

}  // namespace pemlark
