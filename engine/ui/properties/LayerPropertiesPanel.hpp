#pragma once
// The groups of the layer properties panel for one layer, by its kind: blending, transform and the
// kind's own sections (text, symbol, group loop, path style, camera, audio, background,
// frame-by-frame playback), after the layer's effects group, or the selected effect's groups in
// place of the layer's own. Control ids are a prefix followed by the layer id, so a rebuild of the
// same layer keeps its cells (the camera's resolution control excepted: a new id every build).
// Values are read through the controls' callbacks at every refresh, at the panel's local frame.
// Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <vector>

namespace pemlark {

struct DropdownControl;
struct InspectorControlGroup;
struct LibraryControl;
struct SliderControl;
struct TransformControl;

// Appends the "effects" group of the layer (its effects list and add button); when the project's
// selected effect belongs to the layer, appends that effect's groups too and answers true. False,
// adding nothing, without the editor or when the id does not resolve.
bool addLayerEffectsGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                          std::vector<InspectorControlGroup>& groups);
// Appends the layer's own groups for its kind.
void buildLayerPropertiesPanel(const WeakLayerPropertiesHost& host, const GUID& layerId, LayerType type,
                               std::vector<InspectorControlGroup>& groups);
// The primary list of the selected layer: the effects group, then (unless an effect replaced
// them) the layer's groups; placeholders and effect kinds without the effects group.
[[nodiscard]] std::vector<InspectorControlGroup> layerPropertyGroups(const WeakLayerPropertiesHost& host,
                                                                     const GUID& layerId, LayerType type);

// The gradient tool's group where the panel has nothing else to show (no layer, or one that holds
// nothing yet, which the tool cannot fill): where gradients are made.
[[nodiscard]] InspectorControlGroup gradientToolNoteGroup();

// A path's corner radius: 0 to the larger canvas side, at most 500 (500 without the editor).
[[nodiscard]] SliderControl makeCornerRadiusControl(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] DropdownControl makeStrokeAlignmentControl(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] DropdownControl makeCapStyleControl(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] DropdownControl makeJoinStyleControl(const WeakLayerPropertiesHost& host, const GUID& layerId);
// "property_group.transform" holding the one control.
[[nodiscard]] InspectorControlGroup makeTransformGroup(const GUID& layerId, TransformControl control);
[[nodiscard]] DropdownControl makeLoopModeDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] LibraryControl makeSymbolClipControl(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] DropdownControl makeTypefaceDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] DropdownControl makeFontStyleDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId);
[[nodiscard]] DropdownControl makeTextAlignmentDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId);

}  // namespace pemlark
