#pragma once
// The library screen's export of its selection: one project of the library packed into a project
// package behind a progress screen and offered through the share sheet; one clip opened first;
// everything else (folders with what they hold at any depth) handed to the client's export.
// Owned by its screen, which outlives it; main thread only.
#include "engine/storage/ExportResult.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/ui/library/AssetLibrary.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class LibraryViewController;

class LibraryExport final {
public:
    explicit LibraryExport(LibraryViewController& screen) : mScreen(screen) {}

    // The selection in its order.
    void exportSelectedItems();
    void exportEntries(const std::vector<AssetEntry>& entries);
    // A listed or damaged project packed as "<name>.fmproj" in "Exports/", then the share sheet;
    // a failure shows "alert.error.failed_export.title". The library is held until the sheet has
    // ended, so that a quit meanwhile waits for the file to be saved; a stop (a signal, the window
    // gone) cancels the packing, or lets go at once while the file is offered.
    void exportProject(const GUID& id);

private:
    // The sheet for the package, or the failure's alert; the export's hold goes once the sheet
    // holds the library in its place.
    void handleResult(const ExportResult& result, const std::shared_ptr<ProjectHolds::Hold>& hold);

    LibraryViewController& mScreen;
};

}  // namespace pemlark
