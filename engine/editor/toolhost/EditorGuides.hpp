#pragma once
// The Editor's drawing guides and ruler, and the editing of their settings. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"

#include <optional>

namespace pemlark {

// The project's guides; none without an animation editor.
[[nodiscard]] std::optional<GuidesAndRulerState> drawingGuidesState(const Editor& editor);
void setDrawingGuidesState(Editor& editor, std::optional<GuidesAndRulerState> state);
void toggleDrawingGuides(Editor& editor);
void toggleRuler(Editor& editor);
void enableDrawingGuides(Editor& editor);
void editDrawingGuideSettings(Editor& editor);
// The default guides for the project's size, then the ruler reset.
void createDefaultDrawingGuides(Editor& editor);
void resetRuler(Editor& editor);
[[nodiscard]] bool isEditingGuideAndRulerSettings(const Editor& editor);
void setEditingGuideAndRulerSettings(Editor& editor, bool editing);
[[nodiscard]] const std::optional<GuidesAndRulerState>& drawingGuidesStateForCancel(const Editor& editor);

}  // namespace pemlark
