/*
 * Runs the start-up steps in a fixed order: a requested cache reset first, then the memory budget
 * and the engine, then the default files copied to disk. The budget is worked out once and given
 * both to the engine's resource manager and to the UI layer. After launch the code works from the
 * connected scenes: a memory warning goes to a scene's delegate, and the window found through a
 * scene leads to the presented editor, on which the menu's commands build.
 */
#include "app/AppDelegate.hpp"

#include "app/SceneDelegate.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/support/AvailableMemory.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/library/EffectsLibrary.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <cstdio>

namespace pemlark {
namespace {

void deleteEverythingBelow(const std::filesystem::path& folder) {
    // Level by level: a folder goes with its contents, so the later deletes of what lay inside
    // fail, and every failure is ignored.
    for (const std::filesystem::path& url : FileIO::getURLsRecursive(folder, true)) (void)FileIO::deleteFile(url);
}

}  // namespace

bool AppDelegate::launch() { return launch(get_available_memory()); }

bool AppDelegate::launch(uint64_t availableMemory) {
    ui::MenuSystem::main().applicationName = Bundle::main().infoString("CFBundleName").value_or("Flickmoth");
    // The request is withdrawn before the deletion starts, so one request gives one attempt. The
    // clearing also comes before the engine is made, so it cannot take files the engine writes in
    // this run.
    if (ExternalSettings::Recovery::resetCache()) {
        ExternalSettings::Recovery::setResetCache(false);
        clearCachesAndTemporaryFiles();
    }
    // Clamped because the budget is worked out from a signed number: a value above INT64_MAX would
    // turn negative in the plain cast.
    const int64_t available =
        availableMemory > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(availableMemory);
    const int64_t budget = Engine::calculateResourceBudgetFor(available);
    engine = Engine::make();
    // The editor opens the asset library through the library's presenter.
    LibraryPresenter::install(std::make_shared<EditorLibraryPresenter>(engine));
    // Whole megabytes of a million bytes, rounded down: 1,572,864,000 bytes print as 1572. The
    // flush gets the line out at once even when stdout is a buffered pipe.
    std::printf("resource budget: %lld MB\n", static_cast<long long>(budget / 1'000'000));
    std::fflush(stdout);
    engine->resourceManager()->setMemoryLimitInBytes(budget);
    engine->resourceManager()->refreshSuggestedMemoryLimits();
    ui::Application::setMemoryBudget(static_cast<uint64_t>(budget));
    // The palettes come first once the palette library exists.
    ColorPaletteManager::copyDefaultColorPaletteResourcesToDisk();
    BrushManager::copyDefaultBrushResourcesToDisk();
    ProjectLibrary::copyDefaultProjectsToDisk();
    return true;
}

void AppDelegate::clearCachesAndTemporaryFiles() {
    deleteEverythingBelow(FileIO::cachesDir());
    // This run's own temporary and work files; the folders of other runs are theirs.
    deleteEverythingBelow(FileIO::tempDir());
    deleteEverythingBelow(FileIO::workDir());
}

void AppDelegate::applicationDidReceiveMemoryWarning() {
    // Only the first connected scene is told, and a warning that comes before any scene is
    // connected is dropped.
    const std::vector<std::shared_ptr<ui::WindowScene>> scenes = ui::Application::connectedScenes();
    if (scenes.empty()) return;
    if (const auto delegate = std::dynamic_pointer_cast<SceneDelegate>(scenes.front()->delegate()))
        delegate->handleMemoryWarning();
}

std::shared_ptr<ui::Window> AppDelegate::appWindow() {
    // A scene whose delegate is of another type or has no window yet is passed over. Callers get
    // null when none is left and must check for it.
    for (const std::shared_ptr<ui::WindowScene>& scene : ui::Application::connectedScenes())
        if (const auto delegate = std::dynamic_pointer_cast<SceneDelegate>(scene->delegate()); delegate && delegate->window)
            return delegate->window;
    return nullptr;
}

std::shared_ptr<AnimationEditorViewController> AppDelegate::presentedEditorScreen() {
    const std::shared_ptr<ui::Window> window = appWindow();
    return window ? AnimationEditorViewController::openIn(*window) : nullptr;
}

}  // namespace pemlark
