#include "app/SceneDelegate.hpp"

#include "app/AppDelegate.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/ProjectHolds.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/ui/debug/Playgrounds.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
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

// One hand-off's end, said once: the import's outcome, or, should the import let go of its
// completion without calling it, a refusal of its own, so that the next hand-off still starts.
// Called on the main thread; the last copy of the completion may go on any thread.
class HandOffEnd {
public:
    using End = std::function<void(std::optional<ImportResult>, std::optional<Error>)>;
    HandOffEnd(std::filesystem::path url, End end) : mUrl(std::move(url)), mEnd(std::move(end)) {}
    HandOffEnd(const HandOffEnd&) = delete;
    HandOffEnd& operator=(const HandOffEnd&) = delete;
    ~HandOffEnd() {
        if (mEnded.exchange(true)) return;
        dispatch::Queue::main().async([end = std::move(mEnd), url = std::move(mUrl)] {
            end(std::nullopt, Error(ErrorCode::general, "the import of " + url.string() + " ended without an outcome"));
        });
    }
    void operator()(std::optional<ImportResult> result, std::optional<Error> error) {
        if (!mEnded.exchange(true)) mEnd(std::move(result), std::move(error));
    }

private:
    std::filesystem::path mUrl;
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
    // Work still under way (the window went with nobody waiting: destroyed by another client)
    // stops, so that it ends at once and leaves nothing of its own in the project.
    if (const std::shared_ptr<ProjectHolds> holds = heldProject()) holds->stopAll();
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
    const auto screen = presentedEditorScreen();
    if (!screen) return true;
    if (const std::shared_ptr<ProjectHolds> holds = heldProject()) {
        if (mCloseWaitsOn.lock() == holds) return false;
        mCloseWaitsOn = holds;
        printLine("Quitting once the work under way in the project has ended");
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
    const Status saved = screen->saveBeforeLeaving();
    if (saved || saved.error().code == ErrorCode::cancelled) return true;
    askBeforeQuittingUnsaved(*screen, saved.error());
    return false;
}

void SceneDelegate::endStoppingWork(std::function<void()> close) {
    const std::shared_ptr<ProjectHolds> holds = heldProject();
    if (!holds) return close();
    if (mEndWaitsOn.lock() != holds) {
        mEndWaitsOn = holds;
        printLine("Ending once the work under way in the project has stopped");
        // What was edited is saved first: a kill may follow the signal before the work has stopped.
        saveAll();
        holds->whenReleased([close = std::move(close)] { dispatch::Queue::main().async(close); });
    }
    holds->stopAll();
}

std::shared_ptr<ProjectHolds> SceneDelegate::heldProject() const {
    const auto screen = presentedEditorScreen();
    const std::shared_ptr<ProjectEditContext> context = screen ? screen->editContext() : nullptr;
    return context && context->holds->isHeld() ? context->holds : nullptr;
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
    if (!window || !ui::topViewController(*window)) return;
    for (const ui::OpenURLContext& context : contexts) mPending.push_back(context.url);
    if (!mImporting) importNext();
}

void SceneDelegate::importNext() {
    // A file refused at once ends inside importFile and asks for the next one from there: the
    // loop below takes it, so that many such files never nest.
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
        mImporting = false;
        return;
    }
    mImporting = true;
    const std::filesystem::path url = mPending.front();
    mPending.pop_front();
    const std::weak_ptr<SceneDelegate> weak = weak_from_this();
    const std::shared_ptr<ui::ViewController> top = window ? ui::topViewController(*window) : nullptr;
    const std::shared_ptr<AnimationEditorViewController> screen = presentedEditorScreen();
    const std::shared_ptr<AnimationEditor> editor = screen ? screen->editor() : nullptr;
    const auto end = std::make_shared<HandOffEnd>(url, [weak, url](std::optional<ImportResult> result,
                                                                   std::optional<Error> error) {
        const auto self = weak.lock();
        if (!self) return;
        const std::shared_ptr<ui::ViewController> over = self->window ? ui::topViewController(*self->window) : nullptr;
        // The console line scripted runs wait for.
        printLine((error ? "Not imported " : "Imported ") + url.string());
        if (error) {
            Import::handleImportError(*error, over.get());
        } else {
            if (const auto projects = ProjectsViewController::current()) projects->reloadLibrary();
            // A note (what came in of a damaged file) stays until read; the passing word of
            // success only shows without one.
            if (result && !result->notes.empty()) Import::handleImportNotes(result->notes, over.get());
            else Alert::info(localized("alert.info.successful_import"), "", 1.0, over.get());
        }
        self->importNext();
    });
    Import::importFile(url, engine, editor, top, ImportOptions{}, nullptr,
                       [end](std::optional<ImportResult> result, std::optional<Error> error) {
                           (*end)(std::move(result), std::move(error));
                       });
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
    // The brush library lists what imports added once their files are written.
    if (Status saved = engine->brushManager()->save(); !saved) Logger::shared().error(saved.error().message);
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
