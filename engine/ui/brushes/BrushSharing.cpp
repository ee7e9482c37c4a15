#include "engine/ui/brushes/BrushSharing.hpp"

#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/io/export/BrushExport.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <optional>
#include <utility>

namespace pemlark::brushes {
namespace {

// Runs on the export's thread: the sheet or the alert is shown from the main thread, while the
// controller still exists.
BrushExportCompletion presentSharedPackage(const std::shared_ptr<ui::ViewController>& from) {
    std::weak_ptr<ui::ViewController> weak = from;
    return [weak](ExportResult result) {
        dispatch::Queue::main().async([weak, result = std::move(result)] {
            const auto presenter = weak.lock();
            if (!presenter) return;
            if (result) {
                (void)Share::share(*result, *presenter, [](const std::shared_ptr<ui::ActivityViewController>& sheet, bool) {
                    if (sheet) sheet->dismiss(true);
                });
                return;
            }
            Logger::shared().error(result.error().message);
            auto alert = ui::AlertController::make(
                localized("alert.error.failed_export.title"),
                exportFailureSentence(result.error(), localized("export.failed.file.brushes")), ui::AlertControllerStyle::alert);
            alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
            Alert::presentOrNotify(alert, *presenter, true);
        });
    };
}

}  // namespace

void shareBrush(const std::shared_ptr<ScreensEngine>& engine, const GUID& brushId,
                const std::shared_ptr<ui::ViewController>& from) {
    if (!engine || !from) return;
    exportBrush(brushId, engine->brushManager(), engine->resourceManager(), presentSharedPackage(from));
}

void shareBrushCollection(const std::shared_ptr<ScreensEngine>& engine, const GUID& collectionId,
                          const std::shared_ptr<ui::ViewController>& from) {
    if (!engine || !from) return;
    exportBrushCollection(collectionId, std::nullopt, engine->brushManager(), engine->resourceManager(),
                          presentSharedPackage(from));
}

}  // namespace pemlark::brushes
