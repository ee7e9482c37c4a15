// EditorDropTarget: files dropped on the editor's canvas.
#include "engine/ui/editor/EditorDropTarget.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPaletteSharing.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/library/LibraryImport.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/controls/Label.hpp"

#include <fstream>
#include <system_error>

namespace pemlark {
namespace {

// A dropped item's file: outside input, taken only when it names a readable regular file.
std::optional<std::filesystem::path> readableDroppedFile(const ui::ItemProvider& provider) {
    const std::optional<std::filesystem::path>& path = provider.filePath();
    if (!path) return std::nullopt;
    // The error_code overload reports a failure instead of throwing, and a path that does not
    // exist simply gives false. Being a regular file does not mean it can be read, so the file is
    // also opened once; the probe closes on return, and the import opens the file for itself.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec) || ec) return std::nullopt;
    std::ifstream probe(*path, std::ios::binary);
    if (!probe) return std::nullopt;
    return *path;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& EditorDropTarget::acceptedDropTypes() {
    static const std::vector<std::string> types{
        "com.vantorel.pemlark.palette", "public.audiovisual-content", "com.vantorel.pemlark.brush",
        "com.vantorel.pemlark.brush-collection", "com.adobe.photoshopbrushes", "public.audio", "public.image",
        "public.font", "com.vantorel.pemlark.project", "com.adobe.photoshop-image"};
    return types;
}

bool EditorDropTarget::canHandle(ui::DropInteraction&, const ui::DropSession& session) {
    return session.hasItemsConformingToTypeIdentifiers(acceptedDropTypes());
}

// The drop is always proposed as a copy, whatever the session holds; the import only reads the
// dropped files.
ui::DropProposal EditorDropTarget::sessionDidUpdate(ui::DropInteraction&, const ui::DropSession&) {
    return {ui::DropOperation::copy};
}

void EditorDropTarget::performDrop(ui::DropInteraction&, const ui::DropSession& session) {
    if (!mScreen.editor()) return;
    std::vector<std::filesystem::path> files;
    std::vector<AssetImportResult> refused;
    // Each item ends up in exactly one of the two lists, and an item without a provider counts as
    // refused. Three items with one unreadable give two files and one refused record, and the two
    // good files are still imported.
    for (const ui::DragItem& item : session.items()) {
        const std::optional<std::filesystem::path> file =
            item.itemProvider ? readableDroppedFile(*item.itemProvider) : std::nullopt;
        if (file) {
            files.push_back(*file);
            continue;
        }
        // Told with the rest of the drop, by the name it came with.
        refused.push_back({LibraryImport::droppedItemName(item.itemProvider.get()), std::nullopt, std::nullopt, Error(ErrorCode::io, "a dropped item is not a readable file")});
    }
    importDroppedFiles(files, std::move(refused));
}

void EditorDropTarget::install(ui::View& canvasView) {
    // The interaction knows this object only weakly while mDropInteraction holds the interaction
    // strongly, so there is no ownership cycle. As shared_from_this is used, the object must
    // already be owned by a shared_ptr when install is called.
    auto drop = std::make_shared<ui::DropInteraction>(
        std::weak_ptr<ui::DropInteractionDelegate>(std::static_pointer_cast<ui::DropInteractionDelegate>(shared_from_this())));
    drop->allowsSimultaneousDropSessions = true;
    canvasView.addInteraction(drop);
    mDropInteraction = drop;
}

ImportOptions EditorDropTarget::dropImportOptions() {
    ImportOptions options;
    options.addToCurrentClip = true;
    options.alwaysAddToCurrentClip = true;
    return options;
}

void EditorDropTarget::importDroppedFiles(const std::vector<std::filesystem::path>& files) {
    importDroppedFiles(files, {});
}

void EditorDropTarget::importDroppedFiles(const std::vector<std::filesystem::path>& files,
                                          std::vector<AssetImportResult> refused) {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    // A wholly empty batch ends without a message. A batch in which every item was refused goes
    // on, so that the user hears about it.
    if (!animationEditor || (files.empty() && refused.empty())) return;
    const auto engine = mScreen.screensEngine();
    // The drop's outcome in the order of its files: the refused items and the palettes at once,
    // the rest when their import ends.
    std::vector<AssetImportResult> told = std::move(refused);
    std::vector<ui::DragItem> items;
    for (const std::filesystem::path& file : files) {
        const std::shared_ptr<ui::ItemProvider> provider = ui::ItemProvider::forFile(file);
        // The batch splits here by type: palettes are handled inside this loop, and everything
        // else is collected in items for a single import afterwards.
        if (!provider->hasItemConformingToTypeIdentifier(colorpalettes::PALETTE_TYPE)) {
            items.push_back({provider, nullptr});
            continue;
        }
        // Palettes join the colour library at once; the picker shows them.
        const Result<ColorPaletteHandle> added =
            engine ? colorpalettes::importPaletteFile(*engine, file) : Result<ColorPaletteHandle>(Error::notFound("no engine"));
        // A record without an error stands for success. If there is no screens engine, each
        // palette gets a not-found error instead of being dropped silently.
        told.push_back({file, std::nullopt, std::nullopt, added ? std::nullopt : std::optional<Error>(added.error())});
        // The picker is refreshed only after a palette was really added, and only if there is one
        // at that moment.
        if (!added) continue;
        if (const auto picker = mScreen.panels().colorPicker()) picker->refreshViews(true);
    }
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    // Ends the batch on both paths, at once or after the import. The import may finish after the
    // screen has closed, so the screen is held weakly, and then nothing is saved or told from
    // here. The save comes before the results are handled, and the success banner shows only when
    // handleImportResults returns true.
    const auto tell = [weak](const std::vector<AssetImportResult>& records) {
        const auto s = weak.lock();
        if (!s) return;
        // What did go in is saved also when another file failed.
        if (const auto e = s->editor())
            if (const auto a = e->animationEditor()) a->saveUnsavedChanges();
        if (Import::handleImportResults(records, s.get()))
            s->banner().showMessage(localized("alert.info.successful_import"), 0.5);
    };
    // With only palettes or refused items there is nothing to import, so the batch is told right
    // away without a progress screen.
    if (items.empty() || !engine) return tell(told);
    // Everything else is staged, then imported behind the progress screen into the open clip;
    // nothing is told over it until it has gone.
    LibraryImport::importDropItems(items, engine, animationEditor, mScreen.self(), dropImportOptions(),
                                   [tell, told = std::move(told)](std::vector<AssetImportResult> records) {
                                       // The lambda is not mutable, so its captured list is const
                                       // and has to be copied before it can grow. Refused items
                                       // come first, then palettes, then the imported files:
                                       // dropping an image and then a palette lists the palette
                                       // first.
                                       std::vector<AssetImportResult> all = told;
                                       all.insert(all.end(), records.begin(), records.end());
                                       tell(all);
                                   });
}

}  // namespace pemlark
