// The export run: the exporter of the selected tab, with the visit's choices and the stored
// settings, awaited behind the progress screen; its file offered through the share sheet until
// it is saved or discarded, its failure reported; the export folder emptied at the end.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DesktopNotification.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pemlark {
namespace {

// Where the desktop has no notifications, the saved export's alert stays this long.
constexpr double SAVED_ALERT_SECONDS = 3;

// Awaits the exporter; the result reaches the screen only while it exists.
dispatch::MainTask runExport(std::shared_ptr<const IExporter> exporter, ExportContext context,
                             std::weak_ptr<ExportViewController> screen) {
    // Starts as a failure, so an exporter that ends without writing a result is reported as an
    // unknown error. The exporter and this task share the object across the suspension.
    auto result = std::make_shared<ExportResult>(ExportResult{ExportError::unknown});
    co_await exporter->export_(std::move(context), result);
    // Locked only after the wait, so a long export does not keep the screen alive; once locked,
    // the screen stays until the result is handled.
    if (const auto s = screen.lock()) s->handleExportResult(*result);
}

}  // namespace

// Called from performExport, once the progress screen is up, so the tab and the choices are read
// at that moment and not when startExport was entered.
std::shared_ptr<const IExporter> ExportViewController::makeExporter() const {
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    const auto engine = editor ? screensEngine() : nullptr;
    // A copy of the preferences, or the defaults when the engine or its preferences are absent.
    const PersistentExportSettings stored =
        engine && engine->preferences() ? engine->preferences()->exportSettings() : PersistentExportSettings{};
    const ExportSettings& choice = exportSettings;
    const std::optional<GUID> tab = tabbedViewController ? tabbedViewController->selectedTabId() : std::nullopt;
    // Compares by tab id; an empty selection matches no format.
    const auto is = [&](ExportTab t) { return tab && *tab == tabId(t); };

    if (is(ExportTab::video)) {
        VideoExportSettings s;
        s.name = choice.name;
        s.fileType = stored.videoFileType;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        s.fps = choice.fps;
        s.includeAudio = choice.includeAudio();
        s.includeAlpha = choice.includeTransparency();
        s.codec = choice.videoCodec();
        s.aaQuality = stored.aaQuality;
        return std::make_shared<VideoExporter>(std::move(s));
    }
    if (is(ExportTab::gif)) {
        GifExportSettings s;
        s.name = choice.name;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        // The exporter gets the slider's rate and not the rounded playback rate shown beside it.
        s.fps = choice.fps;
        s.bitDepth = stored.gifBitDepth;
        s.dithering = stored.ditheringEnabled;
        s.alphaThreshold = stored.gifAlphaThreshold;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<GifExporter>(std::move(s));
    }
    if (is(ExportTab::image)) {
        ImageExportSettings s;
        s.name = choice.name;
        s.fileType = stored.imageFileType;
        s.range = choice.range();
        // One frame only, from the same field that the PSD branch passes as its still frame.
        s.frame = choice.imageExportFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        s.jpegQuality = stored.jpegQuality;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<ImageExporter>(std::move(s));
    }
    if (is(ExportTab::imageSequence)) {
        ImageSequenceExportSettings s;
        s.name = choice.name;
        s.fileType = stored.imageFileType;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        s.jpegQuality = stored.jpegQuality;
        s.exportDrawingSequences = stored.exportDrawingSequences;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<ImageSequenceExporter>(std::move(s));
    }
    if (is(ExportTab::psd)) {
        PSDExportSettings s;
        s.name = choice.name;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.frameForStaticExport = choice.imageExportFrame;
        s.psdExportOptions = stored.psdExportOptions;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<PSDExporter>(std::move(s));
    }
    if (is(ExportTab::project)) {
        ProjectExportSettings s;
        // The project's id is optional here: without a live project the default id stays.
        if (editor && editor->project()) s.projectId = editor->project()->id();
        s.name = choice.name;
        s.resourceSubset = projectResourcesSubset;
        s.previewResampling = stored.renderBehaviour;
        return std::make_shared<ProjectExporter>(std::move(s));
    }
    // No format matched. The function has no value to return at this point, so each tab that can
    // be selected must have a branch above.
    fatalError("Unknown export format!");
}

