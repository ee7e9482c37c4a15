// AppDelegate: the main menu and its commands on the open project.
#include "app/AppDelegate.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/projects/ProjectsViewController.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Scene.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include <functional>
#include <string_view>
#include <unordered_map>

namespace pemlark {
namespace {

namespace Action {
constexpr std::string_view openSettings = "openSettingsFromMenu";
constexpr std::string_view createNewProject = "createNewProjectFromMenu";
constexpr std::string_view closeProject = "closeProjectFromMenu";
constexpr std::string_view backupProject = "backupProjectFromMenu";
constexpr std::string_view exportProject = "exportProjectFromMenu";
constexpr std::string_view undo = "undoFromMenu";
constexpr std::string_view redo = "redoFromMenu";
constexpr std::string_view cut = "cutFromMenu";
constexpr std::string_view copy = "copyFromMenu";
constexpr std::string_view paste = "pasteFromMenu";
constexpr std::string_view delete_ = "deleteFromMenu";
constexpr std::string_view openAppearanceSettings = "openAppearanceSettingsFromMenu";
constexpr std::string_view openHelp = "openHelpFromMenu";
}  // namespace Action

std::shared_ptr<ui::Command> command(std::string_view titleKey, std::string_view action, std::string keyInput = {}) {
    const uint32_t modifiers = keyInput.empty() ? ui::KEY_MODIFIER_NONE : ui::KEY_MODIFIER_COMMAND;
    return ui::Command::make(localized(titleKey), nullptr, std::string(action), std::move(keyInput), modifiers);
}

std::shared_ptr<ui::Menu> section(std::string identifier, ui::MenuElements children) {
    return ui::Menu::make("", nullptr, std::move(identifier), ui::MENU_OPTION_DISPLAY_INLINE, std::move(children));
}

// The editor's tool host and history, when an editor screen with an editor is presented.
std::shared_ptr<AnimationEditor> presentedEditor() {
    const auto screen = AppDelegate::presentedEditorScreen();
    return screen ? screen->editor() : nullptr;
}

std::shared_ptr<HistoryManager> presentedHistory() {
    const auto screen = AppDelegate::presentedEditorScreen();
    if (!screen || !screen->editContext()) return nullptr;
    return screen->editContext()->history;
}

}  // namespace

void AppDelegate::buildMenu(ui::MenuBuilder& builder) {
    ApplicationDelegate::buildMenu(builder);
    if (ui::Device::systemMajorVersion() < 26 || &builder.system() != &ui::MenuSystem::main()) return;
    builder.replaceChildren(ui::MenuIdentifier::application, [](const ui::MenuElements& standard) {
        // The desktop's quit command (Ctrl+Q) stays after the settings.
        ui::MenuElements children{command("settings", Action::openSettings, ",")};
        for (const auto& element : standard)
            if (const auto menu = std::dynamic_pointer_cast<ui::Menu>(element);
                menu && menu->identifier == ui::MenuIdentifier::quit)
                children.push_back(element);
        return children;
    });
    builder.replaceChildren(ui::MenuIdentifier::file, [](const ui::MenuElements&) {
        return ui::MenuElements{
            section("menu.flickmoth.new", {command("project_config.title", Action::createNewProject, "n")}),
            section("menu.flickmoth.close", {command("menu_bar.close_project", Action::closeProject, "w")}),
            section("menu.flickmoth.project", {command("menu_bar.backup", Action::backupProject),
                                               command("export", Action::exportProject)}),
        };
    });
    builder.replaceChildren(ui::MenuIdentifier::edit, [](const ui::MenuElements&) {
        return ui::MenuElements{
            section("menu.flickmoth.history", {command("settings.key.undo", Action::undo),
                                               command("settings.key.redo", Action::redo)}),
            section("menu.flickmoth.edit", {command("editor.cut", Action::cut), command("editor.copy", Action::copy),
                                            command("editor.paste", Action::paste),
                                            command("editor.delete", Action::delete_)}),
        };
    });
    builder.removeMenu(ui::MenuIdentifier::format);
    builder.replaceChildren(ui::MenuIdentifier::view, [](const ui::MenuElements&) {
        return ui::MenuElements{command("settings.tab.appearance", Action::openAppearanceSettings)};
    });
    builder.insertChildAtEnd(section("menu.flickmoth.help", {command("help", Action::openHelp)}),
                             ui::MenuIdentifier::help);
}

void AppDelegate::validateCommand(ui::Command& command) {
    if (!engine) return;
    const bool projectOpen = engine->projectManager()->openedProject() != nullptr;
    const auto setEnabled = [&](bool enabled) {
        if (enabled)
            command.attributes &= static_cast<uint8_t>(~ui::MENU_ELEMENT_ATTRIBUTE_DISABLED);
        else
            command.attributes |= ui::MENU_ELEMENT_ATTRIBUTE_DISABLED;
    };
    const std::string_view action = command.action;
    if (action == Action::openSettings || action == Action::openAppearanceSettings || action == Action::closeProject ||
        action == Action::backupProject || action == Action::exportProject || action == Action::cut ||
        action == Action::copy || action == Action::delete_) {
        setEnabled(projectOpen);
    } else if (action == Action::undo || action == Action::redo) {
        const std::shared_ptr<HistoryManager> history = presentedHistory();
        setEnabled(projectOpen && history && (action == Action::undo ? history->canUndo() : history->canRedo()));
    } else if (action == Action::paste) {
        const std::shared_ptr<AnimationEditor> editor = presentedEditor();
        setEnabled(editor && canPaste(*editor));
    } else if (action == Action::createNewProject) {
        setEnabled(!projectOpen);
    }
}

ui::Responder::ActionHandler AppDelegate::handlerForAction(std::string_view action) {
    using Handler = std::function<void(AppDelegate&)>;
    static const std::unordered_map<std::string_view, Handler> handlers{
        {Action::openSettings,
         [](AppDelegate&) {
             if (const auto screen = presentedEditorScreen()) screen->openSettings(std::nullopt);
         }},
        {Action::openAppearanceSettings,
         [](AppDelegate& app) {
             const auto screen = presentedEditorScreen();
             if (!screen) return;
             if (app.engine) app.engine->preferences()->setSettingsTab(Preferences::SettingsTab::appearance);
             screen->openSettings(std::nullopt);
         }},
        {Action::createNewProject,
         [](AppDelegate&) {
             const std::shared_ptr<ui::Window> window = appWindow();
             if (!window) return;
             if (const auto projects = std::dynamic_pointer_cast<ProjectsViewController>(ui::topViewController(*window)))
                 projects->configureNewProject();
         }},
        {Action::closeProject,
         [](AppDelegate&) {
             if (const auto screen = presentedEditorScreen()) screen->goToProjects();
         }},
        {Action::backupProject,
         [](AppDelegate& app) {
             const auto screen = presentedEditorScreen();
             if (!app.engine || !screen || !screen->editor()) return;
             app.engine->projectManager()->backupProject(screen->editor()->project(), screen);
         }},
        {Action::exportProject,
         [](AppDelegate&) {
             if (const auto screen = presentedEditorScreen()) screen->export_({}, {});
         }},
        {Action::undo,
         [](AppDelegate&) {
             if (const auto editor = presentedEditor()) editor->editor()->undo();
         }},
        {Action::redo,
         [](AppDelegate&) {
             if (const auto editor = presentedEditor()) editor->editor()->redo();
         }},
        {Action::cut,
         [](AppDelegate&) {
             if (const auto editor = presentedEditor())
                 copyPasteSelection(*editor, {.cut = true, .addToClipboard = true});
         }},
        {Action::copy,
         [](AppDelegate&) {
             if (const auto editor = presentedEditor()) copyPasteSelection(*editor, {.addToClipboard = true});
         }},
        {Action::paste,
         [](AppDelegate&) {
             if (const auto editor = presentedEditor()) paste(*editor);
         }},
        {Action::delete_,
         [](AppDelegate&) {
             if (const auto editor = presentedEditor()) quickLayerDelete(*editor);
         }},
        {Action::openHelp,
         [](AppDelegate&) {
             const std::shared_ptr<ui::Window> window = appWindow();
             const std::shared_ptr<ui::ViewController> top = window ? ui::topViewController(*window) : nullptr;
             if (!top) return;
             // The help screen is not built yet; it shows the version.
             const std::string version = Bundle::main().infoString("CFBundleShortVersionString").value_or("");
             Alert::info(localized("help"), "Flickmoth " + version, std::nullopt, top.get());
         }},
    };
    if (const auto found = handlers.find(action); found != handlers.end())
        return [this, handler = found->second](const ui::Command*) { handler(*this); };
    return ApplicationDelegate::handlerForAction(action);
}

}  // namespace pemlark
