#include "engine/ui/export/ExportRun.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DesktopNotification.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/Window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pemlark {
namespace {

// Where the desktop has no notifications, the saved export's alert stays this long.
constexpr double SAVED_ALERT_SECONDS = 3;

// The noun phrase of the file a tab exports, as a failure names it.
std::string_view exportedFileKey(const std::optional<GUID>& tab) {
    const auto is = [&](ExportTab t) { return tab && *tab == ExportViewController::tabId(t); };
    if (is(ExportTab::gif)) return "export.failed.file.gif";
    if (is(ExportTab::image)) return "export.failed.file.image";
    if (is(ExportTab::imageSequence)) return "export.failed.file.image_sequence";
    if (is(ExportTab::psd)) return "export.failed.file.psd";
    if (is(ExportTab::project)) return "export.failed.file.project";
    return "export.failed.file.movie";
}

void removeExportsFolder() {
    if (FileIO::fileExists(exportsDirectory())) FileIO::printIfFailed(FileIO::deleteDirectory(exportsDirectory()));
}

// What the run's last words go over: its screen while that is up, else the top of the window the
// run was in (the project was left once the run ended, the screen with it).
std::shared_ptr<ui::ViewController> tellingPresenter(const std::weak_ptr<ExportViewController>& screen,
                                                     const std::weak_ptr<ui::Window>& window) {
    if (const auto s = screen.lock(); s && s->presentingViewController()) return s;
    const auto w = window.lock();
    return w ? ui::topViewController(*w) : nullptr;
}

}  // namespace

