#pragma once
// The drawing-guide settings shown in the properties panel while the guides and the ruler are
// being edited: Done and Cancel, the guide (on, type and the type's settings, drawing assist),
// the ruler (on, type, colour), handle snapping and Reset. Every control reads the project's
// state afresh and writes the whole state back through the editor, outside the undo history;
// Cancel puts back the copy taken when editing began. Controls hold the editor weakly: without it
// they show off, an empty text, 0 or opaque black and change nothing. Main thread only.
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark {

struct InspectorControlGroup;

// One titled group of every case, each item carrying its case and titled with its description
// (GuidesAndRulerState.hpp); built once and shared.
[[nodiscard]] const std::vector<DropdownControl::Group>& drawingGuideTypeOptions();
[[nodiscard]] const std::vector<DropdownControl::Group>& perspectiveModeOptions();
[[nodiscard]] const std::vector<DropdownControl::Group>& symmetryModeOptions();
[[nodiscard]] const std::vector<DropdownControl::Group>& rulerTypeOptions();

// Done and Cancel, the guide ("guides.drawing_guides"), the ruler ("guides.ruler"), snapping.
[[nodiscard]] std::vector<InspectorControlGroup> showDrawingGuideSettings(const WeakLayerPropertiesHost& host);
// Untitled; the guide's controls for its type and mode, only the switch while it is off.
[[nodiscard]] std::optional<InspectorControlGroup> drawingGuideControlGroup(const WeakLayerPropertiesHost& host);
[[nodiscard]] std::optional<InspectorControlGroup> rulerControlGroup(const WeakLayerPropertiesHost& host);
[[nodiscard]] std::optional<InspectorControlGroup> snappingControlGroup(const WeakLayerPropertiesHost& host);

}  // namespace pemlark
