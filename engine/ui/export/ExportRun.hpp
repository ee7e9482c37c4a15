#pragma once
// The export screen's run: the exporter of the selected tab awaited behind the progress screen;
// its file offered through the share sheet until it is saved or discarded, its failure reported;
// the export folder emptied at the end. The project is held open while it runs. Every step still
// to come (the progress screen's presentation, the exporter awaited, the share sheet, the
// unsaved-export question) keeps the run's guard; the run ends once, through finish, and a run
// whose last step went without ending it (a sheet or an alert taken off from under it, its screen
// gone) ends as its guard goes, silently: no path leaves the project held. Owned by its screen;
// main thread only.
#include "engine/io/export/Exporter.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/storage/ProjectHolds.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pemlark {

namespace dispatch {
class MainTask;
}
class ProgressViewController;

namespace ui {
class ViewController;
class Window;
}
class ExportViewController;
class Progress;

class ExportRun {
public:
    explicit ExportRun(ExportViewController& screen) : mScreen(screen) {}

    // Present exactly while an export runs.
    [[nodiscard]] const std::shared_ptr<Progress>& progress() const { return mProgress; }
    // The Export button: with a clips context and no run under way, the exporter of what the
    // screen shows now, the progress screen (with a cancel button but for a still image) and,
    // once it shows, the run.
    void start();
    // A file goes to the share sheet over the progress screen; a failure ends the run and then
    // reports it; a run whose Cancel was pressed ends with nothing offered and nothing told,
    // whatever its exporter answered. The screen's update timer runs again.
    void handleResult(const ExportResult& result);
    // The end of the program that cannot wait (a signal): the render stops and the project is let
    // go once its exporter has ended (at once while the run offers its file), so that its task,
    // which holds the engine, ends before the program does; the run writes nothing into the
    // project, and what it wrote goes with the exports folder.
    void stop();
    // Where the completed share saved the file: a desktop notification, or an alert that closes
    // itself where the desktop has no notifications.
    void announceSaved(const std::vector<std::filesystem::path>& saved);
    // What the last completed share saved.
    [[nodiscard]] const std::vector<std::filesystem::path>& saved() const { return mSaved; }
    // Nothing for a cancelled export; otherwise the failed-export alert, whose sentence says why
    // (exportFailureSentence: a disk full or refusing writes, with the system's reason; never a
    // path of the program's own work). It and the saved notice go over the screen, or over what
    // its window shows once the project was left.
    void showFailedAlert(const Error& error);

private:
    class Guard;

    [[nodiscard]] std::shared_ptr<ExportViewController> screenPointer() const;
    // Whether the guard is the run under way's.
    [[nodiscard]] bool isCurrent(const Guard& guard) const { return mGuard.lock().get() == &guard; }
    // The main-thread task that awaits the exporter and hands its result on while the screen
    // exists and the guard's run is its current one (a run already ended gets no second ending).
    // The guard stays with the task until the exporter has ended: the project is read until then.
    static dispatch::MainTask perform(std::shared_ptr<Guard> guard, std::shared_ptr<const IExporter> exporter,
                                      ExportContext context, std::weak_ptr<ExportViewController> screen);
    // The file offered over the presenter; without one on screen the run ends.
    void shareAgain(const std::filesystem::path& fileURL, const std::shared_ptr<ui::ViewController>& presenter);
    // A completed share ends the run and says where the file was saved; a sheet dismissed
    // unanswered asks over the presenter whether to save or discard the file.
    void onShareCompleted(bool completed, const std::filesystem::path& fileURL,
                          const std::shared_ptr<ui::ViewController>& presenter);
    // Ends the run under way (end).
    void finish(std::function<void()> then);
    // Ends the run: the editor canvas renders again, the export folder is deleted with every file
    // in it, and the progress screen goes; then the hold is let go (a leave that waited for it
    // goes on) and the continuation runs.
    void end(std::shared_ptr<ProjectHolds::Hold> hold, std::function<void()> then);

    ExportViewController& mScreen;
    std::shared_ptr<Progress> mProgress;
    // The run under way, kept by its steps.
    std::weak_ptr<Guard> mGuard;
    // The progress screen the run presented, dismissed when the run finishes.
    std::weak_ptr<ProgressViewController> mProgressScreen;
    std::vector<std::filesystem::path> mSaved;
    // The window the run started in.
    std::weak_ptr<ui::Window> mWindow;
    // The noun phrase of what the last run exported, as its failure names it.
    std::string_view mExportedFileKey = "export.failed.file.movie";
};

}  // namespace pemlark
