#pragma once
// The application delegate: the launch that prepares the one Engine of the process before any
// window exists (caches cleared when the settings ask for it, the memory budget, the default
// brushes and projects on disk), the main menu with its commands on the open project, and the
// memory warnings it hands to the window scene. Main thread only.
#include "platform/ui/window/Application.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class AnimationEditorViewController;
class Engine;

namespace ui {
class Window;
}

class AppDelegate final : public ui::ApplicationDelegate {
public:
    // The engine of the process: none until the launch made it.
    std::shared_ptr<Engine> engine;

    // The launch with the memory the process may still take; always true.
    bool launch();
    bool launch(uint64_t availableMemory);
    // Deletes everything below the caches and temporary folders (not the folders); failures are
    // ignored.
    static void clearCachesAndTemporaryFiles();

    void applicationDidReceiveMemoryWarning() override;

    // The main menu (MainMenu.cpp): its build, the validation of its commands and their actions.
    void buildMenu(ui::MenuBuilder& builder) override;
    void validateCommand(ui::Command& command) override;
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override;

    // The app's window: the window of the first connected scene the app's scene delegate runs.
    [[nodiscard]] static std::shared_ptr<ui::Window> appWindow();
    // The editor screen the window's root presents, if any.
    [[nodiscard]] static std::shared_ptr<AnimationEditorViewController> presentedEditorScreen();
};

}  // namespace pemlark