class ExportRun::Guard {
public:
    Guard(std::weak_ptr<ExportViewController> screen, std::shared_ptr<Progress> progress,
          std::shared_ptr<ProjectHolds::Hold> hold)
        : mScreen(std::move(screen)), mProgress(std::move(progress)), mHold(std::move(hold)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // A run not ended ends through the main queue: a guard goes inside the teardown of what held
    // it (a sheet, an alert, a task).
    ~Guard() {
        if (mEnded) return;
        dispatch::Queue::main().async([screen = mScreen, progress = mProgress, hold = std::move(mHold)] {
            const auto s = screen.lock();
            if (s && s->run().progress() == progress) return s->run().end(hold, {});
            if (hold) hold->release();
            // The screen has gone: no newer run of it writes into the folder.
            if (!s) removeExportsFolder();
        });
    }
    // Ends the run, once: its hold, none once it ended.
    [[nodiscard]] std::shared_ptr<ProjectHolds::Hold> end() {
        mEnded = true;
        return std::move(mHold);
    }
    // Lets the project go once the exporter has ended (at once when it has); the run still ends
    // as it would. The exporter's task holds the engine until its end, which takes turns of the
    // main queue: an end of the program that waited only for the hold would leave it behind.
    void stop() {
        mStopped = true;
        if (mExporterEnded) releaseHold();
    }
    // The exporter has ended, or none will start.
    void exporterEnded() {
        mExporterEnded = true;
        if (mStopped) releaseHold();
    }

private:
    void releaseHold() const {
        if (mHold) mHold->release();
    }

    std::weak_ptr<ExportViewController> mScreen;
    std::shared_ptr<Progress> mProgress;
    std::shared_ptr<ProjectHolds::Hold> mHold;
    bool mEnded = false, mStopped = false, mExporterEnded = false;
};

std::shared_ptr<ExportViewController> ExportRun::screenPointer() const {
    return std::static_pointer_cast<ExportViewController>(mScreen.shared_from_this());
}

void ExportRun::start() {
    ExportViewController& screen = mScreen;
    if (mProgress || !screen.exportClipsContext) return;
    const std::shared_ptr<AnimationEditor> editor = screen.animationEditor.lock();
    if (!editor) return;
    if (const std::shared_ptr<Editor>& ed = editor->editor(); ed && ed->canvas()) {
        const bool wasActive = ed->active();
        if (wasActive) ed->setActive(false);
        ed->canvas()->flush();
        if (wasActive) ed->setActive(true);
    }
    if (screen.updateTimer) screen.updateTimer->setEnabled(false);
    auto progress = std::make_shared<Progress>();
    mProgress = progress;
    // The project stays open until the run has ended: a leave asked meanwhile waits for it.
    const std::weak_ptr<ExportViewController> weak = screenPointer();
    auto guard = std::make_shared<Guard>(weak, progress, holdProjectOpen(editor.get(), [weak] {
        if (const auto s = weak.lock()) s->run().stop();
    }));
    mGuard = guard;
    mWindow = screen.view()->window();
    const std::optional<GUID> tab = screen.tabbedViewController ? screen.tabbedViewController->selectedTabId() : std::nullopt;
    const bool stillImage = tab && *tab == ExportViewController::tabId(ExportTab::image);
    mExportedFileKey = exportedFileKey(tab);
    // What the screen shows as the run starts, whatever tab is chosen before the run's screen shows.
    std::shared_ptr<const IExporter> exporter = screen.makeExporter();
    std::function<void()> onCancel;
    if (!stillImage) onCancel = [progress] { progress->cancel(); };
    auto progressScreen = ProgressViewController::create(localized("progress.export"), progress, std::move(onCancel));
    progressScreen->autoDismiss = false;
    mProgressScreen = progressScreen;
    ExportContext context{editor->engine(), editor->project(), *screen.exportClipsContext, progress};
    screen.present(progressScreen, true,
                   [weak, guard = std::move(guard), exporter = std::move(exporter), context = std::move(context)]() mutable {
                       const auto s = weak.lock();
                       if (!s || !s->run().isCurrent(*guard) || s->animationEditor.expired()) {
                           guard->exporterEnded();
                           if (s && s->run().isCurrent(*guard)) s->run().finish({});
                           return;
                       }
                       (void)perform(std::move(guard), std::move(exporter), std::move(context), weak);
                   });
}

dispatch::MainTask ExportRun::perform(std::shared_ptr<Guard> guard, std::shared_ptr<const IExporter> exporter,
                                     ExportContext context, std::weak_ptr<ExportViewController> screen) {
    auto result = std::make_shared<ExportResult>(Error::general("the export did not finish"));
    co_await exporter->export_(std::move(context), result);
    guard->exporterEnded();
    const auto s = screen.lock();
    if (s && s->run().isCurrent(*guard)) {
        s->run().handleResult(*result);
        co_return;
    }
    // A run that ended before its exporter did leaves no file behind, unless a newer run now
    // writes into the same folder.
    if (!s || !s->run().progress()) removeExportsFolder();
}

void ExportRun::handleResult(const ExportResult& result) {
    if (!mGuard.lock()) return;
    std::shared_ptr<ui::ViewController> presenter = mScreen.presentedViewController();
    if (!presenter) presenter = screenPointer();
    const std::weak_ptr<ExportViewController> weak = screenPointer();
    // Whatever a run ends with after its Cancel was pressed (an archive cut short, a file written
    // as the cancel came) is the cancel's: nothing offered, nothing told.
    const bool cancelled = mProgress && mProgress->isCancelled();
    if (!result) {
        Error error = result.error();
        if (error.code != ErrorCode::cancelled) Logger::shared().error(error.message);
        if (cancelled) error.code = ErrorCode::cancelled;
        finish([weak, error] {
            if (const auto s = weak.lock()) s->run().showFailedAlert(error);
        });
    } else if (cancelled) {
        finish({});
    } else {
        shareAgain(*result, presenter);
    }
    if (mScreen.updateTimer) mScreen.updateTimer->setEnabled(true);
}

void ExportRun::shareAgain(const std::filesystem::path& fileURL, const std::shared_ptr<ui::ViewController>& presenter) {
    std::shared_ptr<Guard> guard = mGuard.lock();
    if (!guard) return;
    // Nothing to offer it over (the run's screens were taken off): the run ends.
    if (!presenter || !presenter->presentingViewController()) return finish({});
    const std::weak_ptr<ExportViewController> weak = screenPointer();
    const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    (void)Share::share(fileURL, *presenter,
                       [weak, weakPresenter, fileURL, guard = std::move(guard)](std::shared_ptr<ui::ActivityViewController> sheet,
                                                                               bool completed) {
                           std::vector<std::filesystem::path> saved;
                           if (sheet && completed) saved = sheet->savedFiles();
                           const auto report = [weak, weakPresenter, fileURL, completed, saved, guard] {
                               const auto s = weak.lock();
                               if (!s || !s->run().isCurrent(*guard)) return;
                               s->run().mSaved = saved;
                               s->run().onShareCompleted(completed, fileURL, weakPresenter.lock());
                           };
                           // The sheet goes first, so that the alert or the end of the run finds
                           // the presenter free.
                           const auto from = sheet ? sheet->presentingViewController() : nullptr;
                           if (from && from->presentedViewController() == sheet) from->dismiss(true, report);
                           else report();
                       });
}

void ExportRun::onShareCompleted(bool completed, const std::filesystem::path& fileURL,
                                 const std::shared_ptr<ui::ViewController>& presenter) {
    const std::weak_ptr<ExportViewController> weak = screenPointer();
    if (completed) {
        finish([weak] {
            if (const auto s = weak.lock()) s->run().announceSaved(s->run().saved());
        });
        return;
    }
    // Nothing left to ask over (the run's screens were taken off): the file goes unsaved.
    const std::shared_ptr<Guard> guard = mGuard.lock();
    if (!presenter || !presenter->presentingViewController() || !guard) return finish({});
    const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    auto alert = ui::AlertController::make(localized("alert.unsaved_export.title"), localized("alert.unsaved_export.message"),
                                           ui::AlertControllerStyle::alert);
    // Each answer keeps the run: an alert taken off unanswered ends it as it goes.
    alert->addAction({localized("alert.save"), ui::AlertActionStyle::default_,
                      [weak, weakPresenter, fileURL, guard](const ui::AlertAction&) {
                          const auto s = weak.lock();
                          if (s && s->run().isCurrent(*guard)) s->run().shareAgain(fileURL, weakPresenter.lock());
                      }});
    alert->addAction({localized("alert.discard"), ui::AlertActionStyle::destructive, [weak, guard](const ui::AlertAction&) {
                          const auto s = weak.lock();
                          if (s && s->run().isCurrent(*guard)) s->run().finish({});
                      }});
    Alert::presentOrNotify(alert, *presenter, true);
}

void ExportRun::announceSaved(const std::vector<std::filesystem::path>& saved) {
    if (saved.empty()) return;
    std::string where;
    for (const std::filesystem::path& file : saved) where += (where.empty() ? "" : "\n") + file.string();
    const std::weak_ptr<ExportViewController> weak = screenPointer();
    ui::postDesktopNotification(localized("export.saved.title"), where, [weak, window = mWindow, where](const Status& sent) {
        if (sent.ok()) return;
        if (const auto over = tellingPresenter(weak, window))
            (void)Alert::info(localized("export.saved.title"), where, SAVED_ALERT_SECONDS, over.get());
    });
}

void ExportRun::finish(std::function<void()> then) {
    const std::shared_ptr<Guard> guard = mGuard.lock();
    end(guard ? guard->end() : nullptr, std::move(then));
}

void ExportRun::end(std::shared_ptr<ProjectHolds::Hold> hold, std::function<void()> then) {
    mGuard.reset();
    if (const std::shared_ptr<AnimationEditor> editor = mScreen.animationEditor.lock())
        if (const std::shared_ptr<Canvas>& canvas = editor->canvas(); canvas && canvas->renderTimer())
            canvas->renderTimer()->setEnabled(true);
    mProgress.reset();
    removeExportsFolder();
    // The project is let go before the run's last words: a leave that waited for the run goes on
    // first, and they are told over what stays.
    auto last = [weak = std::weak_ptr<ExportViewController>(screenPointer()), hold = std::move(hold),
                 then = std::move(then)] {
        const auto screen = weak.lock();  // kept through the leave and the last words
        if (hold) hold->release();
        if (then) then();
    };
    const std::shared_ptr<ProgressViewController> progressScreen = mProgressScreen.lock();
    mProgressScreen.reset();
    // Still up, whatever it was presented over.
    if (progressScreen && progressScreen->presentingViewController()) {
        progressScreen->dismiss(true, std::move(last));
        return;
    }
    last();
}

void ExportRun::stop() {
    if (mProgress) mProgress->cancel();
    if (const std::shared_ptr<Guard> guard = mGuard.lock()) guard->stop();
}

void ExportRun::showFailedAlert(const Error& error) {
    if (error.code == ErrorCode::cancelled) return;
    const std::string message = exportFailureSentence(error, localized(mExportedFileKey));
    auto alert = ui::AlertController::make(localized("alert.error.failed_export.title"), message, ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::cancel, {}});
    if (const auto over = tellingPresenter(screenPointer(), mWindow)) Alert::presentOrNotify(alert, *over, true);
}

}  // namespace pemlark