// Prepares the editor, puts up the progress screen and lets its completion start the exporter. The
// run then goes on through handleExportResult and ends in finishExport.
void ExportViewController::startExport() {
    // exportProgress doubles as the mark of a run under way: it is set below and cleared in
    // finishExport, so a second press in between does nothing.
    if (exportProgress || !exportClipsContext) return;
    // The saved export's self-closing alert gives way to the new run's progress screen.
    if (const auto shown = presentedViewController(); shown && shown == mSavedAlert.lock()) dismiss(false);
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    if (!editor) return;
    if (const std::shared_ptr<Editor>& ed = editor->editor(); ed && ed->canvas()) {
        // The editor is made inactive around the flush and then put back as it was; one that was
        // already inactive is not activated.
        const bool wasActive = ed->active();
        if (wasActive) ed->setActive(false);
        ed->canvas()->flush();
        if (wasActive) ed->setActive(true);
    }
    // Paused for the export; handleExportResult switches it on again.
    if (updateTimer) updateTimer->setEnabled(false);
    // One object joins the parts of the run: the progress screen shows it, the cancel button
    // cancels it, the exporter receives it in its context, and handleExportResult asks it whether
    // a cancel came.
    auto progress = std::make_shared<Progress>();
    exportProgress = progress;
    const std::optional<GUID> tab = tabbedViewController ? tabbedViewController->selectedTabId() : std::nullopt;
    const bool stillImage = tab && *tab == tabId(ExportTab::image);
    std::function<void()> onCancel;
    // For a still image the callback stays empty, so there is nothing to call for a cancel.
    if (!stillImage) onCancel = [progress] { progress->cancel(); };
    auto progressScreen = ProgressViewController::create(localized("progress.export"), progress, std::move(onCancel));
    // The screen must stay up after the progress completes, because the share sheet and the
    // unsaved-export question are presented over it. finishExport dismisses it.
    progressScreen->autoDismiss = false;
    const std::weak_ptr<ExportViewController> weak = self();
    // Copied, so the run keeps these clips even if the screen's context is replaced or cleared
    // meanwhile.
    const ExportClipsContext clips = *exportClipsContext;
    // The exporter starts only when the presentation has completed, so that the progress screen is
    // already in place when a result arrives, even from a very quick export.
    present(progressScreen, true, [weak, clips, progress] {
        const auto s = weak.lock();
        if (!s) return;
        const std::shared_ptr<AnimationEditor> editor = s->animationEditor.lock();
        if (!editor) return;
        s->performExport(editor->engine(), editor->project(), clips, progress);
    });
}

void ExportViewController::performExport(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Project> project,
                                         ExportClipsContext clips, std::shared_ptr<Progress> progress) {
    // The task's return value is dropped; the outcome comes back through handleExportResult.
    std::shared_ptr<const IExporter> exporter = makeExporter();
    (void)runExport(std::move(exporter),
                    ExportContext{std::move(engine), std::move(project), std::move(clips), std::move(progress)}, self());
}

// A failure ends the run and then shows its alert, a cancelled success ends it silently, and any
// other file goes to the share sheet with the run still open.
void ExportViewController::handleExportResult(const ExportResult& result) {
    // Normally the progress screen, as the topmost one; if nothing is presented, the share sheet
    // goes over this screen itself.
    std::shared_ptr<ui::ViewController> presenter = presentedViewController();
    if (!presenter) presenter = self();
    const std::weak_ptr<ExportViewController> weak = self();
    if (const ExportError* error = result.error()) {
        // Copied by value because the closure may run after the dismissal's animation, when the
        // task that owns the result has ended.
        const ExportError e = *error;
        // The alert waits for the end of the run, since it is presented over this screen, which
        // must first be free of the progress screen.
        finishExport([weak, e] {
            if (const auto s = weak.lock()) s->showExportFailedAlert(e);
        });
    } else if (const std::filesystem::path* url = result.url()) {
        // A cancel pressed while the last frame was written still ends the run with nothing offered.
        if (exportProgress && exportProgress->isCancelled()) finishExport({});
        else shareAgain(*url, presenter);
    }
    // Reached for each outcome, so the timer is already running while the share sheet is still
    // open.
    if (updateTimer) updateTimer->setEnabled(true);
}

// Together with onShareCompleted this forms a loop: sheet, question, sheet again, until the file
// is saved or discarded. The file is not exported again; it stays in place because only
// finishExport deletes the exports folder.
void ExportViewController::shareAgain(const std::filesystem::path& fileURL, const std::shared_ptr<ui::ViewController>& presenter) {
    if (!presenter) return;
    const std::weak_ptr<ExportViewController> weak = self();
    const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    (void)Share::share(fileURL, *presenter,
                       [weak, weakPresenter, fileURL](std::shared_ptr<ui::ActivityViewController> sheet, bool completed) {
                           std::vector<std::filesystem::path> saved;
                           // The list stays empty for a sheet that is missing or was closed
                           // without completing.
                           if (sheet && completed) saved = sheet->savedFiles();
                           // Captures by value, as it may run after the sheet's dismissal, when
                           // the enclosing callback has returned.
                           const auto report = [weak, weakPresenter, fileURL, completed, saved] {
                               const auto s = weak.lock();
                               const auto presenter = weakPresenter.lock();
                               // Stored before onShareCompleted, whose continuation reads it to
                               // announce where the file went.
                               if (s) s->mSavedExport = saved;
                               if (s && presenter) s->onShareCompleted(completed, fileURL, presenter);
                           };
                           // The sheet goes first, so that the alert or the end of the run finds
                           // the presenter free.
                           const auto from = sheet ? sheet->presentingViewController() : nullptr;
                           // Dismissed only if it is still what its presenter shows; otherwise the
                           // report is made at once.
                           if (from && from->presentedViewController() == sheet) from->dismiss(true, report);
                           else report();
                       });
}

