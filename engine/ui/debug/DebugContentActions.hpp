#pragma once
// The debug panel's "Content Gen" stress actions: duplicating the selected layer or drawing,
// random moves and control-point jitter, and synthetic stylus strokes fed through the canvas's
// pencil recogniser with random undo and redo. Task runs yield after each pass; timed runs are
// work items on the main queue. None can be cancelled. Main thread only.
#include "engine/canvas/PencilInput.hpp"

#include <array>
#include <memory>

namespace pemlark {

class AnimationEditor;
class DebugViewController;
class Editor;
class GUID;
class PathLayer;
class PencilInputGestureRecognizer;
namespace dispatch {
class MainTask;
}

namespace debugactions {

inline constexpr float LAYER_OFFSET_RANGE = 500;
inline constexpr float POINT_JITTER = 10;
inline constexpr float CONTROL_JITTER = 5;

// One undoable random move of the editor's selected layer within ±range per axis, as its own
// "action.layer_transform" group.
void offsetSelectedLayerPosition(AnimationEditor& editor, float range);
// Moves every point of a path layer (±10) and its two controls (±5); not undoable.
void jitterPathLayer(PathLayer& layer, Editor& editor);
// The layer, or for a group every path layer below it at any depth, each child awaited in turn.
[[nodiscard]] dispatch::MainTask jitterControlPoints(GUID layerId, std::shared_ptr<Editor> editor);

// Four stylus samples at random points of the w × w square (w the pixel layers' width), force
// 0.1 to 1.
[[nodiscard]] std::array<PencilInput, 4> randomStrokeSamples(const Editor& editor);
// The samples played as one stroke through the recogniser; nothing without one.
void drawRandomStroke(const Editor& editor, PencilInputGestureRecognizer* recognizer);

void duplicateSelectedLayer(DebugViewController& panel);
void duplicateSelectedDrawing(DebugViewController& panel);
void transformOffsets(DebugViewController& panel);
void addRandomPathOffsets(DebugViewController& panel);
void duplicateWithBrushStrokes(DebugViewController& panel);
void duplicateAsyncWithBrushStrokes(DebugViewController& panel);
void strokesAndNextFrame(DebugViewController& panel);
void strokesThenUndoRedo(DebugViewController& panel);

}  // namespace debugactions
}  // namespace pemlark
