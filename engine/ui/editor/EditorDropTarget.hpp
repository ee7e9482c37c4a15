#pragma once
// Files dropped on the editor's canvas: palettes join the colour library; the rest is imported
// into the open clip behind the progress screen (images as layers, sound and movies as clips).
// It is the canvas's drop delegate. Owned by its screen, which outlives it; main thread only.
#include "platform/ui/input/Drop.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class EditorViewController;
struct AssetImportResult;
struct ImportOptions;

namespace ui {
class Interaction;
class View;
}

class EditorDropTarget final : public ui::DropInteractionDelegate,
                               public std::enable_shared_from_this<EditorDropTarget> {
public:
    explicit EditorDropTarget(EditorViewController& screen) : mScreen(screen) {}

    // The drop types the editor takes, in order.
    static const std::vector<std::string>& acceptedDropTypes();
    // Installs this object's drop interaction on the canvas's view.
    void install(ui::View& canvasView);

    bool canHandle(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    ui::DropProposal sessionDidUpdate(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    void performDrop(ui::DropInteraction& interaction, const ui::DropSession& session) override;
    // The dropped files, one batch: palettes join the colour library; the rest is imported into
    // the open clip behind the progress screen. A save follows; then the batch is told once
    // (Import::handleImportResults), or the banner says that everything came in.
    void importDroppedFiles(const std::vector<std::filesystem::path>& files);
    // Into the current clip, always.
    [[nodiscard]] static ImportOptions dropImportOptions();

private:
    // The same, told with the items refused before (they gave no readable file).
    void importDroppedFiles(const std::vector<std::filesystem::path>& files, std::vector<AssetImportResult> refused);

    EditorViewController& mScreen;
    std::shared_ptr<ui::Interaction> mDropInteraction;
};

}  // namespace pemlark
