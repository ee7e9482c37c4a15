#pragma once
// The library screen's imports: files from the document picker and the photo picker and drops
// from other programs, staged in the scratch folder and imported into the mode's library, then
// the notes and errors shown and the new item brought into view. Owned by its screen, which
// outlives it; main thread only.
#include "engine/io/import/Import.hpp"
#include "engine/ui/library/AssetLibrary.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class AnimationEditor;
class LibraryViewController;
class ScreensEngine;

class LibraryImport final : public ui::DocumentPickerDelegate, public ui::DropInteractionDelegate {
public:
    explicit LibraryImport(LibraryViewController& screen) : mScreen(screen) {}

    // The uniform types a mode takes from outside, in order (none in marker and effects modes).
    [[nodiscard]] static const std::vector<std::string>& acceptedTypeIdentifiers(LibraryMode mode);
    // The work folder's "Import": one folder per drop or pick, removed when its import ends.
    [[nodiscard]] static const std::filesystem::path& importScratchDir();
    [[nodiscard]] ImportOptions importOptions(size_t itemCount) const;
    // The name a dropped item is told by before (or without) its file: its path, else the name
    // it suggests, else the localized "import.dropped_item".
    [[nodiscard]] static std::filesystem::path droppedItemName(const ui::ItemProvider* provider);
    using DropCompletion = std::function<void(std::vector<AssetImportResult> records)>;
    // Dropped or picked items: each copied into its own numbered folder of a fresh scratch folder
    // behind a progress screen over viewController (its Cancel stops the rest), then imported in
    // order; the completion runs once, after the screen has gone, with one record per item in
    // item order, named by the file the item gave (an item that gave none fails with its
    // reason).
    static void importDropItems(const std::vector<ui::DragItem>& items, const std::shared_ptr<ScreensEngine>& engine,
                                const std::shared_ptr<AnimationEditor>& editor,
                                const std::shared_ptr<ui::ViewController>& viewController, const ImportOptions& options,
                                DropCompletion onCompletion);
    // The document picker (several files of the mode's types) and the photo picker (one photo or
    // several), presented over the screen.
    void presentDocumentPicker();
    void presentPhotosPicker(bool multipleSelection);
    // The photo picker's files.
    void pickerDidFinishPicking(const std::vector<std::filesystem::path>& files);
    // The end of a pick or drop told over the top screen (Import::handleImportResults); when
    // anything came in, the editor saves (and the library closes when allowed and a single file
    // came in), or the list reloads and shows a single file's new item.
    void onImportsCompleted(const std::vector<AssetImportResult>& records, bool closeLibrary);

    // ui::DocumentPickerDelegate
    void documentPickerDidPickDocuments(ui::DocumentPickerViewController& picker,
                                        const std::vector<std::filesystem::path>& urls) override;
    // ui::DropInteractionDelegate
    bool canHandle(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    ui::DropProposal sessionDidUpdate(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    void performDrop(ui::DropInteraction& interaction, const ui::DropSession& session) override;

private:
    LibraryViewController& mScreen;
};

}  // namespace pemlark
