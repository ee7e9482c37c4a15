#pragma once
// Clearing layers: a content layer emptied, or its selection area cut out; records in
// LayerRecords.hpp.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/LayerRecords.hpp"

#include <memory>

namespace pemlark {

class ClearPixelLayerAction;

// Empties a content layer of the current clip as one step; the layer stays. With a selection
// area the area is cut out of pixel, vector, path and group layers instead (nothing goes to
// the clipboard); a text layer loses its text either way. Kinds without content, effects and
// missing layers change nothing.
void clearLayer(AnimationEditor& editor, const ClearLayerAction& action);
// The pixel branch and the redo of its record: the texture moves from the layer to a new
// history owner of the record. A locked or hidden layer refuses with its alert. The record.
std::shared_ptr<ClearPixelLayerAction> clearPixelLayer(AnimationEditor& editor,
                                                       const std::shared_ptr<ClearPixelLayerAction>& action);
// The texture is the layer's again; the record, as redo record.
std::shared_ptr<ClearPixelLayerAction> undoClearPixelLayer(AnimationEditor& editor,
                                                           const std::shared_ptr<ClearPixelLayerAction>& action);

}  // namespace pemlark
