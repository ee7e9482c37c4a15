#pragma once
// The properties panel while the drawing guides and the ruler are being edited: Done and Cancel,
// the guide's switch, type and the settings of that type, the ruler's switch, type and colour,
// and handle snapping with a reset of the current guide and the ruler. Every control reads the
// project's drawing-guides state through the editor and writes the whole state back with
// Editor::setDrawingGuidesState (which asks for the changeDrawingGuideState refresh that rebuilds
// the panel); none of it is an undo step. Cancel puts back the copy taken when editing began.
// Callbacks hold the host weakly (LayerPropertiesHost.hpp). Main thread only.
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <vector>

namespace pemlark {

// The option lists, built once: each one group of the enumeration's cases, data the value.
[[nodiscard]] const std::vector<DropdownControl::Group>& drawingGuideTypeOptions();
[[nodiscard]] const std::vector<DropdownControl::Group>& perspectiveModeOptions();
[[nodiscard]] const std::vector<DropdownControl::Group>& symmetryModeOptions();
[[nodiscard]] const std::vector<DropdownControl::Group>& rulerTypeOptions();

// The four groups (Done and Cancel, the guide, the ruler, snapping), rebuilt from the state.
[[nodiscard]] std::vector<InspectorControlGroup> showDrawingGuideSettings(const WeakLayerPropertiesHost& host);

// Done keeps the edits; Cancel stores the copy taken when editing began (when there is one);
// both end the editing. Reset gives the current guide type its default settings and puts the
// ruler back; nothing without a state.
void finishEditingDrawingGuideSettings(const WeakLayerPropertiesHost& host);
void cancelEditingDrawingGuideSettings(const WeakLayerPropertiesHost& host);
void resetDrawingGuideSettings(const WeakLayerPropertiesHost& host);

// The stored size of a slider value: within 1 and the maximum, cut to a whole number.
[[nodiscard]] int64_t drawingGuideSizeOf(float value, float maximum);

}  // namespace pemlark