void ExportViewController::onShareCompleted(bool completed, const std::filesystem::path& fileURL,
                                            const std::shared_ptr<ui::ViewController>& presenter) {
    if (completed) {
        const std::weak_ptr<ExportViewController> weak = self();
        // The notice comes after the progress screen has gone, so its fallback alert can be
        // presented over the screen.
        finishExport([weak] {
            if (const auto s = weak.lock()) s->announceSavedExport(s->mSavedExport);
        });
        return;
    }
    // From here the run is still open: exportProgress stays set while the question is up, so
    // startExport refuses a new run.
    const std::weak_ptr<ExportViewController> weak = self();
    const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    auto alert = ui::AlertController::make(localized("alert.unsaved_export.title"), localized("alert.unsaved_export.message"),
                                           ui::AlertControllerStyle::alert);
    // Offers the same file in a new sheet, over the same presenter if that still exists.
    alert->addAction({localized("alert.save"), ui::AlertActionStyle::default_, [weak, weakPresenter, fileURL](const ui::AlertAction&) {
                          const auto s = weak.lock();
                          const auto presenter = weakPresenter.lock();
                          if (s && presenter) s->shareAgain(fileURL, presenter);
                      }});
    alert->addAction({localized("alert.discard"), ui::AlertActionStyle::destructive, [weak](const ui::AlertAction&) {
                          // Ending the run is what discards the file, since finishExport deletes
                          // the folder that holds it.
                          if (const auto s = weak.lock()) s->finishExport({});
                      }});
    Alert::presentOrNotify(alert, *presenter, true);
}

void ExportViewController::announceSavedExport(const std::vector<std::filesystem::path>& saved) {
    if (saved.empty()) return;
    std::string where;
    // One path a line, with the break placed before each path but the first: a.png and b.png
    // become two lines with no trailing break.
    for (const std::filesystem::path& file : saved) where += (where.empty() ? "" : "\n") + file.string();
    const std::weak_ptr<ExportViewController> weak = self();
    ui::postDesktopNotification(localized("export.saved.title"), where, [weak, where](const Status& sent) {
        if (sent.ok()) return;
        // The alert is only the fallback for a notification that could not be sent. It is
        // remembered so that startExport can take it down before presenting a new progress screen.
        if (const auto s = weak.lock()) s->mSavedAlert = Alert::info(localized("export.saved.title"), where, SAVED_ALERT_SECONDS, s.get());
    });
}

// Ends the run in a fixed order: state and files are cleared first, then the progress screen goes,
// and the continuation comes last. The continuation may therefore present an alert or find the
// screen ready for a new run.
void ExportViewController::finishExport(std::function<void()> then) {
    if (const std::shared_ptr<AnimationEditor> editor = animationEditor.lock())
        if (const std::shared_ptr<Canvas>& canvas = editor->canvas(); canvas && canvas->renderTimer())
            canvas->renderTimer()->setEnabled(true);
    // Allows the next startExport. The cancel check in handleExportResult has to come before this,
    // as it reads the same object.
    exportProgress.reset();
    // The folder may not exist, for example after a failure before anything was written. A
    // deletion that fails is only printed and does not stop the run from ending.
    if (FileIO::fileExists(exportsDirectory())) FileIO::printIfFailed(FileIO::deleteDirectory(exportsDirectory()));
    // Only a progress screen is dismissed here. If something else or nothing is presented, it is
    // left alone and the continuation runs at once.
    if (const auto progressScreen = std::dynamic_pointer_cast<ProgressViewController>(presentedViewController())) {
        progressScreen->dismiss(true, std::move(then));
        return;
    }
    // Callers with nothing more to say pass an empty function, which would throw if called.
    if (then) then();
}

// A cancel is the user's own choice and gets no alert.
void ExportViewController::showExportFailedAlert(ExportError error) {
    if (error == ExportError::exportCancelled) return;
    // Only the PSD layer limit has an explanation of its own; other errors show the title with an
    // empty message.
    const std::string message =
        error == ExportError::exceededPSDLayerLimit ? localized("alert.error.failed_export.psd_layer_limit_exceeded") : "";
    auto alert = ui::AlertController::make(localized("alert.error.failed_export.title"), message, ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
    // Presented over this screen, which is why handleExportResult calls this from finishExport's
    // continuation and not directly.
    Alert::presentOrNotify(alert, *this, true);
}

}  // namespace pemlark
