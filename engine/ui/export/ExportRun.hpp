#pragma once
// The export screen's run: the exporter of the selected tab awaited behind the progress screen;
// its file offered through the share sheet until it is saved or discarded, its failure reported;
// the export folder emptied at the end. The project is held open while it runs. Owned by its
// screen, which outlives it; main thread only.
#include "engine/editor/ProjectHolds.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/storage/ExportResult.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pemlark {

class ProgressViewController;

namespace ui {
class ViewController;
class Window;
}
class EditorEngine;
class ExportViewController;
class Progress;
class Project;

class ExportRun {
public:
    explicit ExportRun(ExportViewController& screen) : mScreen(screen) {}

    // Present exactly while an export runs.
    [[nodiscard]] const std::shared_ptr<Progress>& progress() const { return mProgress; }
    // The Export button: with a clips context and no run under way, the progress screen (with a
    // cancel button but for a still image) and, once it shows, the run.
    void start();
    // Starts the main-thread task that awaits the selected tab's exporter and hands its result on
    // while the screen exists.
    void perform(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Project> project, ExportClipsContext clips,
                 std::shared_ptr<Progress> progress);
    // A file goes to the share sheet over the progress screen; a failure ends the run and then
    // reports it. The screen's update timer runs again.
    void handleResult(const ExportResult& result);
    // A completed share ends the run and says where the file was saved; a dismissed sheet asks
    // whether to save or discard the file.
    void onShareCompleted(bool completed, const std::filesystem::path& fileURL,
                          const std::shared_ptr<ui::ViewController>& presenter);
    void shareAgain(const std::filesystem::path& fileURL, const std::shared_ptr<ui::ViewController>& presenter);
    // Ends the run: the editor canvas renders again, the export folder is deleted with every file
    // in it, and the progress screen goes; then the run lets the project go (a leave that waited
    // for it goes on) and the continuation runs.
    void finish(std::function<void()> then);
    // The end of the program that cannot wait (a signal): the render stops and the project is let
    // go at once, whether the run renders or offers its file; the run writes nothing into the
    // project, and what it wrote goes with the exports folder.
    void stop();
    // Where the completed share saved the file: a desktop notification, or an alert that closes
    // itself where the desktop has no notifications.
    void announceSaved(const std::vector<std::filesystem::path>& saved);
    // What the last completed share saved.
    [[nodiscard]] const std::vector<std::filesystem::path>& saved() const { return mSaved; }
    // Nothing for a cancelled export; otherwise the failed-export alert, whose sentence says why
    // (exportFailureSentence: a folder full or refusing writes names it, with the system's
    // reason). It and the saved notice go over the screen, or over what its window shows once
    // the project was left.
    void showFailedAlert(const Error& error);

private:
    [[nodiscard]] std::shared_ptr<ExportViewController> screenPointer() const;

    ExportViewController& mScreen;
    std::shared_ptr<Progress> mProgress;
    // The progress screen the run presented, dismissed when the run finishes.
    std::weak_ptr<ProgressViewController> mProgressScreen;
    std::vector<std::filesystem::path> mSaved;
    // Held from the start of a run to its end; the window the run started in.
    std::shared_ptr<ProjectHolds::Hold> mHold;
    std::weak_ptr<ui::Window> mWindow;
    // The noun phrase of what the last run exported, as its failure names it.
    std::string_view mExportedFileKey = "export.failed.file.movie";
};

}  // namespace pemlark
