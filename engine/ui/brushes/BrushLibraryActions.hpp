#pragma once
// The brush library screen's menus and what their entries do: the "+" menu (new brush, new
// collection, import), the selected collection's menu (rename, share, duplicate, delete) and the
// selected brush's menu (edit, rename, share, duplicate, reset, delete). Every entry changes the
// library through the brush manager or the selection through the tool, and holds the screen
// weakly: an entry whose screen, engine or editor is gone does nothing. Main thread only.
#include "engine/core/Theme+Metrics.hpp"

#include <memory>
#include <string_view>

namespace pemlark {

namespace ui {
class View;
}
class ActionsPopover;
class BrushLibraryViewController;

namespace brushes {

// The menus' look: row height, width, the tint's alpha of the foreground colour.
inline constexpr double MENU_ACTION_HEIGHT = theme::MENU_ACTION_HEIGHT, MENU_WIDTH = 220, MENU_TINT_ALPHA = 0.8;
inline constexpr double ADD_MENU_MARGIN = 10;

[[nodiscard]] std::shared_ptr<ActionsPopover> makeAddMenu(BrushLibraryViewController& screen);
[[nodiscard]] std::shared_ptr<ActionsPopover> makeCollectionMenu(BrushLibraryViewController& screen);
[[nodiscard]] std::shared_ptr<ActionsPopover> makeBrushMenu(BrushLibraryViewController& screen);
// From the cell, arrow to the left; nothing for a menu without entries.
void presentMenu(BrushLibraryViewController& screen, const std::shared_ptr<ActionsPopover>& menu,
                 const std::shared_ptr<ui::View>& cell);

// A new brush first in the selected collection, selected, not put into editing.
void createBrush(BrushLibraryViewController& screen);
// A new collection "Unnamed", first in the library, selected and its name put into editing.
void createCollection(BrushLibraryViewController& screen);
// The shown cell's name becomes editable; the rename names the item selected now. Nothing when
// its cell is not on screen.
void beginRenamingSelectedCollection(BrushLibraryViewController& screen);
void beginRenamingSelectedBrush(BrushLibraryViewController& screen);
void duplicateSelectedCollection(BrushLibraryViewController& screen);
// The copy takes the brush's place, in front of it; nothing when its cell is not on screen.
void duplicateSelectedBrush(BrushLibraryViewController& screen);
void deleteSelectedCollection(BrushLibraryViewController& screen);
void deleteSelectedBrush(BrushLibraryViewController& screen);
// The confirmation; its destructive button resets the brush selected when it opened.
void confirmResetSelectedBrush(BrushLibraryViewController& screen);
// The share sheet, presented from the editor screen.
void shareSelectedCollection(BrushLibraryViewController& screen);
void shareSelectedBrush(BrushLibraryViewController& screen);

}  // namespace brushes
}  // namespace pemlark
