#pragma once
// The debug panel's effect, symbol-stress, recovery and folder actions. Every edit goes through
// the editor's undoable commands; the stress tests run to their end on the main thread. Lines go
// to standard output. Main thread only.
#include "engine/model/values/LayerType.hpp"

#include <string>

namespace pemlark {

class AnimationEditor;

namespace debugactions {

// The kind's localised name, from the English table where the language has none.
[[nodiscard]] std::string effectTypeTitle(LayerType type);
// One effect of the kind on every layer of the selected drawing, members before their group.
void addEffectToAllDrawingLayers(AnimationEditor& editor, LayerType type);
// Ten times: a new standard layer, then twenty duplicate, text-or-stroke and symbol steps, then
// the next frame.
void symbolHeavyStressTest(AnimationEditor& editor);
// Copies the selected drawing, then 1000 times: next frame, paste, symbol of the drawing.
void manySymbolsAndFrames(AnimationEditor& editor);
// The shared textures' check: warnings printed, nothing changed (scan) or owners repaired (fix).
void scanProjectResources(AnimationEditor& editor);
void fixProjectResourceWarnings(AnimationEditor& editor);
// The project's folder as a URL: "file://" + the projects folder + id + "/".
void printProjectFolderURL(AnimationEditor& editor);

}  // namespace debugactions
}  // namespace pemlark
