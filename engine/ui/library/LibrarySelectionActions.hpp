#pragma once
// The library screen's selection toolbar and the keys that act as its buttons: the selection as
// the actions read it, and insert, edit, rename, duplicate and delete (after a confirmation) of
// the selected entries. Each action reaches the manager or the editor command that keeps the
// entries. Owned by its screen, which outlives it; main thread only.
#include "engine/ui/library/AssetLibrary.hpp"
#include "platform/ui/core/Responder.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class LibraryViewController;
class Project;

class LibrarySelectionActions final {
public:
    explicit LibrarySelectionActions(LibraryViewController& screen) : mScreen(screen) {}

    // The entry of the selection set's first id, and the entries of every id in the set's order.
    [[nodiscard]] std::optional<AssetEntry> selectedEntry() const;
    [[nodiscard]] std::vector<AssetEntry> selectedEntriesInSelectionOrder() const;
    // The selected entries in the list's order.
    [[nodiscard]] std::vector<const AssetEntry*> selectedEntries() const;
    [[nodiscard]] bool selectionIncludesCorruptedProject() const;

    void insertSelectedResource();
    void openSelectedItem();
    void renameSelectedItem();
    // Duplicates the one selected entry (the button asks for exactly one).
    void duplicateSelectedItem();
    void duplicate(const AssetEntry& entry);
    void deleteSelectedItems();
    void deleteEntries(const std::vector<AssetEntry>& entries);

    // In selection mode: Delete, F2 and Escape act as the toolbar's delete and rename (when
    // enabled) and as done.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands();

private:
    // After a confirmation.
    void deleteProjectsAndFolders(const std::vector<std::shared_ptr<Project>>& projects,
                                  const std::vector<GUID>& corruptedProjectIds, const std::vector<GUID>& folderIds);
    void deleteBrushTextures(const std::vector<LibraryResourceHandle>& resources);

    LibraryViewController& mScreen;
};

}  // namespace pemlark
