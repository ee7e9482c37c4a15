#pragma once
// The library screen's export of its selection: one project of the library packed into a project
// package behind a progress screen and offered through the share sheet; one clip opened first;
// everything else (folders with what they hold at any depth) handed to the client's export.
// Owned by its screen, which outlives it; main thread only.
#include "engine/storage/ExportResult.hpp"
#include "engine/ui/library/AssetLibrary.hpp"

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
    // a failure shows "alert.error.failed_export.title".
    void exportProject(const GUID& id);

private:
    void handleResult(const ExportResult& result);

    LibraryViewController& mScreen;
};

}  // namespace pemlark
