#pragma once
// The window scene's delegate: builds the window's start screen, imports the files the desktop
// opens with the app one after another, saves everything when the scene leaves the foreground or
// disconnects (the open project first, whatever covers its editor), lets a close the user asked
// for wait for the work that holds the open project (an import into it, an export's run) or the
// projects library (an import into the libraries, a restore, copies) and asks before it ends a
// project whose save fails, stops that work before an end nobody is asked about,
// resumes the open editor when it becomes active again, answers memory warnings and records when
// the window changed size; says so as the window opens when the files of later launches cannot
// reach it; once the window has gone, tells when the work it stopped or left running has ended.
// Main thread only.
#include "platform/ui/window/Scene.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class AnimationEditorViewController;
class Engine;
class ProjectHolds;
struct AssetImportResult;
struct Error;

namespace ui {
class AlertController;
class ViewController;
class Window;
}

// Why the files later launches hand over cannot reach this run.
struct HandOverOff {
    // No temporary folder could be made in any of the places (where lists them), else the socket
    // could not be made (where names it).
    bool noFolder = false;
    std::string where;
};

// Says over the screen that files opened by later launches cannot reach this window, and why.
std::shared_ptr<ui::AlertController> tellHandOverOff(const HandOverOff& off, ui::ViewController& from);

class SceneDelegate final : public ui::SceneDelegate, public std::enable_shared_from_this<SceneDelegate> {
public:
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Engine> engine;
    // A developer playground presented over the start screen (flickmoth --playground NAME).
    std::string playground;
    // Told over the start screen as the window opens.
    std::optional<HandOverOff> handOverOff;

    void sceneWillConnect(ui::WindowScene& scene, const ui::SceneConnectionOptions& options) override;
    void sceneDidDisconnect(ui::WindowScene& scene) override;
    // The work that holds the open project or the library ends first, its screens on show (the
    // window stays, and the close is asked again once the last hold lets go); then the open project
    // is saved, as when the app ends; when its save fails, an alert asks (Export, Quit Anyway,
    // Cancel) and the window stays until Quit Anyway.
    bool windowShouldClose(ui::WindowScene& scene) override;
    // An end nobody is asked about (a signal): what was edited is saved, the work that holds the
    // open project or the library is stopped, and close runs once it has let go (at once when
    // nothing holds either), through the main queue.
    void endStoppingWork(std::function<void()> close);
    // Once the window has gone: then runs through the main queue once the work it stopped or left
    // running has ended (the holds on the open project and on the library let go, the batch of
    // imports under way told), at once when none runs; work that holds them is asked to stop, and
    // what such work changed is saved first.
    // That work holds the engine and ends through the main queue.
    void whenWorkEnded(std::function<void()> then);
    void sceneDidBecomeActive(ui::WindowScene& scene) override;
    void sceneWillResignActive(ui::WindowScene& scene) override;
    // Back at the front of the desktop (the focus again, another program's copy): a picture
    // copied elsewhere meanwhile empties the open editor's own clipboard, as a return to the
    // foreground does.
    void sceneDidReturnToFront(ui::WindowScene& scene) override;
    void sceneOpenURLContexts(ui::WindowScene& scene, const std::vector<ui::OpenURLContext>& contexts) override;
    void windowSceneDidUpdateCoordinateSpace(ui::WindowScene& scene, graphics::Rect previousBounds) override;

    static constexpr graphics::Size MINIMUM_SIZE{320, 620};

    void setUpWindow(ui::WindowScene& scene, const ui::SceneConnectionOptions& options);
    // The files of one hand-off are one batch, imported one at a time behind one progress screen
    // whose Cancel stops the batch, and told once at its end (a single file's error naming it,
    // several files' failures and notes in one account); a hand-off arriving meanwhile is the
    // next batch. Imports running at once would share the scratch folders. An import that lets go
    // of its completion without calling it ends as not imported, and the next batch starts.
    void open(const std::vector<ui::OpenURLContext>& contexts);
    void saveAll();
    // The libraries the app shares beside the open project (palettes, brushes, preferences, the
    // error log, the projects library's list), once what the project saves is written.
    void saveLibraries();
    void onWillResignActive();
    void onDidBecomeActive();
    void handleMemoryWarning();
    void onCoordinateSpaceChange(ui::WindowScene& scene, graphics::Rect previousBounds);

    // The files waiting for their import and those of the batch under way.
    [[nodiscard]] size_t pendingImports() const { return mPendingFiles + mImporting; }

private:
    [[nodiscard]] std::shared_ptr<AnimationEditorViewController> presentedEditorScreen() const;
    // Starts the next pending batch, and the one after for each that ends at once.
    void importNext();
    void startImport();
    // The console line of each file, and the batch's outcome over the top screen.
    void tellBatchEnd(const std::vector<AssetImportResult>& results);
    void askBeforeQuittingUnsaved(AnimationEditorViewController& screen, const Error& why);
    // The holds on the open project while any is held; none otherwise.
    [[nodiscard]] std::shared_ptr<ProjectHolds> heldProject() const;
    // The holds on the projects library (the work under way in the libraries) while any is held.
    [[nodiscard]] std::shared_ptr<ProjectHolds> heldLibrary() const;
    // The open project's holds while held, else the library's while held: the work a close waits
    // for, one set of holds at a time.
    [[nodiscard]] std::shared_ptr<ProjectHolds> heldWork() const;

    std::deque<std::vector<std::filesystem::path>> mPending;
    size_t mPendingFiles = 0;
    // The files of the batch under way; 0 while none runs.
    size_t mImporting = 0;
    // importNext is starting one; the import that started ended at once and asked for the next.
    bool mStartingImport = false, mNextImportAsked = false;
    // The alert that asks before quitting while it is up; Quit Anyway was chosen.
    std::weak_ptr<ui::ViewController> mQuitPrompt;
    bool mQuitUnsaved = false;
    // The holds a close the user asked for, and an end nobody is asked about, wait on: a second
    // request meanwhile waits with the first.
    std::weak_ptr<ProjectHolds> mCloseWaitsOn, mEndWaitsOn;
    // What waits for the batch of imports under way to be told.
    std::vector<std::function<void()>> mWaitingForImports;
    // whenWorkEnded found work running after the window had gone.
    bool mWorkOutlivedWindow = false;
};

}  // namespace pemlark
