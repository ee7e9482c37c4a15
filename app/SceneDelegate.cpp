#include "app/SceneDelegate.hpp"

#include "app/AppDelegate.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/ui/debug/Playgrounds.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorPanels.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/projects/ProjectsViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace pemlark {
namespace {

// One batch's end, said once: the import's records, or, should the import let go of its
// completion without calling it, a refusal of every file, so that the next batch still starts.
// Called on the main thread; the last copy of the completion may go on any thread.
class BatchEnd {
public:
    using End = std::function<void(std::vector<AssetImportResult>)>;
    BatchEnd(std::vector<std::filesystem::path> urls, End end) : mUrls(std::move(urls)), mEnd(std::move(end)) {}
    BatchEnd(const BatchEnd&) = delete;
    BatchEnd& operator=(const BatchEnd&) = delete;
    ~BatchEnd() {
        if (mEnded.exchange(true)) return;
        dispatch::Queue::main().async([end = std::move(mEnd), urls = std::move(mUrls)] {
            std::vector<AssetImportResult> refused;
            for (const std::filesystem::path& url : urls)
                refused.push_back({url, std::nullopt, std::nullopt,
                                   Error(ErrorCode::general, "the import of " + url.string() + " ended without an outcome")});
            end(std::move(refused));
        });
    }
    void operator()(std::vector<AssetImportResult> results) {
        if (!mEnded.exchange(true)) mEnd(std::move(results));
    }

private:
    std::vector<std::filesystem::path> mUrls;
    End mEnd;
    std::atomic<bool> mEnded = false;
};

}  // namespace

std::shared_ptr<ui::AlertController> tellHandOverOff(const HandOverOff& off, ui::ViewController& from) {
    const std::string why = formatted(
        localized(off.noFolder ? "alert.hand_over_off.no_folder" : "alert.hand_over_off.no_socket"), off.where);
    return Alert::info(localized("alert.hand_over_off.title"), why, std::nullopt, &from);
}

void SceneDelegate::sceneWillConnect(ui::WindowScene& scene, const ui::SceneConnectionOptions& options) {
    setUpWindow(scene, options);
}

void SceneDelegate::sceneDidDisconnect(ui::WindowScene&) {
    if (!engine) return;
    // Nothing starts after the window: the batches handed over and not begun are dropped.
    mPending.clear();
    mPendingFiles = 0;
    // Work still under way (the window went with nobody waiting: destroyed by another client)
    // stops, so that it ends at once and leaves nothing of its own in the project or the library.
    if (const std::shared_ptr<ProjectHolds> holds = heldProject()) holds->stopAll();
    if (const std::shared_ptr<ProjectHolds> holds = heldLibrary()) holds->stopAll();
    if (const auto screen = presentedEditorScreen()) {
        // Nobody can be asked any more (a signal, Quit Anyway): the log says what is lost.
        if (const Status saved = screen->saveBeforeLeaving(); !saved && saved.error().code != ErrorCode::cancelled) {
            const std::shared_ptr<Project>& project = screen->project();
            Logger::shared().error("The program ends without saving the project \"" + (project ? project->name() : "") +
                                   "\": " + saved.error().message);
        }
    } else {
        saveAll();
        return;
    }
    saveLibraries();
}

bool SceneDelegate::windowShouldClose(ui::WindowScene&) {
    if (mQuitUnsaved) return true;
    if (const auto prompt = mQuitPrompt.lock(); prompt && prompt->presentingViewController()) return false;
    if (const std::shared_ptr<ProjectHolds> holds = heldWork()) {
        if (mCloseWaitsOn.lock() == holds) return false;
        mCloseWaitsOn = holds;
        printLine(holds == heldProject() ? "Quitting once the work under way in the project has ended"
                                         : "Quitting once the work under way in the library has ended");
        // Asked again through the main queue: the work's own end (its outcome told) goes first.
        holds->whenReleased([weak = weak_from_this()] {
            dispatch::Queue::main().async([weak] {
                const auto self = weak.lock();
                if (!self) return;
                self->mCloseWaitsOn.reset();
                if (self->window) self->window->requestClose();
            });
        });
        return false;
    }
    const auto screen = presentedEditorScreen();
    if (!screen) return true;
    const Status saved = screen->saveBeforeLeaving();
    if (saved || saved.error().code == ErrorCode::cancelled) return true;
    askBeforeQuittingUnsaved(*screen, saved.error());
    return false;
}

