#pragma once
// The animation editor's selection family: the selected animation layer, drawing layer and
// drawing, and the drawing layer each drawing last had selected (AnimationEditor.cpp).
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pemlark {

// How many drawings keep their last selected drawing layer; the oldest entry leaves first.
inline constexpr int64_t MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES = 1000;

void selectLayer(AnimationEditor& editor, const GUID& id, bool resetSecondarySelection);
void selectDrawingLayer(AnimationEditor& editor, const GUID& id);
void selectAllLayers(AnimationEditor& editor, const AnimationDrawing& drawing);
[[nodiscard]] std::shared_ptr<BaseLayer> getSelectedAnimationLayer(const AnimationEditor& editor);
// The drawing the tools work in: the selected one; none without one.
[[nodiscard]] std::shared_ptr<AnimationDrawing> getSelectedDrawing(const AnimationEditor& editor);
void updateEditorSelectedLayer(AnimationEditor& editor);
bool rememberSelectedDrawingLayer(AnimationEditor& editor);
// The drawing of the layer exposed at the frame: walking the drawings in order, the first
// that ends at or after it, unless one starting after it comes first.
[[nodiscard]] std::shared_ptr<AnimationDrawing> exposedDrawing(const AnimationEditor& editor,
                                                               const StandardAnimationLayer& layer, int64_t frame);
[[nodiscard]] const std::unordered_map<GUID, GUID>& selectedDrawingLayersPerDrawing(const AnimationEditor& editor);
// Brings the layer's bounds at the current frame into view.
void focus(AnimationEditor& editor, const BaseLayer& layer);

}  // namespace pemlark
