#pragma once
// The symbol commands: symbols made from layers or from a drawing, and a symbol pointed at another
// clip; records in SymbolRecords.hpp.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"

#include <memory>

namespace pemlark {

// Moves the layers (with everything they hold) into a new clip shown in their place by a
// symbol on a new frame-by-frame layer, as one undoable step; with a filled record (its redo)
// replays what the first run recorded. An empty set does nothing.
std::shared_ptr<CreateSymbolFromLayersAction> createSymbolFromLayers(
    AnimationEditor& editor, const std::shared_ptr<CreateSymbolFromLayersAction>& action);
// Moves one drawing (with its content) into a new clip, replaced on its layer by a drawing
// over the same frames holding a symbol of that clip. A drawing that is missing or not on a
// frame-by-frame layer does nothing.
std::shared_ptr<CreateSymbolFromDrawingAction> createSymbolFromDrawing(
    AnimationEditor& editor, const std::shared_ptr<CreateSymbolFromDrawingAction>& action);
// Points a symbol at another clip, its pivot moved to the same relative place in the new
// clip's content bounds, as one undoable step. Nothing for a layer that is not a symbol.
void replaceSymbolClip(AnimationEditor& editor, const ReplaceSymbolClipAction& action);

}  // namespace pemlark
