/*
 * Carries palettes out to files and back in. Sharing turns the loaded palette into JSON bytes,
 * writes them to an export file and hands that file to the share sheet. Importing runs later, in
 * the chooser's callback, where each picked file goes through importPaletteFile and its temporary
 * copy is removed whether or not it could be read.
 */
#include "engine/ui/color/ColorPaletteSharing.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <span>
#include <string>
#include <vector>

namespace pemlark::colorpalettes {

Result<std::filesystem::path> sharePalette(ScreensEngine& engine, const ColorPaletteHandle& palette,
                                           ui::ViewController& from) {
    // A handle alone carries no colours, so the palette has to be loaded in the resource manager.
    const auto held = std::dynamic_pointer_cast<ColorPalette>(engine.resourceManager()->findCapturedResource(palette.id()));
    if (!held) return Error::notFound("the palette is not loaded");
    // Bytes are made before a file is named, so a palette that cannot be serialised leaves nothing
    // on disk.
    auto bytes = Serialization::toBytes(held->toJson());
    if (!bytes.ok()) return bytes.error();
    const std::filesystem::path url = makeExportFileURL(held->name(), ColorPaletteManager::FILE_EXTENSION);
    if (const Status written = FileIO::safeWrite(std::span<const std::byte>(*bytes), url); !written.ok()) {
        (void)Alert::info(localized("alert.error.failed_export.title"),
                          exportFailureSentence(written.error(), localized("export.failed.file.palette")), std::nullopt, &from);
        return written.error();
    }
    // The sheet is only the way to "save a copy": it closes once the copy is saved or cancelled.
    (void)Share::share(url, from, [](const std::shared_ptr<ui::ActivityViewController>& sheet, bool) {
        if (sheet) sheet->dismiss(true);
    });
    // Returned without waiting for the sheet, so the path does not tell whether the user saved a
    // copy.
    return url;
}

// A read error returns before the manager is called, which leaves the library as it was.
Result<ColorPaletteHandle> importPaletteFile(ScreensEngine& engine, const std::filesystem::path& file) {
    auto palette = ColorPaletteLoader::read(file);
    if (!palette.ok()) return palette.error();
    return engine.colorPaletteManager()->addUncapturedPalette(std::move(*palette), *engine.resourceManager());
}

void importPalette(const std::shared_ptr<ScreensEngine>& engine, ui::ViewController& from,
                   std::function<void()> onImported) {
    auto picker = DocumentPickerViewController::forOpening({std::string(PALETTE_TYPE)}, true);
    // The callback runs after this function has returned; weak references keep an open chooser
    // from holding the engine or the controller.
    std::weak_ptr<ScreensEngine> weakEngine = engine;
    std::weak_ptr<ui::ViewController> weakFrom = from.weak_from_this();
    picker->onDocumentsPicked = [weakEngine, weakFrom, onImported = std::move(onImported)](
                                    const std::vector<std::filesystem::path>& urls) {
        const auto e = weakEngine.lock();
        // Without an engine nothing can be imported, but the picked copies still have to go.
        if (!e) return ui::removePickedCopies(urls);
        // Files are handled one by one, so a bad file does not stop the ones after it. With good,
        // bad, good, onImported runs twice and one alert is raised.
        for (const std::filesystem::path& url : urls) {
            const Result<ColorPaletteHandle> added = importPaletteFile(*e, url);
            // Read whole: the picker's copy is done with.
            ui::removePickedCopies({url});
            if (added.ok()) {
                if (onImported) onImported();
                continue;
            }
            // The controller may be gone by now, in which case the alert gets a null presenter.
            const auto shown = weakFrom.lock();
            (void)Alert::info(localized("alert.import.failed"), url.filename().string() + ": " + added.error().message, std::nullopt,
                              shown.get());
        }
    };
    from.present(picker, true);
}

}  // namespace pemlark::colorpalettes
