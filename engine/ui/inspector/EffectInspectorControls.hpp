#pragma once
// The inspector groups of the effect kinds, as a table keyed by the kind: each appends one group
// titled with the effect's name, one control per parameter. A control is bound to one effect layer
// by its id (its own id is a per-parameter prefix followed by the layer id) and holds the editor
// weakly: while the editor is gone or the id names no effect of the kind, it shows a fallback value
// and drops changes. Animatable parameters are written as keyframe edits at the effect's local
// frame, plain ones as layer edits merged per layer and property, so a slider drag is one undo
// step; every edit is named "action.layer_property". Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class Editor;
struct InspectorControlGroup;

// Appends the group of the effect layer with that id, by its kind; false for a kind without a
// group here.
bool addEffectInspectorControls(LayerType type, const GUID& layerId, const std::shared_ptr<Editor>& editor,
                                std::vector<InspectorControlGroup>& groups);

}  // namespace pemlark
