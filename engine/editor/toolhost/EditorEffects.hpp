#pragma once
// The Editor's effects: showing them, selecting one (with the tool that edits it), and the
// symbols whose clips open from the canvas. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

namespace pemlark {

void enableEffects(Editor& editor);
void disableEffects(Editor& editor);
void selectEffect(Editor& editor, const GUID& id);
void selectEffectIfChanged(Editor& editor, const GUID& id);
// The bone and mesh tools edit the selected effect of their kind (a tap of the bone tool also
// selects the bone effect of the selected layer). With none left for the selected one (its effect
// deleted, undone away or deselected) the transform tool is selected instead, as the effect
// mode's back button does; other tools are left alone.
void leaveEffectToolWithoutEffect(Editor& editor);
// False while the running tool hides effects, else the edit state's switch.
[[nodiscard]] bool effectsEnabled(const Editor& editor);
// A copy of the project's edit state; the default state without an animation editor.
[[nodiscard]] ProjectEditState currentEditState(const Editor& editor);
// Opens the clip of the symbol layer at the symbol's current local frame.
void enterSymbol(Editor& editor, const GUID& layerId);

}  // namespace pemlark
