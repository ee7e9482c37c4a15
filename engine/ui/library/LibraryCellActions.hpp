#pragma once
// What the library's cells ask of their screen: whether it is in selection mode, a long press
// that enters it with the cell selected, and a new name for a folder or an item, applied to the
// manager that keeps it (a clip folder's as an undoable step of the open project). Owned by its
// screen, which outlives it; main thread only.
#include "engine/ui/library/LibraryCell.hpp"

#include <optional>
#include <string>

namespace pemlark {

class LibraryViewController;

class LibraryCellActions final : public LibraryCellDelegate {
public:
    explicit LibraryCellActions(LibraryViewController& screen) : mScreen(screen) {}

    [[nodiscard]] bool inSelectionMode() const override;
    void didLongPress(LibraryCell& cell) override;
    void didRename(const GUID& itemId, const std::optional<LibraryResourceHandle>& resourceHandle,
                   const std::string& newName) override;

private:
    LibraryViewController& mScreen;
};

}  // namespace pemlark
