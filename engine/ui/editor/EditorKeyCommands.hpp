#pragma once
// The editor screen's 58 key commands, their priority and what each does, with the tool
// selection they share with the tool toolbar, the menus and the stylus. Owned by its screen,
// which outlives it; the commands' handlers hold the screen weakly. Main thread only.
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/ToolType.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class DebugViewController;
class EditorViewController;

class EditorKeyCommands final {
public:
    static constexpr double HELP_MESSAGE_DURATION = 3;

    explicit EditorKeyCommands(EditorViewController& screen) : mScreen(screen) {}

    // Rebuilt from the user's shortcuts over the defaults.
    void makeKeyCommands(const KeyboardShortcutMap& customShortcuts);
    [[nodiscard]] const std::vector<KeyCommand>& storedKeyCommands() const { return mKeyCommands; }
    // The commands with their priority: over the system's handling unless a text input has focus.
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands();
    // Whether the window's key presses go to the editor now: not while a screen, a sheet or an
    // alert is presented over it (a notice lets them through). The main menu's commands on the
    // editor and its project ask the same.
    [[nodiscard]] bool reachable() const;
    // What the action's command does.
    void perform(KeyboardShortcutEditorAction action);
    // Selects the tool (the editor ignores one it has not) and announces it in the banner.
    void selectTool(std::optional<ToolType> tool, std::optional<std::string> name = std::nullopt);
    // What the tool's toolbar item, menu item and key do: selectTool, the crop tool announced by
    // name (its description is empty). The gradient tool edits the gradient of the open colour
    // panel and the bone and mesh tools the selected effect of their kind: without it, the banner
    // says for HELP_MESSAGE_DURATION seconds how they are entered, and for the gradient tool the
    // colour panel opens.
    void chooseTool(ToolType tool);
    // The keys of the tools and steps that the 58 bindable actions lack: "c" crop, Shift+"g"
    // gradient, Ctrl+"+" zoom in; a bindable action on the same key comes first.
    [[nodiscard]] static const std::vector<ui::KeyCommand>& extraKeyCommands();
    // With FLICKMOTH_DEBUG_UI=1 in the environment, Ctrl+Alt+Shift+D presents the debug panel for
    // this editor; else no command.
    [[nodiscard]] static std::optional<ui::KeyCommand> debugPanelKeyCommand();
    // The debug panel over the editor, for its animation editor; the panel presented.
    std::shared_ptr<DebugViewController> presentDebugPanel();
    // The tooltip of the tool's toolbar item: its name and key as the menus write them ("Brush
    // (B)"), and for the gradient tool where it is used.
    [[nodiscard]] std::string toolTip(ToolType tool) const;
    // The brush size one step down or up: steps of 1 to 10, 5 to 50, 10 to 100, 25 to 200, 50 to
    // 300, then 100.
    [[nodiscard]] static int64_t brushSizeStep(int64_t size, bool increase);
    // The active brush tool's strength plus delta, clamped to 0 to 1 (from 0.5 without a brush).
    void adjustBrushStrength(float delta);

private:
    EditorViewController& mScreen;
    std::vector<KeyCommand> mKeyCommands;
};

}  // namespace pemlark
