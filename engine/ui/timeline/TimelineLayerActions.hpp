#pragma once
// The layer column's two popovers: the actions of one layer row (rename, lock, onion skin, copy,
// paste, duplicate, focus, alpha lock, fill reference, symbol, rasterize, merge down, masks, show
// all properties, clear, delete) and the add button's (new layers next to the selected one, and
// audio, video, images and image sequences from files or photos), with the document picker they
// open. Every entry re-resolves the timeline and its editor when pressed and does nothing once
// either is gone. Owned by its timeline, which outlives it; main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class ActionsPopover;
struct Error;
struct ImportNote;
class LayerCell;
class StandardAnimationLayer;
class TimelineViewController;

class TimelineLayerActions final : public ui::DocumentPickerDelegate,
                                   public std::enable_shared_from_this<TimelineLayerActions> {
public:
    // The kind of file the add menu's picker imports.
    enum class FileImportTypeId : uint8_t { unknown, audio, video, image, imageSequence };

    explicit TimelineLayerActions(TimelineViewController& screen) : mScreen(screen) {}

    // What the layer row can do, anchored on its cell; none without the editor or the layer.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeLayerActions(const GUID& layerId, const std::shared_ptr<LayerCell>& cell);
    void showLayerActions(const GUID& layerId, const std::shared_ptr<LayerCell>& cell);
    // The add button's popover for the selected animation layer; none without one.
    [[nodiscard]] std::shared_ptr<ActionsPopover> showAddActions();
    void showAddAudioChoices();
    void showAddImageChoices();

    // The document picker of the kind, remembered until it reports.
    void presentDocumentPicker(FileImportTypeId kind);
    [[nodiscard]] FileImportTypeId pendingImportKind() const { return mPendingImportKind; }
    void setPendingImportKind(FileImportTypeId kind) { mPendingImportKind = kind; }
    // The first file imported into the current clip (all of them for an image sequence); the
    // remembered kind goes back to unknown.
    void importPickedDocuments(const std::vector<std::filesystem::path>& urls);
    void handleImportCompletion(const std::vector<ImportNote>& notes, std::optional<Error> error);

    // ui::DocumentPickerDelegate
    void documentPickerDidPickDocuments(ui::DocumentPickerViewController& picker,
                                        const std::vector<std::filesystem::path>& urls) override;

private:
    TimelineViewController& mScreen;
    FileImportTypeId mPendingImportKind = FileImportTypeId::unknown;
};

}  // namespace pemlark
