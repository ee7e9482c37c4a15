#pragma once
// The debug panel's identifier, reminder, quick-guide, history-trim and placeholder actions.
// Placeholder runs are tasks on the main thread that yield after each replacement and hold the
// animation editor weakly. Main thread only.
#include <memory>
#include <string>

namespace pemlark {

class AnimationEditor;
class DebugViewController;
class Editor;
class PathLayer;
class PlaceholderLayer;
class GUID;

namespace debugactions {

// The identifiers the "IDs" group shows: empty texts for an unset one or without an editor.
struct DebugIds {
    std::string project, clip, drawingLayer, drawing, animationLayer, effect;
};
[[nodiscard]] DebugIds debugIds(const AnimationEditor* editor);
// Five lines: project, drawing layer, drawing, animation layer, effect.
void printIds(AnimationEditor& editor);
// Makes the project's backup reminder due and asks for it to be shown.
void showBackupReminder(AnimationEditor& editor);
// Every quick guide counts as not yet shown; the preferences are not saved here.
void resetAllOnboardings(AnimationEditor& editor);
// Keeps the last 10 undo and redo groups.
void releaseHistoryMemory(AnimationEditor& editor);

// A black closed 100 × 100 square at the origin, with the given id.
[[nodiscard]] std::shared_ptr<PathLayer> squareReplacement(const GUID& id);
// Replaces the placeholder by its square as one undoable step; clears ASSERT_UNDO_GROUP_HAS_NAME.
void replacePlaceholderWithSquare(const PlaceholderLayer& placeholder, Editor& editor);
// The selected layer's drawing: starts the run and closes the panel, or does nothing when the
// layer or its drawing is missing.
void replacePlaceholdersInCurrentDrawing(DebugViewController& panel);
// Every drawing of the clip by start, the playhead on each; always closes the panel.
void replacePlaceholdersInAllDrawings(DebugViewController& panel);

}  // namespace debugactions
}  // namespace pemlark
