/*
 * Exports what is picked in the library. A single project, readable or corrupted, is written to a
 * file behind a progress dialog and then offered in a share sheet; anything else is flattened into
 * resources and folder ids and passed to the screen's delegate. The project path is a chain of
 * callbacks: present the dialog, run the coroutine, dismiss the dialog, then handleResult. One
 * hold on the project library travels down that chain, and each way out of it has to release the
 * hold.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryExport.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

namespace pemlark {
namespace {

// Runs the export and hands its result on, on the main thread.
dispatch::MainTask runProjectExport(std::shared_ptr<Project> project, std::optional<GUID> corruptedId,
                                    std::shared_ptr<ScreensEngine> engine, std::shared_ptr<Progress> progress,
                                    std::function<void(ExportResult)> onResult) {
    // Starts out as a failure, so an export that ends without writing its result is still reported
    // as one. The caller must give a project or a corruptedId, which is dereferenced when project
    // is null. The parameters are taken by value because they have to live in the coroutine's
    // frame across the co_await.
    auto result = std::make_shared<ExportResult>(Error::general("the export did not finish"));
    if (project) co_await exportProject(project, std::nullopt, nullptr, engine, progress, std::nullopt, result);
    else co_await exportCorruptedProject(*corruptedId, progress, result);
    onResult(*result);
}

}  // namespace

void LibraryExport::exportSelectedItems() {
    const std::vector<AssetEntry> entries = mScreen.selectionActions().selectedEntriesInSelectionOrder();
    if (entries.empty()) return;
    exportEntries(entries);
}

void LibraryExport::exportEntries(const std::vector<AssetEntry>& entries) {
    if (entries.empty()) return;
    const auto d = mScreen.delegate();
    // A lone project takes its own path and ends here. A lone animation is first passed to edit on
    // the editor's screen, if there is one, and then still goes on to exportItems below.
    if (entries.size() == 1 && !entries.front().isFolder()) {
        const LibraryResourceHandle& handle = *entries.front().resource;
        if (handle.isProject()) {
            exportProject(handle.id);
            return;
        }
        if (handle.kind == LibraryResourceHandle::Kind::animation)
            if (const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr)
                if (const auto screen = editor->delegate())
                    screen->edit(AnimationClipHandle{handle.id}, true, std::nullopt, Transform(), std::nullopt);
    }
    std::vector<LibraryResourceHandle> resources;
    std::vector<GUID> folders;
    for (const AssetEntry& entry : entries) {
        // A folder adds its own id and the resources collected from inside it: one clip picked
        // with a folder of two clips gives 3 resources and 1 folder.
        if (entry.isFolder()) {
            folders.push_back(entry.folder);
            const CollectedLibraryItems inside = collectResourcesAndFolders(mScreen.library(), {entry});
            resources.insert(resources.end(), inside.resources.begin(), inside.resources.end());
        } else {
            resources.push_back(*entry.resource);
        }
    }
    if (d) d->exportItems(mScreen, resources, folders);
}

void LibraryExport::exportProject(const GUID& id) {
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    if (!engine) return;
    const std::shared_ptr<ProjectManager>& library = engine->projectManager();
    const std::shared_ptr<Project> project = library->library().getProject(id);
    const bool corrupted = library->library().isCorruptedProject(id);
    if (!project && !corrupted) return;

    // Shared by the dialog's Cancel, the hold's stop and the coroutine, so a stop from either side
    // reaches the same running export.
    auto progress = std::make_shared<Progress>();
    auto screen = ProgressViewController::create(localized("progress.export"), progress, [progress] { progress->cancel(); });
    // Dismissed by hand below, as handleResult has to wait for the dialog to be gone before it
    // puts up its own sheet or alert.
    screen->autoDismiss = false;
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    const std::weak_ptr<ProgressViewController> weakScreen = screen;
    // The library is held until the package has been offered; a stop is a Cancel.
    const std::shared_ptr<ProjectHolds::Hold> hold =
        library->library().holds->take([weak = std::weak_ptr<Progress>(progress)] {
            if (const auto running = weak.lock()) running->cancel();
        });
    // The export starts from the completion, when the dialog is up, so a fast one cannot finish
    // before there is a dialog to dismiss. The screen is held weakly; if it has gone, the hold is
    // released at once.
    mScreen.present(screen, true, [weak, weakScreen, project, corrupted, id, progress, hold] {
        const auto s = weak.lock();
        if (!s) return hold->release();
        (void)runProjectExport(project, project ? std::nullopt : std::optional(id), s->engine(), progress,
                               [weak, weakScreen, progress, hold](ExportResult result) {
                                   const auto s = weak.lock();
                                   if (!s) return hold->release();
                                   // After the Cancel was pressed nothing is offered, whatever the
                                   // export made, and a failure is the cancel's.
                                   if (progress->isCancelled()) {
                                       // A finished file would have no taker, so it is deleted
                                       // before the result is replaced.
                                       if (result) FileIO::printIfFailed(FileIO::deleteFile(*result));
                                       result = ExportResult{Error::cancelled("project export: cancelled")};
                                   }
                                   const auto shown = weakScreen.lock();
                                   // Still up, whatever it was presented over.
                                   if (shown && shown->presentingViewController())
                                       shown->dismiss(true, [weak, result, hold] {
                                           if (const auto s = weak.lock()) s->exporter().handleResult(result, hold);
                                           else hold->release();
                                       });
                                   else
                                       s->exporter().handleResult(result, hold);
                               });
    });
}

void LibraryExport::handleResult(const ExportResult& result, const std::shared_ptr<ProjectHolds::Hold>& hold) {
    if (result) {
        const std::weak_ptr<LibraryViewController> weak = mScreen.self();
        // A quit waits for the file to be saved where the sheet says; an end nobody is asked
        // about lets go of it.
        const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
        const std::shared_ptr<ProjectHolds::Hold> offer =
            engine ? engine->projectManager()->library().holds->takeUntilStopped() : nullptr;
        // Let go after the second hold is taken, so that with an engine present the library is not
        // left without one in between.
        hold->release();
        (void)Share::share(*result, mScreen, [weak, offer](std::shared_ptr<ui::ActivityViewController> sheet, bool) {
            // The sheet is dismissed only if its presenter still shows it and has not gone on to
            // something else.
            if (sheet)
                if (const auto presenter = sheet->presentingViewController();
                    presenter && presenter->presentedViewController() == sheet)
                    presenter->dismiss(true);
            if (const auto s = weak.lock()) {
                s->leaveSelectionMode();
                s->reload();
            }
            // Outside the test for the screen, so the hold ends even when the library has been
            // closed meanwhile.
            if (offer) offer->release();
        });
        return;
    }
    hold->release();
    // A cancel ends the export with nothing to tell.
    if (result.error().code == ErrorCode::cancelled) return;
    // The log gets the raw message, the alert a sentence built from the same error.
    Logger::shared().error(result.error().message);
    auto alert = ui::AlertController::make(localized("alert.error.failed_export.title"),
                                           exportFailureSentence(result.error(), localized("export.failed.file.project")),
                                           ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
    Alert::presentOrNotify(alert, mScreen, true);
}

}  // namespace pemlark
