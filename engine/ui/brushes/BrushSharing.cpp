#include "engine/ui/brushes/BrushSharing.hpp"

#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/io/export/BrushExport.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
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

// The sheet for the package over the controller while it still exists, the libraries held until
// it has ended (a quit waits for the file to be saved; an end nobody is asked about lets go); or
// the alert of the export's failure. Main thread.
void presentResult(const std::weak_ptr<ui::ViewController>& weak, const ExportResult& result, ProjectHolds& holds) {
    const auto presenter = weak.lock();
    if (!presenter) return;
    if (result) {
        (void)Share::share(*result, *presenter,
                           [offer = holds.takeUntilStopped()](const std::shared_ptr<ui::ActivityViewController>& sheet, bool) {
                               if (sheet) sheet->dismiss(true);
                               offer->release();
                           });
        return;
    }
    Logger::shared().error(result.error().message);
    auto alert = ui::AlertController::make(
        localized("alert.error.failed_export.title"),
        exportFailureSentence(result.error(), localized("export.failed.file.brushes")), ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
    Alert::presentOrNotify(alert, *presenter, true);
}

// Runs on the export's thread: the result is shown from the main thread. The packing holds the
// brush and resource libraries: the libraries are held until it has ended, so that the program's
// end waits for it; a stop does not cut it short, but nothing is offered after it.
BrushExportCompletion presentSharedPackage(const ScreensEngine& engine, const std::shared_ptr<ui::ViewController>& from) {
    const std::shared_ptr<ProjectHolds>& holds = engine.projectManager()->library().holds;
    auto stopped = std::make_shared<bool>(false);
    std::shared_ptr<ProjectHolds::Hold> packing = holds->take([stopped] { *stopped = true; });
    return [weak = std::weak_ptr<ui::ViewController>(from), holds, packing = std::move(packing),
            stopped](ExportResult result) {
        dispatch::Queue::main().async([weak, holds, packing, stopped, result = std::move(result)] {
            if (!*stopped) presentResult(weak, result, *holds);
            packing->release();
        });
    };
}

}  // namespace

void shareBrush(const std::shared_ptr<ScreensEngine>& engine, const GUID& brushId,
                const std::shared_ptr<ui::ViewController>& from) {
    if (!engine || !from) return;
    exportBrush(brushId, engine->brushManager(), engine->resourceManager(), presentSharedPackage(*engine, from));
}

void shareBrushCollection(const std::shared_ptr<ScreensEngine>& engine, const GUID& collectionId,
                          const std::shared_ptr<ui::ViewController>& from) {
    if (!engine || !from) return;
    exportBrushCollection(collectionId, std::nullopt, engine->brushManager(), engine->resourceManager(),
                          presentSharedPackage(*engine, from));
}

}  // namespace pemlark::brushes
