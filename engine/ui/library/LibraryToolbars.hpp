#pragma once
// The library screen's toolbars: the main one (close, help, more or sort, select, import, a new
// folder, a new project or the add menu, each shown by the mode and the size class) and the
// selection toolbar at the bottom in selection mode, whose buttons follow the selection; and the
// menus they open, built anew at every opening. Owned by its screen, which outlives it; built
// when the screen's view loads; main thread only.
#include "engine/core/Preferences.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

namespace ui {
class View;
}  // namespace ui
class ActionsPopover;
class LibraryViewController;
class Toolbar;
class ToolbarItem;

class LibraryToolbars final {
public:
    explicit LibraryToolbars(LibraryViewController& screen) : mScreen(screen) {}
    ~LibraryToolbars();

    void build();
    // The items follow the screen's state; the selection toolbar shows in selection mode.
    void refresh();
    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& selectionToolbar() const { return mSelectionToolbar; }
    // Fills the safe area below the selection toolbar in its colour, shown with it.
    [[nodiscard]] const std::shared_ptr<ui::View>& selectionToolbarExtension() const { return mSelectionExtension; }
    // The item of a localisation key or icon name, for the start screen's tests and menus.
    [[nodiscard]] std::shared_ptr<ToolbarItem> item(const std::string& name) const;

    // The phone's more menu: a new folder, the sort menu, help.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeMoreMenu();
    // The orders the mode offers, the current one checked.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeSortMenu();
    // The add menu of the editor's library: a new clip, imports from photos and from files.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeAddMenu();
    // The brush-texture library's import menu: photos and files.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeImportMenu();
    void showSortMenu();
    void showHelp();
    void setSortOption(Preferences::LibrarySortOption option);

private:
    LibraryViewController& mScreen;
    std::shared_ptr<Toolbar> mToolbar;
    std::shared_ptr<Toolbar> mSelectionToolbar;
    std::shared_ptr<ui::View> mSelectionExtension;
    std::vector<std::pair<std::string, std::shared_ptr<ToolbarItem>>> mNamedItems;
};

}  // namespace pemlark