void SceneDelegate::endStoppingWork(std::function<void()> close) {
    const std::shared_ptr<ProjectHolds> holds = heldWork();
    if (!holds) return close();
    if (mEndWaitsOn.lock() != holds) {
        mEndWaitsOn = holds;
        printLine(holds == heldProject() ? "Ending once the work under way in the project has stopped"
                                         : "Ending once the work under way in the library has stopped");
        // What was edited is saved first: a kill may follow the signal before the work has stopped.
        saveAll();
        // Asked again through the main queue once they let go: the work's end may have left the
        // other holds held, or these again.
        holds->whenReleased([weak = weak_from_this(), close = std::move(close)] {
            dispatch::Queue::main().async([weak, close] {
                const auto self = weak.lock();
                if (!self) return close();
                self->mEndWaitsOn.reset();
                self->endStoppingWork(close);
            });
        });
    }
    holds->stopAll();
}

void SceneDelegate::whenWorkEnded(std::function<void()> then) {
    // Asked again once the work lets go: an import's hold goes before its batch is told, and the
    // end of one piece of work may leave another under way.
    const auto askAgain = [weak = weak_from_this(), then] {
        dispatch::Queue::main().async([weak, then] {
            if (const auto self = weak.lock()) self->whenWorkEnded(then);
            else then();
        });
    };
    if (const std::shared_ptr<ProjectHolds> holds = heldWork()) {
        mWorkOutlivedWindow = true;
        holds->whenReleased(askAgain);
        // Work that took its hold after the window's end stopped the rest (the offer of a file
        // packed meanwhile) stops too.
        holds->stopAll();
        return;
    }
    if (mImporting > 0) {
        mWorkOutlivedWindow = true;
        mWaitingForImports.push_back(askAgain);
        return;
    }
    // What that work changed after the window's end had saved everything is saved as well.
    if (std::exchange(mWorkOutlivedWindow, false)) saveAll();
    dispatch::Queue::main().async(std::move(then));
}

std::shared_ptr<ProjectHolds> SceneDelegate::heldProject() const {
    const auto screen = presentedEditorScreen();
    const std::shared_ptr<ProjectEditContext> context = screen ? screen->editContext() : nullptr;
    return context && context->holds->isHeld() ? context->holds : nullptr;
}

std::shared_ptr<ProjectHolds> SceneDelegate::heldLibrary() const {
    const std::shared_ptr<ProjectHolds>* holds = engine ? &engine->projectManager()->library().holds : nullptr;
    return holds && (*holds)->isHeld() ? *holds : nullptr;
}

std::shared_ptr<ProjectHolds> SceneDelegate::heldWork() const {
    if (std::shared_ptr<ProjectHolds> project = heldProject()) return project;
    return heldLibrary();
}

void SceneDelegate::askBeforeQuittingUnsaved(AnimationEditorViewController& screen, const Error& why) {
    const std::weak_ptr<SceneDelegate> weak = weak_from_this();
    const std::weak_ptr<AnimationEditorViewController> weakScreen = screen.self();
    mQuitPrompt = Alert::choice(
        localized("alert.save_failed.title"), notSavedReason(why) + "\n\n" + localized("alert.save_failed.quit_message"),
        localized("export"), localized("alert.save_failed.quit_anyway"), &screen,
        [weakScreen] {
            if (const auto open = weakScreen.lock()) open->openExportDialog();
        },
        [weak] {
            const auto self = weak.lock();
            if (!self || !self->window) return;
            self->mQuitUnsaved = true;
            self->window->requestClose();
        });
}

void SceneDelegate::sceneDidBecomeActive(ui::WindowScene&) { onDidBecomeActive(); }

void SceneDelegate::sceneWillResignActive(ui::WindowScene&) { onWillResignActive(); }

void SceneDelegate::sceneDidReturnToFront(ui::WindowScene&) {
    if (const auto screen = presentedEditorScreen(); screen && screen->editor())
        clearClipboardIfSystemPasteboardChanged(*screen->editor());
}

void SceneDelegate::sceneOpenURLContexts(ui::WindowScene&, const std::vector<ui::OpenURLContext>& contexts) {
    open(contexts);
}

void SceneDelegate::windowSceneDidUpdateCoordinateSpace(ui::WindowScene& scene, graphics::Rect previousBounds) {
    onCoordinateSpaceChange(scene, previousBounds);
}

void SceneDelegate::setUpWindow(ui::WindowScene& scene, const ui::SceneConnectionOptions& options) {
    const auto app = std::dynamic_pointer_cast<AppDelegate>(ui::Application::delegate());
    if (!app || !app->engine) return;
    engine = app->engine;
    auto projects = std::make_shared<ProjectsViewController>();
    projects->inject(engine);
    // The host made the scene's window; headless a window of the default size stands in.
    window = scene.window();
    if (!window) {
        window = std::make_shared<ui::Window>(graphics::Size{1024, 768}, 1);
        scene.setWindow(window);
    }
    window->setRootViewController(projects);
    scene.setMinimumSize(MINIMUM_SIZE);
    window->makeKey();
    if (!playground.empty())
        if (const auto screen = makePlayground(playground, engine)) {
            screen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
            projects->present(screen, false);
        }
    if (handOverOff) (void)tellHandOverOff(*handOverOff, *projects);
    if (!options.urlContexts.empty()) open(options.urlContexts);
}

std::shared_ptr<AnimationEditorViewController> SceneDelegate::presentedEditorScreen() const {
    return window ? AnimationEditorViewController::openIn(*window) : nullptr;
}

void SceneDelegate::open(const std::vector<ui::OpenURLContext>& contexts) {
    if (!window || !ui::topViewController(*window) || contexts.empty()) return;
    std::vector<std::filesystem::path> batch;
    batch.reserve(contexts.size());
    for (const ui::OpenURLContext& context : contexts) batch.push_back(context.url);
    mPendingFiles += batch.size();
    mPending.push_back(std::move(batch));
    if (mImporting == 0) importNext();
}

void SceneDelegate::importNext() {
    // A batch refused at once ends inside importFile and asks for the next one from there: the
    // loop below takes it, so that many such batches never nest.
    if (mStartingImport) {
        mNextImportAsked = true;
        return;
    }
    const std::shared_ptr<SceneDelegate> keep = shared_from_this();
    mStartingImport = true;
    do {
        mNextImportAsked = false;
        startImport();
    } while (mNextImportAsked);
    mStartingImport = false;
}

void SceneDelegate::startImport() {
    if (mPending.empty() || !engine) {
        mImporting = 0;
        for (std::function<void()>& then : std::exchange(mWaitingForImports, {})) dispatch::Queue::main().async(std::move(then));
        return;
    }
    std::vector<std::filesystem::path> batch = std::move(mPending.front());
    mPending.pop_front();
    mPendingFiles -= batch.size();
    mImporting = batch.size();
    const std::weak_ptr<SceneDelegate> weak = weak_from_this();
    const std::shared_ptr<ui::ViewController> top = window ? ui::topViewController(*window) : nullptr;
    const std::shared_ptr<AnimationEditorViewController> screen = presentedEditorScreen();
    const std::shared_ptr<AnimationEditor> editor = screen ? screen->editor() : nullptr;
    const auto end = std::make_shared<BatchEnd>(batch, [weak](std::vector<AssetImportResult> results) {
        const auto self = weak.lock();
        if (!self) return;
        self->tellBatchEnd(results);
        self->importNext();
    });
    if (batch.size() == 1) {
        const std::filesystem::path url = batch.front();
        Import::importFile(url, engine, editor, top, ImportOptions{}, nullptr,
                           [end, url](std::optional<ImportResult> result, std::optional<Error> error) {
                               AssetImportResult record{url, std::nullopt, std::nullopt, std::move(error)};
                               if (result) {
                                   record.id = result->id;
                                   record.notes = std::move(result->notes);
                               }
                               (*end)({std::move(record)});
                           });
        return;
    }
    // Every file goes into the open clip, as each would alone; one progress screen, whose
    // Cancel stops the batch, covers them all.
    ImportOptions options;
    options.alwaysAddToCurrentClip = true;
    Import::importFiles(batch, engine, editor, top, nullptr, options,
                        [end](std::vector<AssetImportResult> results) { (*end)(std::move(results)); });
}

void SceneDelegate::tellBatchEnd(const std::vector<AssetImportResult>& results) {
    bool anyIn = false;
    for (const AssetImportResult& r : results) {
        // The console lines scripted runs wait for.
        printLine((r.error ? "Not imported " : "Imported ") + r.url.string());
        anyIn = anyIn || !r.error;
    }
    if (anyIn) {
        if (const auto projects = ProjectsViewController::current()) projects->reloadLibrary();
        // A palette among them is the palette library's current one now: an open colour panel
        // shows it and the list it joined at once, as after a drop.
        const std::shared_ptr<AnimationEditorViewController> screen = presentedEditorScreen();
        const std::shared_ptr<AnimationEditor> editor = screen ? screen->editor() : nullptr;
        const auto view = editor ? std::dynamic_pointer_cast<EditorViewController>(editor->editor()->viewController()) : nullptr;
        if (const auto picker = view ? view->panels().colorPicker() : nullptr) picker->refreshViews(true);
    }
    const std::shared_ptr<ui::ViewController> over = window ? ui::topViewController(*window) : nullptr;
    // Notes (what came in of a damaged file) and failures stay until read; the passing word of
    // success only shows without them.
    if (Import::handleImportResults(results, over.get()))
        Alert::info(localized("alert.info.successful_import"), "", 1.0, over.get());
}

void SceneDelegate::saveAll() {
    if (!engine) return;
    if (const auto screen = presentedEditorScreen()) {
        if (const std::shared_ptr<AnimationEditor>& editor = screen->editor()) editor->saveUnsavedChanges();
    } else {
        engine->resourceManager()->saveLoadedResources();
        if (const std::shared_ptr<Project> project = engine->projectManager()->library().openedProject())
            if (Status saved = engine->animationClips()->saveAllChanges(project->id()); !saved)
                Logger::shared().error(saved.error().message);
    }
    saveLibraries();
}

void SceneDelegate::saveLibraries() {
    engine->resourceManager()->waitForAllResourceSaveTasks();
    // The palettes, the brush library (which lists what imports added once their files are
    // written) and the preferences: a preference changed where no project saves after it (the
    // projects screen's sort) is kept whatever way the program ends.
    if (Status saved = engine->saveSharedLibrary(); !saved) Logger::shared().error(saved.error().message);
    engine->saveErrorLogsIfNecessary();
    engine->projectManager()->library().saveProjectsLibraryMetadata();
}

void SceneDelegate::onWillResignActive() {
    saveAll();
    if (const auto screen = presentedEditorScreen(); screen && screen->editor()) onEnterBackground(*screen->editor());
}

void SceneDelegate::onDidBecomeActive() {
    if (const auto screen = presentedEditorScreen(); screen && screen->editor())
        onReenterForeground(*screen->editor());
    ExternalSettings::refreshCachedProperties();
}

void SceneDelegate::handleMemoryWarning() {
    if (!engine) return;
    const std::shared_ptr<ui::WindowScene> scene = window ? window->windowScene() : nullptr;
    const bool inForeground = scene && scene->activationState() == ui::SceneActivationState::foregroundActive;
    engine->resourceManager()->handleLowMemoryWarning(inForeground);
}

void SceneDelegate::onCoordinateSpaceChange(ui::WindowScene& scene, graphics::Rect previousBounds) {
    const std::shared_ptr<ui::Window> shown = scene.window();
    if (!shown || !engine) return;
    if (shown->bounds().size != previousBounds.size) engine->setLastWindowSizeChangeDate(Date::now());
}

}  // namespace pemlark
